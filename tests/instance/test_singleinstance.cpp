// SPDX-License-Identifier: MIT
// The single-instance protocol between real designer processes (offscreen). The designer writes
// "window", "forwarded" and "opened" lines to standard output when KORVATA_TRACE_INSTANCE is set.
#include "support/planfixtures.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace apptest;

namespace {
constexpr int kWaitMs = 120000; // generous: sanitizer builds on a loaded machine

// One designer process and the trace lines it wrote.
class Designer
{
public:
    Designer(const QString &runtimeFolder, const QStringList &arguments,
             const QString &folder = QString())
    {
        if (!folder.isEmpty())
            m_process.setWorkingDirectory(folder);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KORVATA_TRACE_INSTANCE"), QStringLiteral("1"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(DesignerProgram(), arguments);
    }
    ~Designer()
    {
        m_process.kill();
        m_process.waitForFinished(kWaitMs);
    }

    // The fields after the first word of the first trace line that begins with the word.
    std::optional<QStringList> waitForLine(const QString &word, int ms = kWaitMs)
    {
        const QDeadlineTimer deadline(ms);
        for (;;) {
            read();
            for (const QStringList &line : std::as_const(m_lines))
                if (line.first() == word)
                    return line.mid(1);
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return std::nullopt;
            m_process.waitForReadyRead(200);
        }
    }
    // Waits for the process to end; true when it ended by itself with exit code 0.
    bool endsCleanly(int ms = kWaitMs)
    {
        if (m_process.state() != QProcess::NotRunning)
            m_process.waitForFinished(ms);
        return m_process.state() == QProcess::NotRunning &&
               m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    bool hasLine(const QString &word)
    {
        read();
        for (const QStringList &line : std::as_const(m_lines))
            if (line.first() == word)
                return true;
        return false;
    }
    void killHard()
    {
        m_process.kill();
        m_process.waitForFinished(kWaitMs);
    }
    QProcess &process() { return m_process; }

private:
    void read()
    {
        m_pending += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            m_lines << QString::fromUtf8(m_pending.left(end)).split(QLatin1Char('\t'));
            m_pending.remove(0, end + 1);
        }
    }

    QProcess m_process;
    QByteArray m_pending;
    QList<QStringList> m_lines;
};

class SingleInstance : public ::testing::Test
{
protected:
    QTemporaryDir runtime; // the user's runtime folder of these processes: lock and socket
    QTemporaryDir files;

    std::unique_ptr<Designer> start(const QStringList &arguments = {},
                                    const QString &folder = QString())
    {
        return std::make_unique<Designer>(runtime.path(), arguments, folder);
    }
    std::unique_ptr<Designer> startFirst()
    {
        auto first = start();
        EXPECT_TRUE(first->waitForLine(QStringLiteral("window")));
        return first;
    }
    QString writeArchive()
    {
        const QString zip = files.filePath(QStringLiteral("c.zip"));
        WriteZip(zip, {{QStringLiteral("a.xml"), LearnerPlan("anna", "", "", "French", {80})},
                       {QStringLiteral("b.xml"), LearnerPlan("bob", "", "", "French", {60})}});
        return zip;
    }
};
} // namespace

TEST_F(SingleInstance, SecondStartHandsItsCommandLineToTheFirstAndEnds)
{
    auto first = startFirst();
    const QString zip = writeArchive();
    auto second = start({zip});

    EXPECT_TRUE(second->endsCleanly());
    EXPECT_FALSE(second->hasLine(QStringLiteral("window")));
    const auto forwarded = first->waitForLine(QStringLiteral("forwarded"));
    ASSERT_TRUE(forwarded);
    EXPECT_EQ(*forwarded, (QStringList{DesignerProgram(), zip}));
    const auto opened = first->waitForLine(QStringLiteral("opened"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, (QStringList{zip, QStringLiteral("2")}));
}

TEST_F(SingleInstance, SecondStartInAnotherFolderHandsOverTheFileItNamed)
{
    QTemporaryDir elsewhere;
    auto first = start({}, elsewhere.path());
    ASSERT_TRUE(first->waitForLine(QStringLiteral("window")));
    const QString zip = writeArchive();
    auto second = start({QStringLiteral("c.zip")}, files.path());

    EXPECT_TRUE(second->endsCleanly());
    const auto forwarded = first->waitForLine(QStringLiteral("forwarded"));
    ASSERT_TRUE(forwarded);
    EXPECT_EQ(forwarded->mid(1), QStringList{zip});
    const auto opened = first->waitForLine(QStringLiteral("opened"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, (QStringList{zip, QStringLiteral("2")}));
}

TEST_F(SingleInstance, AllowInstanceStartsASecondWindow)
{
    auto first = startFirst();
    for (const char *allow : {"/ALLOWINSTANCE", "/allowinstance"}) {
        auto second = start({QString::fromLatin1(allow)});
        EXPECT_TRUE(second->waitForLine(QStringLiteral("window"))) << allow;
        EXPECT_EQ(second->process().state(), QProcess::Running);
    }
    EXPECT_FALSE(first->hasLine(QStringLiteral("forwarded")));
}

TEST_F(SingleInstance, LongCommandLineArrivesCutTo4096Bytes)
{
    auto first = startFirst();
    // An absolute name, forwarded as it is.
    auto second =
        start({QLatin1Char('/') + QString(5000, QLatin1Char('x')) + QStringLiteral(".txt")});
    EXPECT_TRUE(second->endsCleanly());
    const auto forwarded = first->waitForLine(QStringLiteral("forwarded"));
    ASSERT_TRUE(forwarded);
    ASSERT_EQ(forwarded->size(), 2);
    // The program path (an existing file, so quoted) and a blank come first.
    const qsizetype head = DesignerProgram().toUtf8().size() + 3;
    EXPECT_EQ(forwarded->at(1), QLatin1Char('/') + QString(4096 - head - 1, QLatin1Char('x')));
}

TEST_F(SingleInstance, KilledFirstInstanceLeavesNothingThatBlocksTheNextStart)
{
    auto killed = startFirst();
    killed->killHard();

    auto next = start();
    EXPECT_TRUE(next->waitForLine(QStringLiteral("window")));
    // The new first instance listens: a further start goes to it.
    const QString zip = writeArchive();
    auto third = start({zip});
    EXPECT_TRUE(third->endsCleanly());
    EXPECT_TRUE(next->waitForLine(QStringLiteral("opened")));
}

TEST_F(SingleInstance, SimultaneousStartsEndWithOneWindow)
{
    for (int round = 0; round < 3; ++round) {
        QTemporaryDir roundRuntime;
        Designer a(roundRuntime.path(), {});
        Designer b(roundRuntime.path(), {});
        // One ends after handing over its command line, the other shows the window.
        const QDeadlineTimer deadline(kWaitMs);
        while (a.process().state() != QProcess::NotRunning &&
               b.process().state() != QProcess::NotRunning && !deadline.hasExpired()) {
            a.process().waitForFinished(100);
            b.process().waitForFinished(100);
        }
        Designer &ended = a.process().state() == QProcess::NotRunning ? a : b;
        Designer &survivor = &ended == &a ? b : a;
        EXPECT_TRUE(ended.endsCleanly(0)) << round;
        EXPECT_FALSE(ended.hasLine(QStringLiteral("window"))) << round;
        EXPECT_TRUE(survivor.waitForLine(QStringLiteral("window"))) << round;
        EXPECT_TRUE(survivor.waitForLine(QStringLiteral("forwarded"))) << round;
    }
}
