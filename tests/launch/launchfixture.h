// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

// Player archives built from the test player, and waiting on real processes.

// The test player program beside the test executables.
QString TestPlayerProgram();

struct TPlayerArchiveOptions
{
    QDateTime date = QDateTime::fromSecsSinceEpoch(1700000000); // of every entry
    bool tamper = false;        // one byte of the marked executable changed
    bool withExecutable = true; // false: only the data file
    bool unixModes = true;      // entries carry Unix permissions
    QByteArray program;         // the executable's bytes before marking; empty: the test player
};

// Writes a zip archive holding the marked test player as executableName and "data/readme.txt".
void WritePlayerArchive(const QString &zipPath, const QString &executableName,
                        const TPlayerArchiveOptions &options = {});

// Runs the event loop until condition holds or timeoutMs pass; returns the condition.
bool WaitUntil(const std::function<bool()> &condition, int timeoutMs = 30000);

// Whether a process runs (a zombie counts as ended).
bool ProcessAlive(qint64 pid);

// The fixture of tests with a started player: a folder for the player's records and archive,
// the environment the test player reads, and every player it started ended afterwards.
class PlayerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A short player name unique to this process, so that parallel test processes do not take
    // each other's players for their own.
    QString PlayerName() const;
    QString ArchivePath() const
    {
        return m_dir.path() + QStringLiteral("/") + PlayerName() + ".zip";
    }
    QString TargetPath() const { return m_dir.path() + QStringLiteral("/target/"); }
    QString OutPath() const { return m_dir.path(); }
    // The argument lists recorded by started players, by process id.
    QList<QPair<qint64, QStringList>> StartedPlayers() const;
    QStringList Events() const;

    QTemporaryDir m_dir;
};
