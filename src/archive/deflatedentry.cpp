// SPDX-License-Identifier: MIT
#include "archive/deflatedentry.h"

#include "util/errors.h"

#include <libdeflate.h>
#include <memory>

namespace {
// The level of zlib's default: archives keep the size they had when a program with default
// settings wrote them.
constexpr int kLevel = 6;

struct CompressorDeleter
{
    void operator()(libdeflate_compressor *c) const { libdeflate_free_compressor(c); }
};
} // namespace

TDeflatedEntry TDeflatedEntry::Deflate(const QString &entryName, QByteArrayView document)
{
    // One compressor per thread: making one costs more than compressing a small plan.
    thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
        libdeflate_alloc_compressor(kLevel));
    if (!compressor)
        throw EOutOfMemory(QStringLiteral("Out of memory"));
    TDeflatedEntry entry;
    entry.entryName = entryName;
    entry.size = quint64(document.size());
    entry.crc = libdeflate_crc32(0, document.data(), size_t(document.size()));
    const size_t bound =
        libdeflate_deflate_compress_bound(compressor.get(), size_t(document.size()));
    entry.data.resize(qsizetype(bound));
    const size_t written = libdeflate_deflate_compress(
        compressor.get(), document.data(), size_t(document.size()), entry.data.data(), bound);
    entry.data.resize(qsizetype(written));
    entry.data.squeeze(); // entries wait for the archive writer; keep only their bytes
    return entry;
}
