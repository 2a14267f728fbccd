// SPDX-License-Identifier: MIT
#include "baggage/urlcache.h"

#include "baggage/baggage.h"
#include "baggage/httpstream.h"
#include "util/errors.h"
#include "util/messageservice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

QMutex g_folderLock;
QString g_folder; // guarded by g_folderLock
std::atomic_bool g_commitWarned{false};

// ReadEntry compares the first line of an entry file with this text, so changing it invalidates
// every entry already on disk.
constexpr char kEntryMagic[] = "KorvataUrlCacheEntry 1";

// File names are a hash of the key: keys hold "/", ":" and any other character of a URL.
QString BaseName(const QString &key)
{
    // The digest gives names of 40 hex digits however long the URL is. ReadEntry compares the full
    // key stored in the entry file, so two keys with the same hash are not mixed up.
    return QString::fromLatin1(
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// The hash depends on letter case, so the key must already be in lower case here and in EntryPath;
// Key, ReadEntry and FindInUrlCache see to that.
QString DataPath(const QString &key)
{
    return TUrlCache::Folder() + BaseName(key) + QStringLiteral(".data");
}

QString EntryPath(const QString &key)
{
    return TUrlCache::Folder() + BaseName(key) + QStringLiteral(".entry");
}

QString SystemMessage(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Writes a file under a temporary name in its folder and renames it into place: readers see
// the old file or the new one, never a part. Not flushed to disk: a cache may lose an entry in
// a crash, and the size recorded in the entry file tells a torn data file from a whole one.
bool Commit(QTemporaryFile &file, const QString &path, const QByteArray &data, QString &error)
{
    // Written data may still sit in the file object's buffer, so an error such as a full disk may
    // show only in the flush.
    const bool written = file.write(data) == data.size() && file.flush();
    file.close();
    // The POSIX rename replaces an existing target in one step, whereas QFile::rename refuses when
    // the target exists.
    if (!written || ::rename(QFile::encodeName(file.fileName()).constData(),
                             QFile::encodeName(path).constData()) != 0) {
        error = written ? SystemMessage(errno) : file.errorString();
        QFile::remove(file.fileName());
        return false;
    }
    return true;
}

bool WriteReplacing(const QString &path, const QByteArray &data, QString &error)
{
    // The temporary file is created beside its target, because a rename cannot cross file systems.
    // The placeholder becomes a unique suffix, so two writers do not share a file.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    // Commit takes over the cleanup: it either renames the file or removes it.
    file.setAutoRemove(false);
    if (!file.open()) {
        error = file.errorString();
        return false;
    }
    return Commit(file, path, data, error);
}

void WarnCommitFailed(const QString &message)
{
    // The exchange tests and sets the flag in one step, so when several threads fail together only
    // one shows the message.
    if (g_commitWarned.exchange(true))
        return;
    try {
        MessageService::show(QStringLiteral("Baggage"), message, MsgIcon::Warning);
    } catch (const EAbort &) {
        g_commitWarned = false; // refused on a worker thread: warn where it can be shown
    }
}

} // namespace

QString TUrlCache::Key(const QString &location, const QString &itemName)
{
    return (location + QLatin1Char('#') + itemName).toLower();
}

QString TUrlCache::Folder()
{
    // The default is worked out on first use, and the caller gets its own copy made under the
    // lock. The folder itself is created by StoreInUrlCache, not here.
    QMutexLocker lock(&g_folderLock);
    if (g_folder.isEmpty())
        g_folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                   QStringLiteral("/Brightfold/Korvata Designer/UrlCache/");
    return g_folder;
}

void TUrlCache::SetFolder(const QString &folder)
{
    QMutexLocker lock(&g_folderLock);
    // An empty folder brings back the default at the next call of Folder. Otherwise a trailing "/"
    // is ensured, as DataPath and EntryPath append the file name directly.
    g_folder =
        folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool TUrlCache::ReadEntry(const QString &key, Entry &entry)
{
    QFile file(EntryPath(key.toLower()));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.read(64 * 1024).split('\n');
    // A complete entry ends with a line break and so splits into six parts, the last one empty;
    // the first five are used.
    if (lines.size() < 5 || lines[0] != kEntryMagic)
        return false;
    entry.key = QString::fromUtf8(lines[1]);
    entry.expires = QDateTime::fromString(QString::fromLatin1(lines[2]), Qt::ISODate);
    entry.lastModified = QDateTime::fromString(QString::fromLatin1(lines[3]), Qt::ISODate);
    entry.size = lines[4].toLongLong();
    // The fields are filled in even when this returns false, so callers must check the result
    // before using them.
    return entry.key == key.toLower() && entry.expires.isValid();
}

bool TUrlCache::FindInUrlCache(const QString &key, QString &fileName)
{
    const QString lower = key.toLower();
    Entry entry;
    // An entry counts as expired from the very second of its expiry. Both times are in UTC, so a
    // change of time zone does not matter.
    if (!ReadEntry(lower, entry) || entry.expires <= QDateTime::currentDateTimeUtc())
        return false;
    fileName = DataPath(lower);
    const QFileInfo data(fileName);
    // The name has been set by now even if the data file turns out missing or of the wrong size;
    // it is meaningful only when true is returned.
    return data.isFile() && data.size() == entry.size;
}

void TUrlCache::StoreInUrlCache(const QString &location, const QString &itemName, bool force,
                                const QByteArray &data)
{
    const QString key = Key(location, itemName);
    QString existing;
    // Only the yes or no matters here; the file name found is not used.
    if (!force && FindInUrlCache(key, existing))
        return;
    const QString folder = Folder();
    if (!QDir().mkpath(folder))
        throw EWinInetBaggage(
            QStringLiteral("CreateUrlCacheEntry: %1 (%2)!").arg(SystemMessage(EACCES)).arg(EACCES));
    // The data first, so that an entry file never names a file still being written.
    QTemporaryFile dataFile(DataPath(key) + QStringLiteral(".XXXXXX"));
    dataFile.setAutoRemove(false);
    if (!dataFile.open()) {
        // The error text comes from Qt, which may fail without setting errno; EIO then stands in
        // as the number.
        const int code = errno ? errno : EIO;
        throw EWinInetBaggage(
            QStringLiteral("CreateUrlCacheEntry: %1 (%2)!").arg(dataFile.errorString()).arg(code));
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The order of these lines is the format that ReadEntry takes apart by position: magic, key,
    // expiry, last-modified time, size.
    const QByteArray entryText = QByteArray(kEntryMagic) + '\n' + key.toUtf8() + '\n' +
                                 now.addYears(1).toString(Qt::ISODate).toLatin1() + '\n' +
                                 now.toString(Qt::ISODate).toLatin1() + '\n' +
                                 QByteArray::number(data.size()) + '\n';
    QString error;
    // The entry is written only after the data file is in place, and error holds the message of
    // the step that failed. Such a failure leads to a warning rather than an EWinInetBaggage.
    if (!Commit(dataFile, DataPath(key), data, error) ||
        !WriteReplacing(EntryPath(key), entryText, error))
        WarnCommitFailed(error);
}

void TUrlCache::CacheItem(TBaggage &bag, const QString &name, const QByteArray *data)
{
    int index = -1;
    const TBagObject *found = bag.Lookup(name, index);
    // Items that are not found or whose baggage is not remote are left alone without an error.
    if (!found || !found->HasKind(bkRemote))
        return;
    const QString item = TBaggage::ExtractItemName(name);
    QString existing;
    // Checking first avoids opening the item and reading it whole when it is already cached.
    if (FindInUrlCache(Key(found->Location, item), existing))
        return;
    if (data) {
        StoreInUrlCache(found->Location, item, false, *data);
        return;
    }
    TBaggageStream stream(name, bag);
    StoreInUrlCache(found->Location, item, false, stream.ReadAll());
}
