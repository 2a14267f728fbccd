// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QProgressBar;
class QToolButton;
class TDebugWindow;
class TLaunchControl;

// The launch control's status strip: an arrow and the status text (cut with an ellipsis), a
// thin progress bar at the bottom and a small button at the right that opens the monitor
// below the strip. Escape anywhere in the program aborts a running download or extraction.
class TLaunchStrip : public QWidget
{
    Q_OBJECT
public:
    explicit TLaunchStrip(TLaunchControl &control, QWidget *parent = nullptr);
    ~TLaunchStrip() override;

    QProgressBar *ProgressBar() const { return m_progress; }
    QToolButton *DebugButton() const { return m_debugButton; }
    TDebugWindow *DebugWindow() const { return m_debugWindow; }
    // Opens the monitor below the strip, kept on the screen, without taking the focus.
    void ShowDebugWindow();
    // The status text as drawn: cut with an ellipsis to the room left of the button.
    QString DisplayedText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRect TextRect() const;

    TLaunchControl &m_control;   // not owned
    QProgressBar *m_progress;    // Qt child
    QToolButton *m_debugButton;  // Qt child
    TDebugWindow *m_debugWindow; // Qt child (a tool window)
};
