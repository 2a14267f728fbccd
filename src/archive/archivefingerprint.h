// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// What identifies one version of an archive file on disk: its size, its modification time and a
// hash of its zip central directory (with the end records), which changes with every entry
// that is added, removed or rewritten even when size and time happen to stay. Taken when an
// archive is read and compared before it is replaced, so that a save never overwrites a
// change made by another program unasked.
class TArchiveFingerprint
{
public:
    // The fingerprint of the file as it is now; an invalid one when it cannot be read.
    static TArchiveFingerprint Of(const QString &path);

    // False for a default one and for a file that was missing or unreadable.
    [[nodiscard]] bool IsValid() const { return m_valid; }
    qint64 Size() const { return m_size; }
    qint64 ModifiedMs() const { return m_modifiedMs; }
    const QByteArray &DirectoryHash() const { return m_directoryHash; }

    bool operator==(const TArchiveFingerprint &) const = default;

private:
    bool m_valid = false;
    qint64 m_size = 0;
    qint64 m_modifiedMs = 0;
    QByteArray m_directoryHash;
};
