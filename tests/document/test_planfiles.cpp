// SPDX-License-Identifier: MIT
// The plan files work without the document: the headless commands read an archive, change a
// plan and write it back through them alone.
#include "support/planfixtures.h"

#include "content/course.h"
#include "document/planfiles.h"
#include "document/plantreebuilder.h"
#include "plan/plantree.h"
#include "plan/unitlist.h"
#include "util/errors.h"
#include "util/stream.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace apptest;

namespace {
// A tree, its course and builder, and the plan files over them, with an archive read.
struct Files
{
    // Members are initialised in this order, and the builder and the plan files hold on to those
    // before them, so tree and course must stay first.
    TPlanTree tree;
    TCourse course;
    TPlanTreeBuilder builder{tree, course};
    TPlanFiles files{tree, builder};
    std::vector<size_t> recorded; // the indices handed on while reading, in order
    QString readError;

    explicit Files(const QString &archive)
    {
        // The archive has to be named before its fingerprint is taken, and the fingerprint comes
        // before the read, so a change made from then on can be noticed.
        files.SetArchiveFile(archive);
        files.TakeFingerprint();
        // The stream ends with the constructor, so the archive is no longer held open when a test
        // saves over it.
        TFileStream stream(archive, TFileStream::fmOpenRead);
        readError = files.ReadArchive(stream, [this](size_t index) { recorded.push_back(index); });
    }
};
} // namespace

TEST(PlanFilesAlone, ReadMarkSaveAndRereadWithoutTheDocument)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("plans.zip"));
    WriteZip(archive, TwoFrenchLearners());
    // Kept as the raw stored entry, so that a mere repacking of the same text would also be
    // noticed.
    const QByteArray annaBefore = RawEntry(archive, TwoFrenchLearners()[0].first);

    Files f(archive);
    ASSERT_EQ(f.readError, QString());
    EXPECT_EQ(f.recorded, (std::vector<size_t>{0, 1}));
    ASSERT_EQ(f.files.Plans().size(), 2u);
    const TPlanRecord &bob = f.files.Plans()[1];
    EXPECT_EQ(f.files.IndexOf(bob.top), 1);
    // A node inside a plan leads back to that plan's top node, which is how marking a child finds
    // the plan to flag.
    EXPECT_EQ(f.files.TopOf(bob.top->FirstChild()), bob.top);
    EXPECT_EQ(f.files.ChangedFlags(), (std::vector<bool>{false, false}));
    EXPECT_FALSE(f.files.ChangedOnDisk());

    f.files.MarkChanged(bob.top->FirstChild());
    EXPECT_EQ(f.files.ChangedFlags(), (std::vector<bool>{false, true}));
    // Taken before saving, as the saved entry is compared with the document as it was shown then.
    const QByteArray bobShown = f.files.Document(bob)->SaveToBytes();
    ASSERT_TRUE(f.files.Save(false, false));
    EXPECT_EQ(f.files.ChangedFlags(), (std::vector<bool>{false, false}));
    // Saving renews the fingerprint; otherwise the program's own write would look like one by
    // another program.
    EXPECT_FALSE(f.files.ChangedOnDisk());
    // The unchanged plan stays byte for byte; the changed one is the plan as shown.
    EXPECT_EQ(RawEntry(archive, TwoFrenchLearners()[0].first), annaBefore);
    const Entries saved = ReadZip(archive);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[1].second, bobShown);

    // Read again, the saved archive gives the same plan documents.
    Files again(archive);
    ASSERT_EQ(again.files.Plans().size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(again.files.Document(again.files.Plans()[i])->SaveToBytes(),
                  f.files.Document(f.files.Plans()[i])->SaveToBytes());
}

TEST(PlanFilesAlone, SaveRefusesReadOnlyAndChangedArchivesAndKeepsThem)
{
    struct Case
    {
        const char *what;
        bool openedReadOnly;
        bool changedByOther;
        bool overwrite;
        QString message; // the refusal, after the archive's name; empty when saved
    };
    // Both refusals and the one way past them: the same foreign change is refused without
    // overwrite and saved with it.
    const Case cases[] = {
        {"opened read-only", true, false, false,
         QStringLiteral(" is read-only; nothing was saved.")},
        {"changed by another program", false, true, false,
         QStringLiteral(" was changed by another program after it was read; nothing was written.")},
        {"changed by another program, overwritten", false, true, true, QString()},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("plans.zip"));
        WriteZip(archive, TwoFrenchLearners());
        Files f(archive);
        ASSERT_EQ(f.files.Plans().size(), 2u) << c.what;
        if (c.changedByOther) {
            Entries other = TwoFrenchLearners();
            // Dropping the second learner makes the rewritten archive really differ from the one
            // that was read.
            other.pop_back();
            WriteZip(archive, other);
            EXPECT_TRUE(f.files.ChangedOnDisk()) << c.what;
        }
        // Read after the foreign change, so a refused save must keep what the other program wrote,
        // not the archive first read.
        const QByteArray onDisk = ReadFile(archive);
        // Gives Save a changed plan to write, and the checks below a flag that can be kept or
        // cleared.
        f.files.MarkChanged(f.files.Plans()[0].top);
        QString message;
        try {
            // The arguments are overwrite first, then opened read-only, the reverse of their order
            // in the case table.
            f.files.Save(c.overwrite, c.openedReadOnly);
        } catch (const Exception &e) {
            message = e.message();
        }
        // The expected text is the quoted archive path between a fixed start and the case's
        // ending; it stays empty when the save should succeed.
        const QString refusal = c.message.isEmpty()
                                    ? QString()
                                    : QStringLiteral("The archive \"%1\"").arg(archive) + c.message;
        EXPECT_EQ(message, refusal) << c.what;
        if (!refusal.isEmpty()) {
            EXPECT_EQ(ReadFile(archive), onDisk) << c.what;
            // After a refusal the plan still counts as changed, so the edit is not lost and can be
            // saved later.
            EXPECT_EQ(f.files.ChangedFlags(), (std::vector<bool>{true, false})) << c.what;
        } else {
            // Overwriting takes a new fingerprint as well, so the earlier foreign change is no
            // longer reported.
            EXPECT_FALSE(f.files.ChangedOnDisk()) << c.what;
            EXPECT_EQ(f.files.ChangedFlags(), (std::vector<bool>{false, false})) << c.what;
        }
    }
}
