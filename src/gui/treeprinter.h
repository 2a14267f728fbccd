// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QModelIndex>
#include <QPalette>
#include <functional>
#include <vector>

class QAbstractItemModel;
class QPagedPaintDevice;
class QPainter;
class TCourseBuilderTree;
class TCourseBuilderTreeDelegate;

// One row to print: the index of its main column and its depth (top level 0). The index may
// come from another model than the printer's (rows read back from elsewhere); its own model
// answers for its cells.
struct TPrintRow
{
    QModelIndex index;
    int depth = 0;
    bool expanded = false;
    // The node's children were taken out of the model: it still has them.
    bool childrenTaken = false;
};

// The rows to print in tree order: fills row and answers true, or answers false at the end.
using TPrintRowSource = std::function<bool(TPrintRow &row)>;

// What the printout looks like: the shown columns in screen order with their widths, the
// tree's font and metrics, and the header.
struct TTreePrintLayout
{
    struct Column
    {
        int logical;
        int width;
    };
    std::vector<Column> columns;
    QFont font;
    int indentation = 12;
    int rowHeight = 18;
    bool headerVisible = true;
    int sortColumn = -1;
    bool sortDescending = false;
    // Rows wider than the page are scaled down to its width; otherwise the columns beyond the
    // page's right edge are left out.
    bool fitToWidth = true;
};

// Prints the learning-path tree page after page: the model's cells through the tree's delegate
// in its printing state (no backgrounds, no selection, no focus frame), the header at the top of
// the first page, grid lines, images, texts and propagation marks, in dark text on a white
// page. The page is measured in 96 logical units per inch, scaled the same in both directions
// (and down to the page width when the layout asks so); the date column is widened to hold its
// short form; a row is never split across pages. An Escape key pressed while printing ends the job
// after the current page.
class TTreePrinter
{
public:
    struct Result
    {
        int pages = 0;
        int rows = 0;
        bool aborted = false;
    };

    TTreePrinter(const QAbstractItemModel &model, TCourseBuilderTreeDelegate &delegate,
                 TTreePrintLayout layout);

    // The layout as printed: the date column widened, the font in logical units.
    const TTreePrintLayout &Layout() const { return m_layout; }

    // Called after each finished page with its number (from 1), before the Escape check.
    void SetPageFinished(std::function<void(int page)> fn) { m_pageFinished = std::move(fn); }

    // Prints the rows onto the device, which the caller has set up (page size, title). Fails
    // (pages 0) when the device cannot be painted on.
    Result Print(QPagedPaintDevice &device, const TPrintRowSource &rows) const;

    // The layout of a tree view: its shown columns, font, indentation and header.
    static TTreePrintLayout LayoutOf(const TCourseBuilderTree &view);
    // The layout of the window's tree as designed, with every column shown.
    static TTreePrintLayout DesignedLayout();

    // The rows the view shows (expanded parents, rows not hidden), from the first.
    static TPrintRowSource ShownRows(const TCourseBuilderTree &view);
    // The view's selected rows in tree order.
    static TPrintRowSource SelectedRows(const TCourseBuilderTree &view);
    // Every row of the model with all nodes expanded; nodes made invisible are left out with
    // their subtrees.
    static TPrintRowSource AllRows(const QAbstractItemModel &model);
    // Only the given rows, in tree order (a path below a plan's top node names each).
    static TPrintRowSource TheseRows(QModelIndexList indexes);

private:
    void paintHeader(QPainter &painter, int width) const;
    void paintRow(QPainter &painter, const TPrintRow &row, int top) const;

    const QAbstractItemModel &m_model;
    TCourseBuilderTreeDelegate &m_delegate;
    TTreePrintLayout m_layout;
    QPalette m_page; // white page, dark text
    std::function<void(int)> m_pageFinished;
};
