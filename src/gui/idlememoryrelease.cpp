// SPDX-License-Identifier: MIT
#include "gui/idlememoryrelease.h"

#include "document/designerdocument.h"
#include "util/idlememory.h"

TIdleMemoryRelease::TIdleMemoryRelease(TDesignerDocument &document, QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("IdleMemoryRelease"));
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &TIdleMemoryRelease::release);
    // Loads nest (an archive's plans inside the opening of the files): the outermost end
    // counts, and a load that begins meanwhile puts the release off until it ends too.
    connect(&document, &TDesignerDocument::busyChanged, this, [this](bool on) {
        if (on) {
            ++m_busyDepth;
            m_settle.stop();
            return;
        }
        if (m_busyDepth > 0 && --m_busyDepth == 0)
            m_settle.start();
    });
}

void TIdleMemoryRelease::release()
{
    ReleaseIdleMemory();
    ++m_releases;
}
