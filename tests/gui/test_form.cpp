// SPDX-License-Identifier: MIT
#include "support/formchildren.h"
#include "support/planfixtures.h"

#include "gui/korvatadesignerform.h"
#include "gui/plantreemodel.h"
#include "util/messageservice.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace apptest;

// Checks the main window from the outside: child widgets and actions are looked up by object name,
// and results are read from them, from form.Document() and from the archive's bytes. Every test
// builds its own window and sets its command line before showing it or loading a file, because the
// first paint dispatches those arguments. Where a plan is needed, the test writes a small archive
// into a temporary directory and loads it by the command line or by OpenCommandFiles().
TEST(Form, StartsAsDesigned)
{
    TKorvataDesignerForm form;
    form.SetCommandLineArguments({});
    // isVisible() is true only when a widget and all its ancestors are shown, so the window has to
    // be up before the button visibilities below mean anything.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Korvata Designer"));

    struct Button
    {
        const char *name;
        const char *caption;
        bool visible;
    };
    const Button buttons[] = {
        {"SaveButton", "Save", false},           {"GroupButton", "Grouping", true},
        {"PrintButton", "Print", true},          {"ClearButton", "Clear", false},
        {"InfoButton", "Info", false},           {"OptionButton", "Options", false},
        {"PropertyButton", "Properties", false}, {"BaggageButton", "Baggage", false},
        {"PlayerButton", "Player", false},
    };
    // Starts at -1 so that a first visible button at x = 0 still passes. Hidden buttons are left
    // out of the comparison; the visible ones must stand in the table in left-to-right order.
    int previousX = -1;
    for (const Button &b : buttons) {
        QToolButton *button = FormChild<QToolButton>(form, b.name);
        EXPECT_EQ(button->text(), QString::fromLatin1(b.caption));
        EXPECT_EQ(button->isVisible(), b.visible) << b.caption;
        EXPECT_FALSE(button->isEnabled()) << b.caption;
        if (b.visible) {
            EXPECT_GT(button->x(), previousX);
            previousX = button->x();
        }
    }
    EXPECT_EQ(FormChild<QToolButton>(form, "GroupButton")->menu(),
              FormChild<QMenu>(form, "GroupPopupMenu"));
    EXPECT_EQ(FormChild<QToolButton>(form, "OptionButton")->menu(),
              FormChild<QMenu>(form, "OptionPopupMenu"));
    EXPECT_TRUE(FormChild<QAction>(form, "GroupByCourses")->isChecked());
    EXPECT_FALSE(FormChild<QAction>(form, "GroupByUsers")->isChecked());
    EXPECT_EQ(FormChild<QAction>(form, "GroupByUsers")->text(), QStringLiteral("Group By Users"));
    EXPECT_FALSE(FormChild<QAction>(form, "ShowIDsItem")->isChecked());
    EXPECT_EQ(FormChild<QMenu>(form, "NodePopupMenuExt")->actions().at(0)->text(),
              QStringLiteral("#Print..."));

    const int widths[4] = {200, 100, 100, 50};
    for (int i = 0; i < 4; ++i) {
        const QLabel *panel = FormChild<QLabel>(form, QStringLiteral("StatusPanel%1").arg(i));
        EXPECT_EQ(panel->width(), widths[i]);
        EXPECT_TRUE(form.statusBar()->isAncestorOf(panel));
    }
    EXPECT_EQ(FormChild<QProgressBar>(form, "ProgressBar")->parentWidget(),
              FormChild<QLabel>(form, "StatusPanel1"));
    EXPECT_FALSE(FormChild<QProgressBar>(form, "ProgressBar")->isVisible());
    EXPECT_FALSE(TreeOf(form)->header()->isVisible());
    EXPECT_EQ(TreeOf(form)->model()->columnCount(), 15);
    // Category columns stand after the date column.
    EXPECT_EQ(TreeOf(form)->header()->visualIndex(11), 9);
    // visualIndex() maps a model column to its place on screen: model column 11 stands at place 9
    // and model column 9 at place 2, so the two numberings must not be mixed.
    EXPECT_EQ(TreeOf(form)->header()->visualIndex(9), 2);
}

TEST(Form, FirstPaintDispatchesTheCommandLineAndErrorsKeepTheWindowOpen)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    WriteZip(zip, {{QStringLiteral("a.xml"), LearnerPlan("anna", "", "", "French", {80})}});
    {
        TKorvataDesignerForm form;
        // x.txt is never written; the archive named after it must still load and give exactly one
        // plan.
        form.SetCommandLineArguments({dir.filePath(QStringLiteral("x.txt")), zip});
        form.show();
        // Painting and loading both happen while the event loop runs, so each result is polled
        // instead of being checked once.
        QTRY_VERIFY(!form.FirstPaint());
        QTRY_COMPARE(form.Document().Plans().size(), size_t(1));
        EXPECT_TRUE(TreeOf(form)->header()->isVisible());
        EXPECT_TRUE(FormChild<QToolButton>(form, "GroupButton")->isEnabled());
        EXPECT_FALSE(FormChild<QMenu>(form, "HeaderPopupMenu")->actions().isEmpty());
        const int items = FormChild<QMenu>(form, "HeaderPopupMenu")->actions().size();
        form.OpenCommandFiles({zip}); // loading again does not add header menu items
        EXPECT_EQ(FormChild<QMenu>(form, "HeaderPopupMenu")->actions().size(), items);
    }
    // A missing archive: the error dialog shows the message; the window stays.
    TKorvataDesignerForm form;
    const QString missing = dir.filePath(QStringLiteral("missing.zip"));
    form.SetCommandLineArguments({missing});
    QString shown;
    QTimer poll;
    // A modal box runs its own event loop and would hold the test until someone answers it. The
    // timer keeps firing inside that loop, notes the text and ends the box with done(). It has to
    // be running before show(), since the first paint brings the box up.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->done(QMessageBox::Ok);
        }
    });
    poll.start(10);
    form.show();
    QTRY_VERIFY(!shown.isEmpty());
    EXPECT_TRUE(shown.contains(missing)) << shown.toStdString();
    EXPECT_TRUE(form.isVisible());
}

// Both setters write the same label, so the latest real change decides its text. SetModified(true)
// on a window already modified returns without touching the label, which keeps "Read Only";
// SetModified(false) is a change again and empties it.
TEST(Form, ModifiedAndReadOnlyShareStatusPanel2)
{
    TKorvataDesignerForm form;
    form.SetCommandLineArguments({});
    form.SetModified(true);
    EXPECT_EQ(FormChild<QLabel>(form, "StatusPanel2")->text(), QStringLiteral("Modified"));
    EXPECT_TRUE(FormChild<QToolButton>(form, "SaveButton")->isEnabled());
    form.SetReadOnly(true);
    EXPECT_EQ(FormChild<QLabel>(form, "StatusPanel2")->text(), QStringLiteral("Read Only"));
    form.SetModified(true); // unchanged: nothing happens
    EXPECT_EQ(FormChild<QLabel>(form, "StatusPanel2")->text(), QStringLiteral("Read Only"));
    form.SetModified(false);
    EXPECT_EQ(FormChild<QLabel>(form, "StatusPanel2")->text(), QString());
    EXPECT_FALSE(FormChild<QToolButton>(form, "SaveButton")->isEnabled());
}

TEST(Form, CloseQuestionSavesDiscardsOrCancels)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    WriteZip(zip, {{QStringLiteral("a.xml"), LearnerPlan("anna", "", "", "French", {80})}});
    const QByteArray original = ReadFile(zip);
    struct Case
    {
        MsgButton answer;
        bool closed;
        bool saved;
    };
    for (const Case &c :
         {Case{mbCancel, false, false}, Case{mbNo, true, false}, Case{mbYes, true, true}}) {
        // The Yes case rewrites the archive, so every case starts again from the original bytes.
        WriteFile(zip, original);
        TKorvataDesignerForm form;
        form.SetCommandLineArguments({});
        form.OpenCommandFiles({zip});
        form.Document().MarkPlanChanged(form.Document().Plans()[0].top);
        form.SetModified(true);
        form.show();
        // Created after loading, so it holds only what close() asks, and it gives the case's
        // answer to the question.
        MessageRecorder messages(c.answer);
        EXPECT_EQ(form.close(), c.closed);
        ASSERT_EQ(messages.texts(), QStringList{QStringLiteral("Save changes?")});
        EXPECT_EQ(messages.messages[0].buttons, unsigned(mbYes | mbNo | mbCancel));
        EXPECT_EQ(ReadFile(zip) != original, c.saved);
        // Discarding closes the window but leaves the document marked as modified; only a save
        // clears the mark.
        EXPECT_EQ(form.Document().Modified(), !c.saved);
    }
}

TEST(Form, GroupButtonSwitchesTheGrouping)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    // One learner with two courses tells the groupings apart: mode 1, by users, gives one
    // top-level node and mode 2, by courses, gives two.
    WriteZip(zip, {{QStringLiteral("a.xml"), LearnerPlan("anna", "", "", "French", {80})},
                   {QStringLiteral("b.xml"), LearnerPlan("anna", "", "", "Spanish", {80})}});
    TKorvataDesignerForm form;
    form.SetCommandLineArguments({});
    form.OpenCommandFiles({zip});
    EXPECT_EQ(form.Document().GroupMode(), 2);
    form.GroupButtonClick();
    EXPECT_EQ(form.Document().GroupMode(), 1);
    EXPECT_TRUE(FormChild<QAction>(form, "GroupByUsers")->isChecked());
    EXPECT_EQ(form.Document().Tree().TopLevelCount(), 1);
    FormChild<QAction>(form, "GroupByCourses")->trigger();
    EXPECT_EQ(form.Document().GroupMode(), 2);
    EXPECT_EQ(form.Document().Tree().TopLevelCount(), 2);
}
