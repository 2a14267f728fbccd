// SPDX-License-Identifier: MIT
// What reading a large plan document costs: the export runs in a probe process of its own on a
// document of 100 MB, given directly and inside a plan archive, and its peak resident size must
// stay within two and a half times the document's size.
#include "support/planfixtures.h"

#include "plan/unitlist.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace apptest;

namespace {

constexpr qint64 kDocumentBytes = qint64(100) << 20;

// A plan document of at least kDocumentBytes written by the document writer: one learner's
// course whose folder of exercises (as the writer writes it) is repeated until the size is
// reached.
QByteArray LargePlan()
{
    TUnitList doc(QStringLiteral("course"));
    doc.Params().SetValue(QStringLiteral("UserName"), QStringLiteral("learner"));
    doc.Attributes().SetValue(QStringLiteral("Name"), QStringLiteral("Large course"));
    TUnitList *folder = doc.AddChild(QStringLiteral("folder"));
    folder->Attributes().SetValue(QStringLiteral("Name"), QStringLiteral("Unit"));
    for (int i = 0; i < 1000; ++i) {
        TPropertyList &a = folder->AddChild(QStringLiteral("exercise"))->Attributes();
        a.SetValue(QStringLiteral("ID"), QString::number(20000 + i));
        a.SetValue(QStringLiteral("States"), QStringLiteral("[npsReadOnly,npsTestable,npsDone]"));
        a.SetValue(QStringLiteral("ContentAvailableCount"), QStringLiteral("1"));
        a.SetValue(QStringLiteral("ContentResultCount"), QStringLiteral("1"));
        a.SetValue(QStringLiteral("ContentResultSum"), QString::number(i % 101));
        a.SetValue(QStringLiteral("Date"), QStringLiteral("03.11.2026 18:10:00"));
        a.SetValue(QStringLiteral("Elapsed"), QString::number(i));
    }
    const QByteArray bytes = doc.SaveToBytes();
    const qsizetype begin = bytes.indexOf("<folder");
    const qsizetype end = bytes.lastIndexOf("</course>");
    const QByteArray block = bytes.mid(begin, end - begin);
    QByteArray out;
    out.reserve(kDocumentBytes + 2 * block.size());
    out += bytes.left(begin);
    while (out.size() < kDocumentBytes)
        out += block;
    out += bytes.mid(end);
    return out;
}

} // namespace

TEST(PlanMemory, ExportOfA100MegabytePlanPeaksBelowTwoAndAHalfTimesItsSize)
{
    QTemporaryDir dir;
    const QByteArray plan = LargePlan();
    const QString xml = dir.filePath(QStringLiteral("large.xml"));
    const QString zip = dir.filePath(QStringLiteral("large.zip"));
    WriteFile(xml, plan);
    WriteZip(zip, {{QStringLiteral("large.xml"), plan}});

    for (const QString &input : {xml, zip}) {
        SCOPED_TRACE(input.toStdString());
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Under AddressSanitizer, freed memory is held back for a while and counted as resident;
        // the figure is about what the export keeps, so nothing is held back.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   QStringLiteral("quarantine_size_mb=0:malloc_context_size=0:detect_leaks=0"));
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(KORVATA_BINARY_DIR "/bin/plan_memory_probe"),
                    {QStringLiteral("-o"), dir.filePath(QStringLiteral("large.csv")), input});
        ASSERT_TRUE(probe.waitForFinished(600000));
        ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
        const QList<QByteArray> figures = probe.readAllStandardOutput().trimmed().split(' ');
        ASSERT_EQ(figures.size(), 2);
        const qint64 before = figures[0].toLongLong() * 1024;
        const qint64 peak = figures[1].toLongLong() * 1024;
        std::printf("%s: %lld MiB before, peak %lld MiB for %lld MiB\n",
                    qPrintable(QFileInfo(input).fileName()), before >> 20, peak >> 20,
                    qint64(plan.size()) >> 20);
        EXPECT_LT(peak - before, plan.size() * 5 / 2);
        // Every exercise became a row.
        EXPECT_GE(ReadFile(dir.filePath(QStringLiteral("large.csv"))).count('\n'),
                  plan.count("<exercise"));
    }
}

namespace {

// A plan of one learner whose course holds the given element lines.
QByteArray PlanOf(const QByteArray &lines)
{
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<?params UserName=\"learner\"?>\r\n"
           "<course Name=\"Course\">\r\n" +
           lines + "</course>\r\n";
}

QByteArray FolderLine(int id, const QByteArray &name, bool closed)
{
    return "<folder Name=\"" + name + "\" ID=\"" + QByteArray::number(id) +
           (closed ? "\"/>\r\n" : "\">\r\n");
}

// The documents whose reading used to cost many times their size: names of a megabyte, one
// name of twenty, a million nested and a million sibling folders.
struct Document
{
    const char *name;
    QByteArray xml;
    // Empty when the document opens; otherwise the refusal on standard error.
    QString refusal;
};

std::vector<Document> Documents()
{
    std::vector<Document> docs;
    docs.push_back({"tiny", PlanOf(FolderLine(100, "Unit", true)), {}});
    QByteArray names;
    for (int i = 0; i < 20; ++i)
        names += FolderLine(100 + i, QByteArray(1000000, char('A' + i)), false) +
                 "<exercise ID=\"" + QByteArray::number(20000 + i) +
                 "\" ContentResultSum=\"50\" ContentResultCount=\"1\" "
                 "ContentAvailableCount=\"1\"/>\r\n</folder>\r\n";
    docs.push_back({"names", PlanOf(names), {}});
    docs.push_back({"long", PlanOf(FolderLine(100, QByteArray(20000000, 'x'), true)),
                    "The plan holds a line longer than the limit of 1048576 bytes (setting "
                    "Plan/MaxLineBytes)"});
    QByteArray deep;
    for (int i = 0; i < 1000000; ++i)
        deep += "<folder Name=\"f\">\r\n";
    for (int i = 0; i < 1000000; ++i)
        deep += "</folder>\r\n";
    docs.push_back({"deep", PlanOf(deep),
                    "The plan holds more than 1000000 elements, the limit (setting "
                    "Plan/MaxElements)"});
    QByteArray wide;
    for (int i = 0; i < 1000000; ++i)
        wide += "<folder Name=\"f\"/>\r\n";
    docs.push_back({"wide", PlanOf(wide), docs.back().refusal});
    return docs;
}

struct Path
{
    const char *name;
    // The command line after the program, for the archive and an output file.
    QStringList (*arguments)(const QString &archive, const QString &output);
    bool window = false;
};

const Path kPaths[] = {
    {"export",
     [](const QString &in, const QString &out) {
         return QStringList{"export", "-o", out + ".csv", in};
     }},
    {"print",
     [](const QString &in, const QString &out) {
         return QStringList{"print", "-o", out + ".pdf", in};
     }},
    {"edit",
     [](const QString &in, const QString &out) {
         return QStringList{"edit", in, "-o", out + ".zip", "--reset", "100"};
     }},
    {"window", [](const QString &in, const QString &) { return QStringList{in}; }, true},
};

class PlanMemoryOfPath : public ::testing::TestWithParam<Path>
{
};

} // namespace

// Each path a user takes reads every document within two and a half times its size over the
// program's start figure (measured through the same probe with a tiny document), or refuses it
// at once with a message that names the setting.
TEST_P(PlanMemoryOfPath, PeaksBelowTwoAndAHalfTimesTheDocumentOrRefuses)
{
    const Path &path = GetParam();
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               QStringLiteral("quarantine_size_mb=0:malloc_context_size=0:detect_leaks=0"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString program =
        path.window ? QStringLiteral(KORVATA_BINARY_DIR "/bin/window_probe") : DesignerProgram();
    qint64 start = -1;
    for (const Document &doc : Documents()) {
        SCOPED_TRACE(doc.name);
        const QString zip = dir.filePath(QLatin1String(doc.name) + ".zip");
        WriteZip(zip, {{QStringLiteral("learner.xml"), doc.xml}});
        const QString figure = dir.filePath(QLatin1String(doc.name) + ".peak");
        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(KORVATA_BINARY_DIR "/bin/peak_probe"),
                    QStringList{figure, program} +
                        path.arguments(zip, dir.filePath(QLatin1String(doc.name) + ".out")));
        ASSERT_TRUE(probe.waitForFinished(600000));
        const QString err = QString::fromUtf8(probe.readAllStandardError());
        // The window shows a refusal and stays open with what it holds; a command fails.
        EXPECT_EQ(probe.exitCode(), doc.refusal.isEmpty() || path.window ? 0 : 1)
            << err.toStdString();
        if (!doc.refusal.isEmpty())
            EXPECT_TRUE(err.contains(doc.refusal)) << err.toStdString();
        const qint64 peak = ReadFile(figure).trimmed().toLongLong() * 1024;
        ASSERT_GT(peak, 0);
        if (start < 0)
            start = peak; // the tiny document comes first
        std::printf("%s %s: peak %lld MiB, start %lld MiB, document %lld MiB (%.2f times)\n",
                    path.name, doc.name, peak >> 20, start >> 20, qint64(doc.xml.size()) >> 20,
                    double(peak - start) / double(doc.xml.size()));
        EXPECT_LE(peak - start, doc.xml.size() * 5 / 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, PlanMemoryOfPath, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<Path> &info) {
                             return std::string(info.param.name);
                         });
