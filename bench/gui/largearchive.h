// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The plan archive a benchmark runs on: the file named by the environment variable, or the
// archive of `korvata-gen --preset large` made in dir (the generator of the benchmark's build,
// KORVATA_BINARY_DIR).
inline QString LargeArchive(const char *variable, const QTemporaryDir &dir)
{
    const QString zip = qEnvironmentVariable(variable);
    if (!zip.isEmpty())
        return zip;
    QProcess gen;
    gen.start(
        QStringLiteral(KORVATA_BINARY_DIR "/bin/korvata-gen"),
        {QStringLiteral("--preset"), QStringLiteral("large"), QStringLiteral("--out"), dir.path()});
    gen.waitForFinished(-1);
    return dir.filePath(QStringLiteral("plans.zip"));
}
