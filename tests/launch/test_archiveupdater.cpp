// SPDX-License-Identifier: MIT
#include "launchfixture.h"

#include "launch/archiveupdater.h"
#include "util/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <zip.h>

namespace {

// Checks how entry names are turned into paths, and what an extraction leaves on disk.
// SafeRelativePath gives an empty string for a name it refuses, and Update logs such an entry and
// goes on with the others. The Update tests work in a temporary folder, so a file that got out of
// the target would show up next to it.
TEST(ArchiveUpdater, EntryNamesStayInsideTheTarget)
{
    const struct
    {
        const char *name;
        const char *relative;
    } cases[] = {
        {"player", "player"},
        {"data/a.txt", "data/a.txt"},
        {"data\\b.txt", "data/b.txt"},
        {"./c", "c"},
        {"../evil", ""},
        {"data/../../evil", ""},
        {"/etc/passwd", ""},
        {"C:/x", ""},
    };
    // In "data/../../evil" the first ".." cancels "data" and the second one climbs out, so the
    // result is empty.
    for (const auto &c : cases)
        EXPECT_EQ(TArchiveUpdater::SafeRelativePath(QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.relative))
            << c.name;
}

TEST(ArchiveUpdater, EntryLeavingTheTargetIsNotWritten)
{
    QTemporaryDir dir;
    const QString zipPath = dir.path() + "/a.zip";
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE, &error);
    ASSERT_NE(zip, nullptr);
    // libzip is told not to free these buffers and reads them no earlier than zip_close, so they
    // must live until then.
    static const char good[] = "good";
    static const char evil[] = "evil";
    zip_file_add(zip, "ok.txt", zip_source_buffer(zip, good, 4, 0), 0);
    zip_file_add(zip, "../escaped.txt", zip_source_buffer(zip, evil, 4, 0), 0);
    ASSERT_EQ(zip_close(zip), 0);

    QStringList log;
    TArchiveUpdater updater;
    updater.Log = [&](const QString &line) { log.append(line); };
    QDir().mkpath(dir.path() + "/target");
    updater.Update(zipPath, dir.path() + "/target/");
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/target/ok.txt"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/escaped.txt"));
    EXPECT_TRUE(log.contains(QStringLiteral("Error extracting ../escaped.txt")));
}

TEST(ArchiveUpdater, EscapeAbortsTheExtraction)
{
    QTemporaryDir dir;
    const QString zipPath = dir.path() + "/p.zip";
    WritePlayerArchive(zipPath, "player");
    TArchiveUpdater updater;
    // The abort is requested from the first poll on.
    updater.AbortRequested = [] { return true; };
    EXPECT_THROW(updater.Update(zipPath, dir.path() + "/target/"), EAbort);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/target/player"));
}

} // namespace
