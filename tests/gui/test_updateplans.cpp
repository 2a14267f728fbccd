// SPDX-License-Identifier: MIT
// Updating the plans of an archive to a new version of their course, driven in the window as a
// user drives it: the offer in the status bar, File → Update Plans to Course, the two dialogs,
// undo, redo, save and reopen. After every step the tree is compared with a fresh reading.
#include "journeyfixture.h"
#include "support/formchildren.h"
#include "support/planfixtures.h"

#include "archive/planarchivewriter.h"
#include "document/designerdocument.h"
#include "gui/courseupdate.h"
#include "gui/editactions.h"
#include "gui/korvatadesignerform.h"
#include "gui/updateplansdialog.h"
#include "plan/plantree.h"
#include "plan/unitlist.h"
#include "util/messageservice.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUndoStack>
#include <gtest/gtest.h>

#include <functional>

using namespace apptest;
using namespace journey;

namespace {
const QString kRetiredFolder = QStringLiteral("Retired in course update");

// Writes a generated course of the sizes as dir/course.bag.
void GenerateCourse(const QString &dir, const QStringList &sizes)
{
    QProcess gen;
    gen.start(ProjectProgram(QStringLiteral("korvata-gen")),
              sizes + QStringList{QStringLiteral("--features"), QStringLiteral("2"),
                                  QStringLiteral("--texts"), QStringLiteral("40"),
                                  QStringLiteral("--out"), dir});
    ASSERT_TRUE(gen.waitForFinished(120000));
    ASSERT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().constData();
}

QString Exercise(int n, int score = -1)
{
    if (score < 0)
        return QStringLiteral("<exercise ID=\"%1\"/>").arg(200000 + n);
    return QStringLiteral(
               "<exercise ID=\"%1\" ContentAvailableCount=\"1\" ContentResultCount=\"1\" "
               "ContentResultSum=\"%2\" Elapsed=\"30\" Date=\"24.12.2008 17:05:00\"/>")
        .arg(200000 + n)
        .arg(score);
}

QByteArray Plan(const QString &user, const QStringList &lines)
{
    return PlanXml(QStringLiteral("Baggage=\"course.bag\" UserName=\"%1\"").arg(user),
                   QStringList{QStringLiteral("<course ID=\"1\">")} + lines +
                       QStringList{QStringLiteral("</course>")});
}

// The old version of the course (old/course.bag): exercises 0–19 and a dialog in folder 600000,
// exercises 20–24 in folder 600001, a word folder of one word in each. The new one
// (course.bag): exercises 21–24 retired, a dialog added to folder 600001, the word folder of
// folder 600000 holds words 400000 and 400001 (the latter moved there), that of folder 600001
// the new words 400002 and 400003. The archive (plans.zip) holds plans made from the old one:
// anna and bob refer to retired exercises, carl does not.
struct Versions
{
    QTemporaryDir dir;
    QString zip = dir.filePath(QStringLiteral("plans.zip"));
    QString oldCourse = dir.filePath(QStringLiteral("old/course.bag"));
    QString newCourse = dir.filePath(QStringLiteral("course.bag"));

    Versions()
    {
        GenerateCourse(dir.filePath(QStringLiteral("old")),
                       {"--exercises", "25", "--dialogs", "1", "--words", "2"});
        GenerateCourse(dir.path(), {"--exercises", "21", "--dialogs", "2", "--words", "4"});
        WriteZip(
            zip,
            {{QStringLiteral("anna.xml"),
              Plan("anna", {"<folder ID=\"600000\">", Exercise(0, 80), Exercise(1),
                            "<wordfolder ID=\"600002\">", "<word ID=\"400000\"/>", "</wordfolder>",
                            "</folder>", "<folder ID=\"600001\">", Exercise(20, 70),
                            Exercise(21, 60), Exercise(22), "<wordfolder ID=\"600003\">",
                            "<word ID=\"400001\"/>", "</wordfolder>", "</folder>"})},
             {QStringLiteral("bob.xml"),
              Plan("bob", {"<folder ID=\"600000\">", Exercise(0, 50), "</folder>",
                           "<folder ID=\"600001\">", Exercise(23, 90), "</folder>"})},
             {QStringLiteral("carl.xml"),
              Plan("carl", {"<folder ID=\"600000\">", Exercise(2, 40), Exercise(3, 30), "</folder>",
                            "<folder ID=\"600001\">", Exercise(20, 20), "</folder>"})}});
    }
};

// The documents of every plan as saving would write them.
std::vector<QByteArray> Documents(const TDesignerDocument &doc)
{
    std::vector<QByteArray> out;
    for (const TPlanRecord &plan : doc.Plans())
        out.push_back(doc.PlanFiles().Document(plan)->SaveToBytes());
    return out;
}

// Runs step on the next modal dialog of type T as soon as it shows, from within its event loop.
template<class T> void WhenShown(std::function<void(T &)> step)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, step] {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        // Keys go to the active window, as the keyboard's do.
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        step(*dialog);
    });
    poll->start();
}

template<class T> T *Child(const QWidget &dialog, const char *name)
{
    return FormChild<T>(dialog, name);
}

// The rows of the review's plan list: plan, kept, moved, new, retired, totals.
QStringList PlanListRows(const QTreeWidget &list)
{
    QStringList rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < list.columnCount(); ++c)
            cells << list.topLevelItem(i)->text(c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// The same rows from an update worked out afresh.
QStringList ExpectedPlanRows(const TCourseUpdate &update)
{
    QStringList rows;
    for (const TPlanUpdate &plan : update.plans) {
        const TMigrationReport &r = plan.report;
        rows << QStringLiteral("%1|%2|%3|%4|%5|%6 \u2192 %7")
                    .arg(plan.name)
                    .arg(r.kept)
                    .arg(r.moved.size())
                    .arg(r.added.size())
                    .arg(r.retired.size())
                    .arg(r.before.ContentText(), r.after.ContentText());
    }
    return rows;
}

// The lines of the chosen plan's changes: each group's title, then its lines indented.
QStringList ChangeLines(const QTreeWidget &changes)
{
    QStringList lines;
    for (int i = 0; i < changes.topLevelItemCount(); ++i) {
        const QTreeWidgetItem *group = changes.topLevelItem(i);
        lines << group->text(0);
        for (int k = 0; k < group->childCount(); ++k)
            lines << QStringLiteral("  ") + group->child(k)->text(0);
    }
    return lines;
}

// What a fresh window shows after opening an archive, and the messages its opening showed.
struct Reading
{
    QStringList rows;
    QStringList messages;
};

Reading FreshReading(const QString &path)
{
    const MessageRecorder recorder;
    TKorvataDesignerForm fresh;
    fresh.SetCommandLineArguments({});
    fresh.OpenCommandFiles({path});
    return {ShownRows(fresh), recorder.texts()};
}

// What opening the result of a save would show: every plan as the window holds it now, written
// into a copy of the open archive beside it (where its course is found), read afresh.
Reading SavedReading(TKorvataDesignerForm &form)
{
    const TDesignerDocument &document = form.Document();
    const QFileInfo archive(document.ArchiveFile());
    const QString copy = archive.dir().filePath(QStringLiteral("shown.zip"));
    TPlanArchiveWriter::WriteCopy(
        archive.absoluteFilePath(), copy,
        document.PlanFiles().Compressed([](const TPlanRecord &) { return true; }));
    Reading reading = FreshReading(copy);
    QFile::remove(copy);
    return reading;
}

// Opens File → Update Plans to Course by its keys: Alt+F, then U.
void OpenUpdateByKeys(TJourney &window)
{
    window.Key(Qt::Key_F, Qt::AltModifier);
    QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "Alt+F opens no menu";
    ASSERT_EQ(menu->objectName(), QStringLiteral("FileMenu"));
    QTest::keyClick(menu, Qt::Key_U);
    QApplication::processEvents();
}

bool Shows(const TKorvataDesignerForm &form, const QString &text)
{
    for (const QString &row : ShownRows(form))
        if (row.section(QLatin1Char('|'), 1, 1) == text)
            return true;
    return false;
}
} // namespace

// The whole journey: an archive of plans of the old version opens with the dangling references
// reported and the update offered; the update is reviewed and applied as one step, undone (every
// plan byte for byte as before), redone, saved and reopened.
TEST(UpdatePlans, ReviewApplyUndoRedoSaveReopen)
{
    const Versions fixture;
    const MessageRecorder messages{mbYes};
    TJourney window;
    window.Open(fixture.zip);
    TKorvataDesignerForm &form = window.Form();
    TDesignerDocument &doc = form.Document();
    ASSERT_EQ(doc.Plans().size(), size_t(3));
    ASSERT_EQ(messages.messages.size(), 2)
        << messages.texts().join(QLatin1Char('\n')).toStdString();
    for (const MessageRequest &message : messages.messages)
        EXPECT_TRUE(message.text.startsWith(QStringLiteral("Dangling references encountered:")));
    // The references the new version lacks; after the update they are still those of the
    // retired nodes, and no other.
    const QStringList dangling = messages.texts();
    EXPECT_TRUE(FormChild<QPushButton>(form, "UpdatePlansOffer")->isVisible());
    QUndoStack &stack = *FormChild<TEditActions>(form)->UndoStack();

    // An edit of carl's plan first, so that the archive has a change that undo keeps.
    TPlanNode *carlTop = doc.Plans()[2].top;
    window.Click(carlTop->Child(0)->Child(1));
    window.Key(Qt::Key_Delete);
    ASSERT_EQ(stack.count(), 1);
    const std::vector<QByteArray> before = Documents(doc);
    const QStringList rowsBefore = ShownRows(form);
    const Entries original = ReadZip(fixture.zip);

    // What the review must list, worked out afresh from the same plans.
    const TCourseUpdate expected =
        TCourseUpdate::Compute(doc, fixture.newCourse, fixture.oldCourse);
    ASSERT_EQ(expected.plans.size(), size_t(3));

    // The update as the user asks for it: the new version typed over the one offered, Alt+O
    // and the old version, Enter; in the review a click on bob's row, then Enter.
    struct Asked
    {
        QString offered;
        bool fallbackShown = true;
        QStringList listed;
        QStringList bobChanges;
    };
    auto update = [&] {
        Asked asked;
        WhenShown<TUpdatePlansDialog>([&](TUpdatePlansDialog &ask) {
            auto *newEdit = Child<QLineEdit>(ask, "NewCourseEdit");
            asked.offered = newEdit->text();
            newEdit->selectAll();
            QTest::keyClicks(newEdit, fixture.newCourse);
            QTest::keyClick(&ask, Qt::Key_O, Qt::AltModifier);
            QTest::keyClicks(QApplication::focusWidget(), fixture.oldCourse);
            asked.fallbackShown = Child<QLabel>(ask, "FallbackNote")->isVisible();
            WhenShown<TReviewUpdateDialog>([&](TReviewUpdateDialog &review) {
                auto *list = Child<QTreeWidget>(review, "UpdatePlanList");
                asked.listed = PlanListRows(*list);
                QTreeWidgetItem *bob = list->topLevelItem(1);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  list->visualItemRect(bob).center());
                asked.bobChanges = ChangeLines(*Child<QTreeWidget>(review, "UpdatePlanChanges"));
                QTest::keyClick(&review, Qt::Key_Return);
            });
            QTest::keyClick(&ask, Qt::Key_Return);
        });
        OpenUpdateByKeys(window);
        EXPECT_FALSE(QApplication::activeModalWidget());
        return asked;
    };
    // Applying shows no message: the review has listed the retired nodes.
    const qsizetype shownBefore = messages.messages.size();
    const Asked asked = update();
    EXPECT_EQ(messages.messages.size(), shownBefore)
        << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(asked.offered, QStringLiteral("course.bag"));
    EXPECT_FALSE(asked.fallbackShown);
    EXPECT_EQ(asked.listed, ExpectedPlanRows(expected));
    // Anna's word 400001 moved to the other word folder, her exercise 21 retired with its
    // result; bob's exercise 23 retired; the dialog added to folder 600001 of every plan.
    auto ids = [](const QList<TMigrationNode> &nodes) {
        std::vector<quint32> out;
        for (const TMigrationNode &node : nodes)
            out.push_back(node.id);
        return out;
    };
    const TMigrationReport &anna = expected.plans[0].report;
    ASSERT_EQ(anna.moved.size(), 1);
    EXPECT_EQ(anna.moved[0].path, QStringLiteral("600001/600003/400001"));
    EXPECT_EQ(anna.moved[0].newPath, QStringLiteral("600000/600002/400001"));
    EXPECT_EQ(ids(anna.retired).front(), 200021u);
    EXPECT_EQ(ids(expected.plans[1].report.retired), std::vector<quint32>{200023});
    EXPECT_EQ(ids(expected.plans[2].report.added), std::vector<quint32>{300001});
    EXPECT_EQ(asked.bobChanges,
              (QStringList{"Moved (0)", "New (1)", "  dialog 300001: 600001/300001", "Retired (1)",
                           "  exercise 200023: 600001/200023", "Left alone (2)",
                           "  not added, the tutor deleted its parent: word 400002: "
                           "600001/600003/400002",
                           "  not added, the tutor deleted its parent: word 400003: "
                           "600001/600003/400003"}));
    // One step on the stack; every plan changed; the tree shows what saving writes and the
    // retired results in their folder.
    ASSERT_EQ(stack.count(), 2);
    EXPECT_EQ(doc.PlanFiles().ChangedFlags(), (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(doc.Modified());
    const Reading saved = SavedReading(form);
    EXPECT_EQ(ShownRows(form), saved.rows);
    EXPECT_EQ(saved.messages, dangling);
    EXPECT_TRUE(Shows(form, kRetiredFolder));
    EXPECT_FALSE(FormChild<QPushButton>(form, "UpdatePlansOffer")->isVisible());
    const std::vector<QByteArray> after = Documents(doc);
    const QStringList rowsAfter = ShownRows(form);
    EXPECT_NE(after, before);

    // Undo: every plan as before, byte for byte; only carl's edit is left to save.
    window.Keys(QKeySequence::Undo);
    EXPECT_EQ(stack.index(), 1);
    EXPECT_EQ(Documents(doc), before);
    EXPECT_EQ(ShownRows(form), rowsBefore);
    EXPECT_EQ(doc.PlanFiles().ChangedFlags(), (std::vector<bool>{false, false, true}));

    // Redo: the update again.
    window.Keys(QKeySequence::Redo);
    EXPECT_EQ(Documents(doc), after);
    EXPECT_EQ(ShownRows(form), rowsAfter);
    EXPECT_EQ(SavedReading(form).rows, rowsAfter);

    // Undo and save: anna's and bob's entries stay byte for byte, carl's is the edited one.
    window.Keys(QKeySequence::Undo);
    window.Keys(QKeySequence::Save);
    EXPECT_FALSE(doc.Modified());
    const Entries savedUndone = ReadZip(fixture.zip);
    ASSERT_EQ(savedUndone.size(), original.size());
    EXPECT_EQ(savedUndone[0], original[0]);
    EXPECT_EQ(savedUndone[1], original[1]);
    EXPECT_EQ(savedUndone[2].second, before[2]);
    EXPECT_EQ(RawEntry(fixture.zip, QStringLiteral("anna.xml")),
              RawEntry(fixture.zip + QStringLiteral(".bak"), QStringLiteral("anna.xml")));
    EXPECT_EQ(RawEntry(fixture.zip, QStringLiteral("bob.xml")),
              RawEntry(fixture.zip + QStringLiteral(".bak"), QStringLiteral("bob.xml")));

    // The update once more, saved: reading the archive shows what the window shows, with no
    // reference the course lacks but those of the retired nodes, and reopening it offers no
    // update.
    update();
    EXPECT_EQ(ShownRows(form), rowsAfter);
    window.Keys(QKeySequence::Save);
    EXPECT_FALSE(doc.Modified());
    const Reading reread = FreshReading(fixture.zip);
    EXPECT_EQ(reread.rows, rowsAfter);
    EXPECT_EQ(reread.messages, dangling);
    window.Open(fixture.zip);
    EXPECT_EQ(ShownRows(form), rowsAfter);
    EXPECT_FALSE(FormChild<QPushButton>(form, "UpdatePlansOffer")->isVisible());
}

// The status bar offers the update only for plans that refer to units the course lacks; the
// offer is reached with Tab and opens the dialog, which then offers the open course and, without
// an old version, says that each plan serves as its own. Cancel in the review changes nothing.
TEST(UpdatePlans, TheOfferOpensTheDialogOnlyForPlansAtOddsWithTheCourse)
{
    const Versions fixture;
    struct Case
    {
        const char *name;
        QStringList entries; // of the fixture's archive
        bool readOnly;
        bool dangling; // the opening reports references the course lacks
        bool offered;
    };
    const Case cases[] = {
        {"plans that agree with the course", {"carl.xml"}, false, false, false},
        {"a read-only archive of the old version", {"anna.xml", "bob.xml"}, true, true, false},
        {"plans of the old version", {"anna.xml", "bob.xml", "carl.xml"}, false, true, true},
    };
    const Entries all = ReadZip(fixture.zip);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Entries entries;
        for (const auto &entry : all)
            if (c.entries.contains(entry.first))
                entries.push_back(entry);
        const QString zip = QFileInfo(fixture.zip).dir().filePath(QStringLiteral("case.zip"));
        QFile::remove(zip);
        WriteZip(zip, entries);
        if (c.readOnly)
            QFile::setPermissions(zip, QFileDevice::ReadOwner);
        const MessageRecorder messages;
        TJourney window;
        window.Open(zip);
        TKorvataDesignerForm &form = window.Form();
        auto *offer = FormChild<QPushButton>(form, "UpdatePlansOffer");
        EXPECT_EQ(offer->isVisible(), c.offered);
        EXPECT_EQ(!messages.messages.isEmpty(), c.dangling);
        // Nothing of a read-only archive is updated.
        EXPECT_EQ(FormChild<QAction>(form, "FileUpdatePlansItem")->isEnabled(), !c.readOnly);
        if (!c.offered)
            continue;

        // Tab from the tree reaches the offer.
        for (int i = 0; i < 20 && QApplication::focusWidget() != offer; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), offer);

        const std::vector<QByteArray> before = Documents(form.Document());
        QString offered;
        bool fallbackShown = false;
        QString summary;
        QStringList listed;
        WhenShown<TUpdatePlansDialog>([&](TUpdatePlansDialog &ask) {
            offered = Child<QLineEdit>(ask, "NewCourseEdit")->text();
            fallbackShown = Child<QLabel>(ask, "FallbackNote")->isVisible();
            WhenShown<TReviewUpdateDialog>([&](TReviewUpdateDialog &review) {
                summary = Child<QLabel>(review, "UpdateSummary")->text();
                listed = PlanListRows(*Child<QTreeWidget>(review, "UpdatePlanList"));
                QTest::keyClick(&review, Qt::Key_Escape);
            });
            QTest::keyClick(&ask, Qt::Key_Return);
        });
        QTest::keyClick(offer, Qt::Key_Space);
        QApplication::processEvents();
        EXPECT_FALSE(QApplication::activeModalWidget());

        EXPECT_EQ(offered, QStringLiteral("course.bag"));
        EXPECT_TRUE(fallbackShown);
        EXPECT_TRUE(summary.contains(QStringLiteral("each plan served as the old version")))
            << summary.toStdString();
        const TCourseUpdate expected =
            TCourseUpdate::Compute(form.Document(), fixture.newCourse, QString());
        EXPECT_EQ(listed, ExpectedPlanRows(expected));
        // Without the old version the course's nodes that a plan lacks count as new.
        ASSERT_FALSE(expected.plans.empty());
        EXPECT_GT(expected.plans[0].report.added.size(), 0);

        // Cancelled: nothing changed.
        EXPECT_EQ(FormChild<TEditActions>(form)->UndoStack()->count(), 0);
        EXPECT_FALSE(form.Document().Modified());
        EXPECT_EQ(Documents(form.Document()), before);
    }
}

// Plans that agree with their course (the old version, beside the archive) updated to a new
// version elsewhere: nothing is offered, the dialog starts empty, and the updated plans name the
// new version, are completed against it, and read back as the window shows them.
TEST(UpdatePlans, PlansUpdatedToAVersionElsewhereNameIt)
{
    const Versions fixture;
    const QString zip = QFileInfo(fixture.oldCourse).dir().filePath(QStringLiteral("tutors.zip"));
    ASSERT_TRUE(QFile::copy(fixture.zip, zip));
    const QStringList dangling = FreshReading(fixture.zip).messages;
    const MessageRecorder messages;
    TJourney window;
    window.Open(zip);
    TKorvataDesignerForm &form = window.Form();
    EXPECT_TRUE(messages.messages.isEmpty());
    EXPECT_FALSE(FormChild<QPushButton>(form, "UpdatePlansOffer")->isVisible());

    QString offered = QStringLiteral("(no dialog)");
    WhenShown<TUpdatePlansDialog>([&](TUpdatePlansDialog &ask) {
        auto *newEdit = Child<QLineEdit>(ask, "NewCourseEdit");
        offered = newEdit->text();
        QTest::keyClicks(newEdit, fixture.newCourse);
        WhenShown<TReviewUpdateDialog>(
            [](TReviewUpdateDialog &review) { QTest::keyClick(&review, Qt::Key_Return); });
        QTest::keyClick(&ask, Qt::Key_Return);
    });
    OpenUpdateByKeys(window);
    EXPECT_EQ(offered, QString());

    TDesignerDocument &doc = form.Document();
    ASSERT_EQ(doc.Plans().size(), size_t(3));
    for (const TPlanRecord &plan : doc.Plans()) {
        EXPECT_EQ(plan.baggageList, fixture.newCourse);
        EXPECT_EQ(doc.PlanFiles().Document(plan)->Params().ValueOf(QStringLiteral("Baggage")),
                  fixture.newCourse);
    }
    EXPECT_TRUE(messages.messages.isEmpty());
    window.Keys(QKeySequence::Save);
    EXPECT_FALSE(doc.Modified());
    const Reading reread = FreshReading(zip);
    EXPECT_EQ(reread.rows, ShownRows(form));
    EXPECT_EQ(reread.messages, dangling);
}

// A version that cannot be read is named in an error, and nothing changes.
TEST(UpdatePlans, AVersionThatCannotBeReadIsNamedAndNothingChanges)
{
    const Versions fixture;
    const QString missing = fixture.dir.filePath(QStringLiteral("missing.bag"));
    const QString folder = fixture.dir.filePath(QStringLiteral("old"));
    struct Case
    {
        const char *name;
        QString newCourse;
        QString oldCourse;
        QString error;
    };
    const Case cases[] = {
        {"new version missing", missing, QString(),
         QStringLiteral("\"%1\": No such file or directory").arg(missing)},
        {"old version a folder", fixture.newCourse, folder,
         QStringLiteral("\"%1\": Is a directory").arg(folder)},
    };
    const MessageRecorder messages;
    TJourney window;
    window.Open(fixture.zip);
    TDesignerDocument &doc = window.Form().Document();
    const std::vector<QByteArray> before = Documents(doc);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        WhenShown<TUpdatePlansDialog>([&](TUpdatePlansDialog &ask) {
            auto *newEdit = Child<QLineEdit>(ask, "NewCourseEdit");
            newEdit->selectAll();
            QTest::keyClicks(newEdit, c.newCourse);
            QTest::keyClicks(Child<QLineEdit>(ask, "OldCourseEdit"), c.oldCourse);
            WhenShown<QMessageBox>([&](QMessageBox &box) {
                error = box.text();
                QTest::keyClick(&box, Qt::Key_Escape);
            });
            QTest::keyClick(&ask, Qt::Key_Return);
        });
        OpenUpdateByKeys(window);
        EXPECT_FALSE(QApplication::activeModalWidget());
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(FormChild<TEditActions>(window.Form())->UndoStack()->count(), 0);
        EXPECT_FALSE(doc.Modified());
        EXPECT_EQ(Documents(doc), before);
    }
}
