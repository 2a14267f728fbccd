// SPDX-License-Identifier: MIT
// The export's output does not depend on how many worker threads finish the plans: the real
// program writes the same bytes, messages and exit code when every plan is finished on the
// reading thread ("Export/WorkerThreads" 0) as with one or several workers.
#include "support/planfixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace apptest;

namespace {
// The export with args, its settings in a folder of their own that asks for workers.
CommandBytes RunExport(const QString &folder, int workers, const QStringList &args,
                       const QString &output)
{
    return RunWithWorkers(folder, QStringLiteral("Export"), workers, QStringLiteral("export"), args,
                          output);
}

// Plans that keep their nodes in the tree (a nested course, a plan without nodes, a plan whose
// nodes are all hidden) among generated plans of a course with numbered tests, so that plans
// written ahead and plans written from the tree alternate.
Entries MixedPlans(const QString &generated)
{
    Entries entries = ReadZip(generated);
    const Entries special = {
        {QStringLiteral("nested.xml"),
         PlanXml(QStringLiteral("Baggage=\"course.bag\" UserName=\"nina\""),
                 {QStringLiteral("<course Name=\"Generated course\" ID=\"1\">"),
                  QStringLiteral("<course Name=\"Inner\" ID=\"7\"/>"),
                  QStringLiteral("</course>")})},
        {QStringLiteral("empty.xml"),
         PlanXml(QStringLiteral("Baggage=\"course.bag\" UserName=\"emil\""),
                 {QStringLiteral("<course Name=\"Generated course\" ID=\"1\"/>")})},
        {QStringLiteral("hidden.xml"),
         PlanXml(QStringLiteral("Baggage=\"course.bag\" UserName=\"hugo\""),
                 {QStringLiteral("<course Name=\"Generated course\" ID=\"1\">"),
                  QStringLiteral("<folder ID=\"600000\" Hidden=\"True\">"),
                  QStringLiteral("<exercise ID=\"200027\"/>"), QStringLiteral("</folder>"),
                  QStringLiteral("</course>")})}};
    // Spread through the archive: one early, one in the middle, one last.
    entries.insert(entries.begin() + 1, special[0]);
    entries.insert(entries.begin() + qsizetype(entries.size() / 2), special[1]);
    entries.push_back(special[2]);
    return entries;
}
} // namespace

TEST(ExportWorkers, EveryWorkerCountWritesTheSameBytes)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    const ProgramRun gen = GenerateSmallPlans(folder, 40);
    ASSERT_EQ(gen.exitCode, 0) << gen.err.toStdString();
    const QString generated = dir.filePath(QStringLiteral("plans.zip"));
    const QString mixed = dir.filePath(QStringLiteral("mixed.zip"));
    WriteZip(mixed, MixedPlans(generated));
    // A plan naming a course that cannot be opened ends the reading in the middle of the
    // archive, with plans away on the workers.
    Entries broken = ReadZip(generated);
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
        {{mixed}, true},
        {{QStringLiteral("--group"), QStringLiteral("users"), mixed}, true},
        {{QStringLiteral("--sort"), QStringLiteral("5"), mixed}, true},
        {{QStringLiteral("--sort"), QStringLiteral("0:desc"), QStringLiteral("--show-ids"), mixed},
         true},
        {{QStringLiteral("--below"), QStringLiteral("60"), mixed}, true},
        {{QStringLiteral("--not-done"), QStringLiteral("--group"), QStringLiteral("users"), mixed},
         true},
        {{QStringLiteral("--learner"), QStringLiteral("user1"), QStringLiteral("-o"), table, mixed},
         true},
        {{brokenZip}, false},
    };
    for (const auto &c : cases) {
        const std::string what = c.args.join(QLatin1Char(' ')).toStdString();
        const QString output = c.args.contains(QStringLiteral("-o")) ? table : QString();
        const CommandBytes alone = RunExport(folder, 0, c.args, output);
        if (c.succeeds) {
            ASSERT_EQ(alone.exitCode, 0) << what << alone.err.toStdString();
            // A table of every plan's rows, not a stub.
            const QByteArray &bytes = output.isEmpty() ? alone.out : alone.file;
            EXPECT_GT(bytes.count('\n'), 40) << what;
        } else {
            EXPECT_EQ(alone.exitCode, 1) << what;
            EXPECT_TRUE(alone.err.contains("missing.bag")) << what << alone.err.toStdString();
        }
        for (const int workers : {1, 3}) {
            const CommandBytes run = RunExport(folder, workers, c.args, output);
            EXPECT_EQ(run.exitCode, alone.exitCode) << what << " workers " << workers;
            EXPECT_TRUE(run.out == alone.out) << what << " workers " << workers;
            EXPECT_TRUE(run.file == alone.file) << what << " workers " << workers;
            EXPECT_EQ(run.err, alone.err) << what << " workers " << workers;
        }
    }
}

namespace {
// The lines of a table below the depth-1 line that run picks, with that line's cells after its
// name: one plan's rows as the export shows them.
QStringList PlanBlock(const QByteArray &table, const std::function<bool(const QString &)> &isTop)
{
    QStringList block;
    bool inside = false;
    for (const QString &line : QString::fromUtf8(table).split(QLatin1Char('\n')).mid(1)) {
        if (line.isEmpty())
            continue;
        const QStringList fields = CsvFields(line);
        const int depth = fields.value(0).toInt();
        if (depth <= 1) {
            if (inside)
                break;
            inside = depth == 1 && isTop(fields.value(2));
            if (inside)
                block << fields.mid(3).join(QLatin1Char('|'));
            continue;
        }
        if (inside)
            block << line;
    }
    return block;
}
} // namespace

// A plan finished on a worker shows what the same document shows when it is exported alone,
// where the reading thread finishes it and the rows come from the tree.
TEST(ExportWorkers, PlansFinishedOnWorkersShowWhatTheirDocumentsShowAlone)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    const ProgramRun gen = GenerateSmallPlans(folder, 12);
    ASSERT_EQ(gen.exitCode, 0) << gen.err.toStdString();
    Entries plans = ReadZip(dir.filePath(QStringLiteral("plans.zip")));
    ASSERT_EQ(plans.size(), 12u);
    // A plan large enough to be formed on the reading thread, its rows kept block by block,
    // amid plans formed on the workers.
    QStringList lines{QStringLiteral("<course Name=\"Generated course\" ID=\"1\">"),
                      QStringLiteral("<folder ID=\"600000\">")};
    for (int i = 0; i < 70000; ++i)
        lines << QStringLiteral("<exercise ID=\"%1\" ContentAvailableCount=\"1\" "
                                "ContentResultCount=\"1\" ContentResultSum=\"%2\"/>")
                     .arg(200000 + i % 200)
                     .arg(i % 101);
    lines << QStringLiteral("</folder>") << QStringLiteral("</course>");
    plans.insert(plans.begin() + 6,
                 {QStringLiteral("large.xml"),
                  PlanXml(QStringLiteral("Baggage=\"course.bag\" UserName=\"large\" "
                                         "FirstName=\"L\" LastName=\"G\""),
                          lines)});
    const QString zip = dir.filePath(QStringLiteral("mixed.zip"));
    WriteZip(zip, plans);
    const CommandBytes archive = RunExport(folder, 3, {zip}, QString());
    ASSERT_EQ(archive.exitCode, 0) << archive.err.toStdString();
    // The generator gives user names twice: a plan is known by its learner's whole name.
    auto param = [](const QByteArray &document, const char *name) {
        const QRegularExpression pattern(QStringLiteral("%1=\"([^\"]+)\"").arg(name));
        return pattern.match(QString::fromUtf8(document)).captured(1);
    };
    for (const size_t i : {0, 3, 6, 7, 12}) {
        const QString learner =
            QStringLiteral("%1 (%2 %3)")
                .arg(param(plans[i].second, "UserName"), param(plans[i].second, "FirstName"),
                     param(plans[i].second, "LastName"));
        const QString document = dir.filePath(QStringLiteral("alone.xml"));
        WriteFile(document, plans[i].second);
        const CommandBytes alone = RunExport(folder, 3, {document}, QString());
        ASSERT_EQ(alone.exitCode, 0) << alone.err.toStdString();
        const QStringList expected = PlanBlock(alone.out, [](const QString &) { return true; });
        const QStringList shown =
            PlanBlock(archive.out, [&learner](const QString &name) { return name == learner; });
        EXPECT_GT(expected.size(), 5) << learner.toStdString();
        EXPECT_EQ(shown, expected) << learner.toStdString();
    }
}
