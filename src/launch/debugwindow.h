// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QAction;
class QPlainTextEdit;
class QToolBar;
class TLaunchControl;

// The launch control's monitor: a tool window with the log, the baggage trace switches and
// the bandwidth tests. Opening it the first time switches writing the log file on.
class TDebugWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TDebugWindow(TLaunchControl &control, QWidget *parent = nullptr);

    QAction *CheckpointsAction() const { return m_checkpoints; }
    QAction *HttpMessagesAction() const { return m_httpMessages; }
    QAction *ClearAction() const { return m_clear; }
    QAction *Bandwidth1Action() const { return m_bandwidth1; }
    QAction *Bandwidth2Action() const { return m_bandwidth2; }
    QPlainTextEdit *Memo() const { return m_memo; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    TLaunchControl &m_control; // not owned
    QToolBar *m_toolBar;
    QPlainTextEdit *m_memo;
    QAction *m_checkpoints, *m_httpMessages, *m_clear, *m_bandwidth1, *m_bandwidth2;
};
