// SPDX-License-Identifier: MIT
#include "journeyfixture.h"

#include "archive/planarchivewriter.h"
#include "document/designerdocument.h"
#include "gui/korvatadesignerform.h"
#include "gui/plantreemodel.h"
#include "support/formchildren.h"
#include "util/messageservice.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace journey {
namespace {
// Stripped from the end of first-column texts, so that a marked node still equals the same node
// read afresh.
const QString kChangedMark = QStringLiteral(" \u2022");

// Appends the rows below parent in pre-order, each as its depth and its cells joined by "|", so a
// caption "Unit" at depth 1 begins "1|Unit". The depth keeps equal texts on different levels apart
// and lets InTextOrder rebuild the tree.
void AppendRows(const QAbstractItemModel &model, const QModelIndex &parent, int depth,
                QStringList &rows)
{
    for (int row = 0, count = model.rowCount(parent); row < count; ++row) {
        QStringList cells{QString::number(depth)};
        for (int column = 0; column < model.columnCount(parent); ++column) {
            QString text = model.index(row, column, parent).data(Qt::DisplayRole).toString();
            if (column == 0 && text.endsWith(kChangedMark))
                text.chop(kChangedMark.size());
            cells << text;
        }
        rows << cells.join(QLatin1Char('|'));
        AppendRows(model, model.index(row, 0, parent), depth + 1, rows);
    }
}

// The rows (pre-order, each beginning with its depth) with every node's children in the order
// of their texts: a sorted view shows the same tree as a fresh, unsorted reading.
QStringList InTextOrder(const QStringList &rows)
{
    struct Node
    {
        QString text;
        std::vector<Node> children;
    };
    Node root;
    // open[d] is the node that takes the rows of depth d, so open[0] is the root.
    std::vector<Node *> open{&root};
    for (const QString &row : rows) {
        const int depth = row.section(QLatin1Char('|'), 0, 0).toInt();
        // Drops the branches this row has left: after a row of depth 2 there are four entries, and
        // a row of depth 1 cuts them to two, leaving its parent last. Pre-order goes down at most
        // one level per row, so the resize never adds a null entry. The dropped pointers include
        // those to earlier siblings, which the push_back below may move.
        open.resize(size_t(depth) + 1);
        open.back()->children.push_back({row, {}});
        open.push_back(&open.back()->children.back());
    }
    QStringList ordered;
    // A std::function, so that the lambda can call itself; the root has no row and is not put out.
    const std::function<void(Node &)> flatten = [&](Node &node) {
        // Siblings share their depth prefix, so the order comes from the cells after it.
        std::sort(node.children.begin(), node.children.end(),
                  [](const Node &a, const Node &b) { return a.text < b.text; });
        for (Node &child : node.children) {
            ordered << child.text;
            flatten(child);
        }
    };
    flatten(root);
    return ordered;
}

::testing::AssertionResult SameRows(const QStringList &shown, const QStringList &fresh)
{
    if (shown == fresh)
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    failure << shown.size() << " rows shown, " << fresh.size() << " read afresh";
    // One missing row shifts all those after it, so five differences are enough to see where it
    // began.
    int reported = 0;
    for (qsizetype i = 0; i < std::max(shown.size(), fresh.size()) && reported < 5; ++i) {
        const QString a = i < shown.size() ? shown[i] : QStringLiteral("(none)");
        const QString b = i < fresh.size() ? fresh[i] : QStringLiteral("(none)");
        if (a != b) {
            failure << "\n  row " << i << " shown: " << a.toStdString() << "\n  row " << i
                    << " read:  " << b.toStdString();
            ++reported;
        }
    }
    return failure;
}
} // namespace

// Waits until the window is active, as focus and key presses depend on it. EXPECT is used because
// the ASSERT macros return from the function, which a constructor does not allow.
TJourney::TJourney() : m_form(std::make_unique<TKorvataDesignerForm>())
{
    m_form->SetCommandLineArguments({});
    m_form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
    m_form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
}

// Defined here, where the form's type is complete, as the unique_ptr needs it to delete the form.
TJourney::~TJourney() = default;

QTreeView &TJourney::Tree() const
{
    return *TreeOf(*m_form);
}

void TJourney::Open(const QString &path)
{
    m_form->OpenCommandFiles({path});
    QApplication::processEvents();
    Tree().setFocus();
}

// Clicks the node's row with the mouse and checks that it became the current one. A failed ASSERT
// leaves only this method, not the test that called it.
void TJourney::Click(const TPlanNode *node)
{
    QTreeView &tree = Tree();
    QModelIndex index = ModelOf(*m_form).IndexOf(node);
    // The view may show the model through a proxy, and its calls take only indexes of its own
    // model.
    if (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(tree.model()))
        index = proxy->mapFromSource(index);
    ASSERT_TRUE(index.isValid()) << "the node has no row in the view";
    // A row under a collapsed parent has no rectangle to click.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        tree.expand(up);
    // The click goes to a point in the viewport, so the row has to be scrolled into it first.
    tree.scrollTo(index);
    QApplication::processEvents();
    const QRect rect = tree.visualRect(index);
    ASSERT_TRUE(rect.isValid());
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    ASSERT_EQ(TPlanTreeModel::NodeOf(tree.currentIndex()), node);
}

void TJourney::Key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // Keys go to the active window, as the keyboard's do.
    if (!m_form->isActiveWindow()) {
        m_form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    }
    Tree().setFocus();
    QTest::keyClick(&Tree(), key, modifiers);
    QApplication::processEvents();
}

void TJourney::Keys(const QKeySequence &sequence)
{
    ASSERT_FALSE(sequence.isEmpty());
    // Only the first key combination of the sequence is pressed.
    Key(sequence[0].key(), sequence[0].keyboardModifiers());
}

QString TJourney::StatusText() const
{
    return FormChild<QLabel>(*m_form, "StatusPanel0")->text();
}

// Runs step and returns the texts of the message boxes it raised, in order, closing each with
// Escape. A modal box keeps step from returning, but its event loop still runs the timer, which
// finds the box within about 20 ms. Other modal dialogs are not closed.
QStringList TJourney::CloseDialogs(const std::function<void()> &step)
{
    QStringList texts;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&texts] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            texts << box->text();
            QTest::keyClick(box, Qt::Key_Escape);
        }
    });
    watch.start(20);
    step();
    QApplication::processEvents();
    return texts;
}

QStringList ShownRows(const TKorvataDesignerForm &form)
{
    QStringList rows;
    // Reads the view's own model, so the rows come in the order shown, collapsed branches
    // included.
    AppendRows(*TreeOf(form)->model(), {}, 0, rows);
    return rows;
}

QStringList RowsOfFreshReading(const QString &path)
{
    // Records the messages from before the opening on; a reading that raises one fails the check
    // below.
    const MessageRecorder messages;
    TDesignerDocument document;
    TPlanTreeModel model(document);
    document.OpenCommandFiles({path});
    QStringList rows;
    AppendRows(model, {}, 0, rows);
    EXPECT_TRUE(messages.messages.isEmpty())
        << messages.texts().join(QLatin1Char('\n')).toStdString();
    return rows;
}

::testing::AssertionResult ShowsWhatReadingShows(const TKorvataDesignerForm &form,
                                                 const QString &path)
{
    return SameRows(ShownRows(form), RowsOfFreshReading(path));
}

::testing::AssertionResult ShowsWhatSavingWouldShow(TKorvataDesignerForm &form, SiblingOrder order)
{
    TDesignerDocument &document = form.Document();
    const QFileInfo archive(document.ArchiveFile());
    // The present state goes to a copy beside the archive, which is read afresh; the archive
    // itself stays as it is. A copy left by a broken run is removed first.
    const QString copy = archive.dir().filePath(QStringLiteral("journey-shown.zip"));
    QFile::remove(copy);
    TPlanArchiveWriter::WriteCopy(
        archive.absoluteFilePath(), copy,
        document.PlanFiles().Compressed([](const TPlanRecord &) { return true; }));
    const QStringList fresh = RowsOfFreshReading(copy);
    QFile::remove(copy);
    // Both sides are sorted, so the order of siblings does not count, but parents and depths still
    // do.
    if (order == SiblingOrder::Any)
        return SameRows(InTextOrder(ShownRows(form)), InTextOrder(fresh));
    return SameRows(ShownRows(form), fresh);
}

} // namespace journey
