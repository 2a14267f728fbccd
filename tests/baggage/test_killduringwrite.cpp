// SPDX-License-Identifier: MIT
// Every command of korvata-bag and korvata-gen that writes files, killed with SIGKILL at many
// points of a large run, leaves each output either as it was before, byte for byte, or complete,
// and never a temporary file. The kills come from a preloaded library (killpoints.cpp) that
// numbers the steps of writing, so each one lands at a known point however loaded the machine
// is: in the middle of writing an output, between two outputs being put in place, before the
// last one.
#include "bagtestutil.h"
#include "util/qtprinters.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
namespace {

QString Bin(const QString &tool)
{
    QString bin = qEnvironmentVariable("KORVATA_BIN_DIR");
    if (bin.isEmpty())
        bin = QStringLiteral(KORVATA_BINARY_DIR "/bin");
    return bin + QLatin1Char('/') + tool;
}

QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct Command
{
    QString tool;
    QStringList args;
    QStringList outputs; // relative to the folder, in the order they are put in place
    int oldSize = 4096;  // of each output's old content
};

class KillDuringWrite : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return dir.filePath(name); }

    // Puts the old outputs back in place (and removes anything a run left).
    void restoreOld(const Command &c)
    {
        for (const QString &name : c.outputs) {
            QDir().mkpath(QFileInfo(path(name)).path());
            WriteFile(path(name), "old " + name.toUtf8() + Pattern(c.oldSize, name.size()));
        }
    }
    QStringList listing() const
    {
        QStringList all;
        QDirIterator it(dir.path(), QDir::Files | QDir::System | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            all << QDir(dir.path()).relativeFilePath(it.next());
        all.sort();
        return all;
    }

    // Runs c, with a kill before step killAt (none when 0); the steps an uninterrupted run
    // took are written to stepsFile.
    QProcess::ExitStatus run(const Command &c, long killAt, const QString &stepsFile = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_PRELOAD", QStringLiteral(KORVATA_KILLPOINTS));
        // The sanitizer runtime of the tools would refuse to come after the preloaded library.
        const QString asan = env.value("ASAN_OPTIONS");
        env.insert("ASAN_OPTIONS",
                   (asan.isEmpty() ? asan : asan + ':') + "verify_asan_link_order=0");
        if (killAt > 0)
            env.insert("KORVATA_KILL_AT", QString::number(killAt));
        if (!stepsFile.isEmpty())
            env.insert("KORVATA_KILL_STEPS", stepsFile);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(Bin(c.tool), c.args);
        // Generous: a loaded machine running the tools under sanitizers is slow.
        EXPECT_TRUE(p.waitForFinished(600000));
        if (p.exitStatus() == QProcess::NormalExit) {
            EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        }
        return p.exitStatus();
    }

    // c.outputs are listed in the order in which the command puts them in place.
    void check(const Command &c, int killPoints)
    {
        SCOPED_TRACE((c.tool + ' ' + c.args.join(' ')).toStdString());
        restoreOld(c);
        QMap<QString, QByteArray> old;
        for (const QString &name : c.outputs)
            old[name] = Read(path(name));
        const QStringList before = listing();

        // An uninterrupted run gives the new outputs and the number of steps.
        QTemporaryDir stepsDir;
        const QString stepsFile = stepsDir.filePath("steps");
        ASSERT_EQ(run(c, 0, stepsFile), QProcess::NormalExit);
        QMap<QString, QByteArray> fresh;
        for (const QString &name : c.outputs) {
            fresh[name] = Read(path(name));
            ASSERT_NE(fresh[name], old[name]) << name.toStdString();
        }
        const long steps = Read(stepsFile).trimmed().toLong();
        // Each output takes at least one written piece and one step to put it in place.
        ASSERT_GE(steps, 2 * c.outputs.size());

        int freshBefore = 0;
        for (int i = 0; i < killPoints; ++i) {
            // Spread from the first step to the last: before anything is written, inside the
            // writing, among the outputs being put in place, before the last of them.
            const long at = 1 + (steps - 1) * i / (killPoints - 1);
            SCOPED_TRACE("killed before step " + std::to_string(at) + " of " +
                         std::to_string(steps));
            restoreOld(c);
            ASSERT_EQ(run(c, at), QProcess::CrashExit);
            int freshNow = 0;
            for (const QString &name : c.outputs) {
                const QByteArray now = Read(path(name));
                EXPECT_TRUE(now == old[name] || now == fresh[name]) << name.toStdString();
                freshNow += now == fresh[name];
            }
            // Outputs are put in place only after all of them are written, and in order.
            if (i == 0) {
                EXPECT_EQ(freshNow, 0);
            }
            if (i == killPoints - 1) {
                EXPECT_EQ(freshNow, c.outputs.size() - 1);
                EXPECT_EQ(Read(path(c.outputs.last())), old[c.outputs.last()]);
            }
            EXPECT_GE(freshNow, freshBefore);
            freshBefore = freshNow;
            EXPECT_EQ(listing(), before);
        }
        // The next command may read what this one wrote.
        for (const QString &name : c.outputs)
            WriteFile(path(name), fresh[name]);
    }

    QTemporaryDir dir;
};

constexpr int kKillPoints = 12;

TEST_F(KillDuringWrite, KorvataBagPackExtractAndTable)
{
    WriteFile(path("big.dat"), Pattern(48 << 20, 5));
    WriteFile(path("small.txt"), "small");
    check({"korvata-bag",
           {"pack", path("out.bag"), "--version", "2", path("big.dat"), path("small.txt")},
           {"out.bag"}},
          kKillPoints);

    check({"korvata-bag", {"extract", path("out.bag"), "BIG.DAT", "-o", path("x")}, {"x/big.dat"}},
          kKillPoints);

    // A table of many rows with memo data.
    QByteArray csv = "ID:Integer:key,NAME:String:64,NOTE:Memo\n";
    for (int i = 0; i < 150000; ++i)
        csv += QByteArray::number(i) + ",name " + QByteArray::number(i) + ",note of row " +
               QByteArray::number(i * 7) + " with some more text to store\n";
    WriteFile(path("big.csv"), csv);
    // The memo file goes first, so that the old table keeps its old memo data until replaced.
    check({"korvata-bag", {"table", path("big.csv"), path("BIG.ADB")}, {"BIG.AMB", "BIG.ADB"}},
          kKillPoints);
}

TEST_F(KillDuringWrite, KorvataBagMarkPlayer)
{
    // The program is its own output: the old one stays whole until the marked one replaces it.
    check({"korvata-bag", {"mark-player", path("player")}, {"player"}, 32 << 20}, kKillPoints);
}

TEST_F(KillDuringWrite, KorvataGenCourseAndMedia)
{
    check({"korvata-gen",
           {"--scale", "5", "--plans", "300", "--out", path("gen")},
           {"gen/course.bag", "gen/course_CORE.ZIP", "gen/plans.zip"}},
          kKillPoints);
    QStringList media = {"media", path("media")};
    QStringList outputs;
    for (int i = 0; i < 400; ++i) {
        media << QString("p%1.png").arg(i);
        outputs << QString("media/p%1.png").arg(i);
    }
    check({"korvata-gen", media, outputs}, kKillPoints);
}

} // namespace
