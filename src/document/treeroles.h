// SPDX-License-Identifier: MIT
#pragma once

#include <Qt>

// Item data roles of the learning-path tree model (TPlanTreeModel). The model builds every cell's
// text, images, style and marks once; the tree's delegate and header view only paint what these
// roles give, and the headless export prints the same texts.
//
// Columns: 0 name, 1 protection, 2 type, 3 feature, 4 content result, 5 pronunciation result,
// 6 time, 7 date, 8 level, 9 bookmark, 10 category, 11 to 14 category results 1 to 4.
namespace TreeRole {

enum : int {
    // Qt::DisplayRole: the cell's normal text (QString); the date column gives the long form.
    // Qt::ToolTipRole on the header: the column's hint.

    // QString: the date column's short form (short date without year), used instead of the
    // long form when that is wider than the column. Other columns: the same as DisplayRole.
    ShortText = Qt::UserRole + 1,
    // QString: the static text of the main column (the node type's display name, "Folder");
    // empty in the other columns.
    StaticText,
    // int: index into the node image list for this cell, -1 for none.
    ImageIndex,
    // int: index into the state image list for this cell (column 1 only), -1 for none.
    StateImageIndex,
    // int: FontStyle flags for the cell text.
    FontStyle,
    // int: scheme colour number of the text while the row is not selected (-1: default).
    TextSchemeColor,
    // int: scheme colour number of the cell background (the level colour of the row).
    BackgroundSchemeColor,
    // QList<int>: the level colours of the row's ancestors, nearest first; the main column
    // fills one indent-wide band per entry left of the node's own band.
    AncestorBandColors,
    // int: depth of the row's node (top-level 0), clamped as for the level colours.
    BandDepth,
    // int: MarkKind of the propagation mark in this cell.
    PropagationMark,
    // bool: the row is a top-level row other than the first (a separator line is drawn above).
    SeparatorAbove,
    // int: TVexaNodeType of the row's node.
    NodeType,
    // bool: the node is shown (false for nodes made invisible).
    Visible,
    // QVariant: the value by which a header click sorts plan top nodes in this column
    // (QString for the main column, double or int otherwise); invalid for unsortable columns.
    SortValue,
    // int: the direction of the change a cell shows (1 a rise, -1 a fall, 0 none); invalid
    // for cells that show no change. Cells with a change are right-aligned in its colour.
    ChangeSign,
    // QString, main column only: a mark drawn after the name in the change colour of
    // RowMarkSign (a plan new since an older snapshot, plans gone from a group); empty for none.
    RowMark,
    RowMarkSign,
};

} // namespace TreeRole

// Flags of TreeRole::FontStyle.
namespace FontStyle {
enum : int {
    Normal = 0,
    Bold = 1,
    // Struck out only while the row is not selected (test nodes that cannot be done).
    StrikeOutUnselected = 2,
};
} // namespace FontStyle

// Values of TreeRole::PropagationMark: the small triangle in the cell's top right corner.
namespace MarkKind {
enum : int {
    None = 0,
    Hollow = 1, // an ancestor stops the propagation
    Filled = 2, // the node itself stops the propagation
};
} // namespace MarkKind
