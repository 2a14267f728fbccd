// SPDX-License-Identifier: MIT
#pragma once

#include "gui/plantreemodel.h"

class TCellTexts;
class TWindowComparison;

// The three change columns of the tree while a comparison is on: "Δ Result",
// "Δ Pronunciation" and "Δ Time", their texts and directions taken from the comparison, the
// rest of each cell (level colour, separator) as the row's own cells have it.
class TComparisonColumns : public TExtraTreeColumns
{
public:
    enum Column { Result = 0, Pronunciation = 1, Time = 2 };
    static constexpr int kCount = 3;

    // Neither is owned.
    TComparisonColumns(const TCellTexts &cells, const TWindowComparison &comparison)
        : m_cells(cells), m_comparison(comparison)
    {
    }

    int Count() const override { return kCount; }
    QVariant Data(const TPlanNode *node, int column, int role) const override;
    QVariant HeaderData(int column, int role) const override;
    QVariant RowData(const TPlanNode *node, int role) const override;

    static QString HeaderText(int column);

private:
    const TCellTexts &m_cells;
    const TWindowComparison &m_comparison;
};
