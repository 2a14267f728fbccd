// SPDX-License-Identifier: MIT
// The results files do not depend on how many worker threads finish the plans: the real program
// writes the same bytes, messages and exit code for every form when every plan is finished on
// the reading thread ("Export/WorkerThreads" 0) as with one or several workers.
#include "support/planfixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace apptest;

namespace {
// The export with args, its settings in a folder of their own that asks for workers, the
// local clock one with summer time.
CommandBytes RunExport(const QString &folder, int workers, const QStringList &args,
                       const QString &output)
{
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    return RunWithWorkers(folder, QStringLiteral("Export"), workers, QStringLiteral("export"), args,
                          output, extra);
}
} // namespace

TEST(GradebookWorkers, EveryWorkerCountWritesTheSameFileInEveryForm)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    const ProgramRun gen = GenerateSmallPlans(folder, 40);
    ASSERT_EQ(gen.exitCode, 0) << gen.err.toStdString();
    // Every learner has a second plan later in the archive, which the gradebooks merge into
    // the learner's row; and a plan without nodes lies among them.
    Entries entries = ReadZip(dir.filePath(QStringLiteral("plans.zip")));
    ASSERT_GT(entries.size(), 20);
    const qsizetype generated = entries.size();
    for (qsizetype i = 0; i < generated; i += 3)
        entries.push_back({QStringLiteral("again-") + entries[i].first, entries[i].second});
    entries.insert(entries.begin() + generated / 2,
                   {QStringLiteral("empty.xml"),
                    PlanXml(QStringLiteral("Baggage=\"course.bag\" UserName=\"emil\""),
                            {QStringLiteral("<course Name=\"Generated course\" ID=\"1\"/>")})});
    const QString plans = dir.filePath(QStringLiteral("mixed.zip"));
    WriteZip(plans, entries);
    // A plan naming a course that cannot be opened ends the reading in the middle of the
    // archive, with plans away on the workers.
    Entries broken = ReadZip(dir.filePath(QStringLiteral("plans.zip")));
    broken.insert(broken.begin() + 20,
                  {QStringLiteral("lost.xml"),
                   PlanXml(QStringLiteral("Baggage=\"missing.bag\" UserName=\"lost\""),
                           {QStringLiteral("<course Name=\"Lost\" ID=\"1\"/>")})});
    const QString brokenZip = dir.filePath(QStringLiteral("broken.zip"));
    WriteZip(brokenZip, broken);
    // A map that lists a few of the learners: the others are left out, each told once.
    const QString map = dir.filePath(QStringLiteral("map.csv"));
    WriteFile(map, "username,email,id_number,sis_user_id,sis_login_id,section\n"
                   "user1,one@school.example,S-1,1,one,7a\n"
                   "user3,,S-3,3,three,7b\n"
                   "emil,emil@school.example,S-9,9,emil,7b\n");
    const QString file = dir.filePath(QStringLiteral("results.csv"));

    const struct
    {
        QStringList args;
        bool succeeds;
    } cases[] = {
        {{QStringLiteral("table"), plans}, true},
        {{QStringLiteral("xapi"), plans}, true},
        {{QStringLiteral("moodle"), plans}, true},
        {{QStringLiteral("canvas"), QStringLiteral("--items"), QStringLiteral("2"), plans}, true},
        {{QStringLiteral("xapi"), QStringLiteral("--learners"), map, plans}, true},
        {{QStringLiteral("moodle"), QStringLiteral("--learners"), map, QStringLiteral("-o"), file,
          plans},
         true},
        {{QStringLiteral("table"), QStringLiteral("--learners"), map, plans}, true},
        {{QStringLiteral("canvas"), QStringLiteral("--measure"), QStringLiteral("content"), plans},
         true},
        {{QStringLiteral("table"), brokenZip}, false},
        {{QStringLiteral("moodle"), brokenZip}, false},
    };
    for (const auto &c : cases) {
        const QStringList args = QStringList{QStringLiteral("--format")} + c.args;
        const std::string what = args.join(QLatin1Char(' ')).toStdString();
        const QString output = args.contains(QStringLiteral("-o")) ? file : QString();
        const CommandBytes alone = RunExport(folder, 0, args, output);
        if (c.succeeds) {
            ASSERT_EQ(alone.exitCode, 0) << what << alone.err.toStdString();
            // A line for every learner at least, not a stub.
            const QByteArray &bytes = output.isEmpty() ? alone.out : alone.file;
            EXPECT_GT(bytes.count('\n'), 2) << what;
        } else {
            EXPECT_EQ(alone.exitCode, 1) << what;
            EXPECT_TRUE(alone.err.contains("missing.bag")) << what << alone.err.toStdString();
        }
        for (const int workers : {1, 3}) {
            const CommandBytes run = RunExport(folder, workers, args, output);
            EXPECT_EQ(run.exitCode, alone.exitCode) << what << " workers " << workers;
            EXPECT_TRUE(run.out == alone.out) << what << " workers " << workers;
            EXPECT_TRUE(run.file == alone.file) << what << " workers " << workers;
            EXPECT_EQ(run.err, alone.err) << what << " workers " << workers;
        }
    }
}
