// SPDX-License-Identifier: MIT
#include "document/csvrows.h"

#include "document/celltexts.h"
#include "plan/nodeproxy3.h"
#include "plan/plantree.h"
#include "plan/vexanodetype.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <charconv>
#include <numeric>

namespace {
constexpr int kDateColumn = 7;

// Columns whose texts may hold a comma, a quote or a line break: names, the date, the bookmark
// text and the category; the others hold numbers, times and "n/a".
constexpr bool kMayNeedQuotes[TCellTexts::kColumnCount] = {true,  false, false, false, false,
                                                           false, false, true,  false, true,
                                                           true,  false, false, false, false};

} // namespace

TCsvRows::TCsvRows(const TCellTexts &cells) : m_cells(cells), m_columns(TCellTexts::kColumnCount)
{
    std::iota(m_columns.begin(), m_columns.end(), 0);
}

TCsvRows::TCsvRows(const TCellTexts &cells, std::vector<int> columns)
    : m_cells(cells), m_columns(std::move(columns))
{
}

void TCsvRows::AppendHeader(std::string &out) const
{
    // Spreadsheets and data tools key columns by their names: every name is non-empty and
    // unique (a repeated one gets " (2)", " (3)", ...).
    QStringList names = {QStringLiteral("Depth"), QStringLiteral("Node type")};
    for (const int c : m_columns) {
        const QString name = m_cells.ColumnName(c);
        QString unique = name;
        for (int n = 2; names.contains(unique, Qt::CaseInsensitive); ++n)
            unique = QStringLiteral("%1 (%2)").arg(name).arg(n);
        names << unique;
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0)
            out += ',';
        AppendField(out, names[i]);
    }
    out += '\n';
}

void TCsvRows::AppendRow(std::string &out, const TPlanNode *node, int depth) const
{
    char digits[12];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, depth);
    out.append(digits, size_t(end - digits));
    out += ',';
    out += VexaNodeTypeDisplayNameBytes(node->Proxy()->VexaNodeType());
    for (const int c : m_columns) {
        out += ',';
        const size_t at = out.size();
        if (c == kDateColumn)
            m_cells.AppendIsoDateText(out, node);
        else
            m_cells.AppendText(out, node, c);
        if (kMayNeedQuotes[c])
            QuoteFieldFrom(out, at);
    }
    out += '\n';
}

void TCsvRows::QuoteFieldFrom(std::string &out, size_t at)
{
    static constexpr auto kSpecial = [] {
        std::array<bool, 256> table{};
        for (const unsigned char c : {',', '"', '\n', '\r'})
            table[c] = true;
        return table;
    }();
    const char *begin = out.data() + at, *end = out.data() + out.size();
    // Most fields hold none of them: told in one pass without a branch per byte, which the
    // compiler widens.
    bool special = false;
    for (const char *p = begin; p < end; ++p) {
        const char c = *p;
        special |= (c == ',') | (c == '"') | (c == '\n') | (c == '\r');
    }
    if (!special)
        return;
    const char *first =
        std::find_if(begin, end, [](char c) { return kSpecial[static_cast<unsigned char>(c)]; });
    if (first == end)
        return;
    const size_t quotes = size_t(std::count(first, end, '"'));
    // Widened in place from the back: each quote doubled, the field enclosed in quotes.
    const qsizetype length = qsizetype(out.size() - at);
    out.resize(out.size() + quotes + 2);
    char *field = out.data() + at;
    char *dst = field + length + qsizetype(quotes) + 1;
    *dst = '"';
    for (qsizetype i = length - 1; i >= 0; --i) {
        const char c = field[i];
        *--dst = c;
        if (c == '"')
            *--dst = '"';
    }
    *--dst = '"';
}

void TCsvRows::AppendField(std::string &out, const QString &text)
{
    const size_t at = out.size();
    out += text.toStdString();
    QuoteFieldFrom(out, at);
}
