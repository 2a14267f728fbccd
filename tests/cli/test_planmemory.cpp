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
