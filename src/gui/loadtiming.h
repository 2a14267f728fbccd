// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QObject>

class QWidget;
class TDesignerDocument;

// On request only (the environment variable KORVATA_LOAD_TIMING set to 1), writes to the
// standard error when the document ends a load and when the tree's viewport is painted next,
// in milliseconds since the window was made: how long the first screen after loading waits.
class TLoadTiming : public QObject
{
    Q_OBJECT
public:
    // Watches document and viewport when timing was requested; owned by parent.
    static void InstallIfRequested(TDesignerDocument &document, QWidget &viewport, QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TLoadTiming(TDesignerDocument &document, QWidget &viewport, QObject *parent);

    QElapsedTimer m_clock;
    int m_busyDepth = 0;
    qint64 m_loadEndNs = -1; // while a paint is awaited
};
