// SPDX-License-Identifier: MIT
#include "gui/comparisoncolumns.h"

#include "document/celltexts.h"
#include "document/treeroles.h"
#include "gui/windowcomparison.h"

#include <QCoreApplication>

// Turns a running comparison into what the tree's extra columns display, holding no results of its
// own. Header requests are answered from fixed texts plus the list of gone plans, cell requests
// role by role from the comparison. Roles not handled here go to the row's own cells. Every answer
// is fetched at the time of the call, so a rematched comparison shows as soon as the view asks
// again.
QString TComparisonColumns::HeaderText(int column)
{
    switch (column) {
    case Result:
        return QStringLiteral("Δ Result");
    case Pronunciation:
        return QStringLiteral("Δ Pronunciation");
    case Time:
        return QStringLiteral("Δ Time");
    default:
        return {};
    }
}

QVariant TComparisonColumns::HeaderData(int column, int role) const
{
    if (role == Qt::DisplayRole)
        return HeaderText(column);
    if (role == Qt::ToolTipRole) {
        switch (column) {
        case Result: {
            // The plans gone since then have no row: the header names them all (a group row
            // names those that would stand in it).
            QString hint = QCoreApplication::translate(
                "TComparisonColumns", "Change of the result since the older snapshot");
            // Plans A and B gone add a second line ending in "A, B"; with none gone the hint stays
            // one line.
            if (const QStringList gone = m_comparison.GonePlanNames(); !gone.isEmpty())
                hint += QLatin1Char('\n') +
                        QCoreApplication::translate("TWindowComparison",
                                                    "Gone since the older snapshot: %1")
                            .arg(gone.join(QStringLiteral(", ")));
            return hint;
        }
        case Pronunciation:
            return QCoreApplication::translate(
                "TComparisonColumns",
                "Change of the pronunciation result since the older snapshot");
        case Time:
            return QCoreApplication::translate("TComparisonColumns",
                                               "Time added since the older snapshot");
        default:
            break;
        }
    }
    return {};
}

// The column counts from 0 within the change columns, so tree section kColumnCount + 2 arrives
// here as 2, Time.
QVariant TComparisonColumns::Data(const TPlanNode *node, int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case TreeRole::ShortText:
        return m_comparison.Text(node, column);
    case Qt::ToolTipRole: {
        // The hint depends on the node alone, so all change cells of a row share it.
        const QString hint = m_comparison.Hint(node);
        return hint.isEmpty() ? QVariant() : QVariant(hint);
    }
    case TreeRole::ChangeSign:
        return m_comparison.Sign(node, column);
    // SortByChange reads this as a double and puts plans with an invalid value last in both
    // directions.
    case TreeRole::SortValue:
        return m_comparison.SortValue(node, column);
    // Without their own cases, these roles would reach the default branch and take the values of
    // the row's column 0.
    case TreeRole::ImageIndex:
    case TreeRole::StateImageIndex:
    case TreeRole::TextSchemeColor:
        return -1;
    case TreeRole::FontStyle:
        return int(FontStyle::Normal);
    case TreeRole::PropagationMark:
        return int(MarkKind::None);
    case TreeRole::StaticText:
        return QString();
    default:
        // The row's level colour, depth, type and separator, as its own cells have them.
        return m_cells.Data(node, 0, role);
    }
}

// Marks belong to the whole row, hence no column; other roles give an invalid value.
QVariant TComparisonColumns::RowData(const TPlanNode *node, int role) const
{
    if (role == TreeRole::RowMark)
        return m_comparison.Mark(node);
    if (role == TreeRole::RowMarkSign)
        return m_comparison.MarkSign(node);
    return {};
}
