// SPDX-License-Identifier: MIT
// Drops from outside the tree, nodes dragged out as files, the drop indicator and the column
// menu, on a real window (offscreen) over real archives and files.
#include "support/formchildren.h"
#include "support/planfixtures.h"

#include "document/designerdocument.h"
#include "document/korvatadataobject.h"
#include "document/resultaggregator.h"
#include "gui/dragoutfolder.h"
#include "gui/editactions.h"
#include "gui/externaldrop.h"
#include "gui/korvatadesignerform.h"
#include "gui/nodedragdata.h"
#include "gui/plantreemodel.h"
#include "gui/windowmessages.h"
#include "plan/nodeproxy3.h"
#include "plan/unitlist.h"
#include "util/messageservice.h"
#include "util/settings.h"
#include "util/stream.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeView>
#include <QUndoStack>
#include <QUrl>
#include <QtEndian>
#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

using namespace apptest;

namespace {
// A plan of one learner whose folder holds two named exercises.
QByteArray NamedPlan(const QString &user, const QString &names)
{
    QStringList lines{QStringLiteral("<course Name=\"French\">"),
                      QStringLiteral("<folder Name=\"Unit\" ID=\"500\">")};
    // IDs count up from 1000 in each plan, so "Greetings,Numbers" gives 1000 and 1001. Plans built
    // here therefore share IDs, and the test with virtual files needs that: bob's folder must
    // already hold anna's first exercise.
    int id = 1000;
    // Each name becomes one exercise with 30 seconds of elapsed time, a figure that the test of
    // the totals adds up. An empty string still splits into one empty name and so gives one
    // unnamed exercise.
    for (const QString &name : names.split(QLatin1Char(',')))
        lines << QStringLiteral("<exercise ID=\"%1\" Name=\"%2\" ContentAvailableCount=\"1\" "
                                "ContentResultSum=\"70\" Elapsed=\"30\"/>")
                     .arg(id++)
                     .arg(name);
    lines << QStringLiteral("</folder>") << QStringLiteral("</course>");
    return PlanXml(QStringLiteral("UserName=\"%1\"").arg(user), lines);
}

// Opens a form over two plans, anna's with the exercises Greetings and Numbers and bob's with
// Greetings alone. A drop works in two steps: TExternalDrop keeps what was dropped and posts a
// message to the form, and the plans change when that message is delivered. Tests can look at the
// state between the two steps or use dropFiles() to run both.
class ExternalDrops : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zip = dir.filePath(QStringLiteral("plans.zip"));
        WriteZip(zip, {{QStringLiteral("a.xml"), NamedPlan("anna", "Greetings,Numbers")},
                       {QStringLiteral("b.xml"), NamedPlan("bob", "Greetings")}});
        form.OpenCommandFiles({zip});
        ASSERT_EQ(doc().Plans().size(), 2u);
        // The drop handler belongs to the form, which is its QObject parent or a parent further
        // up; the pointer is borrowed and ends with the form.
        drop = form.findChild<TExternalDrop *>();
        ASSERT_TRUE(drop);
    }
    TDesignerDocument &doc() { return form.Document(); }
    // Looks the folder up again on each call, so a test does not hold on to a node across an undo
    // or redo.
    TPlanNode *folder(int plan) { return doc().Plans()[size_t(plan)].top->Child(0); }
    QModelIndex index(TPlanNode *node) { return ModelOf(form).IndexOf(node); }
    QUndoStack &undo() { return *FormChild<TEditActions>(form)->UndoStack(); }
    // Saves each plan to bytes in archive order; two snapshots are equal when no plan's saved form
    // differs.
    std::vector<QByteArray> documents()
    {
        std::vector<QByteArray> out;
        for (const TPlanRecord &plan : doc().Plans())
            out.push_back(doc().PlanFiles().Document(plan)->SaveToBytes());
        return out;
    }
    // Drops files and lets the window handle the message it posted.
    void dropFiles(TPlanNode *target, int mode, const QStringList &files)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &f : files)
            urls << QUrl::fromLocalFile(f);
        data.setUrls(urls);
        drop->Drop(index(target), mode, &data);
        // Delivers the events posted to the form at once, without running an event loop. Before
        // this call the tree is still as it was.
        QCoreApplication::sendPostedEvents(&form);
    }
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        WriteFile(path, bytes);
        return path;
    }

    // Members are destroyed in reverse order, so the form is gone before the message recorder and
    // before the folder that holds its archive.
    QTemporaryDir dir;
    QString zip;
    MessageRecorder messages{mbYes};
    TKorvataDesignerForm form;
    TExternalDrop *drop = nullptr;
};

// Names of the direct children in tree order, so a comparison checks where a node landed as well
// as that it is there.
QStringList ChildNames(const TPlanNode *node)
{
    QStringList names;
    for (int i = 0; i < node->ChildCount(); ++i)
        names << node->Child(i)->Proxy()->Name();
    return names;
}

// Parses the bytes into a new document, independent of the form's own, and hands its ownership to
// the caller.
std::unique_ptr<TUnitList> ReadDocument(const QByteArray &bytes)
{
    TMemoryStream stream(bytes);
    auto doc = std::make_unique<TUnitList>();
    doc->LoadFromStream(stream);
    return doc;
}
} // namespace

TEST_F(ExternalDrops, TwoNodesDraggedOutGiveTwoDocumentsWithTheirBaggage)
{
    const QString base = dir.filePath(QStringLiteral("drag"));
    TDragOutFolder out(base);
    const std::vector<TPlanNode *> nodes{folder(0)->Child(0), folder(0)->Child(1)};
    std::unique_ptr<QMimeData> data(TNodeDragData::Create(doc(), nodes, &out));

    // Expected layout: a four-byte count, low byte first, then a record of 332 bytes for each file
    // with its name at offset 72. For two files that makes 4 + 2 * 332 = 668 bytes, with the names
    // at 76 and 408. Each replace covers exactly the length of its text, so the size stays the
    // same and the zero bytes behind a name end it.
    QByteArray descriptor(4 + 2 * 332, '\0');
    descriptor[0] = 2;
    descriptor.replace(4 + 72, 13, "Greetings.xml");
    descriptor.replace(4 + 332 + 72, 11, "Numbers.xml");
    EXPECT_EQ(data->data(QStringLiteral("FileGroupDescriptor")), descriptor);

    const QList<QUrl> urls = data->urls();
    // The loop below indexes two URLs, so another number has to stop the test here.
    ASSERT_EQ(urls.size(), 2);
    const QStringList names{QStringLiteral("Greetings.xml"), QStringLiteral("Numbers.xml")};
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(urls[k].isLocalFile());
        const QString path = urls[k].toLocalFile();
        EXPECT_EQ(QFileInfo(path).fileName(), names[k]);
        // The slash is part of the prefix, so a sibling folder whose name merely begins with the
        // same characters would not pass.
        EXPECT_TRUE(path.startsWith(out.Path() + QLatin1Char('/')));
        const QByteArray bytes = ReadFile(path);
        // A receiver may take the files on disk or the contents in the drag data; both ways must
        // give the same bytes.
        EXPECT_EQ(bytes, data->data(NodeMime::FileContents(k)));
        const std::unique_ptr<TUnitList> document = ReadDocument(bytes);
        // The dragged node itself is the root of its document, without the course and folder
        // around it.
        EXPECT_EQ(document->Name(), QStringLiteral("exercise"));
        EXPECT_EQ(document->Attributes().ValueOf(QStringLiteral("ID")), QString::number(1000 + k));
        EXPECT_TRUE(document->Params().HasName(QStringLiteral("Baggage")));
    }
    // Only copies leave the tree; a second drag does not touch the first one's files.
    EXPECT_EQ(folder(0)->ChildCount(), 2);
    // Drags the first node again through the same folder object. Its file has the same origin as
    // the first one, so with a single path for both it would overwrite a file that the first
    // receiver may still have to read.
    std::unique_ptr<QMimeData> again(TNodeDragData::Create(doc(), {nodes[0]}, &out));
    EXPECT_NE(again->urls().front(), urls.front());
    EXPECT_TRUE(QFile::exists(urls.front().toLocalFile()));
}

TEST_F(ExternalDrops, ADroppedArchiveAddsItsPlansOnceTheMessageIsHandled)
{
    const QString other = dir.filePath(QStringLiteral("more.zip"));
    WriteZip(other, {{QStringLiteral("c.xml"), NamedPlan("carl", "Colours")}});
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(other)});
    // An invalid index and mode 0 stand for a drop that hits no row; the plans of an archive are
    // added without a target node.
    drop->Drop(QModelIndex(), 0, &data);
    // The drop only posts the message.
    EXPECT_EQ(drop->DroppedFiles(), QStringList{other});
    EXPECT_EQ(doc().Plans().size(), 2u);
    // Delivers just this one registered event type, so the third plan must come from handling that
    // message and not from some other pending event.
    QCoreApplication::sendPostedEvents(&form,
                                       RegisteredMessage(WindowMessage::ProcessDroppedFiles));
    ASSERT_EQ(doc().Plans().size(), 3u);
    // The new plan is appended, so the indexes of the two plans already open stay valid.
    EXPECT_EQ(doc().Plans()[2].entryName, QStringLiteral("c.xml"));
    EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(ExternalDrops, ADroppedDocumentIsPlacedByTheDropModeAndUndoneByteForByte)
{
    // The ID 1700 does not occur in the folder, so the exercise is not turned away as a duplicate.
    const QString xml = writeFile(QStringLiteral("d.xml"),
                                  PlanXml(QString(), {"<exercise ID=\"1700\" Name=\"Dropped\"/>"}));
    const std::vector<QByteArray> before = documents();
    struct Case
    {
        int target; // 0 the folder, 1 its first exercise, 2 its second
        // 1 places before the target, 2 as its last child, 3 after it. With Greetings as target,
        // mode 1 gives Dropped, Greetings, Numbers and mode 3 gives Greetings, Dropped, Numbers.
        // After Numbers, mode 3 ends in the same order as mode 2 on the folder.
        int mode;
        QStringList names;
    };
    const Case cases[] = {
        {0, 2, {"Greetings", "Numbers", "Dropped"}},
        {1, 1, {"Dropped", "Greetings", "Numbers"}},
        {2, 3, {"Greetings", "Numbers", "Dropped"}},
        {1, 3, {"Greetings", "Dropped", "Numbers"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // Fetched anew in each round, since the round before has changed the folder and undone the
        // change.
        TPlanNode *target = c.target == 0 ? folder(0) : folder(0)->Child(c.target - 1);
        dropFiles(target, c.mode, {xml});
        EXPECT_EQ(ChildNames(folder(0)), c.names);
        EXPECT_EQ(doc().PlanFiles().ChangedFlags(), (std::vector<bool>{true, false}));
        EXPECT_TRUE(doc().Modified());
        // The whole drop is one undo step. The count starts at 0 in each round because the stack
        // is cleared at the end of the loop.
        ASSERT_EQ(undo().count(), 1);
        undo().undo();
        EXPECT_EQ(documents(), before);
        EXPECT_EQ(doc().PlanFiles().ChangedFlags(), (std::vector<bool>{false, false}));
        EXPECT_FALSE(doc().Modified());
        undo().redo();
        // Redo must put the exercise back at the same position, not just into the same folder.
        EXPECT_EQ(ChildNames(folder(0)), c.names);
        undo().undo();
        // An undone step still counts in QUndoStack::count() as long as it can be redone, so
        // without this the next round would not start from an empty stack.
        undo().clear();
    }
    EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(ExternalDrops, DocumentsThatCannotBePlacedAreRefused)
{
    const QString exercise = writeFile(
        QStringLiteral("d.xml"), PlanXml(QString(), {"<exercise ID=\"1700\" Name=\"Dropped\"/>"}));
    // A complete plan with a course as its outermost node, in contrast to the single exercise
    // above.
    const QString course = writeFile(QStringLiteral("c.xml"), NamedPlan("carl", "Colours"));
    const std::vector<QByteArray> before = documents();
    // Below a plan's top node it would land at the top level; a course is never placed.
    dropFiles(doc().Plans()[0].top, 3, {exercise});
    dropFiles(folder(0), 2, {course});
    // One message for each of the two refused drops.
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Error on moving!"),
                                             QStringLiteral("Error on moving!")}));
    EXPECT_EQ(documents(), before);
    // Both plans are of the course French and share one group at the top level; a misplaced
    // exercise would show up as a second top-level node.
    EXPECT_EQ(doc().Tree().TopLevelCount(), 1);
    EXPECT_EQ(undo().count(), 0);
    // A read-only archive takes nothing.
    messages.messages.clear();
    doc().SetReadOnly(true);
    dropFiles(folder(0), 2, {exercise});
    EXPECT_EQ(documents(), before);
    // Qt's item views ask the model this while a drag hovers, so the refusal also has to show
    // before anything is dropped.
    EXPECT_FALSE(ModelOf(form).canDropMimeData(nullptr, Qt::CopyAction, 0, 0, index(folder(0))));
}

TEST_F(ExternalDrops, VirtualFilesOfAnotherWindowArePlacedInOneStep)
{
    // Anna's two exercises, as another window offers them, dropped on bob's folder: bob holds
    // "Greetings" (ID 1000) already, so only "Numbers" goes in.
    std::unique_ptr<QMimeData> offered(
        TNodeDragData::Create(doc(), {folder(0)->Child(0), folder(0)->Child(1)}, nullptr));
    // Copies the descriptor and the two contents but no URLs, so the drop has to go by the virtual
    // files. The nodes were offered without a folder for files on disk.
    QMimeData data;
    for (const QString &format : {QStringLiteral("FileGroupDescriptor"), NodeMime::FileContents(0),
                                  NodeMime::FileContents(1)})
        data.setData(format, offered->data(format));
    const std::vector<QByteArray> before = documents();
    drop->Drop(index(folder(1)), 2, &data);
    // Both streams are kept until the message is handled, the duplicate included; it is turned
    // away when the nodes are placed.
    ASSERT_EQ(drop->DroppedStreams().size(), 2u);
    EXPECT_EQ(drop->DroppedStreams()[1].name, QStringLiteral("Numbers.xml"));
    QCoreApplication::sendPostedEvents(&form);
    EXPECT_EQ(ChildNames(folder(1)), (QStringList{"Greetings", "Numbers"}));
    // One message, for Greetings. Its refusal does not hold up Numbers, which comes after it.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Error on moving!")});
    EXPECT_EQ(doc().PlanFiles().ChangedFlags(), (std::vector<bool>{false, true}));
    // A single step covers the drop, so one undo is enough to get bob's plan back byte for byte.
    EXPECT_EQ(undo().count(), 1);
    undo().undo();
    EXPECT_EQ(documents(), before);
}

TEST_F(ExternalDrops, TheViewPaintsWhereTheDropGoes)
{
    QTreeView *tree = TreeOf(form);
    form.resize(800, 500);
    form.show();
    tree->expandAll();
    // Lets the shown window and the expanded tree be laid out; the row's rectangle is read after
    // that.
    QCoreApplication::processEvents();
    const QRect row = tree->visualRect(index(folder(0)->Child(0)));
    ASSERT_TRUE(row.isValid());
    // The mark is recognised by the palette's highlight colour, taken from the active group.
    const QColor mark = tree->palette().color(QPalette::Active, QPalette::Highlight);
    QMimeData data;
    // A file URL makes the drag acceptable. Nothing is ever released here, so the archive is not
    // opened again.
    data.setUrls({QUrl::fromLocalFile(zip)});
    struct Case
    {
        int y;       // where the drag is
        int markedY; // a line of the mark
    };
    // One case for each zone of the row: near its top edge, at its middle and near its bottom
    // edge. For the middle the sampled line is the upper side of the frame, one pixel below the
    // row's top.
    const Case cases[] = {
        {row.top() + 1, row.top()},           // above: a line over the row
        {row.center().y(), row.top() + 1},    // on: a frame around it
        {row.bottom() - 1, row.bottom() - 1}, // below: a line under it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.y);
        const QPoint at(row.left() + 40, c.y);
        // The enter event goes ahead of the move, as in a real drag, and both go to the viewport,
        // where a scroll area receives its drag events.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &move);
        ASSERT_TRUE(move.isAccepted());
        // grab() paints the viewport at once into a pixmap, so no paint event has to be waited
        // for.
        const QImage image = tree->viewport()->grab().toImage();
        EXPECT_EQ(image.pixelColor(row.left() + 100, c.markedY), mark);
        // Nothing of the mark one row further down.
        EXPECT_NE(image.pixelColor(row.left() + 100, c.markedY + row.height() + 4), mark);
        // Ends the drag before the next case starts; the check after the loop relies on the last
        // of these having removed the mark.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(tree->viewport(), &leave);
    }
    const QImage after = tree->viewport()->grab().toImage();
    EXPECT_NE(after.pixelColor(row.left() + 100, row.top()), mark);
}

TEST_F(ExternalDrops, ColumnsHiddenInTheViewMenuStayHidden)
{
    QMenu *columns = nullptr;
    // Goes from the menu bar down to the submenu, the way a user reaches it, and ends with null if
    // View or Columns is not found.
    for (QAction *menu : form.menuBar()->actions())
        if (menu->text() == QStringLiteral("&View"))
            for (QAction *a : menu->menu()->actions())
                if (a->menu() && a->text().remove(QLatin1Char('&')) == QStringLiteral("Columns"))
                    columns = a->menu();
    ASSERT_TRUE(columns);
    // One action for each column, so the position of an action in the menu can serve as the column
    // number below.
    ASSERT_EQ(columns->actions().size(), TPlanTreeModel::kColumnCount);
    QAction *time = columns->actions()[6];
    // The trigger toggles, so the column must be shown at first; otherwise it would turn the
    // column on instead of off.
    ASSERT_TRUE(time->isChecked());
    time->trigger();
    EXPECT_TRUE(TreeOf(form)->isColumnHidden(6));

    // The first form is still open while this one starts, so the choice has to be stored by now
    // and cannot wait for the first window to close.
    TKorvataDesignerForm next;
    next.OpenCommandFiles({zip});
    EXPECT_TRUE(TreeOf(next)->isColumnHidden(6));
    // The popup menu of the header has to agree with the View menu about the hidden column.
    EXPECT_FALSE(FormChild<QMenu>(next, "HeaderPopupMenu")->actions()[6]->isChecked());
    EXPECT_FALSE(TreeOf(next)->isColumnHidden(5));
    // The setting outlives the form that wrote it, so the stored choice is taken out again at the
    // end.
    OpenSettings()->remove(QStringLiteral("Window/HiddenColumns"));
}

TEST(DragOutFolder, StaleSessionFoldersAreRemovedAtStart)
{
    QTemporaryDir tmp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    // Moves the temporary folder of this process into a private one, so the session folders made
    // below stay away from those of running programs.
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    const QString base = TDragOutFolder::DefaultBase();
    // Checked before any folder is made: if the base ignored TMPDIR, the test would work in the
    // real temporary folder.
    ASSERT_TRUE(base.startsWith(tmp.path()));
    // A process that has ended, one that runs (the test's own parent stays as long as it does)
    // and a folder that is not a session.
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForStarted());
    // Read between start and end, because QProcess reports 0 as the process ID once the process
    // has finished.
    const qint64 endedPid = ended.processId();
    // Waits for the end, so that the ID belongs to no running process when the form looks at the
    // folders.
    ASSERT_TRUE(ended.waitForFinished());
    // Session folders are named after the process ID, with a numbered folder for the drag inside.
    // The stale one also gets a file, so removing it takes more than deleting an empty folder.
    const QString stale = base + QStringLiteral("/%1/1").arg(endedPid);
    const QString running = base + QStringLiteral("/%1").arg(qint64(getppid()));
    const QString other = base + QStringLiteral("/keep");
    for (const QString &path : {stale, running, other})
        ASSERT_TRUE(QDir().mkpath(path));
    WriteFile(stale + QStringLiteral("/Greetings.xml"), "<?xml");
    {
        // Creating the form does the clean-up. It has to happen while TMPDIR still points to the
        // private folder.
        TKorvataDesignerForm form;
    }
    qputenv("TMPDIR", oldTmp);
    // Looks at the parent of the numbered folder, which is the one named after the process: the
    // whole session has to be gone.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(stale).path()));
    EXPECT_TRUE(QFileInfo::exists(running));
    EXPECT_TRUE(QFileInfo::exists(other));
}

TEST_F(ExternalDrops, EditsTotalAsTheWholeTreeWould)
{
    // Edits total only the changed subtrees and the paths above them up to their plans' tops;
    // totalling every plan afresh and grouping its summary again afterwards must change
    // nothing.
    const QString xml = writeFile(
        QStringLiteral("d.xml"),
        PlanXml(QString(), {"<exercise ID=\"1700\" Name=\"Dropped\" ContentAvailableCount=\"1\" "
                            "ContentResultSum=\"10\" Elapsed=\"900\"/>"}));
    dropFiles(folder(1), 2, {xml});
    ASSERT_EQ(undo().count(), 1);
    TPlanNode *root = doc().Tree().TopLevel(0);
    // The saved plans do not include the group node above them, so its result sum, its elapsed
    // time and the result sum of category 1 are added as one more entry.
    auto totals = [&] {
        std::vector<QByteArray> out = documents();
        const TNodeProxy3 &x = *root->Proxy();
        out.push_back(QByteArray::number(x.Int(TNodeProp::ContentResultSum)) + ' ' +
                      QByteArray::number(x.Int(TNodeProp::Elapsed)) + ' ' +
                      QByteArray::number(x.GetCategory(1).ResultSum));
        return out;
    };
    // Taken before the full totalling below, which writes its results into the same nodes.
    const std::vector<QByteArray> incremental = totals();
    // Totals each plan from its top node, first the results and then the categories. The group
    // follows after the loop, as it is built from the finished totals of the plans.
    TResultAggregator aggregator(doc().Builder());
    for (const TPlanRecord &plan : doc().Plans()) {
        aggregator.AggregateResults(plan.top, psNone);
        aggregator.AggregateCategoryResults(plan.top);
    }
    doc().UpdateGroupResults(root);
    EXPECT_EQ(totals(), incremental);
    // The course group shows its learners' average time, the dropped 900 s included.
    qint64 elapsed = 0;
    // Adds anna's 30 + 30 and bob's 30 + 900 seconds, 60 + 930 = 990.
    for (int i = 0; i < root->ChildCount(); ++i)
        elapsed += root->Child(i)->Proxy()->Elapsed();
    EXPECT_EQ(elapsed, 30 + 30 + 30 + 900);
    // The average over the group's two learners: 990 / 2 = 495 seconds.
    EXPECT_EQ(root->Proxy()->Int(TNodeProp::Elapsed), elapsed / root->ChildCount());
}
