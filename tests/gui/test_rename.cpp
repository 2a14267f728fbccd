// SPDX-License-Identifier: MIT
// Renaming a folder in place with F2, in each style and in a dark palette: an editor that looks
// like one (frame, readable text and cursor) and a rename that is one undoable step.
#include "support/formchildren.h"
#include "support/planfixtures.h"

#include "document/designerdocument.h"
#include "gui/editactions.h"
#include "gui/korvatadesignerform.h"
#include "gui/plantreemodel.h"
#include "gui/treecolors.h"
#include "plan/nodeproxy3.h"
#include "util/messageservice.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace apptest;

namespace {
struct Look
{
    const char *style; // nullptr: the application's default style
    bool dark;
};

QPalette darkPalette()
{
    QPalette p(QColor(0x35, 0x35, 0x35));
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Base, QColor(0x23, 0x23, 0x23));
        p.setColor(group, QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
        p.setColor(group, QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    }
    return p;
}

// Sets the application's style and palette for one case and restores them.
class LookScope
{
public:
    explicit LookScope(const Look &look) : m_palette(QApplication::palette())
    {
        m_style = QApplication::style()->name();
        if (look.style)
            QApplication::setStyle(QStyleFactory::create(QString::fromLatin1(look.style)));
        if (look.dark)
            QApplication::setPalette(darkPalette());
    }
    ~LookScope()
    {
        QApplication::setStyle(QStyleFactory::create(m_style));
        QApplication::setPalette(m_palette);
    }

private:
    QString m_style;
    QPalette m_palette;
};
} // namespace

TEST(Rename, F2EditsTheFolderNameInAFramedEditorInEveryStyleAndPalette)
{
    const Look looks[] = {
        {nullptr, false}, {"Fusion", false}, {"Windows", false}, {"Fusion", true}};
    for (const Look &look : looks) {
        SCOPED_TRACE(testing::Message()
                     << (look.style ? look.style : "default") << (look.dark ? " dark" : " light"));
        const LookScope scope(look);
        QTemporaryDir dir;
        const QString zip = dir.filePath(QStringLiteral("plans.zip"));
        WriteZip(zip, TwoFrenchLearners());
        const MessageRecorder messages{mbYes};
        TKorvataDesignerForm form;
        form.OpenCommandFiles({zip});
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        QTreeView *tree = TreeOf(form);
        TPlanNode *folder = form.Document().Plans()[0].top->Child(0);
        const int children = folder->ChildCount();
        const QModelIndex index = ModelOf(form).IndexOf(folder);
        tree->setFocus();
        tree->scrollTo(index);
        tree->setCurrentIndex(index);

        // A double click toggles the folder and opens no editor.
        const bool expanded = tree->isExpanded(index);
        const QPoint at = tree->visualRect(index).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        EXPECT_NE(tree->isExpanded(index), expanded);
        EXPECT_EQ(tree->findChild<QLineEdit *>(QStringLiteral("RenameEditor")), nullptr);

        QTest::keyClick(tree, Qt::Key_F2);
        auto *editor = tree->findChild<QLineEdit *>(QStringLiteral("RenameEditor"));
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), editor);
        EXPECT_EQ(editor->text(), QStringLiteral("Unit"));
        EXPECT_EQ(editor->selectedText(), QStringLiteral("Unit"));
        EXPECT_EQ(editor->placeholderText(), QStringLiteral("Unit")); // the text the row shows
        // A frame the style draws, the full height of a line edit, the cursor inside it, and
        // text and cursor readable on the editor's base.
        EXPECT_TRUE(editor->hasFrame());
        EXPECT_GE(editor->height(), editor->sizeHint().height());
        EXPECT_TRUE(
            editor->rect().contains(editor->inputMethodQuery(Qt::ImCursorRectangle).toRect()));
        const QColor base = editor->palette().color(QPalette::Base);
        const QColor text = editor->palette().color(QPalette::Text);
        EXPECT_EQ(base, tree->palette().color(QPalette::Base));
        EXPECT_GE(TTreeColors::Contrast(base, text), 4.5);
        const QImage shot = editor->grab().toImage();
        const QColor border = shot.pixelColor(0, shot.height() / 2);
        const QColor inside = shot.pixelColor(shot.width() - 4, shot.height() / 2);
        EXPECT_EQ(inside.rgb(), base.rgb());
        EXPECT_NE(border.rgb(), base.rgb());

        // Keys of the tree's commands edit the text, not the tree; Enter renames as one
        // undoable step.
        QTest::keyClick(editor, Qt::Key_Insert);
        QTest::keyClick(editor, Qt::Key_Delete);
        EXPECT_EQ(folder->ChildCount(), children);
        EXPECT_EQ(form.Document().Plans()[0].top->Child(0), folder);
        QTest::keyClicks(editor, QStringLiteral("Lesson A"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the delegate commits after the key's event
        EXPECT_EQ(folder->Proxy()->Name(), QStringLiteral("Lesson A"));
        EXPECT_EQ(ModelOf(form).IndexOf(folder).data().toString(), QStringLiteral("Lesson A"));
        QUndoStack *stack = FormChild<TEditActions>(form)->UndoStack();
        ASSERT_EQ(stack->count(), 1);
        EXPECT_EQ(stack->text(0), QStringLiteral("Rename"));
        EXPECT_TRUE(form.Document().Modified());

        // Escape leaves the name as it was.
        QTest::keyClick(tree, Qt::Key_F2);
        editor = tree->findChild<QLineEdit *>(QStringLiteral("RenameEditor"));
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, QStringLiteral("Other"));
        QTest::keyClick(editor, Qt::Key_Escape);
        EXPECT_EQ(folder->Proxy()->Name(), QStringLiteral("Lesson A"));
        EXPECT_EQ(stack->count(), 1);

        stack->undo();
        EXPECT_EQ(folder->Proxy()->Name(), QStringLiteral("Unit"));
        EXPECT_FALSE(form.Document().Modified());
    }
}
