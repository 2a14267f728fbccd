// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <functional>

// Keeps a target folder up to date with the files of a zip archive read through a baggage
// stream (a local file, or an "http://", "https://" or "httpbag://" location). Only the
// archive's directory is read when every file is present with the entry's size and a date no
// older than the entry's; otherwise every entry is extracted and given the entry's date.
//
//   TArchiveUpdater updater;
//   updater.Log = [](const QString &line) { ... };
//   updater.Update(QStringLiteral("/srv/SlavePlayer.zip"), QStringLiteral("/tmp/player/"));
class TArchiveUpdater
{
public:
    // Log lines, the status text, progress (maximum, position) and the abort request (Escape).
    std::function<void(const QString &)> Log;
    std::function<void(const QString &)> Status;
    std::function<void(int maximum, int position)> Progress;
    std::function<bool()> AbortRequested;

    // Brings targetDir (with its trailing "/") up to date from location. Raises Exception
    // with the underlying message on failure, EAbort when aborted.
    void Update(const QString &location, const QString &targetDir);

    // Of the last Update: bytes read from the archive's stream, and whether it extracted.
    qint64 BytesRead() const { return m_bytesRead; }
    bool Extracted() const { return m_extracted; }

    // The entry name as a relative path below the target, or empty when it would leave the
    // target folder (absolute, or with a ".." element).
    static QString SafeRelativePath(const QString &entryName);

private:
    void Emit(const std::function<void(const QString &)> &sink, const QString &text) const
    {
        if (sink)
            sink(text);
    }
    void CheckAbort() const;

    qint64 m_bytesRead = 0;
    bool m_extracted = false;
};
