// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class TLaunchControl;

// The designer's player command: points the launch control at the player archive, unpacks it
// beside the designer and starts it with the plan's baggages. The window sets the control's
// progress and cursor events itself.
//
//   TPlayerLauncher launcher(*launchControl);
//   launcher.PlayerButtonClick(playerBaggages);   // stop a running player, start again
class TPlayerLauncher
{
public:
    explicit TPlayerLauncher(TLaunchControl &control);

    // The player archive: the setting "Player/ArchiveUrl" unless set otherwise.
    QString ArchiveLocation() const { return m_archiveLocation; }
    void SetArchiveLocation(const QString &location) { m_archiveLocation = location; }
    // The target folder: "<SameDir>" unless set otherwise.
    QString TargetDir() const { return m_targetDir; }
    void SetTargetDir(const QString &folder) { m_targetDir = folder; }

    // StopPlayer, then StartPlayer.
    void PlayerButtonClick(const QString &playerBaggages);
    // Sets Executable, TargetDir and Param1 of the control and starts the player.
    void StartPlayer(const QString &playerBaggages);
    // Asks a running player to close and waits up to waitMs for it to end (so that a start
    // right after it does not find it still running).
    void StopPlayer(int waitMs = 5000);

    // The player's baggage switches for a comma-separated baggage list: "/BAG=\"name\"" for
    // each element, and for a remote element also its cached core baggage in cacheFolder
    // (with its trailing "/"), joined by blanks. Double quotes inside a name are doubled.
    static QString BuildPlayerBaggageSwitches(const QString &list, const QString &cacheFolder);
    // The same with the application cache folder.
    static QString BuildPlayerBaggageSwitches(const QString &list);

private:
    TLaunchControl &m_control; // not owned
    QString m_archiveLocation;
    QString m_targetDir = QStringLiteral("<SameDir>");
};
