// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QTimer>

class TDesignerDocument;

// Once the document has ended a load and the window has settled (painted the new tree, no
// further load begun), gives back the memory that the reading left resident although nothing
// holds it any more (ReleaseIdleMemory): the window then idles at what it really keeps.
class TIdleMemoryRelease : public QObject
{
    Q_OBJECT
public:
    // How long after the end of a load the memory is given back.
    static constexpr int kSettleMs = 500;

    TIdleMemoryRelease(TDesignerDocument &document, QObject *parent);

    // How often memory was given back (for tests).
    int Releases() const { return m_releases; }

private:
    void release();

    QTimer m_settle;
    int m_busyDepth = 0;
    int m_releases = 0;
};
