// SPDX-License-Identifier: MIT
#pragma once

#include "util/stream.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <vector>

typedef struct zip zip_t;

// A zip archive read through a TStream (libzip): the entry list and entries extracted into
// memory or to files. Encrypted entries are read with the given password (traditional PKWARE
// or AES, as libzip knows them).
class TZipStreamReader
{
public:
    struct Entry
    {
        QString name;
        qint64 size = 0; // uncompressed
        QDateTime modified;
        bool isFolder = false;
    };

    // stream (not owned) must outlive the reader. Raises EStreamError when the archive cannot
    // be opened; displayName names it in messages.
    TZipStreamReader(TStream &stream, const QString &displayName, const QString &password = {});
    ~TZipStreamReader();
    TZipStreamReader(const TZipStreamReader &) = delete;
    TZipStreamReader &operator=(const TZipStreamReader &) = delete;

    const std::vector<Entry> &Entries() const { return m_entries; }
    // The entry whose name (or last name element) equals name without regard to case; raises
    // EBaggage "Item \"%s\" is not in the archive \"%s\"!" when there is none.
    int IndexOf(const QString &name) const;
    // An entry's bytes; entries larger than the setting "Archive/MaxEntryBytes" are refused.
    QByteArray Extract(int index);
    // Writes an entry to path (temporary file, then renamed); percent runs 0..100.
    void ExtractTo(int index, const QString &path, const std::function<void(int)> &percent = {});

private:
    void CheckSize(int index) const;
    void ReadEntry(int index, const std::function<void(const char *, qint64)> &sink,
                   const std::function<void(int)> &percent);

    TStream &m_stream; // not owned
    QString m_displayName;
    zip_t *m_zip = nullptr;
    std::vector<Entry> m_entries;
    qint64 m_maxEntryBytes;
};
