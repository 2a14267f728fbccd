// SPDX-License-Identifier: MIT
// The bounds of a plan document ("Plan/MaxLineBytes", "Plan/MaxElements") as the real export
// applies them, to a document file and to the same document in an archive, whatever breaks its
// lines.
#include "support/planfixtures.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace apptest;

namespace {
// A plan of the given lines joined by the line break.
QByteArray Plan(const QList<QByteArray> &lines, const QByteArray &lineBreak)
{
    // The prologue uses the same break as the body, so a document joined by "\r" holds no "\n" at
    // all. These two lines come to 43 and 29 bytes: a reader that missed the break would see one
    // line of more than 60 bytes and refuse even the plans that must pass.
    QByteArray out = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + lineBreak +
                     "<?params UserName=\"learner\"?>" + lineBreak;
    for (const QByteArray &line : lines)
        out += line + lineBreak;
    return out;
}

// An exercise line of exactly length bytes.
QByteArray ExerciseLine(int length)
{
    // The fixed parts take 23 and 3 bytes, so length must be at least 26; a length of 60 leaves 34
    // for the name.
    const QByteArray head = "<exercise ID=\"2\" Name=\"";
    const QByteArray tail = "\"/>";
    return head + QByteArray(length - head.size() - tail.size(), 'x') + tail;
}
} // namespace

TEST(PlanBounds, LongLinesAndManyElementsAreRefusedAtTheirLimits)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("config"));
    QDir().mkpath(config + QStringLiteral("/Brightfold"));
    // The limits are kept tiny so that a handful of short lines reaches them. The refusal texts
    // below repeat both numbers and must change with them.
    WriteFile(config + QStringLiteral("/Brightfold/Korvata Designer.ini"),
              "[Plan]\nMaxLineBytes=60\nMaxElements=3\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the program at the folder written above, so the limits come from this file and not
    // from the settings of whoever runs the test.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);

    const QString tooLong = QStringLiteral("a line longer than the limit of 60 bytes");
    const QString tooMany = QStringLiteral("more than 3 elements");
    // Three elements; closing tags, declarations and blanks before a tag do not count.
    const QList<QByteArray> three = {"<course Name=\"C\">", "  <folder ID=\"1\">",
                                     "\t<exercise ID=\"2\"/>", "  </folder>", "</course>"};
    // The course, the folder and two exercises make four. Each line is far shorter than 60 bytes,
    // so the element limit alone can refuse this plan.
    const QList<QByteArray> four = {
        "<course Name=\"C\">",  "<folder ID=\"1\">", "<exercise ID=\"2\"/>",
        "<exercise ID=\"3\"/>", "</folder>",         "</course>"};
    const struct
    {
        const char *name;
        QList<QByteArray> lines;
        QString refusal; // empty: the plan is read
    } cases[] = {
        {"three elements", three, {}},
        {"four elements", four, tooMany},
        {"a line at the limit",
         {"<course Name=\"C\">", "<folder ID=\"1\">", ExerciseLine(60), "</folder>", "</course>"},
         {}},
        {"a line over the limit",
         {"<course Name=\"C\">", "<folder ID=\"1\">", ExerciseLine(61), "</folder>", "</course>"},
         tooLong},
    };
    // Three breaks, four cases and two inputs make 24 runs. The line of exactly 60 bytes must pass
    // with each break, so the bytes of the break do not count towards the limit.
    for (const QByteArray &lineBreak : {QByteArray("\r\n"), QByteArray("\n"), QByteArray("\r")}) {
        for (const auto &c : cases) {
            const QByteArray plan = Plan(c.lines, lineBreak);
            const QString xml = dir.filePath(QStringLiteral("plan.xml"));
            const QString zip = dir.filePath(QStringLiteral("plans.zip"));
            WriteFile(xml, plan);
            WriteZip(zip, {{QStringLiteral("plan.xml"), plan}});
            for (const QString &input : {xml, zip}) {
                // The break is shown in hex because it would not be readable in a failure message:
                // "\r\n" appears as 0d0a.
                const std::string what = std::string(c.name) + " " +
                                         QFileInfo(input).fileName().toStdString() + " " +
                                         lineBreak.toHex().toStdString();
                const ProgramRun run =
                    RunProgram(DesignerProgram(), {QStringLiteral("export"), input}, env);
                if (c.refusal.isEmpty()) {
                    // Standard error is printed on failure, since it names the limit that was
                    // wrongly applied.
                    EXPECT_EQ(run.exitCode, 0) << what << run.err.toStdString();
                    EXPECT_TRUE(run.out.contains(QStringLiteral("Exercise"))) << what;
                } else {
                    EXPECT_EQ(run.exitCode, 1) << what;
                    EXPECT_TRUE(run.err.contains(c.refusal)) << what << run.err.toStdString();
                }
            }
        }
    }
}
