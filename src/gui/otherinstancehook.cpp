// SPDX-License-Identifier: MIT
#include "gui/otherinstancehook.h"

#include "document/designerdocument.h"
#include "gui/eventboundary.h"
#include "gui/windowmessages.h"
#include "instance/instanceblock.h"
#include "instance/singleinstance.h"
#include "util/errors.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {
// How often forwarded files that wait for a modal dialog to close look again.
constexpr int kModalRetryMs = 250;
// Each forwarded command line replaces what the window shows, so only the latest few starts
// need to wait while a dialog is open; older ones are let go rather than queued without end.
constexpr qsizetype kMaxWaitingBlocks = 8;

void Trace(const QStringList &fields)
{
    static const bool enabled = !qEnvironmentVariableIsEmpty("KORVATA_TRACE_INSTANCE");
    if (!enabled)
        return;
    std::fputs(qPrintable(fields.join(QLatin1Char('\t')) + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}
} // namespace

TOtherInstanceHook::TOtherInstanceHook(TSingleInstance &instance, QWidget &window,
                                       const TDesignerDocument &document, ReplaceQuery mayReplace,
                                       Opener open)
    : m_window(window), m_document(document), m_mayReplace(std::move(mayReplace)),
      m_open(std::move(open))
{
    RegisterWindowMessages();
    window.installEventFilter(this);
    connect(&instance, &TSingleInstance::otherInstance, this, &TOtherInstanceHook::received);
    Trace({QStringLiteral("window"), QString::number(QCoreApplication::applicationPid())});
}

void TOtherInstanceHook::received(const QByteArray &block)
{
    if (m_blocks.size() >= kMaxWaitingBlocks) {
        m_blocks.dequeue();
        qWarning("Too many starts are waiting for the open dialog; the oldest one was dropped.");
    }
    m_blocks.enqueue(block);
    if (m_window.isMinimized())
        m_window.setWindowState((m_window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
    // An open dialog stays in front of the window it belongs to.
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
    QCoreApplication::postEvent(&m_window, new TWindowMessageEvent(WindowMessage::OtherInstance));
}

bool TOtherInstanceHook::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_window || event->type() != RegisteredMessage(WindowMessage::OtherInstance))
        return false;
    openForwarded();
    return true;
}

void TOtherInstanceHook::openForwarded()
{
    if (m_blocks.isEmpty())
        return;
    // A modal dialog (a question, the print preview) works on what the window shows: the files
    // open once it has closed.
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(kModalRetryMs, this, [this] {
            QCoreApplication::postEvent(&m_window,
                                        new TWindowMessageEvent(WindowMessage::OtherInstance));
        });
        return;
    }
    const QByteArray block = m_blocks.dequeue();
    // The forwarded files replace what the window shows: unsaved changes are saved or let go
    // only when the user says so, and Cancel keeps them (the files are not opened).
    if (!m_mayReplace())
        return;
    Guarded(&m_window, [&] {
        // The first item is the other start's program path, which no ending matches.
        QStringList list;
        ReadForwardedCommandLine(block, list);
        Trace(QStringList{QStringLiteral("forwarded")} + list);
        m_open(list);
        Trace({QStringLiteral("opened"), m_document.ArchiveFile(),
               QString::number(m_document.Plans().size())});
    });
}

int TakeInstanceRole(TSingleInstance &instance, const QStringList &arguments)
{
    if (TSingleInstance::AllowInstance(arguments))
        return -1;
    try {
        return instance.IsOtherInstanceRunning(arguments) ? 0 : -1;
    } catch (const Exception &e) {
        std::fprintf(stderr, "korvata-designer: %s\n", qPrintable(e.message()));
        ShowException(nullptr, e.message());
        return 1;
    }
}
