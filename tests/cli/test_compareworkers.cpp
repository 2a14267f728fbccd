// SPDX-License-Identifier: MIT
// The compare's output does not depend on how many worker threads read and finish the plans or
// form the rows: the real program writes the same bytes, messages and exit code when every
// plan is handled on the reading thread ("Compare/WorkerThreads" 0) as with one or several
// workers.
#include "support/planfixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace apptest;

namespace {
// The compare with args, its settings in a folder of their own that asks for workers.
CommandBytes RunCompare(const QString &folder, int workers, const QStringList &args,
                        const QString &output)
{
    return RunWithWorkers(folder, QStringLiteral("Compare"), workers, QStringLiteral("compare"),
                          args, output);
}

// The newer snapshot of generated plans: results raised and time added in every third plan,
// one plan gone, one renamed (matched by learner and course), one new learner, and plans that
// keep unusual shapes (a nested course, a plan without nodes) among the others.
Entries NewerPlans(const Entries &older)
{
    Entries newer;
    const QRegularExpression sum(QStringLiteral("ContentResultSum=\"(\\d+)\""));
    for (size_t i = 0; i < older.size(); ++i) {
        auto [name, bytes] = older[i];
        if (i == 3)
            continue; // gone
        if (i == 5)
            name = QStringLiteral("renamed-") + name;
        QString text = QString::fromLatin1(bytes);
        if (i % 3 == 0)
            text.replace(sum, QStringLiteral("ContentResultSum=\"100\" Elapsed=\"90\""));
        newer.push_back({name, text.toLatin1()});
        if (i == 7)
            newer.push_back({QStringLiteral("new-") + name,
                             text.replace(QRegularExpression(QStringLiteral("UserName=\"[^\"]*\"")),
                                          QStringLiteral("UserName=\"newcomer\""))
                                 .toLatin1()});
    }
    newer.insert(newer.begin() + 2,
                 {QStringLiteral("nested.xml"),
                  PlanXml(QStringLiteral("Baggage=\"course.bag\" UserName=\"nina\""),
                          {QStringLiteral("<course Name=\"Generated course\" ID=\"1\">"),
                           QStringLiteral("<course Name=\"Inner\" ID=\"7\"/>"),
                           QStringLiteral("</course>")})});
    newer.push_back({QStringLiteral("empty.xml"),
                     PlanXml(QStringLiteral("Baggage=\"course.bag\" UserName=\"emil\""),
                             {QStringLiteral("<course Name=\"Generated course\" ID=\"1\"/>")})});
    return newer;
}
} // namespace

TEST(CompareWorkers, EveryWorkerCountWritesTheSameBytes)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    const ProgramRun gen = GenerateSmallPlans(folder, 40);
    ASSERT_EQ(gen.exitCode, 0) << gen.err.toStdString();
    const QString older = dir.filePath(QStringLiteral("plans.zip"));
    const Entries olderPlans = ReadZip(older);
    ASSERT_EQ(olderPlans.size(), 40u);
    const QString newer = dir.filePath(QStringLiteral("newer.zip"));
    WriteZip(newer, NewerPlans(olderPlans));
    // A plan naming a course that cannot be opened ends the older reading in the middle of
    // the archive, with plans away on the workers.
    Entries broken = olderPlans;
    broken.insert(broken.begin() + 20,
                  {QStringLiteral("lost.xml"),
                   PlanXml(QStringLiteral("Baggage=\"missing.bag\" UserName=\"lost\""),
                           {QStringLiteral("<course Name=\"Lost\" ID=\"1\"/>")})});
    const QString brokenZip = dir.filePath(QStringLiteral("broken.zip"));
    WriteZip(brokenZip, broken);
    const QString table = dir.filePath(QStringLiteral("table.csv"));

    const struct
    {
        QStringList args;
        bool succeeds;
    } cases[] = {
        {{older, newer}, true},
        {{QStringLiteral("--group"), QStringLiteral("users"), QStringLiteral("--summary"), older,
          newer},
         true},
        {{QStringLiteral("--changed"), QStringLiteral("--show-ids"), older, newer}, true},
        {{QStringLiteral("--stalled"), QStringLiteral("2"), QStringLiteral("--summary"), older,
          newer},
         true},
        {{QStringLiteral("--learner"), QStringLiteral("user1"), QStringLiteral("-o"), table, older,
          newer},
         true},
        {{brokenZip, newer}, false},
        {{older, brokenZip}, false},
    };
    for (const auto &c : cases) {
        const std::string what = c.args.join(QLatin1Char(' ')).toStdString();
        const QString output = c.args.contains(QStringLiteral("-o")) ? table : QString();
        const CommandBytes alone = RunCompare(folder, 0, c.args, output);
        if (c.succeeds) {
            ASSERT_EQ(alone.exitCode, 0) << what << alone.err.toStdString();
            // A table with the change columns, not a stub.
            const QByteArray &bytes = output.isEmpty() ? alone.out : alone.file;
            EXPECT_GT(bytes.count('\n'), 10) << what;
            EXPECT_TRUE(bytes.left(bytes.indexOf('\n')).endsWith("Change")) << what;
        } else {
            EXPECT_EQ(alone.exitCode, 1) << what;
            EXPECT_TRUE(alone.err.contains("missing.bag")) << what << alone.err.toStdString();
        }
        for (const int workers : {1, 3}) {
            const CommandBytes run = RunCompare(folder, workers, c.args, output);
            EXPECT_EQ(run.exitCode, alone.exitCode) << what << " workers " << workers;
            EXPECT_TRUE(run.out == alone.out) << what << " workers " << workers;
            EXPECT_TRUE(run.file == alone.file) << what << " workers " << workers;
            EXPECT_EQ(run.err, alone.err) << what << " workers " << workers;
        }
    }
}
