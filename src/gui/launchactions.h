// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QAction;
class QProgressBar;
class QStatusBar;
class QToolButton;
class TBaggageViewerLauncher;
class TDesignerDocument;
class TLaunchControl;
class TLaunchStrip;
class TPlayerLauncher;

// The player and baggage commands of the main window: "Player" starts the course player for
// the focused node's plan through the launch control (its status strip joins the status bar
// with the first launch), "Baggage View" opens the course in a second designer process. Both
// are closed when the window closes.
class TLaunchActions : public QObject
{
    Q_OBJECT
public:
    // The buttons' enabled states are mirrored by the actions; progressBar is the window's
    // progress bar, which the launch's progress drives.
    TLaunchActions(TDesignerDocument &document, QToolButton &playerButton,
                   QToolButton &baggageButton, QStatusBar &statusBar, QProgressBar &progressBar,
                   QObject *parent);
    ~TLaunchActions() override;

    QAction *PlayerAction() const { return m_playerAction; }
    QAction *BaggageAction() const { return m_baggageAction; }
    TLaunchControl &LaunchControl() const { return *m_control; }
    TPlayerLauncher &PlayerLauncher() const { return *m_player; }
    TBaggageViewerLauncher &ViewerLauncher() const { return *m_viewer; }
    TLaunchStrip *LaunchStrip() const { return m_strip; }

    // The baggage list the player is started with; the Player button is enabled exactly when
    // it is not empty.
    QString PlayerBaggages() const { return m_playerBaggages; }
    void SetPlayerBaggages(const QString &baggages);

    void PlayerButtonClick();
    void StartPlayer();
    void StopPlayer();
    void BaggageButtonClick();
    void StartBaggageView();
    void CloseBaggageView();
    // The window closes: the baggage viewer is told to close, then the player.
    void FormClose();

private:
    void setWaitCursor(bool on);

    TDesignerDocument &m_document; // not owned
    QToolButton &m_playerButton;   // not owned
    QProgressBar &m_progressBar;   // not owned
    TLaunchControl *m_control;     // owned (Qt child)
    std::unique_ptr<TPlayerLauncher> m_player;
    std::unique_ptr<TBaggageViewerLauncher> m_viewer;
    TLaunchStrip *m_strip;    // owned by the status bar (Qt child)
    QAction *m_playerAction;  // owned (Qt child)
    QAction *m_baggageAction; // owned (Qt child)
    QString m_playerBaggages;
    bool m_waiting = false; // the wait cursor is shown for a start
};
