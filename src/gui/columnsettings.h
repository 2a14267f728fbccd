// SPDX-License-Identifier: MIT
#pragma once

class QTreeView;

// The columns the user hid in the header menu (View → Columns), kept in the settings under
// "Window/HiddenColumns" so that they stay hidden in the next session and after every load.
class TColumnSettings
{
public:
    // Hides the stored columns; without a stored choice the view stays as it is.
    static void Apply(QTreeView &view);
    // Stores the columns hidden now.
    static void Store(const QTreeView &view);
};
