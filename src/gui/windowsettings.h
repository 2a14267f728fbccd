// SPDX-License-Identifier: MIT
#pragma once

#include <QSize>

class QMainWindow;
class QRect;
class QTreeView;

// The window's place on the screen, its tool bars and docks, and the tree's column widths,
// kept in the settings ("Window/Geometry", "Window/State", "Window/ColumnWidths") from one
// session to the next. A first start fits the window into the screen.
class TWindowSettings
{
public:
    // The window as the last session left it; without a stored place, the designed size fitted
    // into the screen it opens on.
    static void RestoreWindow(QMainWindow &window, QSize designed);
    // The tool bars and docks as stored (after they were all made).
    static void RestoreState(QMainWindow &window);
    static void StoreWindow(const QMainWindow &window);
    // The designed size shrunk to at most 90 % of the available area.
    static QSize FittedSize(QSize designed, const QRect &available);

    // The widths the user gave the columns; columns without a stored width stay as they are.
    static void RestoreColumnWidths(QTreeView &view);
    static void StoreColumnWidths(const QTreeView &view);
};
