// SPDX-License-Identifier: MIT
// What a screen reader meets in the window: every control that takes the keyboard focus has a
// name, and the labels in front of fields lead to them.
#include "journeyfixture.h"
#include "support/formchildren.h"
#include "support/planfixtures.h"

#include "gui/findbar.h"
#include "gui/inspectoractions.h"
#include "gui/korvatadesignerform.h"
#include "inspector/nodeinspectorform.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeView>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>

using namespace apptest;
using namespace journey;

namespace {
// Whether a reader has something to say: a name with a letter or digit, not only a glyph.
bool Speakable(const QString &name)
{
    return std::any_of(name.begin(), name.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// The accessible objects below iface that take the focus and are shown, but have no name
// (as "class objectName"); counts the focusable ones met. The walk follows the accessible tree a
// screen reader sees, not the widget tree; the rows and cells of item views are reached through the
// view, which is named itself, and are left out.
void CollectUnnamed(QAccessibleInterface *iface, QStringList &unnamed, int &focusable,
                    int depth = 0)
{
    if (!iface || !iface->isValid() || depth > 64)
        return;
    const QAccessible::State state = iface->state();
    auto *widget = qobject_cast<QWidget *>(iface->object());
    const bool shownControl = state.focusable && !state.invisible && widget && widget->isVisible();
    focusable += shownControl ? 1 : 0;
    if (shownControl && !Speakable(iface->text(QAccessible::Name)))
        unnamed << QStringLiteral("%1 \"%2\"")
                       .arg(QString::fromLatin1(widget->metaObject()->className()),
                            widget->objectName());
    if (iface->role() == QAccessible::Tree || iface->role() == QAccessible::Table ||
        iface->role() == QAccessible::List)
        return;
    for (int i = 0; i < iface->childCount(); ++i)
        CollectUnnamed(iface->child(i), unnamed, focusable, depth + 1);
}

class Accessibility : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString zip = m_dir.filePath(QStringLiteral("plans.zip"));
        WriteZip(zip, {{QStringLiteral("a.xml"),
                        LearnerPlan("anna", "Anna", "Berg", "French", {80, 40})}});
        m_window.Open(zip);
        // The find bar with its filter fields, as Ctrl+F shows it.
        m_window.Key(Qt::Key_F, Qt::ControlModifier);
        m_bar = m_window.Form().findChild<TFindBar *>();
        ASSERT_NE(m_bar, nullptr);
        ASSERT_TRUE(m_bar->isVisible());
    }

    QTemporaryDir m_dir;
    TJourney m_window;
    TFindBar *m_bar = nullptr;
};
} // namespace

TEST_F(Accessibility, EveryFocusableControlHasAName)
{
    // Every tool button and the results panel shown too, as the View menu shows them.
    QAction *showAll = nullptr;
    for (QAction *action : m_window.Form().findChildren<QAction *>())
        if (action->text() == QLatin1String("Show All Tool Buttons"))
            showAll = action;
    auto *results = m_window.Form().findChild<QAction *>(QStringLiteral("ResultsPanelItem"));
    ASSERT_NE(showAll, nullptr);
    ASSERT_NE(results, nullptr);
    const bool allShown = showAll->isChecked(), resultsShown = results->isChecked();
    if (!allShown)
        showAll->trigger();
    if (!resultsShown)
        results->trigger();
    QStringList unnamed;
    int focusable = 0;
    CollectUnnamed(QAccessible::queryAccessibleInterface(&m_window.Form()), unnamed, focusable);
    EXPECT_GE(focusable, 12); // the tree, the tool buttons, the find bar's controls, the panel
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral(", ")).toStdString();

    // The names a reader speaks for the controls whose face is a glyph or nothing at all.
    const struct
    {
        const char *objectName;
        const char *name;
    } cases[] = {
        {"FindClose", "Close find bar"},     {"FindPrevious", "Find previous"},
        {"FindNext", "Find next"},           {"FindEdit", "Find"},
        {"FilterLearner", "Filter learner"}, {"FilterBelowValue", "Result below, percent"},
        {"ResultsPanel", "Results"},
    };
    for (const auto &c : cases) {
        auto *widget = m_window.Form().findChild<QWidget *>(QString::fromLatin1(c.objectName));
        ASSERT_NE(widget, nullptr) << c.objectName;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(iface, nullptr) << c.objectName;
        EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), c.name) << c.objectName;
    }
    QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(&m_window.Tree());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->text(QAccessible::Name).toStdString(), "Learning path");
    // The settings these actions keep are left as they were.
    if (!allShown)
        showAll->trigger();
    if (!resultsShown)
        results->trigger();
}

// The node inspector, a window of its own, as F11 on a node shows it.
TEST_F(Accessibility, EveryControlOfTheInspectorHasAName)
{
    m_window.Tree().setFocus();
    m_window.Tree().setCurrentIndex(m_window.Tree().model()->index(0, 0));
    m_window.Key(Qt::Key_F11);
    QWidget *inspector = FormChild<TInspectorActions>(m_window.Form())->InspectorForm();
    ASSERT_NE(inspector, nullptr);
    ASSERT_TRUE(inspector->isVisible());
    QStringList unnamed;
    int focusable = 0;
    CollectUnnamed(QAccessible::queryAccessibleInterface(inspector), unnamed, focusable);
    EXPECT_GE(focusable, 1) << "the property grid";
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral(", ")).toStdString();
}

TEST_F(Accessibility, LabelsLeadToTheirFields)
{
    const struct
    {
        const char *label;
        const char *field;
    } cases[] = {{"Find:", "FindEdit"}, {"Filter: learner", "FilterLearner"}};
    for (const auto &c : cases) {
        const QLabel *label = nullptr;
        for (const QLabel *candidate : m_bar->findChildren<QLabel *>())
            if (candidate->text() == QString::fromUtf8(c.label))
                label = candidate;
        ASSERT_NE(label, nullptr) << c.label;
        ASSERT_NE(label->buddy(), nullptr) << c.label;
        EXPECT_EQ(label->buddy()->objectName().toStdString(), c.field);
    }
    // Every other label of the bar stands before a control too; the hit count is a text of its
    // own.
    for (const QLabel *label : m_bar->findChildren<QLabel *>()) {
        if (label->objectName() == QLatin1String("FindHits"))
            continue;
        EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
    }
}
