// SPDX-License-Identifier: MIT
#include "cli/commandchecks.h"

#include "util/regularfile.h"

#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

// Turns a missing or non-regular input file, and a failed flush of standard output, into text that
// the caller can print.
QString InputFileProblem(const QString &path)
{
    if (!QFileInfo::exists(path))
        return QStringLiteral("\"%1\": %2").arg(path, QString::fromLocal8Bit(std::strerror(ENOENT)));
    if (const QString reason = NonRegularFileReason(path); !reason.isEmpty())
        return QStringLiteral("\"%1\": %2").arg(path, reason);
    return {};
}

bool FlushStandardOutput(QString *reason)
{
    // An earlier write may have failed while this flush succeeds: ferror then reports it with
    // errno still 0, and EIO is named.
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    if (reason)
        *reason = QString::fromLocal8Bit(std::strerror(errno ? errno : EIO));
    return false;
}
