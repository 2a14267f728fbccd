// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

class TCellTexts;
class TPlanNode;
class QString;

// The CSV form of the learning-path tree (RFC 4180, UTF-8): a header line "Depth,Node type" and
// the columns' names (unique and never empty), then one line per shown node with its depth, its
// type name and its cell texts, the date in ISO 8601 (UTC) whatever the locale. The headless
// export and the window's export of its current view both write it.
class TCsvRows
{
public:
    // All columns in their logical order.
    explicit TCsvRows(const TCellTexts &cells);
    // The given columns in the given order.
    TCsvRows(const TCellTexts &cells, std::vector<int> columns);

    void AppendHeader(std::string &out) const;
    void AppendRow(std::string &out, const TPlanNode *node, int depth) const;

    // Quotes the field that begins at offset at and runs to the end of out, when it must be.
    static void QuoteFieldFrom(std::string &out, size_t at);
    static void AppendField(std::string &out, const QString &text);

private:
    const TCellTexts &m_cells; // not owned
    std::vector<int> m_columns;
};
