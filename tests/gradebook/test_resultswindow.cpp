// SPDX-License-Identifier: MIT
// File → Export Results… as a tutor uses it: the shortcut, the dialog's fields reached by Tab
// and filled by typing, Enter or a click on Export; the file written equals what the
// headless export writes for the same choices.
#include "gradebookfixture.h"

#include "document/designerdocument.h"
#include "document/plantreebuilder.h"
#include "gui/korvatadesignerform.h"
#include "gui/resultsexportdialog.h"
#include "plan/nodeproxy3.h"
#include "support/formchildren.h"
#include "support/planfixtures.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace apptest;
using namespace gradebooktest;

namespace {
// The headless export with the window's settings and time zone.
QByteArray commandBytes(const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const ProgramRun run =
        RunProgram(DesignerProgram(), QStringList{QStringLiteral("export")} + args, env);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    return run.out.toUtf8();
}

// Closed dialogs are gone before the next one opens.
void settle()
{
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QPointer<TResultsExportDialog> openDialog(TKorvataDesignerForm &form)
{
    // The window is active again once a dialog closed, as the window manager makes it.
    form.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    QPointer<TResultsExportDialog> dialog = form.findChild<TResultsExportDialog *>();
    if (!dialog)
        return dialog;
    // The offscreen platform may hand the activation back to the window once: the dialog
    // takes it again, as a window manager gives it to a new dialog.
    for (int i = 0; i < 100 && QApplication::activeWindow() != dialog; ++i) {
        dialog->activateWindow();
        QTest::qWait(10);
    }
    EXPECT_EQ(QApplication::activeWindow(), dialog.data());
    return dialog;
}

// Moves the focus with Tab to the field, at most a round through the dialog.
void tabTo(QWidget *field)
{
    for (int i = 0; i < 12 && QApplication::focusWidget() != field; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), field) << "not reached by Tab";
}

// Types text into the field, replacing what it held.
void typeInto(QWidget *field, const QString &text)
{
    tabTo(field);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}
} // namespace

TEST(ResultsWindow, TheDialogWritesWhatTheCommandWritesForTheSameChoices)
{
    const TFixture fixture;
    TKorvataDesignerForm form;
    form.SetCommandLineArguments({});
    form.resize(900, 500);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QAction *action = FormChild<QAction>(form, "FileExportResultsItem");
    EXPECT_FALSE(action->isEnabled()); // nothing open yet
    form.OpenCommandFiles({fixture.Archive()});
    ASSERT_TRUE(action->isEnabled());

    struct Journey
    {
        int formDowns;    // Down presses in the form's list: 0 table, 1 moodle, 2 canvas, 3 xapi
        int depth;        // 0 leaves the depth alone
        int measureDowns; // 0 both, 1 content, 2 pronunciation
        bool map;
        bool click;       // a click on Export instead of Enter
        QStringList args; // the same choices for the command
        const char *file;
    };
    const Journey journeys[] = {
        {0, 0, 0, false, false, {QStringLiteral("--format"), QStringLiteral("table")}, "t.csv"},
        {1,
         0,
         0,
         true,
         true,
         {QStringLiteral("--format"), QStringLiteral("moodle"), QStringLiteral("--learners"),
          fixture.Map()},
         "m.csv"},
        {2,
         2,
         1,
         false,
         false,
         {QStringLiteral("--format"), QStringLiteral("canvas"), QStringLiteral("--items"),
          QStringLiteral("2"), QStringLiteral("--measure"), QStringLiteral("content")},
         "c.csv"},
        {3,
         0,
         0,
         true,
         false,
         {QStringLiteral("--format"), QStringLiteral("xapi"), QStringLiteral("--learners"),
          fixture.Map()},
         "x.jsonl"},
    };
    for (const Journey &j : journeys) {
        SCOPED_TRACE(j.file);
        QPointer<TResultsExportDialog> dialog = openDialog(form);
        ASSERT_TRUE(dialog);
        auto *formCombo = FormChild<QComboBox>(*dialog, "ResultsFormCombo");
        auto *items = FormChild<QSpinBox>(*dialog, "ResultsItemsSpin");
        auto *output = FormChild<QLineEdit>(*dialog, "ResultsOutputEdit");
        auto *note = FormChild<QLabel>(*dialog, "ResultsNote");
        // The first field has the focus; the file is suggested beside the archive.
        EXPECT_EQ(QApplication::focusWidget(), formCombo);
        EXPECT_EQ(output->text(), form.Document().PlanFiles().BesideArchive("-results.csv"));

        for (int i = 0; i < j.formDowns; ++i)
            QTest::keyClick(formCombo, Qt::Key_Down);
        const bool xapi = j.formDowns == 3, gradebook = j.formDowns == 1 || j.formDowns == 2;
        // The suggestion follows the form; depth and measure only shape the gradebooks.
        EXPECT_EQ(output->text(), form.Document().PlanFiles().BesideArchive(xapi ? "-results.jsonl"
                                                                                 : "-results.csv"));
        EXPECT_EQ(items->isEnabled(), gradebook);
        EXPECT_EQ(note->text().isEmpty(), j.formDowns == 0);
        if (j.depth > 0)
            typeInto(items, QString::number(j.depth));
        if (j.measureDowns > 0) {
            tabTo(FormChild<QComboBox>(*dialog, "ResultsMeasureCombo"));
            for (int i = 0; i < j.measureDowns; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        }
        if (j.map)
            typeInto(FormChild<QLineEdit>(*dialog, "ResultsLearnerMapEdit"), fixture.Map());
        // With a map the note about user names goes.
        EXPECT_EQ(note->text().isEmpty(), j.map || j.formDowns == 0);
        const QString file = fixture.Path(QLatin1String(j.file));
        typeInto(output, file);
        EXPECT_EQ(output->text(), file);
        if (j.click)
            QTest::mouseClick(FormChild<QDialogButtonBox>(*dialog)->button(QDialogButtonBox::Ok),
                              Qt::LeftButton);
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settle();
        EXPECT_TRUE(dialog.isNull()); // closed and let go of
        EXPECT_EQ(ReadFile(file), commandBytes(j.args + QStringList{fixture.Archive()}));
        const QString status = FormChild<QLabel>(form, "StatusPanel0")->text();
        EXPECT_EQ(status, QStringLiteral("Exported results to %1").arg(QLatin1String(j.file)) +
                              (j.map ? QStringLiteral("; not in the learner map, left out: carl")
                                     : QString()));
    }

    // The gradebook's cells are the units' results as the window's tree shows them (the tree
    // shows the whole percent, the file adds the tenth).
    const QStringList lines = QString::fromUtf8(ReadFile(fixture.Path(QStringLiteral("m.csv"))))
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList header = CsvFields(lines[0]);
    int compared = 0;
    for (const TPlanRecord &plan : form.Document().Plans()) {
        const TNodeProxy3 &top = *plan.top->Proxy();
        const QString id = top.LmsUserName().isEmpty() ? top.UserName() : top.LmsUserName();
        QStringList row;
        for (const QString &line : lines.mid(1))
            if (CsvFields(line).value(2) == QStringLiteral("S-1001") && id == "aschmidt")
                row = CsvFields(line);
            else if (CsvFields(line).value(2) == QStringLiteral("S-1002") && id == "z.orsted")
                row = CsvFields(line);
        if (row.isEmpty())
            continue; // carl, left out
        for (int i = 0; i < plan.top->ChildCount(); ++i) {
            const TPlanNode *unit = plan.top->Child(i);
            // Numbered tests have generated IDs: their columns go by their place, not by name.
            if (TPlanTreeBuilder::IsGeneratedID(unit->Proxy()->ID()))
                continue;
            for (const int column : {4, 5}) {
                const QString kind =
                    column == 4 ? QStringLiteral(" (content)") : QStringLiteral(" (pronunciation)");
                const QString caption = ModelOf(form).IndexOf(unit).data().toString();
                qsizetype c = header.indexOf(caption + kind);
                if (c < 0)
                    c = header.indexOf(top.Name() + QStringLiteral(" / ") + caption + kind);
                ASSERT_GE(c, 0) << caption.toStdString();
                const QString shown =
                    ModelOf(form).IndexOf(unit, column).data().toString().section(' ', 0, 0);
                const QString cell = row[c];
                EXPECT_EQ(cell.isEmpty() ? QString() : cell.section('.', 0, 0), shown)
                    << id.toStdString() << " " << (caption + kind).toStdString();
                ++compared;
            }
        }
    }
    EXPECT_GE(compared, 12);

    // Escape leaves without writing; the archive itself is never written over.
    QPointer<TResultsExportDialog> dialog = openDialog(form);
    ASSERT_TRUE(dialog);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(dialog.isNull());
    const QByteArray archive = ReadFile(fixture.Archive());
    dialog = openDialog(form);
    ASSERT_TRUE(dialog);
    typeInto(FormChild<QLineEdit>(*dialog, "ResultsOutputEdit"), fixture.Archive());
    QTimer::singleShot(0, [] {
        // The error dialog of the window, closed as a user would.
        if (QWidget *box = QApplication::activeModalWidget())
            QTest::keyClick(box, Qt::Key_Escape);
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(ReadFile(fixture.Archive()), archive);
}
