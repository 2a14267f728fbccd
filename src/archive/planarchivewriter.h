// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// Replaces entries of a plan archive on disk and keeps every other entry byte for byte. The new
// archive is written beside the old one and renamed over it, so that a failure or a killed
// process leaves the original intact; the previous version is kept as NAME.bak.
class TPlanArchiveWriter
{
public:
    struct Replacement
    {
        QString entryName;
        QByteArray data;
    };
    // Raises EStreamError on any failure; the archive is then unchanged.
    static void ReplaceEntries(const QString &archivePath,
                               const std::vector<Replacement> &replacements);
};
