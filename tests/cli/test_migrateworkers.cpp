// SPDX-License-Identifier: MIT
// The migration's output does not depend on how many threads migrate the plans: the real
// program writes the same entries, report, messages and exit code when every plan is migrated
// on the reading thread ("Migrate/WorkerThreads" 0) as with one or several workers.
#include "support/planfixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace apptest;

namespace {
struct MigrateBytes
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    Entries entries;       // what -o wrote, uncompressed
    QList<QByteArray> raw; // the same entries as stored (compressed bytes and CRC)
};

// The migration with args, its settings in a folder of their own that asks for workers.
MigrateBytes RunMigrate(const QString &folder, int workers, const QStringList &args,
                        const QString &output)
{
    // The archive is read here, entry by entry, so the run leaves it in place.
    const CommandBytes bytes = RunWithWorkers(folder, QStringLiteral("Migrate"), workers,
                                              QStringLiteral("migrate"), args, QString());
    MigrateBytes run;
    run.exitCode = bytes.exitCode;
    run.out = bytes.out;
    run.err = bytes.err;
    if (!output.isEmpty() && QFile::exists(output)) {
        run.entries = ReadZip(output);
        for (const auto &entry : run.entries)
            run.raw << RawEntry(output, entry.first);
        QFile::remove(output);
    }
    return run;
}
} // namespace

TEST(MigrateWorkers, EveryWorkerCountWritesTheSameArchiveAndReport)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString first = dir.filePath(QStringLiteral("v1"));
    const QString second = dir.filePath(QStringLiteral("v2"));
    const QString gen = ProjectProgram(QStringLiteral("korvata-gen"));
    const ProgramRun made = RunProgram(gen, {QStringLiteral("--plans"), QStringLiteral("30"),
                                             QStringLiteral("--nodes-per-plan"),
                                             QStringLiteral("60"), QStringLiteral("--out"), first});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const ProgramRun update =
        RunProgram(gen, {QStringLiteral("--update-of"), first, QStringLiteral("--seed"),
                         QStringLiteral("3"), QStringLiteral("--out"), second});
    ASSERT_EQ(update.exitCode, 0) << update.err.toStdString();
    const QString oldBag = QDir(first).filePath(QStringLiteral("course.bag"));
    const QString newBag = QDir(second).filePath(QStringLiteral("course.bag"));

    // Among the generated plans: one of another course, one whose reading reports an error and
    // one with an element no plan builds, spread through the archive.
    Entries plans = ReadZip(QDir(first).filePath(QStringLiteral("plans.zip")));
    Entries mixed = plans;
    mixed.insert(mixed.begin() + 1,
                 {QStringLiteral("other.xml"),
                  PlanXml(QStringLiteral("Baggage=\"other.bag\" UserName=\"olga\""),
                          {QStringLiteral("<course Name=\"Other\" ID=\"77\"/>")})});
    mixed.insert(mixed.begin() + qsizetype(mixed.size() / 2),
                 {QStringLiteral("damaged.xml"),
                  PlanXml(QStringLiteral("Baggage=\"course.bag\" UserName=\"dora\""),
                          {QStringLiteral("<course Name=\"Generated course\" ID=\"1\">"),
                           QStringLiteral("<exercise ID=\"200001\" Name=\"unclosed/>"),
                           QStringLiteral("</course>")})});
    const QString mixedZip = dir.filePath(QStringLiteral("mixed.zip"));
    WriteZip(mixedZip, mixed);
    Entries strange = plans;
    strange.insert(strange.begin() + 20,
                   {QStringLiteral("strange.xml"),
                    PlanXml(QStringLiteral("Baggage=\"course.bag\" UserName=\"sven\""),
                            {QStringLiteral("<course Name=\"Generated course\" ID=\"1\">"),
                             QStringLiteral("<gadget ID=\"5\"/>"), QStringLiteral("</course>")})});
    const QString strangeZip = dir.filePath(QStringLiteral("strange.zip"));
    WriteZip(strangeZip, strange);
    const QString out = dir.filePath(QStringLiteral("out.zip"));

    const QStringList fromTo{QStringLiteral("--from"), oldBag, QStringLiteral("--to"), newBag};
    const struct
    {
        QStringList args;
        int exitCode;
    } cases[] = {
        {QStringList{mixedZip} + fromTo + QStringList{QStringLiteral("-o"), out}, 1},
        {{mixedZip, QStringLiteral("--to"), newBag, QStringLiteral("-o"), out}, 1},
        {QStringList{mixedZip} + fromTo + QStringList{QStringLiteral("--dry-run")}, 1},
        {QStringList{mixedZip} + fromTo +
             QStringList{QStringLiteral("--plan"), QString(plans[3].first).chopped(4),
                         QStringLiteral("-o"), out},
         0},
        {QStringList{strangeZip} + fromTo + QStringList{QStringLiteral("-o"), out}, 1},
    };
    for (const auto &c : cases) {
        const std::string what = c.args.join(QLatin1Char(' ')).toStdString();
        const QString output = c.args.contains(QStringLiteral("-o")) ? out : QString();
        const MigrateBytes alone = RunMigrate(folder, 0, c.args, output);
        ASSERT_EQ(alone.exitCode, c.exitCode) << what << alone.err.toStdString();
        // A report of every migrated plan, not a stub; an archive where one was written.
        if (c.exitCode == 0 || !c.args.contains(strangeZip))
            EXPECT_TRUE(alone.out.contains("totals: ")) << what;
        if (!output.isEmpty() && c.exitCode == 0)
            EXPECT_EQ(alone.entries.size(), mixed.size()) << what;
        for (const int workers : {1, 3}) {
            const MigrateBytes run = RunMigrate(folder, workers, c.args, output);
            EXPECT_EQ(run.exitCode, alone.exitCode) << what << " workers " << workers;
            EXPECT_TRUE(run.out == alone.out) << what << " workers " << workers;
            EXPECT_EQ(run.err, alone.err) << what << " workers " << workers;
            EXPECT_TRUE(run.entries == alone.entries) << what << " workers " << workers;
            EXPECT_TRUE(run.raw == alone.raw) << what << " workers " << workers;
        }
    }
}
