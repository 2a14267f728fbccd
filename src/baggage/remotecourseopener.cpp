// SPDX-License-Identifier: MIT
#include "baggage/remotecourseopener.h"

#include "baggage/baggage.h"
#include "baggage/zipstreamreader.h"
#include "util/errors.h"
#include "util/folders.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Both cache folders pass through here in the constructor, so the rest of the class can build a
// path by plain concatenation, as in m_localCache + entry.name.
QString WithSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool IsRemote(const QString &name)
{
    return TBaggage::IsHttpUrl(name) || TBaggage::IsHttpBagUrl(name);
}

// The text from the last "." that no path delimiter follows, replaced.
QString ChangeExtension(const QString &name, const QString &extension)
{
    // The scan runs from the end and stops at the first delimiter, so a dot in a folder or host
    // name is not taken for an extension. "a.b/C1_CORE.BAG" with ".ZIP" gives "a.b/C1_CORE.ZIP",
    // while "a.b/C1" simply gets ".ZIP" appended.
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        const QChar c = name[i];
        if (c == QLatin1Char('.'))
            return name.left(i) + extension;
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            break;
    }
    return name + extension;
}

// An entry name that stays inside the folder it is extracted to.
bool IsSafeEntryName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char(':')))
        return false;
    // Only a whole path element ".." is refused: "a/../b" fails, but "a..b" passes.
    const QStringList parts = name.split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral(".."));
}

} // namespace

TRemoteCourseOpener::TRemoteCourseOpener(TBaggage &bag, const QString &localCacheFolder,
                                         const QString &systemCacheFolder)
    : m_bag(bag),
      m_localCache(WithSlash(localCacheFolder.isEmpty() ? AppCacheFolder() : localCacheFolder)),
      m_systemCache(
          WithSlash(systemCacheFolder.isEmpty() ? SystemDriveCacheFolder() : systemCacheFolder))
{
}

void TRemoteCourseOpener::Status(int panel, const QString &text) const
{
    // The callbacks are optional, and calling an empty std::function would throw
    // std::bad_function_call.
    if (OnStatus)
        OnStatus(panel, text);
}

void TRemoteCourseOpener::Progress(qint64 maximum, qint64 position) const
{
    if (OnProgress)
        OnProgress(maximum, position);
}

QString TRemoteCourseOpener::CoreName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QStringLiteral("_CORE") + name;
    return name.left(dot) + QStringLiteral("_CORE") + name.mid(dot);
}

void TRemoteCourseOpener::OpenBaggage(const QString &name)
{
    const QString marker = QStringLiteral("/BAG=");
    if (!IsRemote(name)) {
        m_bag.Initialize(marker + name);
        return;
    }
    QDir().mkpath(m_localCache);
    const QString last = TBaggage::ExtractItemName(name);
    // The local cache is asked before the system cache, and the first copy found ends the search
    // without a download.
    for (const QString &folder : {m_localCache, m_systemCache}) {
        if (!last.isEmpty() && QFileInfo(folder + last).isFile()) {
            m_bag.Initialize(marker + folder + last);
            return;
        }
    }
    // The remote baggage is initialized before the core archive is fetched, because
    // DownloadCoreArchive asks m_bag whether it holds that archive.
    m_bag.Initialize(marker + name);
    QString source = name;
    // The prefix is dropped in any letter case, and only for deriving the core names; m_bag has
    // already been given the full name.
    if (source.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        source = source.mid(5);
    const QString core = CoreName(source);
    const QString zipName = ChangeExtension(core, QStringLiteral(".ZIP"));
    Status(0, QStringLiteral("Downloading core baggage..."));
    Status(3, zipName);
    // The panels and the progress are reset on failure too, then the exception goes on to the
    // caller.
    try {
        DownloadCoreArchive(zipName);
    } catch (...) {
        Status(0, QString());
        Status(3, QString());
        Progress(0, 0);
        throw;
    }
    Status(0, QString());
    Status(3, QString());
    Progress(0, 0);
    // The extension is always written as ".BAG", so on a case-sensitive file system the archive
    // must hold its baggage under exactly that spelling.
    m_bag.Initialize(marker + m_localCache +
                     ChangeExtension(TBaggage::ExtractItemName(core), QStringLiteral(".BAG")));
}

void TRemoteCourseOpener::DownloadCoreArchive(const QString &zipName)
{
    const bool remote = IsRemote(zipName);
    TBaggageStreamOptions options;
    // An archive that m_bag does not know is opened as an external one, paged when remote, since
    // the check below may need no more than the archive's directory.
    if (!m_bag.FileExists(zipName)) {
        options |= TBaggageStreamOption::External;
        if (remote)
            options |= TBaggageStreamOption::ReadPaged;
    }
    std::unique_ptr<TBaggageStream> stream = m_bag.CreateStream(zipName, options);
    // The reader works on the stream by reference. Being declared after it, it is destroyed first.
    TZipStreamReader zip(*stream, zipName);
    const auto &entries = zip.Entries();
    // Nothing is written when any entry would land outside the cache folder.
    for (const auto &entry : entries)
        if (!IsSafeEntryName(entry.name))
            throw EStreamError(
                QStringLiteral("The core archive \"%1\" holds an unsafe entry name: %2")
                    .arg(zipName, entry.name));
    QDir().mkpath(m_localCache);
    bool upToDate = true;
    // One missing or outdated file is enough to extract the whole archive again. Folder entries
    // are not checked.
    for (const auto &entry : entries) {
        if (entry.isFolder)
            continue;
        // With a local time of 10:00:00, an entry of 10:00:02 still counts as current and one of
        // 10:00:03 does not. An entry without a time is judged by its size alone.
        const QFileInfo local(m_localCache + entry.name);
        // Zip times have a resolution of two seconds, rounded up.
        if (!local.isFile() || local.size() != entry.size ||
            (entry.modified.isValid() && local.lastModified().addSecs(2) < entry.modified)) {
            upToDate = false;
            break;
        }
    }
    if (upToDate)
        return;
    if (remote) {
        Status(0, QStringLiteral("Duplicating..."));
        // Paging is switched off once the whole archive is needed; the reader then extracts from
        // this same stream.
        stream->SetOptions(stream->Options() &
                           ~TBaggageStreamOptions(TBaggageStreamOption::ReadPaged));
        stream->OnProgress = [this](qint64 maximum, qint64 position) {
            Progress(maximum, position);
            return true;
        };
        stream->LoadIntoMemory();
    }
    Status(0, QStringLiteral("Loading..."));
    // The loop index is also the archive index that ExtractTo expects, so folder entries are
    // skipped in place, not filtered out beforehand.
    for (int i = 0; i < int(entries.size()); ++i) {
        const auto &entry = entries[size_t(i)];
        const QString path = m_localCache + entry.name;
        if (entry.isFolder) {
            QDir().mkpath(path);
            continue;
        }
        // An archive may list a file without an entry for its folder, and creating the file would
        // fail if that folder did not exist.
        QDir().mkpath(QFileInfo(path).absolutePath());
        zip.ExtractTo(i, path, [this](int percent) { Progress(100, percent); });
    }
}
