// SPDX-License-Identifier: MIT
// The compare reads its two snapshots at the same time, yet tells about them as if it read the
// older one first: a failure of the older ends the command with the older's messages alone,
// whatever the newer holds, and a failure of the newer is told once the older was read.
#include "support/planfixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace apptest;

namespace {
// A snapshot that cannot be read, and a text that only its failure shows.
struct Broken
{
    QString path;
    QString marker;
};

ProgramRun compare(const QString &older, const QString &newer)
{
    return RunProgram(DesignerProgram(), {QStringLiteral("compare"), older, newer});
}
} // namespace

TEST(CompareFailures, TheOlderSnapshotsFailureIsToldAloneAndTheNewersAfterTheOlderWasRead)
{
    QTemporaryDir dir;
    const ProgramRun gen = GenerateSmallPlans(dir.path(), 12);
    ASSERT_EQ(gen.exitCode, 0) << gen.err.toStdString();
    const QString good = dir.filePath(QStringLiteral("plans.zip"));
    const Entries plans = ReadZip(good);
    // The archive with one more entry in the middle, so that plans are read before and after.
    const auto withEntry = [&](const QString &name, const QString &entry, const QByteArray &bytes) {
        Entries entries = plans;
        entries.insert(entries.begin() + 6, {entry, bytes});
        const QString path = dir.filePath(name);
        WriteZip(path, entries);
        return path;
    };
    const auto torn = [](const QString &name) {
        return QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<course Name=\"") +
               name.toLatin1() + "\" ID=\"1\">\r\n<folder Name=";
    };
    const auto lost = [](const QString &course) {
        return PlanXml(QStringLiteral("Baggage=\"%1\" UserName=\"lost\"").arg(course),
                       {QStringLiteral("<course Name=\"Lost\" ID=\"1\"/>")});
    };
    const auto garbage = [&](const QString &name) {
        const QString path = dir.filePath(name);
        WriteFile(path, "not a zip archive");
        return path;
    };
    const Broken olders[] = {
        {withEntry(QStringLiteral("torn-older.zip"), QStringLiteral("torn.xml"), torn("Torn")),
         QStringLiteral("torn.xml")},
        {withEntry(QStringLiteral("lost-older.zip"), QStringLiteral("lost.xml"),
                   lost(QStringLiteral("missing.bag"))),
         QStringLiteral("missing.bag")},
        {garbage(QStringLiteral("garbage-older.zip")), QStringLiteral("garbage-older.zip")},
    };
    const Broken newers[] = {
        {withEntry(QStringLiteral("torn-newer.zip"), QStringLiteral("ripped.xml"), torn("Ripped")),
         QStringLiteral("ripped.xml")},
        {withEntry(QStringLiteral("lost-newer.zip"), QStringLiteral("lost.xml"),
                   lost(QStringLiteral("gone.bag"))),
         QStringLiteral("gone.bag")},
        {garbage(QStringLiteral("garbage-newer.zip")), QStringLiteral("garbage-newer.zip")},
    };

    for (const Broken &older : olders) {
        const ProgramRun alone = compare(older.path, good);
        EXPECT_EQ(alone.exitCode, 1) << older.marker.toStdString();
        EXPECT_TRUE(alone.err.contains(older.marker)) << alone.err.toStdString();
        EXPECT_EQ(alone.out, QString());
        for (const Broken &newer : newers) {
            const ProgramRun both = compare(older.path, newer.path);
            const std::string what =
                (older.marker + QStringLiteral(" / ") + newer.marker).toStdString();
            EXPECT_EQ(both.exitCode, 1) << what;
            // The newer one adds nothing: the older's messages, in their order, are all.
            EXPECT_EQ(both.err, alone.err) << what;
            EXPECT_EQ(both.out, QString()) << what;
        }
    }
    for (const Broken &newer : newers) {
        const ProgramRun run = compare(good, newer.path);
        EXPECT_EQ(run.exitCode, 1) << newer.marker.toStdString();
        EXPECT_TRUE(run.err.contains(newer.marker)) << run.err.toStdString();
        for (const Broken &older : olders)
            EXPECT_FALSE(run.err.contains(older.marker)) << run.err.toStdString();
        EXPECT_EQ(run.out, QString());
    }
}
