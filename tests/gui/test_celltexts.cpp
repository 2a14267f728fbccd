// SPDX-License-Identifier: MIT
#include "document/celltexts.h"
#include "document/designerdocument.h"
#include "plan/nodeproxy3.h"
#include "plan/plandatetime.h"
#include "plan/plantree.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {
// The date column's long text, built directly with the default locale.
QString expectedDateText(double value)
{
    const QLocale locale;
    const QDateTime dt = PlanDateTimeToQDateTime(value);
    return locale.toString(dt.date(), QLocale::LongFormat) + QLatin1Char(' ') +
           locale.toString(dt.time(), QLocale::LongFormat);
}

struct RestoreLocale
{
    QLocale previous;
    ~RestoreLocale() { QLocale::setDefault(previous); }
};
} // namespace

// Dates sharing a day or a time of day, repeated, and a change of the default locale between
// rows: every text is the one the locale gives for that very value.
TEST(CellTexts, DateColumnFollowsEachValueAndTheCurrentLocale)
{
    RestoreLocale restore;
    TDesignerDocument doc;
    TCellTexts cells(doc);
    TPlanTree tree;
    const double values[] = {39806.5, 39806.75, 39807.5, 39806.5, 39807.25};
    std::vector<TPlanNode *> nodes;
    for (double value : values) {
        TPlanNode *node = tree.AddChild(nullptr);
        node->Proxy()->SetFloat(TNodeProp::Date, value);
        nodes.push_back(node);
    }
    QString german;
    for (const QLocale &locale : {QLocale(QLocale::German, QLocale::Germany),
                                  QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        for (size_t i = 0; i < nodes.size(); ++i)
            EXPECT_EQ(cells.Text(nodes[i], 7), expectedDateText(values[i]))
                << locale.name().toStdString() << " row " << i;
        if (german.isEmpty())
            german = cells.Text(nodes[0], 7);
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_NE(cells.Text(nodes[0], 7), german);
}

// A name is shown, printed and exported whole up to 4000 characters; a longer one is cut there
// with "…", never inside a character.
TEST(CellTexts, LongNamesAreCutAtFourThousandCharacters)
{
    TDesignerDocument doc;
    TCellTexts cells(doc);
    TPlanTree tree;
    const QString clef = QString::fromUtf8("\U0001D11E"); // two UTF-16 units
    const struct
    {
        QString name;
        QString shown;
    } rows[] = {
        {QString(4000, 'n'), QString(4000, 'n')},
        {QString(4001, 'n'), QString(4000, 'n') + QChar(0x2026)},
        {QString(3999, 'n') + clef + "tail", QString(3999, 'n') + QChar(0x2026)},
        {QString(1000000, 'n'), QString(4000, 'n') + QChar(0x2026)},
    };
    for (const auto &row : rows) {
        TPlanNode *folder = tree.AddChild(nullptr);
        folder->Proxy()->SetText(TNodeProp::Name, row.name);
        EXPECT_EQ(cells.Text(folder, 0), row.shown) << row.name.size();
        TPlanNode *captioned = tree.AddChild(nullptr);
        captioned->Proxy()->SetCaption(row.name);
        EXPECT_EQ(cells.Text(captioned, 0), row.shown) << row.name.size();
    }
}
