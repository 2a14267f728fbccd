// SPDX-License-Identifier: MIT
#include "document/celltexts.h"
#include "document/designerdocument.h"
#include "plan/plantree.h"
#include "plan/nodeproxy3.h"
#include "plan/plandatetime.h"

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
