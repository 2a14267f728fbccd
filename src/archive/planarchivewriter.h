// SPDX-License-Identifier: MIT
#pragma once

#include "archive/deflatedentry.h"
#include "util/errors.h"

#include <QString>
#include <vector>

class TArchiveFingerprint;

// The archive on disk is no longer the version that was read: another program changed it.
class EArchiveChanged : public EStreamError
{
public:
    explicit EArchiveChanged(const QString &archivePath);
};

// Replaces entries of a plan archive and keeps every other entry byte for byte. The entries
// come compressed (TDeflatedEntry) and are stored as they are.
class TPlanArchiveWriter
{
public:
    // Replaces entries of the archive on disk (an entry not in it is added). The new archive is
    // written beside the old one and renamed over it, so that a failure or a killed process
    // leaves the original intact; the previous version is kept as NAME.bak. Raises EStreamError
    // on any failure; the archive is then unchanged. With expected, the archive must still be
    // that version when it is replaced, else EArchiveChanged is raised.
    static void ReplaceEntries(const QString &archivePath,
                               const std::vector<TDeflatedEntry> &entries,
                               const TArchiveFingerprint *expected = nullptr);
    // Writes a copy of the source archive with the entries replaced as the output, in one piece
    // (nothing is left at output on failure). A source that does not exist is taken as an empty
    // archive. With expected, the source must still be that version.
    static void WriteCopy(const QString &sourcePath, const QString &outputPath,
                          const std::vector<TDeflatedEntry> &entries,
                          const TArchiveFingerprint *expected = nullptr);

private:
    static void replace(const QString &archivePath, const std::vector<TDeflatedEntry> &entries,
                        const TArchiveFingerprint *expected, bool keepBackup);
};
