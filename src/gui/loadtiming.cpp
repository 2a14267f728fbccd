// SPDX-License-Identifier: MIT
#include "gui/loadtiming.h"

#include "document/designerdocument.h"

#include <QEvent>
#include <QWidget>
#include <cstdio>

// Times the wait between the end of a document load and the viewport's next paint: busyChanged
// tracks the nesting depth, the outermost end stores its time in m_loadEndNs, and the event filter
// reports the gap at the next paint.
void TLoadTiming::InstallIfRequested(TDesignerDocument &document, QWidget &viewport,
                                     QObject *parent)
{
    if (qEnvironmentVariableIntValue("KORVATA_LOAD_TIMING") == 1)
        new TLoadTiming(document, viewport, parent);
}

TLoadTiming::TLoadTiming(TDesignerDocument &document, QWidget &viewport, QObject *parent)
    : QObject(parent)
{
    m_clock.start();
    viewport.installEventFilter(this);
    // Loads nest (an archive's plans inside the opening of the files): the outermost end
    // counts.
    connect(&document, &TDesignerDocument::busyChanged, this, [this](bool on) {
        if (on) {
            ++m_busyDepth;
            return;
        }
        // An end without a counted start is ignored, so the depth stays at zero or above; with two
        // nested loads the ends take it 2, 1, 0 and only the last is timed.
        if (m_busyDepth > 0 && --m_busyDepth == 0) {
            m_loadEndNs = m_clock.nsecsElapsed();
            std::fprintf(stderr, "load timing: loading ended at %.1f ms\n",
                         double(m_loadEndNs) / 1e6);
        }
    });
}

bool TLoadTiming::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && m_loadEndNs >= 0) {
        const qint64 now = m_clock.nsecsElapsed();
        std::fprintf(stderr,
                     "load timing: first tree paint after loading at %.1f ms (%.1f ms after "
                     "the end of loading)\n",
                     double(now) / 1e6, double(now - m_loadEndNs) / 1e6);
        // Back to -1, so later paints print nothing until another load ends.
        m_loadEndNs = -1;
    }
    return QObject::eventFilter(watched, event);
}
