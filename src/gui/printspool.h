// SPDX-License-Identifier: MIT
#pragma once

#include "document/celltexts.h"
#include "document/planformatter.h"
#include "gui/treeprinter.h"

#include <QAbstractItemModel>
#include <QString>
#include <array>

class TRowSpool;

// The rows below a finished plan's top node as the printer paints them, formed on a worker
// thread: per row its depth below the top, whether it has children, and per column the texts,
// images, font style, text colour and propagation mark the tree's delegate paints. Nodes made
// invisible are left out with their subtrees. A plan holding a course node keeps its nodes.
class TPrintPlanFormatter : public TPlanFormatter
{
public:
    explicit TPrintPlanFormatter(const TCellTexts &cells) : m_cells(cells) {}
    bool FormPlan(const TPlanNode &top, TPlanBytes &bytes) override;

private:
    void appendRow(std::string &out, const TPlanNode *node, int depth) const;
    const TCellTexts m_cells; // the worker's own copy: its caches of texts are its own
};

// One row read back from the printing spool, as a model of one row for the tree's delegate: its
// cells answer the roles the delegate paints from.
class TSpooledRowModel : public QAbstractItemModel
{
public:
    TSpooledRowModel() = default;

    // Takes the row from a line the formatter formed; false when the line is broken.
    bool SetRow(std::string_view line);
    int Depth() const { return m_depth; }
    bool HasChildren() const { return m_hasChildren; }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    struct Cell
    {
        QString text;
        QString shortText;
        int image = -1;
        int stateImage = -1;
        int fontStyle = 0;
        int textScheme = -1;
        int mark = 0;
    };
    std::array<Cell, TCellTexts::kColumnCount> m_cells;
    int m_depth = 0;
    bool m_hasChildren = false;
};

// Every row of the tree as TTreePrinter::AllRows gives it, with the rows of the plans whose nodes
// below the top went to the spool read back in their place (through rowModel, one at a time).
TPrintRowSource SpooledRows(const QAbstractItemModel &tree, TRowSpool &spool,
                            TSpooledRowModel &rowModel);
