// SPDX-License-Identifier: MIT
// The window compares the open archive with an older snapshot of it: File > Compare With...,
// the change columns, the marks of new and gone plans, sorting by a change, the filter of the
// changed rows, the results panel before and after, and View > End Comparison; the find bar's
// filter of the plans without activity since a date.
#include "journeyfixture.h"
#include "support/formchildren.h"
#include "support/planfixtures.h"

#include "document/designerdocument.h"
#include "document/plangrouping.h"
#include "document/resultdistribution.h"
#include "document/treeroles.h"
#include "gui/comparisonactions.h"
#include "gui/coursebuildertreedelegate.h"
#include "gui/coursebuildertreeheader.h"
#include "gui/findbar.h"
#include "gui/korvatadesignerform.h"
#include "gui/resultsdock.h"
#include "gui/resultspanel.h"
#include "gui/viewexport.h"
#include "plan/nodeproxy3.h"
#include "util/messageservice.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <optional>

using namespace apptest;

namespace {
constexpr int kDeltaResult = TPlanTreeModel::kColumnCount;
constexpr int kDeltaTime = TPlanTreeModel::kColumnCount + 2;

struct Exercise
{
    int id;
    int score; // -1: not done
    const char *date;
    int seconds;
};

QByteArray Plan(const char *user, const std::vector<Exercise> &exercises)
{
    QStringList lines{QStringLiteral("<course Name=\"French\">"),
                      QStringLiteral("<folder Name=\"Unit\" ID=\"500\">")};
    for (const Exercise &e : exercises)
        lines << (e.score < 0 ? QStringLiteral("<exercise ID=\"%1\"/>").arg(e.id)
                              : QStringLiteral("<exercise ID=\"%1\" ContentAvailableCount=\"1\" "
                                               "ContentResultSum=\"%2\" Elapsed=\"%3\" "
                                               "Date=\"%4\"/>")
                                    .arg(e.id)
                                    .arg(e.score)
                                    .arg(e.seconds)
                                    .arg(QLatin1String(e.date)));
    lines << QStringLiteral("</folder>") << QStringLiteral("</course>");
    return PlanXml(QStringLiteral("UserName=\"%1\"").arg(QLatin1String(user)), lines);
}

// Two snapshots whose changes are known: anna gains 20 points on her first exercise, does her
// third and a new fourth; bob's second exercise was reset; carl is gone, dora is new; eve did
// nothing in between.
Entries OlderPlans()
{
    return {{"a.xml", Plan("anna", {{1000, 60, "01.03.2026 10:00:00", 60},
                                    {1001, 50, "01.03.2026 10:00:00", 60},
                                    {1002, -1, "", 0}})},
            {"b.xml", Plan("bob", {{1000, 90, "01.03.2026 10:00:00", 60},
                                   {1001, 80, "01.03.2026 10:00:00", 60}})},
            {"c.xml", Plan("carl", {{1000, 40, "01.03.2026 10:00:00", 60}})},
            {"e.xml", Plan("eve", {{1000, 70, "20.02.2026 09:00:00", 90}})}};
}

Entries NewerPlans()
{
    return {{"a.xml", Plan("anna", {{1000, 80, "05.03.2026 10:00:00", 120},
                                    {1001, 50, "01.03.2026 10:00:00", 60},
                                    {1002, 70, "05.03.2026 10:00:00", 30},
                                    {1003, 100, "05.03.2026 10:00:00", 30}})},
            {"b.xml", Plan("bob", {{1000, 90, "01.03.2026 10:00:00", 60}, {1001, -1, "", 0}})},
            {"d.xml", Plan("dora", {{1000, 55, "06.03.2026 10:00:00", 60}})},
            {"e.xml", Plan("eve", {{1000, 70, "20.02.2026 09:00:00", 90}})}};
}

// A row's key in both snapshots: the names from the top down, each with its row among its
// siblings ("French#0/anna#0/Unit#0/?#0").
using RowKeys = std::vector<QString>;

// The content results an export of path prints, by row key; rows without one are left out.
std::map<QString, int> ExportedResults(const QString &path)
{
    const ProgramRun run = RunDesigner({QStringLiteral("export"), path});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    std::map<QString, int> results;
    QStringList path_;
    std::vector<int> rowsAt;
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = CsvFields(lines[i].trimmed());
        const int depth = fields[0].toInt();
        rowsAt.resize(size_t(depth) + 1, 0);
        path_.resize(depth);
        path_ << fields[2] + QLatin1Char('#') + QString::number(rowsAt[size_t(depth)]++);
        rowsAt.resize(size_t(depth) + 1);
        bool ok = false;
        const int result = fields[6].toInt(&ok);
        if (ok)
            results[path_.join(QLatin1Char('/'))] = result;
    }
    return results;
}

// The key of a node of the window's tree, made as ExportedResults makes it.
QString KeyOf(const TPlanTreeModel &model, const TPlanNode *node)
{
    QStringList parts;
    for (const TPlanNode *n = node; n; n = n->Parent())
        parts.prepend(model.IndexOf(n).data().toString() + QLatin1Char('#') +
                      QString::number(n->Row()));
    return parts.join(QLatin1Char('/'));
}

class CompareWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        newer = dir.filePath(QStringLiteral("plans.zip"));
        backup = newer + QStringLiteral(".bak");
        older = dir.filePath(QStringLiteral("older.zip"));
        WriteZip(newer, NewerPlans());
        WriteZip(backup, OlderPlans());
        WriteZip(older, OlderPlans());
        // An older backup of another archive is not the one offered.
        const QString stale = dir.filePath(QStringLiteral("last-year.zip.bak"));
        WriteZip(stale, OlderPlans());
        QFile file(stale);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-30),
                                     QFileDevice::FileModificationTime));
        file.close();
        j.Open(newer);
        ASSERT_EQ(doc().Plans().size(), 4u);
        actions = FormChild<TComparisonActions>(form());
    }

    TKorvataDesignerForm &form() { return j.Form(); }
    TDesignerDocument &doc() { return j.Form().Document(); }
    TPlanTreeModel &model() { return ModelOf(j.Form()); }
    TCourseBuilderTree &tree() { return *TreeOf(j.Form()); }

    const TPlanNode *top(const char *learner)
    {
        for (const TPlanRecord &plan : doc().Plans())
            if (TPlanGrouping::LearnerName(*plan.top->Proxy()) == QLatin1String(learner))
                return plan.top;
        ADD_FAILURE() << "no plan of " << learner;
        return nullptr;
    }
    const TPlanNode *exercise(const char *learner, int row)
    {
        return top(learner)->Child(0)->Child(row);
    }
    QString cell(const TPlanNode *node, int column)
    {
        return model().IndexOf(node, column).data().toString();
    }

    // File > Compare With... by its shortcut, the file dialog answered with path.
    void compareWith(const QString &path)
    {
        actions->SetFileChooser(
            [&, path](const QString &, const QString &offeredFile, const QString &) {
                offered = offeredFile;
                return path;
            });
        j.Keys(actions->CompareAction()->shortcut());
    }

    // The plan top nodes under the group, in the tree's order.
    QStringList planOrder(const TPlanNode *group)
    {
        QStringList names;
        for (int i = 0; i < group->ChildCount(); ++i)
            names << TPlanGrouping::LearnerName(*group->Child(i)->Proxy());
        return names;
    }

    // A left click on a column's header cell, scrolled into view first.
    void clickHeader(int column)
    {
        QHeaderView *header = tree().header();
        tree().horizontalScrollBar()->setValue(header->sectionPosition(column));
        QApplication::processEvents();
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(x, header->height() / 2));
        QApplication::processEvents();
    }

    // Opens a menu of the menu bar with Alt and its letter, then goes down the items (and
    // submenus) by their letters.
    void menuKeys(Qt::Key menuLetter, std::initializer_list<Qt::Key> itemLetters)
    {
        form().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
        QTest::keyClick(&form(), menuLetter, Qt::AltModifier);
        QWidget *menu = nullptr;
        for (Qt::Key letter : itemLetters) {
            ASSERT_TRUE(QTest::qWaitFor([&] {
                QWidget *popup = QApplication::activePopupWidget();
                if (!popup || popup == menu)
                    return false;
                menu = popup;
                return true;
            }));
            QTest::keyClick(menu, letter);
        }
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }

    QTemporaryDir dir;
    QString newer, backup, older, offered;
    journey::TJourney j;
    TComparisonActions *actions = nullptr;
};
} // namespace

TEST_F(CompareWindow, TheChangeColumnsShowWhatChangedOnEveryRowAndGoAwayWithTheComparison)
{
    const QStringList before = journey::ShownRows(form());
    compareWith(backup);
    // The newest backup beside the archive is offered first.
    EXPECT_EQ(offered, QFileInfo(backup).absoluteFilePath());
    ASSERT_TRUE(actions->Active());
    ASSERT_EQ(model().columnCount(), TPlanTreeModel::kColumnCount + 3);
    const QStringList captions{"Δ Result", "Δ Pronunciation", "Δ Time"};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(model().headerData(kDeltaResult + c, Qt::Horizontal).toString(), captions[c]);
        EXPECT_FALSE(tree().isColumnHidden(kDeltaResult + c));
    }

    // The exercise that gained 20 points, and every row above it: the change of its shown
    // total, the difference of the two exports' totals; rows one side lacks show none.
    EXPECT_EQ(cell(exercise("anna", 0), kDeltaResult), QStringLiteral("+20"));
    EXPECT_EQ(cell(exercise("anna", 0), kDeltaTime), QStringLiteral("+1:00"));
    const std::map<QString, int> was = ExportedResults(older), is = ExportedResults(newer);
    int compared = 0;
    doc().Tree().ForEachPreOrder(nullptr, [&](TPlanNode *node) {
        const QString key = KeyOf(model(), node);
        SCOPED_TRACE(key.toStdString());
        const auto then = was.find(key), now = is.find(key);
        const bool bothShow = then != was.end() && now != is.end();
        QString expected;
        if (bothShow) {
            const int delta = now->second - then->second;
            expected = delta > 0 ? QStringLiteral("+%1").arg(delta) : QString::number(delta);
            ++compared;
        }
        EXPECT_EQ(cell(node, kDeltaResult), expected);
        const QModelIndex index = model().IndexOf(node, kDeltaResult);
        const int sign = bothShow ? (now->second > then->second) - (now->second < then->second) : 0;
        EXPECT_EQ(index.data(TreeRole::ChangeSign).toInt(), sign);
    });
    EXPECT_GE(compared, 9); // the group, anna's and bob's and eve's plans, folders, exercises

    // New and gone plans are marked; a reset shows as lowered.
    const TPlanNode *group = top("anna")->Parent();
    EXPECT_EQ(model().IndexOf(top("dora")).data(TreeRole::RowMark).toString(),
              QStringLiteral("new"));
    EXPECT_EQ(model().IndexOf(group).data(TreeRole::RowMark).toString(), QStringLiteral("1 gone"));
    EXPECT_TRUE(model()
                    .IndexOf(group, kDeltaResult)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .contains(QStringLiteral("carl")));
    EXPECT_TRUE(model()
                    .IndexOf(exercise("bob", 1), kDeltaResult)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .contains(QStringLiteral("lowered")));
    EXPECT_EQ(model().IndexOf(top("eve")).data(TreeRole::RowMark).toString(), QString());

    // View > End Comparison by the keyboard: the columns, marks and older snapshot go, the
    // tree shows what it showed before.
    menuKeys(Qt::Key_V, {Qt::Key_N});
    EXPECT_FALSE(actions->Active());
    EXPECT_EQ(model().columnCount(), TPlanTreeModel::kColumnCount);
    EXPECT_EQ(tree().header()->count(), TPlanTreeModel::kColumnCount);
    EXPECT_FALSE(model().IndexOf(top("dora")).data(TreeRole::RowMark).isValid());
    EXPECT_EQ(journey::ShownRows(form()), before);
    EXPECT_TRUE(journey::ShowsWhatReadingShows(form(), newer));
}

TEST_F(CompareWindow, SortingByAChangeColumnOrdersThePlansByTheirChange)
{
    compareWith(older);
    ASSERT_TRUE(actions->Active());
    const TPlanNode *group = top("anna")->Parent();
    // The plans' changes, fresh from the two exports; dora has none and goes last.
    const std::map<QString, int> was = ExportedResults(older), is = ExportedResults(newer);
    std::vector<std::pair<int, QString>> changes;
    for (const char *learner : {"anna", "bob", "eve"}) {
        const QString key = KeyOf(model(), top(learner));
        changes.emplace_back(is.at(key) - was.at(key), QLatin1String(learner));
    }
    std::stable_sort(changes.begin(), changes.end());
    QStringList ascending;
    for (const auto &change : changes)
        ascending << change.second;
    QStringList descending(ascending.rbegin(), ascending.rend());
    ascending << QStringLiteral("dora");
    descending << QStringLiteral("dora");

    clickHeader(kDeltaResult);
    EXPECT_EQ(planOrder(group), ascending);
    EXPECT_EQ(tree().SortColumn(), kDeltaResult);
    clickHeader(kDeltaResult);
    EXPECT_EQ(planOrder(group), descending);
    EXPECT_TRUE(tree().SortDescending());
    // The rows keep their cells: each row still shows its own change.
    EXPECT_EQ(cell(exercise("anna", 0), kDeltaResult), QStringLiteral("+20"));
    // The same from the View menu, by the keyboard: Sort by Change > Result again inverts.
    menuKeys(Qt::Key_V, {Qt::Key_H, Qt::Key_R});
    EXPECT_EQ(planOrder(group), ascending);
    // After a sort by another column, a click on the change column starts ascending again.
    clickHeader(kDeltaResult);
    EXPECT_EQ(planOrder(group), descending);
    clickHeader(4);
    EXPECT_EQ(tree().SortColumn(), 4);
    clickHeader(kDeltaResult);
    EXPECT_EQ(planOrder(group), ascending);
    EXPECT_FALSE(tree().SortDescending());
    // Sorting moved the plans, nothing in them; the end of the comparison leaves no sort
    // column without a column.
    actions->EndComparison();
    EXPECT_EQ(tree().SortColumn(), -1);
    EXPECT_TRUE(journey::ShowsWhatSavingWouldShow(form(), journey::SiblingOrder::Any));
}

TEST_F(CompareWindow, TheChangedFilterShowsTheChangedRowsAndTheStatusBarCountsThePlans)
{
    compareWith(older);
    ASSERT_TRUE(actions->Active());
    auto *bar = form().findChild<TFindBar *>();
    bar->OpenFilter();
    QCheckBox *changed = bar->ChangedCheck();
    ASSERT_TRUE(changed->isVisible());
    QTest::mouseClick(changed, Qt::LeftButton, Qt::NoModifier,
                      QPoint(changed->height() / 2, changed->height() / 2));
    ASSERT_TRUE(changed->isChecked());
    QApplication::processEvents();

    // Shown: the exercises whose result changed, came or went, computed fresh from the two
    // exports, with the rows above them, and the new plan's top row; eve did nothing.
    const QAbstractItemModel *view = tree().model();
    std::vector<const TPlanNode *> shown;
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int row = 0; row < view->rowCount(parent); ++row) {
            const QModelIndex index = view->index(row, 0, parent);
            shown.push_back(TPlanTreeModel::NodeOf(index));
            walk(index);
        }
    };
    walk({});
    const std::map<QString, int> was = ExportedResults(older), is = ExportedResults(newer);
    std::vector<const TPlanNode *> changedExercises, shownExercises;
    for (const char *learner : {"anna", "bob", "eve"}) {
        const TPlanNode *unit = top(learner)->Child(0);
        for (int i = 0; i < unit->ChildCount(); ++i) {
            const QString key = KeyOf(model(), unit->Child(i));
            const auto then = was.find(key), now = is.find(key);
            if ((then == was.end()) != (now == is.end()) ||
                (then != was.end() && then->second != now->second))
                changedExercises.push_back(unit->Child(i));
        }
    }
    for (const TPlanNode *node : shown)
        if (node->ChildCount() == 0)
            shownExercises.push_back(node);
    EXPECT_EQ(shownExercises, changedExercises);
    EXPECT_EQ(changedExercises.size(), 4u);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), top("eve")), 0);
    for (const char *learner : {"anna", "bob", "dora"})
        EXPECT_EQ(std::count(shown.begin(), shown.end(), top(learner)), 1) << learner;
    QLabel *count = FormChild<QLabel>(form(), "FilterCount");
    EXPECT_TRUE(count->isVisible());
    EXPECT_EQ(count->text(), QStringLiteral("3 plans shown"));

    // Ending the comparison takes the filter with it.
    actions->EndComparison();
    EXPECT_FALSE(changed->isVisible());
    EXPECT_EQ(tree().model(), &model());
    EXPECT_FALSE(count->isVisible());
}

TEST_F(CompareWindow, TheResultsPanelShowsTheFocusedNodeBeforeAndAfter)
{
    QAction *panel = FormChild<QAction>(form(), "ResultsPanelItem");
    panel->trigger();
    compareWith(older);
    ASSERT_TRUE(actions->Active());
    TResultsPanel *picture = FormChild<TResultsDock>(form())->Panel();
    // anna's first exercise: before, the learners anna 60, bob 90, carl 40, eve 70; after,
    // anna 80, bob 90, dora 55, eve 70.
    j.Click(exercise("anna", 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return picture->Picture().compared; }));
    const auto distribution = [](std::vector<int> percents) {
        std::vector<TResultDistribution::Totals> items(percents.size());
        for (size_t i = 0; i < percents.size(); ++i)
            items[i].Add(percents[i], 1, 1, 0, false);
        return TResultDistribution::FromTotals(items);
    };
    EXPECT_EQ(picture->Picture().before.Histogram(), distribution({60, 90, 40, 70}).Histogram());
    EXPECT_DOUBLE_EQ(picture->Picture().before.Mean(), 65);
    EXPECT_EQ(picture->Picture().distribution.Histogram(),
              distribution({80, 90, 55, 70}).Histogram());
    EXPECT_TRUE(picture->accessibleDescription().startsWith(QStringLiteral("Before:")));
    // A plan's own picture: its units before and after; the new plan has no before.
    j.Click(top("bob"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return picture->Picture().compared && picture->Picture().overUnits; }));
    EXPECT_EQ(picture->Picture().before.Scored(), 2);
    EXPECT_EQ(picture->Picture().distribution.Scored(), 1);
    j.Click(top("dora"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picture->Picture().compared; }));

    actions->EndComparison();
    j.Click(exercise("anna", 0));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return picture->Picture().title == model().IndexOf(exercise("anna", 0)).data().toString() &&
               !picture->Picture().compared;
    }));
}

TEST_F(CompareWindow, ASnapshotThatCannotBeReadLeavesTheWindowAsItWas)
{
    struct Case
    {
        const char *name;
        QByteArray bytes; // empty: no such file
    };
    const Case cases[] = {{"missing.zip", {}},
                          {"notes.txt", "not a snapshot"},
                          {"broken.zip", "PK\x03\x04 not really"}};
    const QStringList before = journey::ShownRows(form());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QLatin1String(c.name));
        if (!c.bytes.isEmpty())
            WriteFile(path, c.bytes);
        // The reason reaches the user, as an error dialog or a message of the reading.
        QStringList messages;
        const MessageService::Handler previous =
            MessageService::setHandler([&messages](const MessageRequest &request) {
                messages << request.text;
                return mbOK;
            });
        messages << journey::TJourney::CloseDialogs([&] { compareWith(path); });
        MessageService::setHandler(previous);
        EXPECT_FALSE(messages.isEmpty());
        EXPECT_FALSE(actions->Active());
        EXPECT_EQ(model().columnCount(), TPlanTreeModel::kColumnCount);
        EXPECT_EQ(journey::ShownRows(form()), before);
    }
}

TEST_F(CompareWindow, TheWindowsChangeCellsAreTheCompareCommandsInBothGroupings)
{
    struct Case
    {
        const char *group;
        const char *groupingItem;
    };
    for (const Case c : {Case{"courses", "GroupByCourses"}, Case{"users", "GroupByUsers"}}) {
        SCOPED_TRACE(c.group);
        FormChild<QAction>(form(), c.groupingItem)->trigger();
        compareWith(backup);
        ASSERT_TRUE(actions->Active());
        const ProgramRun run = RunDesigner(
            {QStringLiteral("compare"), backup, newer, QStringLiteral("--group"), c.group});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList header = CsvFields(lines.takeFirst().trimmed());
        std::vector<qsizetype> columns;
        for (const char *name : {"Δ Result", "Δ Pronunciation", "Δ Time"})
            columns.push_back(header.indexOf(QString::fromUtf8(name)));
        const qsizetype marks = header.indexOf(QStringLiteral("Change"));
        ASSERT_GE(marks, 0);
        // Every row of the newer tree in its order; the gone plans' rows have no node.
        QStringList fromCommand, fromWindow;
        for (const QString &line : lines) {
            const QStringList fields = CsvFields(line.trimmed());
            if (fields[marks] == QLatin1String("gone plan"))
                continue;
            QStringList cells{fields[2]};
            for (qsizetype column : columns)
                cells << fields[column];
            fromCommand << cells.join(QLatin1Char('|'));
        }
        doc().Tree().ForEachPreOrder(nullptr, [&](TPlanNode *node) {
            QStringList cells{model().IndexOf(node).data().toString()};
            for (int column = 0; column < 3; ++column)
                cells << cell(node, kDeltaResult + column);
            fromWindow << cells.join(QLatin1Char('|'));
        });
        EXPECT_EQ(fromWindow, fromCommand);
        EXPECT_GT(fromWindow.size(), 10);
    }
}

namespace {
// The learners whose plans an export shows, in its order (rows of depth 1, or of depth 0
// for plans outside groups).
QStringList ExportedPlans(const QStringList &args)
{
    const ProgramRun run = RunDesigner(args);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QStringList plans;
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = CsvFields(lines[i].trimmed());
        if (fields[0] == QLatin1String("1"))
            plans << fields[2];
    }
    return plans;
}
} // namespace

TEST_F(CompareWindow, NoActivitySinceADayShowsThePlansWhoseLatestDateIsOlderAndCountsThem)
{
    // The learners' latest dates: eve 20 February, bob 1 March, anna 5 March, dora 6 March.
    auto *bar = form().findChild<TFindBar *>();
    bar->OpenFilter();
    QDateEdit *date = bar->InactiveDate();
    QCheckBox *check = bar->InactiveCheck();
    QLabel *count = FormChild<QLabel>(form(), "FilterCount");
    for (const char *day : {"2026-03-02", "2026-02-20", "2026-03-07"}) {
        SCOPED_TRACE(day);
        // The day typed into the date field, section by section, as the keyboard types it.
        date->setFocus();
        QTest::keyClick(date, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(date, QLatin1String(day));
        ASSERT_EQ(date->date(), QDate::fromString(QLatin1String(day), Qt::ISODate));
        if (!check->isChecked())
            QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier,
                              QPoint(check->height() / 2, check->height() / 2));
        ASSERT_TRUE(check->isChecked());
        QApplication::processEvents();

        // Fresh: the plans whose date total is before the day, from a plain export; and the
        // same plans as the headless export's filter shows them.
        QStringList expected;
        const ProgramRun run = RunDesigner({QStringLiteral("export"), newer});
        for (const QString &line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList fields = CsvFields(line.trimmed());
            if (fields[0] == QLatin1String("1") &&
                QDateTime::fromString(fields[9], Qt::ISODate).date() <
                    QDate::fromString(QLatin1String(day), Qt::ISODate))
                expected << fields[2];
        }
        EXPECT_EQ(ExportedPlans({QStringLiteral("export"), newer,
                                 QStringLiteral("--inactive-since"), QLatin1String(day)}),
                  expected);
        QStringList shown;
        const QAbstractItemModel *view = tree().model();
        if (tree().model() != &model())
            for (int g = 0; g < view->rowCount(); ++g)
                for (int p = 0; p < view->rowCount(view->index(g, 0)); ++p)
                    shown << view->index(p, 0, view->index(g, 0)).data().toString();
        EXPECT_EQ(shown, expected);
        EXPECT_TRUE(count->isVisible());
        EXPECT_EQ(count->text(), expected.size() == 1
                                     ? QStringLiteral("1 plan shown")
                                     : QStringLiteral("%1 plans shown").arg(expected.size()));
    }
    bar->ClearFilter();
    EXPECT_FALSE(check->isChecked());
    EXPECT_FALSE(count->isVisible());
    EXPECT_EQ(tree().model(), &model());
}

TEST_F(CompareWindow, EditsDuringTheComparisonShowInTheChangeCellsAndUndoTakesThemBack)
{
    compareWith(older);
    ASSERT_TRUE(actions->Active());
    const std::map<QString, int> was = ExportedResults(older);
    const TPlanNode *unit = top("anna")->Child(0);
    // The rows' keys before the edit (a changed plan's name gains a mark).
    const std::vector<const TPlanNode *> above{unit, top("anna"), top("anna")->Parent()};
    std::map<const TPlanNode *, QString> keys;
    for (const TPlanNode *node : above)
        keys[node] = KeyOf(model(), node);
    // The change of a row: its shown total now (its own cell) less the older export's.
    const auto expected = [&](const TPlanNode *node) {
        const int now = model().IndexOf(node, 4).data().toString().toInt();
        const int delta = now - was.at(keys.at(node));
        return delta > 0 ? QStringLiteral("+%1").arg(delta) : QString::number(delta);
    };
    EXPECT_EQ(cell(unit, kDeltaResult), QStringLiteral("+39"));
    j.Click(exercise("anna", 0));
    j.Key(Qt::Key_Delete);
    ASSERT_EQ(unit->ChildCount(), 3);
    QApplication::processEvents();
    for (const TPlanNode *node : above)
        EXPECT_EQ(cell(node, kDeltaResult), expected(node)) << keys.at(node).toStdString();
    EXPECT_NE(cell(unit, kDeltaResult), QStringLiteral("+39"));
    j.Keys(QKeySequence::Undo);
    QApplication::processEvents();
    ASSERT_EQ(unit->ChildCount(), 4);
    EXPECT_EQ(cell(unit, kDeltaResult), QStringLiteral("+39"));
    EXPECT_EQ(cell(exercise("anna", 0), kDeltaResult), QStringLiteral("+20"));

    // Regrouped by users, the group rows compare with the older groups of the same learner
    // (their time; a learner's group shows no result); the gone plan has no group now and is
    // named by the column's header.
    FormChild<QAction>(form(), "GroupByUsers")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(cell(top("anna")->Parent(), kDeltaTime), cell(top("anna"), kDeltaTime));
    EXPECT_EQ(cell(top("anna")->Parent(), kDeltaTime), QStringLiteral("+2:00"));
    EXPECT_EQ(cell(top("anna")->Parent(), kDeltaResult), QString());
    EXPECT_TRUE(model()
                    .headerData(kDeltaResult, Qt::Horizontal, Qt::ToolTipRole)
                    .toString()
                    .contains(QStringLiteral("carl")));
    // The window's own CSV export leaves the change columns out: they are the compare
    // command's.
    const QString csv = dir.filePath(QStringLiteral("view.csv"));
    form().findChild<TViewExport *>()->Export(csv);
    const QString head = QString::fromUtf8(ReadFile(csv)).section(QLatin1Char('\n'), 0, 0);
    EXPECT_FALSE(head.contains(QStringLiteral("Δ")));
}

TEST_F(CompareWindow, AComparisonStartedAndEndedUnderAFilterKeepsTheFilteredView)
{
    auto *bar = form().findChild<TFindBar *>();
    bar->OpenFilter();
    QTest::keyClicks(bar->LearnerEdit(), QStringLiteral("anna"));
    QTest::keyClick(bar->LearnerEdit(), Qt::Key_Return);
    ASSERT_NE(tree().model(), &model());
    const QStringList filtered = journey::ShownRows(form());
    compareWith(older);
    ASSERT_TRUE(actions->Active());
    // The filtered view gains the columns; its rows show the cells of the unfiltered model.
    const QAbstractItemModel *view = tree().model();
    EXPECT_EQ(view->columnCount(), TPlanTreeModel::kColumnCount + 3);
    EXPECT_EQ(tree().header()->count(), TPlanTreeModel::kColumnCount + 3);
    const QModelIndex annaRow = tree().ViewIndexOf(top("anna"));
    ASSERT_TRUE(annaRow.isValid());
    EXPECT_EQ(annaRow.siblingAtColumn(kDeltaResult).data().toString(),
              cell(top("anna"), kDeltaResult));
    EXPECT_FALSE(tree().ViewIndexOf(top("bob")).isValid());
    actions->EndComparison();
    EXPECT_EQ(tree().model(), view);
    EXPECT_EQ(journey::ShownRows(form()), filtered);
    EXPECT_EQ(FormChild<QLabel>(form(), "FilterCount")->text(), QStringLiteral("1 plan shown"));
}
