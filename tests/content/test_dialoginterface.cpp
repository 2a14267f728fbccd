// SPDX-License-Identifier: MIT
#include "coursefixture.h"

#include "tables/atable.h"

#include "content/dialoginterface.h"
#include "util/errors.h"

#include <gtest/gtest.h>

namespace {
// Tests dialog lookup, track images and the rule that attached forms keep the interface open. The
// fixture writes a dialog table and a track table and opens the interface without loading any
// dialog, so each test chooses between on-demand reading and LoadAll. A last test outside the
// fixture opens a course without these tables and expects errors at lookup, not at opening.
class Dialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        course.AddProject(2, "2");
        course.AddTable("_DLG.ADB",
                        {{"ID", ftInteger},
                         {"TITLE", ftString, 60},
                         {"CONTENTFEATURES", ftString, 40},
                         {"DESCRIPTIONID", ftInteger},
                         {"MODE", ftSmallint}},
                        1,
                        {{I(5001), S("Hello, I'm Anna"), S("91001,91002"), I(340001), I(2)},
                         {I(5002), S("Tom's family"), S("91002"), I(0), I(1)}});
        // Dialog 5001 lists track 1 before track 0, so taking the first row would give the wrong
        // image. Dialog 5002 has no track 0 at all.
        course.AddTable("_TRK.ADB",
                        {{"DIALOGID", ftInteger}, {"TRACK", ftInteger}, {"IMAGE", ftString, 40}}, 2,
                        {{I(5001), I(1), S("second.png")},
                         {I(5001), I(0), S("hello.png")},
                         {I(5002), I(1), S("family.png")}});
        course.Open();
        DialogInterface().Open(false);
    }
    CourseFixture course;
};

TEST_F(Dialogs, FindReadsOnDemandOnlyWhenSwitchedOn)
{
    TDialogInterface2 &dlg = DialogInterface();
    // The dialog exists in the table, but nothing is loaded and on-demand reading is still off.
    EXPECT_EQ(dlg.Find(5001), nullptr);
    dlg.SetOnDemand(true);
    const TDialogInfo *info = dlg.Find(5001);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->title, QStringLiteral("Hello, I'm Anna"));
    // Loaded on demand: identifier and title only.
    EXPECT_TRUE(info->contentFeatures.isEmpty());
    // The table stores mode 2 for this dialog, so 0 shows that the field was not read.
    EXPECT_EQ(info->mode, 0);
    EXPECT_EQ(dlg.Find(7777), nullptr);
    // Only 5001 was added; the failed lookup of 7777 leaves no entry behind.
    EXPECT_EQ(dlg.BrowserList().Count(), 1);
    // Info returns a record with identifier 0 for an unknown dialog, where Find returns null.
    EXPECT_EQ(dlg.Info(7777).id, 0u);
}

TEST_F(Dialogs, LoadAllReadsEveryField)
{
    TDialogInterface2 &dlg = DialogInterface();
    dlg.LoadAll();
    const TDialogInfo info = dlg.Info(5001);
    EXPECT_EQ(info.contentFeatures, "91001,91002");
    EXPECT_EQ(info.descriptionId, 340001u);
    EXPECT_EQ(info.mode, 2);
    // Both dialogs carry 91002, yet the set lists it once.
    EXPECT_EQ(dlg.FeatureSet().CommaText(), QStringLiteral("91001,91002"));
}

TEST_F(Dialogs, ImageComesFromTrackZero)
{
    TDialogInterface2 &dlg = DialogInterface();
    EXPECT_EQ(dlg.DialogImage(5001), "hello.png");
    try {
        // Having only track 1 counts as having no tracks for the image.
        dlg.DialogImage(5002);
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Tracks for dialog 5002 not found!"));
    }
}

TEST_F(Dialogs, AttachedFormsBlockClose)
{
    TDialogInterface2 &dlg = DialogInterface();
    int form = 0;
    dlg.AttachForm(&form);
    try {
        dlg.Close();
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("TDialogInterface2 has 1 attached form(s)"));
    }
    // Detached before the test ends, since the key is a local's address and an attached form makes
    // Close throw.
    dlg.DetachForm(&form);
    EXPECT_FALSE(DialogInterfaceList().empty());
}

TEST(DialogInterface, MissingTablesRaiseOnLookup)
{
    CourseFixture course;
    course.AddProject(2, "2");
    course.Open();
    TDialogInterface2 &dlg = DialogInterface();
    dlg.Open(false);
    dlg.SetOnDemand(true);
    // Opening without the dialog table was quiet; the first on-demand read is what throws.
    EXPECT_THROW(dlg.Find(1), Exception);
    try {
        dlg.DialogImage(1);
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("TATable not active (_TRK.ADB)!"));
    }
}
} // namespace
