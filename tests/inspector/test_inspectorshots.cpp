// SPDX-License-Identifier: MIT
// The node inspector over a folder and an exercise, and a grid of the course preferences. With
// KORVATA_SHOT_DIR set the windows are also saved there as PNG files for a look by eye.
#include "inspector/nodeinspectorform.h"
#include "inspector/propertyinspector.h"
#include "inspector/propertyinspectormodel.h"
#include "plan/nodeproxy3.h"
#include "prefs/preferencedeclarations.h"
#include "props/propertytrustee.h"
#include "props/typedefinitions.h"

#include <QDir>
#include <QHeaderView>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Renders the inspector windows with realistic content and checks that a colour preference is
// drawn with its swatch and name. One test fills two nodes, shows a form for each, then shows a
// grid over the preference declarations. This helper grabs a widget into an image file, and does
// nothing while the directory variable is empty. The type definitions are shared state, so they
// are set before the preferences are declared and cleared at the end.
void save(QWidget &widget, const char *name)
{
    const QString dir = qEnvironmentVariable("KORVATA_SHOT_DIR");
    if (!dir.isEmpty())
        widget.grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
}

TEST(InspectorLook, FolderExerciseAndPreferenceColourRows)
{
    TNodeProxy3 folder, exercise;
    folder.SetVexaNodeType(inFolder);
    folder.SetID(4711);
    folder.SetName(QStringLiteral("Unit 1: Greetings"));
    folder.SetNameStored(true);
    folder.SetBool(TNodeProp::QuickCheck, true);
    folder.SetBool(TNodeProp::Test, true);
    exercise.SetVexaNodeType(inExercise);
    exercise.SetID(120034);
    exercise.SetText(TNodeProp::Pict, QStringLiteral("market.jpg"));

    TNodeInspectorForm folderForm, exerciseForm;
    folderForm.InspectNode(&folder);
    exerciseForm.InspectNode(&exercise);
    folderForm.show();
    exerciseForm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&exerciseForm));
    folderForm.PropertyInspector()->setCurrentIndex(
        folderForm.PropertyInspector()->IndexOfProperty(QStringLiteral("Name")));
    exerciseForm.PropertyInspector()->setCurrentIndex(
        exerciseForm.PropertyInspector()->IndexOfProperty(QStringLiteral("Test")));
    // Lets pending layout and paint events run, so that the pictures show the newly selected rows.
    QCoreApplication::processEvents();
    save(folderForm, "inspector_folder.png");
    save(exerciseForm, "inspector_exercise.png");

    TypeDefinitions().SetDefinitions({PreferenceTypeDefinitions()});
    {
        TPropertyTrustee preferences;
        preferences.SetDeclarations(PreferenceDeclarationLines());
        // The lowest byte holds red, so 0x0000FF is pure red and not blue.
        preferences.SetValue(QStringLiteral("SplashTextColor"), qint32(0x0000FF)); // clRed
        TPropertyInspector grid;
        grid.resize(420, 500);
        grid.SetTrustees({&preferences});
        grid.SetNonDefaultsFirst(true);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        const QModelIndex color = grid.IndexOfProperty(QStringLiteral("SplashTextColor"));
        ASSERT_TRUE(color.isValid());
        // The row must be inside the viewport, or its rectangle would not lie within the grabbed
        // image.
        grid.scrollTo(color);
        // Moves the current row elsewhere, so the colour cell is sampled in its ordinary state.
        grid.setCurrentIndex(grid.IndexOfProperty(QStringLiteral("AlbumTitle")));
        QCoreApplication::processEvents();
        // The colour row shows a red swatch left of its name.
        const QRect cell = grid.visualRect(color.siblingAtColumn(1));
        const QImage image = grid.viewport()->grab().toImage();
        bool red = false;
        // Scans one line of pixels at mid height. For a cell 20 pixels high it covers 26 pixels
        // from the left edge, and a single pure red one is enough.
        for (int x = cell.left(); x < cell.left() + cell.height() + 6; ++x)
            red |= image.pixelColor(x, cell.center().y()) == QColor(255, 0, 0);
        EXPECT_TRUE(red);
        EXPECT_EQ(color.siblingAtColumn(1).data().toString(), QStringLiteral("clRed"));
        save(grid, "inspector_preferences.png");
        // Detaches the grid from the trustee while both still exist.
        grid.SetTrustees({});
    }
    TypeDefinitions().SetDefinitions({});
}

} // namespace
