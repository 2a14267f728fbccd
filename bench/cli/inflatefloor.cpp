// SPDX-License-Identifier: MIT
// The floor of an export's work: inflates every plan document of an archive (the entries ending
// with ".xml", in archive order) and parses each with pugixml into its DOM, on one thread, and
// writes nothing. export_speed.py times it beside the export and `unzip -p`.
// Run: bench_inflatefloor ARCHIVE.zip
#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <zip.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_inflatefloor ARCHIVE.zip\n");
        return 2;
    }
    int error = 0;
    zip_t *archive = zip_open(argv[1], ZIP_RDONLY, &error);
    if (!archive) {
        std::fprintf(stderr, "cannot open %s (libzip error %d)\n", argv[1], error);
        return 1;
    }
    std::vector<char> bytes;
    long long elements = 0;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0)
            return 1;
        const size_t length = std::strlen(st.name);
        if (length < 4 || strcasecmp(st.name + length - 4, ".xml") != 0)
            continue;
        zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!file)
            return 1;
        bytes.resize(size_t(st.size));
        zip_int64_t done = 0;
        while (done < zip_int64_t(st.size)) {
            const zip_int64_t n =
                zip_fread(file, bytes.data() + done, st.size - zip_uint64_t(done));
            if (n <= 0)
                break;
            done += n;
        }
        zip_fclose(file);
        pugi::xml_document doc;
        if (!doc.load_buffer_inplace(bytes.data(), size_t(done)))
            return 1;
        // Touches the DOM, so that nothing of the parse can be left out.
        for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling())
            ++elements;
    }
    zip_close(archive);
    std::printf("%lld\n", elements);
    return 0;
}
