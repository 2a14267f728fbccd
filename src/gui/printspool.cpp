// SPDX-License-Identifier: MIT
#include "gui/printspool.h"

#include "document/rowspool.h"
#include "document/treeroles.h"
#include "gui/plantreemodel.h"
#include "plan/nodeproxy3.h"
#include "plan/plantree.h"
#include "util/errors.h"

#include <charconv>
#include <memory>
#include <vector>

namespace {
// Writes the rows of a finished plan as lines of text and turns the lines back into rows for the
// printer. TPrintPlanFormatter walks a plan and forms one line per visible node, TSpooledRowModel
// parses such a line into a model of one row, and SpooledRows sets these rows between those still
// in the tree. Lines keep the order of the walk, so a row's place in the tree follows from its
// depth alone. Writer and reader must agree on the fields: a change in appendRow needs the same
// change in SetRow.
constexpr int kDateColumn = 7;

// Texts go into a line with their tabs, breaks and backslashes escaped.
void appendEscaped(std::string &out, std::string_view text)
{
    for (const char c : text) {
        switch (c) {
        // The backslash is escaped as well, or a text that really holds a backslash and a "t"
        // would come back as a tab.
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out.push_back(c);
        }
    }
}

// The reverse of appendEscaped. The bytes are gathered first and decoded as UTF-8 in one go,
// because a character may span several of them.
QString unescaped(std::string_view field)
{
    std::string text;
    text.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        char c = field[i];
        // The character after the backslash is used up here, so an escaped backslash followed by
        // "t" gives a backslash and a "t", not a tab. A lone backslash at the end stays as it is.
        if (c == '\\' && i + 1 < field.size()) {
            const char next = field[++i];
            c = next == 't' ? '\t' : next == 'n' ? '\n' : next;
        }
        text.push_back(c);
    }
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void appendNumber(std::string &out, int value)
{
    // Room for any 32-bit value: the longest, -2147483648, takes 11 characters. So the error code
    // needs no check.
    char digits[12];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    out.push_back('\t');
    out.append(digits, size_t(end - digits));
}

// Splits a line at its tabs, one field at a time.
class TFields
{
public:
    // Keeps only a view: the line's characters must stay in place while fields are taken.
    explicit TFields(std::string_view line) : m_rest(line) {}
    bool Next(std::string_view &field)
    {
        // A flag of its own, as an empty rest may still be a field: "a", a tab and nothing more
        // gives "a" and then an empty field.
        if (m_done)
            return false;
        const size_t tab = m_rest.find('\t');
        field = m_rest.substr(0, tab);
        if (tab == std::string_view::npos)
            m_done = true;
        else
            m_rest.remove_prefix(tab + 1);
        return true;
    }
    bool Number(int &value)
    {
        std::string_view field;
        if (!Next(field))
            return false;
        const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
        // The whole field must be the number: "12x" and an empty field are both refused.
        return ec == std::errc() && end == field.data() + field.size();
    }
    // True once the last field was taken, which lets SetRow notice surplus fields.
    bool AtEnd() const { return m_done; }

private:
    std::string_view m_rest;
    bool m_done = false;
};
} // namespace

// Forms the rows below the top but not the top's own, which is printed from the tree. On false the
// plan's nodes stay in the tree and are printed from there.
bool TPrintPlanFormatter::FormPlan(const TPlanNode &top, TPlanBytes &bytes)
{
    if (top.ChildCount() == 0)
        return false; // a plan without nodes is a leaf of the tree itself
    // Pre-order over the visible nodes below the top, every node expanded. A course node
    // inside a plan shows the grouping, which comes later: such a plan keeps its nodes.
    std::vector<std::pair<const TPlanNode *, int>> stack;
    // Children are pushed last to first, so that the first one is popped first and the rows come
    // out in tree order. Depth 1 is directly below the top.
    for (int i = top.ChildCount() - 1; i >= 0; --i)
        stack.emplace_back(top.Child(i), 1);
    std::string &out = bytes.Text();
    const size_t start = out.size();
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        // The children are not pushed either, so the whole subtree is left out.
        if (!node->Visible())
            continue;
        if (node->Proxy()->VexaNodeType() == inCourse) {
            out.resize(start);
            return false;
        }
        appendRow(out, node, depth);
        // Called between rows only, when the text ends with a whole line.
        bytes.Spill();
        for (int i = node->ChildCount() - 1; i >= 0; --i)
            stack.emplace_back(node->Child(i), depth + 1);
    }
    return true;
}

// A line has 6n + 3 fields for n columns: depth, children flag, then a text and five numbers per
// column, and one extra text for the date. A node two levels below the top with children starts
// with 2, a tab and 1.
void TPrintPlanFormatter::appendRow(std::string &out, const TPlanNode *node, int depth) const
{
    char digits[12];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, depth);
    out.append(digits, size_t(end - digits));
    out += node->ChildCount() > 0 ? "\t1" : "\t0";
    std::string text;
    for (int column = 0; column < TCellTexts::kColumnCount; ++column) {
        // AppendText adds to the string, so the text of the column before must go first.
        text.clear();
        m_cells.AppendText(text, node, column);
        out.push_back('\t');
        appendEscaped(out, text);
        // Only this column has a separate short text. SetRow expects the second field at the same
        // column.
        if (column == kDateColumn) {
            out.push_back('\t');
            appendEscaped(out, m_cells.ShortDateText(node).toStdString());
        }
        appendNumber(out, m_cells.ImageIndex(node, column));
        appendNumber(out, m_cells.StateImageIndex(node, column));
        appendNumber(out, m_cells.FontStyle(node, column));
        appendNumber(out, m_cells.TextSchemeColor(node, column));
        appendNumber(out, m_cells.PropagationMark(node, column));
    }
    out.push_back('\n');
}

// On false the row may be half overwritten, so it must not be painted then.
bool TSpooledRowModel::SetRow(std::string_view line)
{
    TFields fields(line);
    int children = 0;
    if (!fields.Number(m_depth) || !fields.Number(children))
        return false;
    m_hasChildren = children != 0;
    std::string_view field;
    for (int column = 0; column < TCellTexts::kColumnCount; ++column) {
        Cell &cell = m_cells[size_t(column)];
        if (!fields.Next(field))
            return false;
        cell.text = unescaped(field);
        if (column == kDateColumn) {
            if (!fields.Next(field))
                return false;
            cell.shortText = unescaped(field);
        } else {
            // Filled in for the other columns too, so that data() can answer ShortText for each of
            // them.
            cell.shortText = cell.text;
        }
        if (!fields.Number(cell.image) || !fields.Number(cell.stateImage) ||
            !fields.Number(cell.fontStyle) || !fields.Number(cell.textScheme) ||
            !fields.Number(cell.mark))
            return false;
    }
    // A line with fields left over is as broken as one that is too short.
    return fields.AtEnd();
}

// The index carries no node, only its place: after the next SetRow the same index answers with the
// new row's cells.
QModelIndex TSpooledRowModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row != 0 || column < 0 || column >= TCellTexts::kColumnCount || parent.isValid())
        return {};
    return createIndex(row, column);
}

QModelIndex TSpooledRowModel::parent(const QModelIndex &) const
{
    return {};
}

int TSpooledRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

int TSpooledRowModel::columnCount(const QModelIndex &) const
{
    return TCellTexts::kColumnCount;
}

// Tells what the node had in the tree although rowCount is 0 below the row: its children come as
// later lines, not as children in this model.
bool TSpooledRowModel::hasChildren(const QModelIndex &parent) const
{
    return parent.isValid() ? m_hasChildren : true;
}

QVariant TSpooledRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const Cell &cell = m_cells[size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        return cell.text;
    case TreeRole::ShortText:
        return cell.shortText;
    case TreeRole::ImageIndex:
        return cell.image;
    case TreeRole::StateImageIndex:
        return cell.stateImage;
    case TreeRole::FontStyle:
        return cell.fontStyle;
    case TreeRole::TextSchemeColor:
        return cell.textScheme;
    case TreeRole::PropagationMark:
        return cell.mark;
    case TreeRole::SeparatorAbove:
        return false; // only top-level rows have one
    case TreeRole::Visible:
        return true;
    default:
        return {};
    }
}

// Copies of the returned function share one state and so one position in the rows. The spool and
// rowModel are held by pointer and must outlive it.
TPrintRowSource SpooledRows(const QAbstractItemModel &tree, TRowSpool &spool,
                            TSpooledRowModel &rowModel)
{
    struct State
    {
        TPrintRowSource treeRows;
        bool reading = false; // rows of a plan are being read back
        int topDepth = 0;
    };
    auto state = std::make_shared<State>();
    state->treeRows = TTreePrinter::AllRows(tree);
    TRowSpool *s = &spool;
    TSpooledRowModel *m = &rowModel;
    return [state, s, m](TPrintRow &row) {
        std::string_view line;
        if (state->reading) {
            if (s->NextLine(line)) {
                // Throwing ends the print; answering false would look like the regular end of the
                // rows.
                if (!m->SetRow(line))
                    throw EStreamError(QStringLiteral("print: the rows written ahead are broken"));
                row.index = m->index(0, 0);
                // Lines count their depth from the plan's top: with the top at depth 1, a line of
                // depth 2 is printed at depth 3.
                row.depth = state->topDepth + m->Depth();
                row.expanded = m->HasChildren();
                row.childrenTaken = false;
                return true;
            }
            // The plan's lines are used up. The same call goes on with the next tree row, so no
            // row is lost and the source does not end early.
            state->reading = false;
        }
        if (!state->treeRows(row))
            return false;
        // A plan whose rows went to the spool has no nodes below its top any more.
        if (s->Begin(TPlanTreeModel::NodeOf(row.index))) {
            // The top is given out first, from the tree, and its lines follow from the next call
            // on. Its children are gone from the tree, so both flags are set by hand.
            row.expanded = true;
            row.childrenTaken = true;
            state->reading = true;
            state->topDepth = row.depth;
        }
        return true;
    };
}
