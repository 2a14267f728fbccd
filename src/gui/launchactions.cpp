// SPDX-License-Identifier: MIT
#include "gui/launchactions.h"

#include "document/designerdocument.h"
#include "launch/baggageviewerlauncher.h"
#include "launch/executethread.h"
#include "launch/launchcontrol.h"
#include "launch/launchstrip.h"
#include "launch/playerlauncher.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolButton>

namespace {
// An action that stands for a tool button in the menus: enabled exactly when the button is,
// whether the button is shown or not.
class TButtonMirror : public QObject
{
public:
    TButtonMirror(QToolButton &button, QAction &action) : QObject(&action), m_action(action)
    {
        action.setEnabled(button.isEnabled());
        button.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange)
            m_action.setEnabled(static_cast<QWidget *>(watched)->isEnabled());
        return false;
    }

private:
    QAction &m_action; // not owned: the parent
};
} // namespace

TLaunchActions::TLaunchActions(TDesignerDocument &document, QToolButton &playerButton,
                               QToolButton &baggageButton, QStatusBar &statusBar,
                               QProgressBar &progressBar, QObject *parent)
    : QObject(parent), m_document(document), m_playerButton(playerButton),
      m_progressBar(progressBar), m_control(new TLaunchControl(this)),
      m_player(std::make_unique<TPlayerLauncher>(*m_control)),
      m_viewer(std::make_unique<TBaggageViewerLauncher>()),
      m_strip(new TLaunchStrip(*m_control, &statusBar)), m_playerAction(new QAction(this)),
      m_baggageAction(new QAction(this))
{
    m_strip->setObjectName(QStringLiteral("LaunchStrip"));
    m_strip->setMinimumWidth(200);
    statusBar.addPermanentWidget(m_strip);
    m_strip->hide(); // shown with the first launch

    m_control->OnProgress = [this](int maximum, int position) {
        m_progressBar.setRange(0, qMax(maximum, 0));
        m_progressBar.setValue(position);
    };
    m_control->OnBeforeExecuting = [this](TLaunchControl *) { setWaitCursor(false); };
    // An empty bar (a maximum of 0 would make Qt's bar a busy indicator).
    m_control->OnExecuted = [this](TLaunchControl *) {
        m_progressBar.setRange(0, 100);
        m_progressBar.setValue(0);
    };
    // A launch that fails before the player is started gives the cursor back as well.
    connect(m_control, &TLaunchControl::StatusChanged, this, [this](const QString &text) {
        if (text == QLatin1String("Error!"))
            setWaitCursor(false);
    });

    m_playerAction->setText(tr("&Player"));
    m_playerAction->setObjectName(QStringLiteral("PlayerAction"));
    m_baggageAction->setText(tr("&Baggage View"));
    m_baggageAction->setObjectName(QStringLiteral("BaggageAction"));
    new TButtonMirror(playerButton, *m_playerAction);
    new TButtonMirror(baggageButton, *m_baggageAction);
    connect(m_playerAction, &QAction::triggered, this, &TLaunchActions::PlayerButtonClick);
    connect(&playerButton, &QToolButton::clicked, this, &TLaunchActions::PlayerButtonClick);
    connect(m_baggageAction, &QAction::triggered, this, &TLaunchActions::BaggageButtonClick);
    connect(&baggageButton, &QToolButton::clicked, this, &TLaunchActions::BaggageButtonClick);
}

TLaunchActions::~TLaunchActions()
{
    setWaitCursor(false);
}

void TLaunchActions::SetPlayerBaggages(const QString &baggages)
{
    m_playerBaggages = baggages;
    m_playerButton.setEnabled(!baggages.isEmpty());
}

void TLaunchActions::PlayerButtonClick()
{
    StopPlayer();
    StartPlayer();
}

void TLaunchActions::StartPlayer()
{
    if (m_playerBaggages.isEmpty())
        return;
    m_strip->show();
    // Without an archive the control fails at once ("No executable specified!").
    if (!m_player->ArchiveLocation().isEmpty())
        setWaitCursor(true);
    m_player->StartPlayer(m_playerBaggages);
    // A player that still runs refuses the start (the control says so): nothing to wait for.
    if (RunningPlayerPid() != 0)
        setWaitCursor(false);
}

void TLaunchActions::StopPlayer()
{
    m_player->StopPlayer();
}

void TLaunchActions::BaggageButtonClick()
{
    CloseBaggageView();
    StartBaggageView();
}

void TLaunchActions::StartBaggageView()
{
    m_viewer->StartBaggageView(m_document.BaggageList());
}

void TLaunchActions::CloseBaggageView()
{
    m_viewer->CloseBaggageView();
}

void TLaunchActions::FormClose()
{
    CloseBaggageView();
    StopPlayer();
}

void TLaunchActions::setWaitCursor(bool on)
{
    if (on == m_waiting)
        return;
    m_waiting = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}
