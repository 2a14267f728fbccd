// SPDX-License-Identifier: MIT
#include "launch/launchstrip.h"

#include "launch/debugwindow.h"
#include "launch/launchcontrol.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScreen>
#include <QToolButton>

namespace {
// Shows one launch control's state and passes Escape back to it. The strip keeps no copy of the
// status text or colours: signals from the control cause a repaint, and painting reads the current
// values again. Progress is the exception, as it goes straight into the bar. The three sizes below
// are shared by layout, painting and text cutting, which keeps bar, arrow, text and button apart.
constexpr int kProgressHeight = 10;
constexpr int kButtonSize = 16;
constexpr int kArrowWidth = 12;
} // namespace

TLaunchStrip::TLaunchStrip(TLaunchControl &control, QWidget *parent)
    : QWidget(parent), m_control(control)
{
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setFixedHeight(kProgressHeight);

    m_debugButton = new QToolButton(this);
    m_debugButton->setText(QStringLiteral("\u25C6"));
    m_debugButton->setToolTip(QStringLiteral("Monitor"));
    m_debugButton->setFixedSize(kButtonSize, kButtonSize);
    m_debugButton->setAutoRaise(true);
    m_debugButton->setFocusPolicy(Qt::NoFocus);

    m_debugWindow = new TDebugWindow(control, this);

    connect(m_debugButton, &QToolButton::clicked, this, &TLaunchStrip::ShowDebugWindow);
    connect(&control, &TLaunchControl::StatusChanged, this, qOverload<>(&QWidget::update));
    connect(&control, &TLaunchControl::ColorsChanged, this, qOverload<>(&QWidget::update));
    connect(&control, &TLaunchControl::ProgressChanged, this, [this](int maximum, int position) {
        // A maximum of 0 or less gives the range 0 to 0, which Qt shows as a busy bar. The range
        // has to be set first because setValue ignores a position outside the current range.
        m_progress->setRange(0, qMax(maximum, 0));
        m_progress->setValue(position);
    });
    connect(&control, &TLaunchControl::CloseContainerRequested, this,
            [this] { window()->close(); });
    // A filter on the application sees keys sent to other widgets too. One key press may pass here
    // several times on its way, which is harmless because RequestAbort only sets a flag.
    qApp->installEventFilter(this);
}

TLaunchStrip::~TLaunchStrip()
{
    qApp->removeEventFilter(this);
}

QSize TLaunchStrip::sizeHint() const
{
    return QSize(200, fontMetrics().height() + 6 + kProgressHeight);
}

QRect TLaunchStrip::TextRect() const
{
    const int textHeight = height() - kProgressHeight;
    // At width 200 the text runs from x 16 for 164 pixels, ending at 180, while the button starts
    // at 182. Below width 36 the result is negative, so DisplayedText limits it to 0.
    return QRect(kArrowWidth + 4, 0, width() - kArrowWidth - 4 - kButtonSize - 4, textHeight);
}

QString TLaunchStrip::DisplayedText() const
{
    return fontMetrics().elidedText(m_control.StatusText(), Qt::ElideRight,
                                    qMax(TextRect().width(), 0));
}

void TLaunchStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor background = m_control.Color();
    painter.fillRect(rect(), background.isValid() ? background : palette().color(QPalette::Window));
    const int textHeight = height() - kProgressHeight;
    // The arrow points right, at the text.
    const int mid = textHeight / 2;
    QPainterPath arrow;
    arrow.moveTo(3, mid - 5);
    arrow.lineTo(3 + kArrowWidth - 4, mid);
    arrow.lineTo(3, mid + 5);
    arrow.closeSubpath();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(arrow, m_control.ArrowColor());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter, DisplayedText());
}

void TLaunchStrip::resizeEvent(QResizeEvent *event)
{
    m_progress->setGeometry(0, height() - kProgressHeight, width(), kProgressHeight);
    m_debugButton->move(width() - kButtonSize - 2, (height() - kProgressHeight - kButtonSize) / 2);
    QWidget::resizeEvent(event);
}

void TLaunchStrip::hideEvent(QHideEvent *event)
{
    // The monitor is a window of its own and would stay open when the strip is hidden.
    m_debugWindow->hide();
    QWidget::hideEvent(event);
}

void TLaunchStrip::ShowDebugWindow()
{
    QRect frame(mapToGlobal(QPoint(0, height())), m_debugWindow->size());
    if (const QScreen *screen = this->screen()) {
        const QRect desktop = screen->availableGeometry();
        // Right and bottom are limited before left and top, so a monitor larger than the screen
        // keeps its top left corner visible. With a desktop from 0 to 1919, a 400 wide frame at
        // 1800 moves to 1520.
        frame.moveRight(qMin(frame.right(), desktop.right()));
        frame.moveBottom(qMin(frame.bottom(), desktop.bottom()));
        frame.moveLeft(qMax(frame.left(), desktop.left()));
        frame.moveTop(qMax(frame.top(), desktop.top()));
    }
    m_debugWindow->move(frame.topLeft());
    m_debugWindow->show();
}

bool TLaunchStrip::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
        m_control.RequestAbort();
    // The key is not consumed, so Escape still reaches the widget it was meant for.
    return QWidget::eventFilter(watched, event);
}
