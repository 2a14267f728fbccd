// SPDX-License-Identifier: MIT
#include "gui/columnsettings.h"

#include "util/settings.h"

#include <QAbstractItemModel>
#include <QTreeView>

namespace {
const QString kHiddenColumnsKey = QStringLiteral("Window/HiddenColumns");
}

void TColumnSettings::Apply(QTreeView &view)
{
    const QVariant stored = SettingValue(kHiddenColumnsKey, QVariant());
    if (!stored.isValid() || !view.model())
        return;
    QList<int> hidden;
    for (const QString &text : stored.toStringList())
        hidden << text.toInt();
    // Column 0 holds the tree and is never hidden.
    for (int c = 1; c < view.model()->columnCount(); ++c)
        view.setColumnHidden(c, hidden.contains(c));
}

void TColumnSettings::Store(const QTreeView &view)
{
    QStringList hidden;
    for (int c = 0; view.model() && c < view.model()->columnCount(); ++c)
        if (view.isColumnHidden(c))
            hidden << QString::number(c);
    // An empty list is stored as well: "nothing hidden" is a choice too.
    OpenSettings()->setValue(kHiddenColumnsKey, hidden.isEmpty() ? QStringList{QString()} : hidden);
}
