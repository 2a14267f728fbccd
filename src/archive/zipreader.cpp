// SPDX-License-Identifier: MIT
#include "archive/zipreader.h"

#include "archive/zipentrystream.h"
#include "baggage/zipstreamsource.h"

#include "util/atomicfile.h"
#include "util/errors.h"
#include "util/settings.h"
#include "util/stream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdint>
#include <cstring>
#include <zip.h>

// Lists the entries of a zip archive once, when the reader is made, and later serves single
// entries from that list by index. An index into the list is also libzip's index, since the list
// is filled in order without gaps. Whole reads and streams pass the size limit first, while
// extraction copies block by block into a file. All of them share the one open libzip handle. A
// failure while listing discards that handle, because no destructor runs for a half-built object;
// a failure on a single entry leaves it open for the others. Name checking stands apart and needs
// no archive.
TZipReader::TZipReader(TStream &stream, const QString &name) : m_name(name)
{
    QString reason;
    m_zip = OpenZipOnStream(stream, &reason);
    if (!m_zip)
        fail(reason);
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    m_entries.reserve(size_t(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(m_zip, zip_uint64_t(i), 0, &st) != 0)
            fail(QString::fromLocal8Bit(zip_strerror(m_zip)));
        Entry entry;
        // The entry gets a name even when libzip reports none, and a trailing slash is the only
        // mark of a folder.
        entry.name = QString::fromUtf8(st.name ? st.name : "");
        entry.isFolder = entry.name.endsWith(QLatin1Char('/'));
        // A size no file can have (a zip64 field of a damaged or hostile archive) would turn
        // negative below and slip past every limit.
        if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(INT64_MAX))
            fail(QStringLiteral("%1: the entry claims %2 bytes, more than any file can hold")
                     .arg(entry.name)
                     .arg(st.size));
        // An entry without a recorded size counts as 0 bytes, so it passes the limit and Read
        // returns no data for it.
        entry.size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        if (st.valid & ZIP_STAT_MTIME)
            entry.modified = QDateTime::fromSecsSinceEpoch(st.mtime);
        m_entries.push_back(std::move(entry));
    }
}

TZipReader::~TZipReader()
{
    // Discarding closes the archive without writing anything back.
    if (m_zip)
        zip_discard(m_zip);
}

void TZipReader::fail(const QString &what) const
{
    if (m_zip) {
        zip_discard(m_zip);
        // Cleared so that nothing can discard the handle a second time. Callers build their
        // message from the handle before the call, as its error text goes with it.
        const_cast<TZipReader *>(this)->m_zip = nullptr;
    }
    throw EStreamError(QStringLiteral("Cannot read archive \"%1\": %2").arg(m_name, what));
}

qint64 TZipReader::MaxEntryBytes()
{
    bool ok = false;
    const qint64 limit =
        SettingValue(QStringLiteral("Archive/MaxEntryBytes"), kDefaultMaxEntryBytes)
            .toLongLong(&ok);
    // Text that is no number, zero and negative values all fall back to the default, so the limit
    // is always positive.
    return ok && limit > 0 ? limit : kDefaultMaxEntryBytes;
}

void TZipReader::checkLimit(const Entry &entry) const
{
    // Refused before anything is inflated: a small archive may claim gigabytes.
    if (const qint64 limit = m_maxEntryBytes; entry.size > limit)
        throw EStreamError(QStringLiteral("Cannot read archive \"%1\": %2: the entry inflates to "
                                          "%3 bytes, more than the limit of %4 bytes (setting "
                                          "Archive/MaxEntryBytes)")
                               .arg(m_name, entry.name)
                               .arg(entry.size)
                               .arg(limit));
}

std::unique_ptr<TStream> TZipReader::OpenEntry(int index) const
{
    // The checked access throws for an index out of range; a negative one turns into a huge size_t
    // and throws too.
    const Entry &entry = m_entries.at(size_t(index));
    checkLimit(entry);
    return std::make_unique<TZipEntryStream>(m_zip, zip_uint64_t(index), m_name, entry.name,
                                             entry.size);
}

QByteArray TZipReader::Read(int index) const
{
    const Entry &entry = m_entries.at(size_t(index));
    checkLimit(entry);
    zip_file_t *file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!file)
        throw EStreamError(
            QStringLiteral("Cannot read archive \"%1\": %2: %3")
                .arg(m_name, entry.name, QString::fromLocal8Bit(zip_strerror(m_zip))));
    QByteArray data;
    data.resize(entry.size);
    qint64 done = 0;
    // One zip_fread may return less than asked, so the loop goes on until the recorded size is
    // reached. An error and an early end both leave it and are told apart below.
    while (done < entry.size) {
        const zip_int64_t n = zip_fread(file, data.data() + done, zip_uint64_t(entry.size - done));
        if (n <= 0)
            break;
        done += n;
    }
    // libzip compares the CRC-32 when it reaches the end of the data: one more read gets there.
    char probe = 0;
    const bool shorter = done != entry.size;
    // The probe is read only after the full size has arrived. A short entry has failed already.
    const bool failed = shorter || zip_fread(file, &probe, 1) < 0;
    QString reason;
    // libzip's own error is preferred. Without one, an entry recorded with 100 bytes that stops at
    // 60 is reported as ending after 60 of 100 bytes. The text is fetched before zip_fclose, which
    // frees the handle that holds it.
    if (failed && zip_error_code_zip(zip_file_get_error(file)) != ZIP_ER_OK)
        reason = QString::fromLocal8Bit(zip_file_strerror(file));
    else if (shorter)
        reason = QStringLiteral("the entry ends after %1 of %2 bytes").arg(done).arg(entry.size);
    zip_fclose(file);
    if (failed)
        throw EStreamError(
            QStringLiteral("Cannot read archive \"%1\": %2: %3").arg(m_name, entry.name, reason));
    return data;
}

void TZipReader::ExtractTo(int index, const QString &path,
                           const std::function<void(int)> &progress) const
{
    const Entry &entry = m_entries.at(size_t(index));
    zip_file_t *file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!file)
        throw EStreamError(
            QStringLiteral("Cannot read archive \"%1\": %2: %3")
                .arg(m_name, entry.name, QString::fromLocal8Bit(zip_strerror(m_zip))));
    TAtomicFile out(path);
    if (!out.Open()) {
        zip_fclose(file);
        throw EFOpenError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(path, out.ErrorString()));
    }
    char buffer[65536];
    qint64 done = 0;
    bool ok = true;
    QString reason;
    // Reads until libzip reports the end instead of counting to entry.size, so that the CRC check
    // at the end of the data can still turn the result into an error.
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0) {
            ok = false;
            reason = QString::fromLocal8Bit(zip_file_strerror(file));
        }
        if (n <= 0)
            break;
        if (!out.Write(buffer, n)) {
            ok = false;
            break;
        }
        done += n;
        // A size of 0 would divide by zero. With 262144 bytes, the first full buffer of 65536
        // reports 25.
        if (progress && entry.size > 0)
            progress(int(done * 100 / entry.size));
    }
    zip_fclose(file);
    // Commit is tried only when every read and write succeeded. An empty reason means that the
    // output failed, not the archive, so the file's own error text is used.
    if (!ok || !out.Commit())
        throw EStreamError(
            QStringLiteral("Cannot extract \"%1\" to \"%2\". %3")
                .arg(entry.name, path, reason.isEmpty() ? out.ErrorString() : reason));
    // Set after the commit, when the file is in place under its final name. ReadWrite opens it
    // without truncating it; if that fails, the file just keeps its current time.
    if (entry.modified.isValid()) {
        QFile f(path);
        if (f.open(QIODevice::ReadWrite))
            f.setFileTime(entry.modified, QFileDevice::FileModificationTime);
    }
}

bool IsSafeEntryName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return false;
    // Refuses "C:name" as well as "C:/name".
    if (name.size() >= 2 && name[1] == QLatin1Char(':'))
        return false;
    // Split at both kinds of slash, as Windows accepts either. Only a part that is exactly ".." is
    // refused: "a..b" passes, "a/../b" does not.
    const QStringList parts = name.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    for (const QString &part : parts)
        if (part == QLatin1String(".."))
            return false;
    return true;
}
