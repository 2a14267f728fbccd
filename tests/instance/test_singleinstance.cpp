// SPDX-License-Identifier: MIT
// The single-instance protocol between real designer processes (offscreen). The designer writes
// "window", "forwarded" and "opened" lines to standard output when KORVATA_TRACE_INSTANCE is set.
#include "support/planfixtures.h"

#include "instance/instanceblock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace apptest;

namespace {
constexpr int kWaitMs = 120000; // generous: sanitizer builds on a loaded machine

// One designer process and the trace lines it wrote.
class Designer
{
public:
    // An empty runtime folder starts the process without XDG_RUNTIME_DIR; tempFolder, when
    // given, is its TMPDIR; display, when given, the X display it shows its window on; folder,
    // when given, the folder it starts in.
    Designer(const QString &runtimeFolder, const QStringList &arguments,
             const QString &tempFolder = QString(), const QString &display = QString(),
             const QString &folder = QString())
    {
        if (!folder.isEmpty())
            m_process.setWorkingDirectory(folder);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (display.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), display);
        }
        env.insert(QStringLiteral("KORVATA_TRACE_INSTANCE"), QStringLiteral("1"));
        if (runtimeFolder.isEmpty())
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        else
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
        if (!tempFolder.isEmpty())
            env.insert(QStringLiteral("TMPDIR"), tempFolder);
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
        // Each pass reads and searches before it tests the deadline and the process state, so the
        // last output of an ended process is still found. Lines are not used up: asking twice for
        // a word returns the same first line.
        const QDeadlineTimer deadline(ms);
        for (;;) {
            read();
            for (const QStringList &line : std::as_const(m_lines))
                if (line.first() == word)
                    return line.mid(1);
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return std::nullopt;
            // Short waits let the loop notice the deadline or the end of the process even when no
            // output comes.
            m_process.waitForReadyRead(200);
        }
    }
    // Waits for the process to end; true when it ended by itself with exit code 0.
    bool endsCleanly(int ms = kWaitMs)
    {
        if (m_process.state() != QProcess::NotRunning)
            m_process.waitForFinished(ms);
        // The state is tested first because after a timeout the process still runs and has no exit
        // code yet; the exit status then rules out a crash.
        return m_process.state() == QProcess::NotRunning &&
               m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    // Looks only at output that has already arrived and does not wait, so a false result is
    // conclusive only once the process has ended.
    bool hasLine(const QString &word)
    {
        read();
        for (const QStringList &line : std::as_const(m_lines))
            if (line.first() == word)
                return true;
        return false;
    }
    // The process gets no chance to tidy up, so whatever it keeps in the runtime folder stays
    // behind.
    void killHard()
    {
        m_process.kill();
        m_process.waitForFinished(kWaitMs);
    }
    QProcess &process() { return m_process; }

private:
    // Output arrives in arbitrary pieces: "win" waits in m_pending until "dow" and a newline
    // follow. Decoding complete lines only also keeps multi-byte characters whole. Splitting gives
    // at least one field even for an empty line, so first() is valid on each stored line.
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
        return std::make_unique<Designer>(runtime.path(), arguments, QString(), QString(), folder);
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

    // The end of the second process is awaited first, which makes the missing "window" line below
    // conclusive.
    EXPECT_TRUE(second->endsCleanly());
    EXPECT_FALSE(second->hasLine(QStringLiteral("window")));
    const auto forwarded = first->waitForLine(QStringLiteral("forwarded"));
    ASSERT_TRUE(forwarded);
    // The forwarded list is the complete command line, starting with the program path.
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
    // The switch is accepted in either letter case. Each second process is killed at the end of
    // its pass, before the next one starts.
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

    // Uses the same runtime folder as the killed process, so it meets everything that one left
    // there.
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
        // A fresh folder per round keeps the rounds independent. It is declared before the two
        // processes, so they are killed before it is removed.
        QTemporaryDir roundRuntime;
        Designer a(roundRuntime.path(), {});
        Designer b(roundRuntime.path(), {});
        // One ends after handing over its command line, the other shows the window.
        const QDeadlineTimer deadline(kWaitMs);
        // The short waits take turns because QProcess needs them to notice an end without an event
        // loop. If neither process ends in time, b is taken as the ended one and endsCleanly(0)
        // fails.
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

namespace {
// The names in a folder, hidden ones and sockets included.
QStringList Listing(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                  QDir::NoDotAndDotDot);
}

QString Uid()
{
    return QString::number(::geteuid());
}

QString UserName()
{
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : Uid();
}

// A socket file that no process listens on, as a killed process leaves it.
void LeaveSocketFile(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    ASSERT_LT(size_t(native.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
}

// The process id of a process that has ended.
qint64 EndedPid()
{
    QProcess p;
    p.start(QStringLiteral("true"), {});
    EXPECT_TRUE(p.waitForStarted(kWaitMs));
    const qint64 pid = p.processId();
    EXPECT_TRUE(p.waitForFinished(kWaitMs));
    return pid;
}

// Makes a folder with the given mode; as root, hands it to the user "nobody" as another user
// would have made it.
QString PlantFolder(const QString &path, mode_t mode, bool otherUser)
{
    const QByteArray native = QFile::encodeName(path);
    EXPECT_EQ(::mkdir(native.constData(), mode), 0) << native.constData();
    EXPECT_EQ(::chmod(native.constData(), mode), 0);
    if (otherUser) {
        EXPECT_EQ(::chown(native.constData(), 65534, 65534), 0);
    }
    return path;
}
} // namespace

TEST_F(SingleInstance, RuntimeFolderOpenToOthersOrOfAnotherUserIsNeverUsed)
{
    const bool root = ::geteuid() == 0;
    struct Case
    {
        const char *name;
        bool xdgRuntime; // the planted folder is XDG_RUNTIME_DIR, else korvata-<uid> in TMPDIR
        mode_t mode;
        bool otherUser;
    };
    const Case cases[] = {
        {"runtime folder open to all", true, 0777, false},
        {"runtime folder of another user", true, 0700, true},
        {"temporary folder's name taken, open to all", false, 0777, false},
        {"temporary folder's name taken by another user", false, 0777, true},
    };
    for (const Case &c : cases) {
        if (c.otherUser && !root)
            continue;
        SCOPED_TRACE(c.name);
        QTemporaryDir temp;
        const QString planted =
            PlantFolder(c.xdgRuntime ? temp.filePath(QStringLiteral("runtime"))
                                     : temp.filePath(QStringLiteral("korvata-") + Uid()),
                        c.mode, c.otherUser);
        // The name Qt's own fallback for a missing runtime folder takes is taken as well.
        if (!c.xdgRuntime)
            PlantFolder(temp.filePath(QStringLiteral("runtime-") + UserName()), c.mode,
                        c.otherUser);
        Designer first(c.xdgRuntime ? planted : QString(), {}, temp.path());
        EXPECT_TRUE(first.waitForLine(QStringLiteral("window")));
        // Neither the lock nor the socket nor anything else went into the planted folder.
        EXPECT_EQ(Listing(planted), QStringList());
    }

    // Without a runtime folder, the one made in the temporary folder is private, and a later
    // start finds the first there.
    QTemporaryDir temp;
    Designer first(QString(), {}, temp.path());
    ASSERT_TRUE(first.waitForLine(QStringLiteral("window")));
    const QString made = temp.filePath(QStringLiteral("korvata-") + Uid());
    EXPECT_EQ(QFileInfo(made).ownerId(), ::geteuid());
    struct stat st
    {
    };
    ASSERT_EQ(::lstat(QFile::encodeName(made).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    Designer second(QString(), {writeArchive()}, temp.path());
    EXPECT_TRUE(second.endsCleanly());
    EXPECT_TRUE(first.waitForLine(QStringLiteral("opened")));
}

TEST_F(SingleInstance, BadBlocksAreDroppedUnansweredAndALaterStartStillHandsOver)
{
    auto first = startFirst();
    const quint32 pid = quint32(first->process().processId());
    const QString server = runtime.filePath(QStringLiteral("WMOtherInstance") + Uid());
    const auto block = [&](quint32 blockPid, quint32 foreign, quint32 guard) {
        QByteArray b = InstanceBlock::Make(blockPid, QStringLiteral("x c.zip"));
        qToLittleEndian<quint32>(foreign, b.data() + 4);
        qToLittleEndian<quint32>(guard, b.data() + 8);
        return b;
    };
    QByteArray noise(InstanceBlock::Size, Qt::Uninitialized);
    QRandomGenerator generator(29);
    generator.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"noise", noise},
        {"foreign flag", block(pid, 1, 0)},
        {"another process", block(pid + 1, 0, 0)},
        {"guard field", block(pid, 0, 7)},
    };
    // Many of each: none may open a dialog that later starts would wait behind.
    for (int round = 0; round < 25; ++round) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            QLocalSocket socket;
            socket.connectToServer(server);
            ASSERT_TRUE(socket.waitForConnected(kWaitMs));
            socket.write(c.bytes);
            ASSERT_TRUE(socket.waitForBytesWritten(kWaitMs));
            // The first instance closes the connection without its acknowledgement.
            socket.waitForReadyRead(kWaitMs);
            EXPECT_EQ(socket.readAll(), QByteArray());
            if (socket.state() != QLocalSocket::UnconnectedState) {
                EXPECT_TRUE(socket.waitForDisconnected(kWaitMs));
            }
        }
    }
    EXPECT_FALSE(first->hasLine(QStringLiteral("forwarded")));
    const QString zip = writeArchive();
    auto second = start({zip});
    EXPECT_TRUE(second->endsCleanly());
    const auto opened = first->waitForLine(QStringLiteral("opened"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, (QStringList{zip, QStringLiteral("2")}));
}

TEST_F(SingleInstance, SignalEndsTheWindowLeavingNoSocketOrLockAndStaleSocketsGo)
{
    const qint64 ended = EndedPid();
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QTemporaryDir runtimeFolder;
        QTemporaryDir temp;
        // Sockets of ended windows, in the runtime folder and where older versions put them;
        // one of a running process (this one) stays.
        const QString running = QStringLiteral("qzLaunch-%1-%2-0").arg(Uid()).arg(::getpid());
        for (const QTemporaryDir *folder : {&runtimeFolder, &temp}) {
            LeaveSocketFile(
                folder->filePath(QStringLiteral("qzLaunch-%1-%2-0").arg(Uid()).arg(ended)));
            LeaveSocketFile(
                folder->filePath(QStringLiteral("qzLaunch-%1-%2-3").arg(Uid()).arg(ended)));
            LeaveSocketFile(folder->filePath(running));
        }
        Designer window(runtimeFolder.path(), {}, temp.path());
        ASSERT_TRUE(window.waitForLine(QStringLiteral("window")));
        // The window's own player channel is in its runtime folder.
        const QString channel =
            QStringLiteral("qzLaunch-%1-%2-0").arg(Uid()).arg(window.process().processId());
        EXPECT_TRUE(Listing(runtimeFolder.path()).contains(channel));
        EXPECT_FALSE(Listing(temp.path()).contains(channel));

        ::kill(pid_t(window.process().processId()), signal);
        EXPECT_TRUE(window.endsCleanly());
        EXPECT_EQ(Listing(runtimeFolder.path()), QStringList{running});
        EXPECT_EQ(Listing(temp.path()), QStringList{running});
    }
}

TEST_F(SingleInstance, LostDisplayLeavesNoSocketOrLock)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/Xvfb")))
        GTEST_SKIP() << "no virtual X server";
    // The server picks a free display and writes its number to standard output.
    QProcess xserver;
    xserver.start(QStringLiteral("/usr/bin/Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp")});
    QByteArray number;
    while (!number.contains('\n') && xserver.waitForReadyRead(kWaitMs))
        number += xserver.readAllStandardOutput();
    ASSERT_TRUE(number.contains('\n'));
    QTemporaryDir runtimeFolder;
    QTemporaryDir temp;
    Designer window(runtimeFolder.path(), {}, temp.path(),
                    QLatin1Char(':') + QString::fromLatin1(number.trimmed()));
    ASSERT_TRUE(window.waitForLine(QStringLiteral("window")));
    EXPECT_FALSE(Listing(runtimeFolder.path()).isEmpty());

    // The server ends (and removes its own files); the window loses its display.
    xserver.terminate();
    xserver.waitForFinished(kWaitMs);
    ASSERT_TRUE(window.process().waitForFinished(kWaitMs));
    EXPECT_EQ(Listing(runtimeFolder.path()), QStringList());
    EXPECT_EQ(Listing(temp.path()), QStringList());
}
