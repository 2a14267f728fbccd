// SPDX-License-Identifier: MIT
#include "launchfixture.h"

#include "baggage/baggage.h"
#include "launch/executethread.h"
#include "launch/playerintegrity.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace {

// The launch code reads the current course's container; the launch tests have one container
// without a course, current from the first test to the last.
class CurrentBaggageEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        m_baggage = std::make_unique<TBaggage>();
        SetCurrentBaggage(m_baggage.get());
    }
    // The current pointer is cleared before the container is freed, so it does not dangle in
    // between.
    void TearDown() override
    {
        SetCurrentBaggage(nullptr);
        m_baggage.reset();
    }

private:
    std::unique_ptr<TBaggage> m_baggage;
};

// Runs during static initialization, before the tests start. GoogleTest takes ownership of the
// environment, so it is not deleted here; the variable exists only to make the call happen.
[[maybe_unused]] testing::Environment *const g_environment =
    testing::AddGlobalTestEnvironment(new CurrentBaggageEnvironment);

} // namespace

QString TestPlayerProgram()
{
    return QStringLiteral(KORVATA_BINARY_DIR "/bin/korvata_testplayer");
}

void WritePlayerArchive(const QString &zipPath, const QString &executableName,
                        const TPlayerArchiveOptions &options)
{
    QFile::remove(zipPath);
    int error = 0;
    zip_t *zip =
        zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    // The sources hold their bytes until zip_close, so they are kept alive here.
    static QList<QByteArray> keep;
    // zip_source_buffer gets 0 as its last argument, so libzip neither copies nor frees the bytes.
    // Growth of the list moves only the QByteArray handles, so pointers handed out earlier stay
    // valid.
    keep.clear();
    auto add = [&](const char *name, const QByteArray &bytes, quint32 mode) {
        keep.append(bytes);
        zip_source_t *source =
            zip_source_buffer(zip, keep.last().constData(), zip_uint64_t(bytes.size()), 0);
        const zip_int64_t index = zip_file_add(zip, name, source, ZIP_FL_OVERWRITE);
        ASSERT_GE(index, 0);
        zip_file_set_mtime(zip, zip_uint64_t(index), time_t(options.date.toSecsSinceEpoch()), 0);
        // Unix permissions belong in the upper 16 bits of the attributes. 0100000 marks a regular
        // file, so mode 0755 is stored as 0100755 shifted left by 16.
        if (options.unixModes)
            zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             (0100000u | mode) << 16);
    };
    if (options.withExecutable) {
        QTemporaryDir work;
        const QString copy = work.path() + QStringLiteral("/player");
        if (options.program.isEmpty()) {
            ASSERT_TRUE(QFile::copy(TestPlayerProgram(), copy));
        } else {
            QFile file(copy);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(options.program);
        }
        // Marking works on a file on disk, hence the temporary copy that is read back afterwards.
        MarkPlayerFile(copy);
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        // Done after marking, so the mark no longer fits the contents. One bit of the middle byte
        // flips and the size stays the same.
        if (options.tamper)
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
        add(executableName.toUtf8().constData(), bytes, 0755);
    }
    add("data/readme.txt", QByteArray("player data\n"), 0644);
    ASSERT_EQ(zip_close(zip), 0);
    keep.clear();
}

// The condition is tested before the deadline, so it gets one test even with a timeout of 0. The
// short sleep keeps the loop from using a full core.
bool WaitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

bool ProcessAlive(qint64 pid)
{
    // Signal 0 only tests whether the process can be signalled. Zero and negative ids are refused
    // first because kill would address process groups with them.
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The program name stands in parentheses and may itself contain ")" or blanks, so the last ")"
    // is used; the state letter follows one blank later. In "12 (a) b) Z 1" that finds Z.
    const qsizetype close = line.lastIndexOf(')');
    return !(close >= 0 && close + 2 < line.size() && line[close + 2] == 'Z');
}

void PlayerTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    // The player writes its records to this folder, where StartedPlayers and Events read them. The
    // other variables are cleared so that settings of an earlier test do not carry over.
    qputenv("TESTPLAYER_OUT", QFile::encodeName(m_dir.path()));
    qunsetenv("TESTPLAYER_MODE");
    qunsetenv("TESTPLAYER_TEXTS");
    qunsetenv("TESTPLAYER_EXIT_MS");
}

void PlayerTest::TearDown()
{
    // Players are found through their argument files, so one that has not written its file yet is
    // not seen here.
    for (const auto &player : StartedPlayers())
        if (ProcessAlive(player.first))
            ::kill(pid_t(player.first), SIGKILL);
    // The start thread notices the end and clears the shared process id.
    WaitUntil([] { return RunningPlayerPid() == 0; }, 10000);
    // Delivers what the start thread may still have queued for this thread before the next test
    // begins.
    QCoreApplication::processEvents();
}

QString PlayerTest::PlayerName() const
{
    return QStringLiteral("KvP%1").arg(QCoreApplication::applicationPid());
}

QList<QPair<qint64, QStringList>> PlayerTest::StartedPlayers() const
{
    QList<QPair<qint64, QStringList>> players;
    const QStringList files =
        QDir(m_dir.path()).entryList({QStringLiteral("args-*.txt")}, QDir::Files);
    for (const QString &name : files) {
        QFile file(m_dir.path() + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        // The final newline yields one empty last item. Only that one is removed, so an empty last
        // argument of the player is kept.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        // "args-" has 5 characters and ".txt" has 4: for "args-1234.txt", 13 characters long,
        // mid(5, 4) gives 1234.
        players.append({name.mid(5, name.size() - 9).toLongLong(), lines});
    }
    return players;
}

QStringList PlayerTest::Events() const
{
    QFile file(m_dir.path() + QStringLiteral("/events.txt"));
    // Without an events file the result is an empty list, so callers can poll before the player
    // has written anything.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
