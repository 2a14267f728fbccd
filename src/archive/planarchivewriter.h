// SPDX-License-Identifier: MIT
#pragma once

#include "util/errors.h"

#include <QByteArray>
#include <QString>
#include <vector>

class TArchiveFingerprint;

// The archive on disk is no longer the version that was read: another program changed it.
class EArchiveChanged : public EStreamError
{
public:
    explicit EArchiveChanged(const QString &archivePath);
};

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
    // Raises EStreamError on any failure; the archive is then unchanged. With expected, the
    // archive must still be that version when it is replaced, else EArchiveChanged is raised.
    static void ReplaceEntries(const QString &archivePath,
                               const std::vector<Replacement> &replacements,
                               const TArchiveFingerprint *expected = nullptr);
};
