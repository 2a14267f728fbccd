// SPDX-License-Identifier: MIT
#include "baggage/zipstreamreader.h"

#include "baggage/baggage.h"
#include "baggage/zipstreamsource.h"
#include "util/atomicfile.h"
#include "util/errors.h"
#include "util/settings.h"

#include <zip.h>

// Opens a zip archive on a stream, lists its entries once and unpacks single entries by index,
// into memory or into a file. IndexOf turns a name into that index. ReadEntry unpacks block by
// block for both Extract and ExtractTo, which differ in the sink they hand it, and failures are
// raised as exceptions.
TZipStreamReader::TZipStreamReader(TStream &stream, const QString &displayName,
                                   const QString &password)
    : m_stream(stream), m_displayName(displayName),
      m_maxEntryBytes(SettingValue(QStringLiteral("Archive/MaxEntryBytes"), 268435456).toLongLong())
{
    QString reason;
    m_zip = OpenZipOnStream(m_stream, &reason);
    if (!m_zip)
        throw EStreamError(
            QStringLiteral("Cannot open zip archive \"%1\": %2").arg(displayName, reason));
    // Set once on the archive, so the zip_fopen_index call in ReadEntry needs no password of its
    // own.
    if (!password.isEmpty())
        zip_set_default_password(m_zip, password.toUtf8().constData());
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    m_entries.reserve(size_t(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        Entry entry;
        if (zip_stat_index(m_zip, zip_uint64_t(i), 0, &st) == 0) {
            entry.name = QString::fromUtf8(st.name ? st.name : "");
            // An unknown size counts as 0, so ReadEntry refuses such an entry as soon as it yields
            // a byte.
            entry.size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
            if (st.valid & ZIP_STAT_MTIME)
                entry.modified = QDateTime::fromSecsSinceEpoch(qint64(st.mtime));
            entry.isFolder = entry.name.endsWith(QLatin1Char('/'));
        }
        // Added even when its stat failed: positions in m_entries must stay equal to libzip's
        // entry indexes.
        m_entries.push_back(entry);
    }
}

TZipStreamReader::~TZipStreamReader()
{
    // Discarding frees the archive without writing anything back to its source.
    if (m_zip)
        zip_discard(m_zip);
}

int TZipStreamReader::IndexOf(const QString &name) const
{
    const QString wanted = TBaggage::ExtractItemName(name);
    // Both tests ignore case and run on each entry in archive order. The first hit wins, even if
    // it matches only by ExtractItemName and a later entry has the full name.
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].name.compare(name, Qt::CaseInsensitive) == 0 ||
            TBaggage::ExtractItemName(m_entries[i].name).compare(wanted, Qt::CaseInsensitive) == 0)
            return int(i);
    throw EBaggage(
        QStringLiteral("Item \"%1\" is not in the archive \"%2\"!").arg(name, m_displayName));
}

void TZipStreamReader::CheckSize(int index) const
{
    if (index < 0 || size_t(index) >= m_entries.size())
        throw EStreamError(QStringLiteral("Stream read error"));
    // An entry of exactly m_maxEntryBytes still passes.
    if (m_entries[size_t(index)].size > m_maxEntryBytes)
        throw EStreamError(QStringLiteral("The entry \"%1\" of \"%2\" is too large to read!")
                               .arg(m_entries[size_t(index)].name, m_displayName));
}

void TZipStreamReader::ReadEntry(int index, const std::function<void(const char *, qint64)> &sink,
                                 const std::function<void(int)> &percent)
{
    CheckSize(index);
    const Entry &entry = m_entries[size_t(index)];
    zip_file_t *file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!file)
        throw EStreamError(
            QStringLiteral("Cannot read \"%1\" from \"%2\": %3")
                .arg(entry.name, m_displayName, QString::fromUtf8(zip_strerror(m_zip))));
    char buffer[65536];
    qint64 total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        // CheckSize judged the announced size, so output beyond it must stop here, before the sink
        // gets the block. With a size of 100000, blocks of 65536 and 34464 bytes pass; one more
        // byte makes 100001 and raises.
        if (n < 0 || total + n > entry.size) {
            const QString text = QString::fromUtf8(zip_file_strerror(file));
            zip_fclose(file);
            throw EStreamError(QStringLiteral("Cannot read \"%1\" from \"%2\": %3")
                                   .arg(entry.name, m_displayName, text));
        }
        if (n == 0)
            break;
        sink(buffer, n);
        total += n;
        // Rounded down: 65536 of 100000 bytes report 65, and the block that completes the entry
        // reports 100.
        if (percent && entry.size > 0)
            percent(int(total * 100 / entry.size));
    }
    zip_fclose(file);
    // Data that ends early is an error too, but the sink already has the bytes, so callers may use
    // them only after a normal return.
    if (total != entry.size)
        throw EStreamError(QStringLiteral("Cannot read \"%1\" from \"%2\": %3")
                               .arg(entry.name, m_displayName, QStringLiteral("Unexpected EOF")));
}

QByteArray TZipStreamReader::Extract(int index)
{
    // Checked here as well as in ReadEntry, because the reserve below allocates the announced size
    // before ReadEntry runs.
    CheckSize(index);
    QByteArray data;
    data.reserve(m_entries[size_t(index)].size);
    ReadEntry(index, [&data](const char *bytes, qint64 n) { data.append(bytes, n); }, {});
    return data;
}

void TZipStreamReader::ExtractTo(int index, const QString &path,
                                 const std::function<void(int)> &percent)
{
    TAtomicFile file(path);
    if (!file.Open())
        throw EFOpenError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.ErrorString()));
    ReadEntry(
        index,
        [&file, &path](const char *bytes, qint64 n) {
            if (!file.Write(bytes, n))
                throw EStreamError(
                    QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.ErrorString()));
        },
        percent);
    // Reached only when ReadEntry returned normally; a damaged entry or a failed write leaves by
    // exception without a commit.
    if (!file.Commit())
        throw EStreamError(
            QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.ErrorString()));
}
