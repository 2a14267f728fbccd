// SPDX-License-Identifier: MIT
// Every command of korvata-bag and korvata-gen that writes files, killed with SIGKILL at many
// points of a large run, leaves each output either as it was before, byte for byte, or complete
// (when the kill came after the last rename), and never a temporary file.
#include "bagtestutil.h"
#include "util/qtprinters.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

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
    QStringList outputs; // relative to the folder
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
            WriteFile(path(name), "old " + name.toUtf8() + Pattern(4096, name.size()));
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

    void check(const Command &c, int killPoints)
    {
        SCOPED_TRACE((c.tool + ' ' + c.args.join(' ')).toStdString());
        restoreOld(c);
        QMap<QString, QByteArray> old;
        for (const QString &name : c.outputs)
            old[name] = Read(path(name));
        const QStringList before = listing();

        // An uninterrupted run gives the new outputs and the time the run takes.
        QElapsedTimer timer;
        timer.start();
        QProcess full;
        full.start(Bin(c.tool), c.args);
        ASSERT_TRUE(full.waitForFinished(300000));
        ASSERT_EQ(full.exitCode(), 0) << full.readAllStandardError().constData();
        const qint64 duration = timer.elapsed();
        QMap<QString, QByteArray> fresh;
        for (const QString &name : c.outputs) {
            fresh[name] = Read(path(name));
            ASSERT_NE(fresh[name], old[name]) << name.toStdString();
        }

        int keptOld = 0;
        for (int i = 0; i < killPoints; ++i) {
            restoreOld(c);
            QProcess p;
            p.start(Bin(c.tool), c.args);
            ASSERT_TRUE(p.waitForStarted(60000));
            // Kill points spread over the run, most of them in its second half, where the
            // outputs are written.
            QThread::msleep(ulong(duration * (30 + 70 * i / killPoints) / 100));
            p.kill();
            ASSERT_TRUE(p.waitForFinished(60000));
            const bool killed = p.exitStatus() == QProcess::CrashExit;
            bool allOld = true;
            for (const QString &name : c.outputs) {
                const QByteArray now = Read(path(name));
                allOld = allOld && now == old[name];
                if (killed)
                    EXPECT_TRUE(now == old[name] || now == fresh[name])
                        << name.toStdString() << " at kill point " << i;
                else
                    EXPECT_EQ(now, fresh[name]) << name.toStdString();
            }
            keptOld += killed && allOld;
            EXPECT_EQ(listing(), before) << "at kill point " << i;
        }
        // Without kills that hit the run the test would show nothing.
        EXPECT_GT(keptOld, 0);
        // The next command may read what this one wrote.
        for (const QString &name : c.outputs)
            WriteFile(path(name), fresh[name]);
    }

    QTemporaryDir dir;
};

constexpr int kKillPoints = 8;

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
    check({"korvata-bag", {"table", path("big.csv"), path("BIG.ADB")}, {"BIG.ADB", "BIG.AMB"}},
          kKillPoints);
}

TEST_F(KillDuringWrite, KorvataGenCourseAndMedia)
{
    check({"korvata-gen",
           {"--scale", "5", "--plans", "300", "--out", path("gen")},
           {"gen/course.bag", "gen/plans.zip"}},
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
