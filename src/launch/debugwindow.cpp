// SPDX-License-Identifier: MIT
#include "launch/debugwindow.h"

#include "launch/launchcontrol.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Shows the control's log in a read-only memo and turns toolbar actions into calls on the control.
// The memo starts with the lines logged so far and then follows the log's signals, so the window
// keeps no log of its own. Showing and hiding the window switches the trace on and off, and the
// control must outlive the window because only a reference is held.
TDebugWindow::TDebugWindow(TLaunchControl &control, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_control(control)
{
    setWindowTitle(QStringLiteral("Monitor"));
    // Opening the monitor leaves the keyboard focus where it was.
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_toolBar = new QToolBar(this);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);

    auto *flags = new QMenu(this);
    m_checkpoints = flags->addAction(QStringLiteral("Baggage Checkpoints"));
    m_checkpoints->setCheckable(true);
    m_httpMessages = flags->addAction(QStringLiteral("Baggage HTTP Messages"));
    m_httpMessages->setCheckable(true);
    auto *flagsButton = new QToolButton(m_toolBar);
    flagsButton->setText(QStringLiteral("Flags"));
    flagsButton->setMenu(flags);
    flagsButton->setPopupMode(QToolButton::InstantPopup);
    m_toolBar->addWidget(flagsButton);

    m_clear = m_toolBar->addAction(QStringLiteral("Clear"));
    m_bandwidth2 = m_toolBar->addAction(QStringLiteral("Bandwidth 2"));
    m_bandwidth2->setToolTip(QStringLiteral("Bandwidth test baggage server"));
    m_bandwidth1 = m_toolBar->addAction(QStringLiteral("Bandwidth 1"));
    m_bandwidth1->setToolTip(QStringLiteral("Bandwidth test plain HTTP"));

    m_memo = new QPlainTextEdit(this);
    m_memo->setReadOnly(true);
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memo->setPlainText(control.Log().Lines().join(QLatin1Char('\n')));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_memo);
    resize(480, 300);

    connect(m_checkpoints, &QAction::toggled, this,
            [this](bool on) { m_control.SetTraceCheckpoints(on); });
    connect(m_httpMessages, &QAction::toggled, this,
            [this](bool on) { m_control.SetTraceHttpMessages(on); });
    // Clears the log rather than the memo; the memo empties through the Cleared signal, so both
    // stay the same.
    connect(m_clear, &QAction::triggered, this, [this] { m_control.Log().Clear(); });
    // Variant 0 reads over plain HTTP, variant 1 through the baggage server.
    connect(m_bandwidth1, &QAction::triggered, this, [this] { m_control.TestBandwidth(0); });
    connect(m_bandwidth2, &QAction::triggered, this, [this] { m_control.TestBandwidth(1); });
    connect(&control.Log(), &TDebugLog::LineAdded, m_memo, &QPlainTextEdit::appendPlainText);
    connect(&control.Log(), &TDebugLog::Cleared, m_memo, &QPlainTextEdit::clear);
}

void TDebugWindow::showEvent(QShowEvent *event)
{
    // Called on each showing, which is harmless since it only sets a flag.
    m_control.Log().StartLogging();
    m_control.SetTraceVisible(true);
    QWidget::showEvent(event);
}

void TDebugWindow::hideEvent(QHideEvent *event)
{
    // Only the trace stops here; lines added to the log still go to the memo and the log file.
    m_control.SetTraceVisible(false);
    QWidget::hideEvent(event);
}
