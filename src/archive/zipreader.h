// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TStream;
struct zip;

// A zip archive read from a TStream (plan archives, dropped archives, core archives). Errors
// raise EStreamError with the archive's name and libzip's reason.
class TZipReader
{
public:
    struct Entry
    {
        QString name;
        bool isFolder = false;
        qint64 size = 0; // uncompressed
        QDateTime modified;
    };

    // Opens the archive on the stream (not owned; it must outlive the reader). name is used in
    // messages.
    TZipReader(TStream &stream, const QString &name);
    ~TZipReader();
    TZipReader(const TZipReader &) = delete;
    TZipReader &operator=(const TZipReader &) = delete;

    const std::vector<Entry> &Entries() const { return m_entries; }
    // The uncompressed bytes of entry index. An entry larger than MaxEntryBytes is refused
    // before it is inflated.
    QByteArray Read(int index) const;
    // The same entry as a stream inflated while it is read (see TZipEntryStream); it must not
    // outlive the reader. The same limit applies.
    std::unique_ptr<TStream> OpenEntry(int index) const;
    // The largest entry Read inflates: the setting Archive/MaxEntryBytes (256 MiB by default).
    static qint64 MaxEntryBytes();
    static constexpr qint64 kDefaultMaxEntryBytes = qint64(256) << 20;
    // Writes entry index to the file path, giving the progress (0 to 100) while it copies.
    void ExtractTo(int index, const QString &path,
                   const std::function<void(int percent)> &progress) const;

private:
    [[noreturn]] void fail(const QString &what) const;
    void checkLimit(const Entry &entry) const;

    QString m_name;
    zip *m_zip = nullptr; // owned
    std::vector<Entry> m_entries;
    // Read once per archive: reading settings for each of a thousand entries costs more than
    // inflating them.
    const qint64 m_maxEntryBytes = MaxEntryBytes();
};

// Whether an entry name of an archive is safe to extract below a folder: no "..", no absolute
// path, no drive letter.
[[nodiscard]] bool IsSafeEntryName(const QString &name);
