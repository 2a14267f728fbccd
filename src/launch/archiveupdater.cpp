// SPDX-License-Identifier: MIT
#include "launch/archiveupdater.h"

#include "baggage/baggage.h"
#include "baggage/zipstreamsource.h"
#include "util/errors.h"
#include "util/settings.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <vector>
#include <zip.h>

namespace {

// Discards instead of closing, because zip_close would write pending changes back while the
// archive is only read here.
struct ZipCloser
{
    void operator()(zip_t *zip) const { zip_discard(zip); }
};
struct ZipFileCloser
{
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};

// The handle reads from the stream on demand, so the stream must outlive it. Failure to open
// becomes an exception carrying the reason.
std::unique_ptr<zip_t, ZipCloser> OpenArchive(TStream &stream)
{
    QString reason;
    zip_t *zip = OpenZipOnStream(stream, &reason);
    if (!zip)
        throw Exception(reason);
    return std::unique_ptr<zip_t, ZipCloser>(zip);
}

// Metadata read once from the archive and used twice by Update, first to compare with the files on
// disk and then to extract.
struct Entry
{
    zip_uint64_t index;
    QString name;     // as stored
    QString relative; // below the target; empty when unsafe
    bool folder;
    qint64 size;
    time_t mtime;
    quint32 mode; // Unix permission bits, 0 when the archive carries none
};

// Keeps archive order and includes folders and refused names, which Update sorts out. One
// unreadable entry record fails the whole listing.
std::vector<Entry> ReadEntries(zip_t *zip)
{
    std::vector<Entry> entries;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    entries.reserve(size_t(qMax<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(zip, zip_uint64_t(i), 0, &st) != 0)
            throw Exception(QString::fromLocal8Bit(zip_strerror(zip)));
        Entry entry;
        entry.index = zip_uint64_t(i);
        entry.name = QString::fromUtf8(st.name ? st.name : "");
        entry.folder =
            entry.name.endsWith(QLatin1Char('/')) || entry.name.endsWith(QLatin1Char('\\'));
        entry.relative = TArchiveUpdater::SafeRelativePath(entry.name);
        entry.size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        // A missing time becomes 0, so it does not make an existing file count as outdated.
        entry.mtime = (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;
        entry.mode = 0;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(zip, entry.index, 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX)
            entry.mode = (attributes >> 16) & 0777;
        entries.push_back(std::move(entry));
    }
    return entries;
}

QString SystemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// Returns the name with forward slashes and without empty or "." parts: "a\.\b//c.txt" becomes
// "a/b/c.txt". Absolute names, drive names such as "C:\x" and any name with a ".." part give an
// empty string, even "a/../b", which would stay inside.
QString TArchiveUpdater::SafeRelativePath(const QString &entryName)
{
    QString name = entryName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.startsWith(QLatin1Char('/')) || (name.size() > 1 && name[1] == QLatin1Char(':')))
        return QString();
    QStringList parts;
    for (const QString &part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return QString();
        if (part != QLatin1String("."))
            parts.append(part);
    }
    return parts.join(QLatin1Char('/'));
}

// Without an AbortRequested callback nothing is ever aborted.
void TArchiveUpdater::CheckAbort() const
{
    if (AbortRequested && AbortRequested())
        throw EAbort();
}

// Compares first and extracts only if something differs. File names are appended directly to
// targetDir, so it must end with a separator. Failure to open or list the archive throws, while a
// failed entry is only logged and the others still get extracted.
void TArchiveUpdater::Update(const QString &location, const QString &targetDir)
{
    m_bytesRead = 0;
    m_extracted = false;
    const bool remote = TBaggage::IsHttpUrl(location) || TBaggage::IsHttpBagUrl(location);

    Emit(Log, QStringLiteral("Creating baggage stream..."));
    TBaggageStreamOptions options = TBaggageStreamOption::External;
    // A remote archive is listed and compared through the paged stream; loading it whole waits
    // until an update proves necessary.
    if (remote)
        options |= TBaggageStreamOption::ReadPaged;
    std::unique_ptr<TBaggageStream> stream = Baggage().CreateStream(location, options);
    Emit(Log, QStringLiteral("Stream size: %1 bytes").arg(stream->Size()));
    // Counted however the update ends.
    struct ReadCounter
    {
        TBaggageStream *stream;
        qint64 &total;
        // Runs on return and on exceptions alike. The counter is declared after the stream and so
        // destroyed before it, which keeps the pointer valid here.
        ~ReadCounter() { total = stream->BytesRequested(); }
    } counter{stream.get(), m_bytesRead};

    Emit(Log, QStringLiteral("Creating archive..."));
    Emit(Log, QStringLiteral("Loading archive..."));
    auto zip = OpenArchive(*stream);
    std::vector<Entry> entries = ReadEntries(zip.get());
    Emit(Log, QStringLiteral("Archive loaded."));

    Emit(Log, QStringLiteral("Enumerating archive..."));
    bool upToDate = true;
    for (const Entry &entry : entries) {
        // Folders and refused names take no part in the comparison; otherwise a name that can
        // never be extracted would trigger an update on every run.
        if (entry.folder || entry.relative.isEmpty())
            continue;
        const QFileInfo file(targetDir + entry.relative);
        if (!file.exists()) {
            Emit(Log, QStringLiteral("Creating %1 ").arg(entry.relative));
            upToDate = false;
            break;
        }
        // A file newer than its entry counts as current if the size matches, but any size
        // difference counts as outdated. The first difference ends the search, since all entries
        // are then extracted again.
        if (file.lastModified().toSecsSinceEpoch() < qint64(entry.mtime) ||
            file.size() != entry.size) {
            Emit(Log, QStringLiteral("Updating %1 ").arg(entry.relative));
            upToDate = false;
            break;
        }
    }
    if (upToDate)
        return;

    if (remote) {
        Emit(Log, QStringLiteral("Duplicating..."));
        Emit(Status, QStringLiteral("Duplicating..."));
        stream->SetOptions(stream->Options() &
                           ~TBaggageStreamOptions(TBaggageStreamOption::ReadPaged));
        // Returning false asks the stream to stop loading. The CheckAbort after LoadIntoMemory
        // then turns the request into EAbort, so a partly loaded archive is not extracted.
        stream->OnProgress = [this](qint64 maximum, qint64 position) {
            if (Progress && maximum > 0)
                Progress(100, int(position * 100 / maximum));
            return !(AbortRequested && AbortRequested());
        };
        stream->LoadIntoMemory();
        stream->OnProgress = nullptr;
        CheckAbort();
    }

    Emit(Log, QStringLiteral("Base directory: %1").arg(targetDir));
    Emit(Log, QStringLiteral("Extracting..."));
    Emit(Status, QStringLiteral("Extracting..."));
    // Set before the first entry, so it stays true if the extraction is aborted or entries fail.
    m_extracted = true;
    // Compared with the size listed for each entry, not with the sum; the default is 256 MiB.
    const qint64 maxEntryBytes =
        SettingValue(QStringLiteral("Archive/MaxEntryBytes"), qint64(268435456)).toLongLong();
    qint64 total = 0;
    for (const Entry &entry : entries)
        total += entry.folder ? 0 : entry.size;
    qint64 done = 0;
    int lastPercent = -1;
    // Called after each block of up to 64 KiB but passes on only changed percentages. A total of 0
    // reports 100 instead of dividing by it.
    auto report = [&] {
        const int percent = total > 0 ? int(done * 100 / total) : 100;
        if (percent != lastPercent && Progress)
            Progress(100, percent);
        lastPercent = percent;
    };
    QByteArray block(65536, Qt::Uninitialized);
    for (const Entry &entry : entries) {
        CheckAbort();
        // Each entry has its own try, so a bad name, an oversized entry or a write error costs
        // only that entry.
        try {
            if (entry.relative.isEmpty())
                throw Exception(QStringLiteral("the name leaves the target folder"));
            const QString path = targetDir + entry.relative;
            if (entry.folder) {
                QDir().mkpath(path);
                continue;
            }
            if (entry.size > maxEntryBytes)
                throw Exception(QStringLiteral("entry too large"));
            // An archive may hold files without listing their folders, so the parent is created
            // here too.
            QDir().mkpath(QFileInfo(path).absolutePath());
            // A new file beside the old one, renamed over it: a running program keeps its copy.
            QSaveFile output(path);
            if (!output.open(QIODevice::WriteOnly)) {
                Emit(Log, QStringLiteral("Cannot create file stream (%1)").arg(path));
                throw Exception(output.errorString());
            }
            std::unique_ptr<zip_file_t, ZipFileCloser> input(
                zip_fopen_index(zip.get(), entry.index, 0));
            if (!input)
                throw Exception(QString::fromLocal8Bit(zip_strerror(zip.get())));
            for (;;) {
                const zip_int64_t n =
                    zip_fread(input.get(), block.data(), zip_uint64_t(block.size()));
                if (n < 0)
                    throw Exception(QString::fromLocal8Bit(zip_file_strerror(input.get())));
                if (n == 0)
                    break;
                if (output.write(block.constData(), n) != n)
                    throw Exception(output.errorString());
                done += n;
                report();
                // Leaving before the commit makes QSaveFile discard its temporary file, so an
                // abort or error in the middle of an entry keeps the old file.
                CheckAbort();
            }
            // Must precede chmod and utimensat: until the rename, the path still names the old
            // file or none.
            if (!output.commit())
                throw Exception(output.errorString());
            // Archives made elsewhere carry no permissions: readable files then.
            ::chmod(QFile::encodeName(path).constData(), entry.mode != 0 ? entry.mode : 0644);
            // The file takes the entry's time, not the time of extraction. Otherwise a later
            // archive with an entry of equal size, packed before this extraction, would look older
            // than the file and be missed.
            const timespec times[2] = {{entry.mtime, 0}, {entry.mtime, 0}};
            if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0) {
                // Saved at once, because the logging below may overwrite errno.
                const int error = errno;
                Emit(Log, QStringLiteral("Cannot set file date (%1)").arg(path));
                throw Exception(SystemMessage(error));
            }
        } catch (const EAbort &) {
            // Stands ahead of the general handler so that an abort ends the whole update instead
            // of being logged as one failed entry.
            throw;
        } catch (const Exception &) {
            // Logs the stored name, since the relative one is empty for refused entries.
            Emit(Log, QStringLiteral("Error extracting %1").arg(entry.name));
        }
    }
    // Failed entries leave done short of total, so it is set to total to let the progress finish
    // at 100.
    done = total;
    report();
}
