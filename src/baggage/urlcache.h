// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

class TBaggage;

// The URL cache of items and baggage directories read from a web server, kept across runs.
// A folder below the user's cache location holds one data file per key and beside it a small
// entry file with the key, the expiry (one year after writing) and the last-modified time.
// Both files are written to a temporary name and renamed, data first: another process sees
// either no entry or a complete one. The entry file records the data's size, so that a data
// file torn by a crash is not taken.
//
//   QString file;
//   if (TUrlCache::FindInUrlCache(TUrlCache::Key(url, "INTRO.ADB"), file)) ...
class TUrlCache
{
public:
    // The cache key: the location (or course name) in lower case, "#", and the item name's
    // last element or "baggageN".
    static QString Key(const QString &location, const QString &itemName);

    // Whether the key has an unexpired entry whose data file exists, and that file's name.
    static bool FindInUrlCache(const QString &key, QString &fileName);
    // Writes data under the key of location and itemName. Without force an existing entry is
    // kept. A data file that cannot be created raises "CreateUrlCacheEntry: %s (%d)!"; an entry
    // that cannot be committed is warned about once per process.
    static void StoreInUrlCache(const QString &location, const QString &itemName, bool force,
                                const QByteArray &data);
    // When the item lives in a remote baggage, stores it under the key of that baggage's
    // location and the item's last name element, unless already cached. Without data the item
    // is opened as a stream and read whole.
    static void CacheItem(TBaggage &bag, const QString &name, const QByteArray *data = nullptr);

    // The cache folder (created on demand): the generic cache location plus
    // "Brightfold/Korvata Designer/UrlCache", unless set otherwise (tests).
    static QString Folder();
    static void SetFolder(const QString &folder);

    // The entry file of a key, for tests and tools.
    struct Entry
    {
        QString key;
        QDateTime expires;
        QDateTime lastModified;
        qint64 size = -1; // of the data file
    };
    static bool ReadEntry(const QString &key, Entry &entry);
};
