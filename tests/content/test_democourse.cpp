// SPDX-License-Identifier: MIT
#include "coursefixture.h"

#include "baggage/baggage.h"
#include "content/dialoginterface.h"
#include "content/dictionaryinterface.h"
#include "content/exerciseinterface.h"
#include "content/featureinterface.h"
#include "content/projectinterface.h"
#include "content/textpoolinterface.h"
#include "plan/unitlist.h"
#include "prefs/preferences.h"
#include "props/propertyinfo.h"
#include "props/propertytrustee.h"
#include "util/messageservice.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {
// Runs checks against built artefacts instead of tables made in memory. The first test opens the
// demo baggage in the shared test course and walks its unit list, looking up each referenced
// exercise, dialog, word and picture. The other two start the designer program's options command
// on a baggage written by the fixture and compare its output, error text and exit code. Each test
// skips itself when the file it needs has not been built.
const QString kDemoBag = QStringLiteral(KORVATA_BINARY_DIR "/examples/demo/demo.bag");

// The demo course of the examples opens through every interface without a message, and every
// unit its unit list names exists with its media.
TEST(DemoCourse, OpensCompletelyWithoutDanglingReferences)
{
    if (!QFile::exists(kDemoBag))
        GTEST_SKIP() << "the demo course is not built";
    // No fixture is used here, so the test closes and empties the shared course itself before
    // loading the demo baggage.
    CourseFixture::CloseInterfaces();
    Baggage().Clear();
    Baggage().Initialize(QStringLiteral("/BAG=") + kDemoBag);
    // Created before the interfaces open, so that messages raised while opening are recorded.
    MessageRecorder recorder;
    CourseFixture::OpenInterfaces();
    EXPECT_TRUE(recorder.messages.isEmpty()) << recorder.texts().join('\n').toStdString();

    TProjectInterface &project = ProjectInterface();
    EXPECT_EQ(project.CourseLanguage(), 2);
    EXPECT_EQ(PreferenceFolderItemLimit(*project.Options()), 4);
    EXPECT_EQ(TextpoolInterface().GetText(565291), QStringLiteral("Learning path"));
    EXPECT_EQ(ExerciseInterface().CategoryNameOfBits(4), QStringLiteral("Vocabulary"));

    // Failures are collected and checked once after the walk, so a single run reports every
    // dangling reference.
    QStringList missing;
    project.UnitList()->ForEach([&](const TUnitList &element, int) {
        const QString tag = element.Name();
        // An element without a numeric ID gives 0 here, which matters only for the tags looked up
        // below.
        const quint32 id = element.Attributes().ValueOf(QStringLiteral("ID")).toUInt();
        if (tag == QLatin1String("exercise") && !ExerciseInterface().Find(id))
            missing << QStringLiteral("exercise %1").arg(id);
        // Both tags refer to dialogs. The image is asked for only once the dialog is found,
        // because DialogImage throws when it has no track to read.
        if ((tag == QLatin1String("dialog") || tag == QLatin1String("unittext"))) {
            if (!DialogInterface().Find(id))
                missing << QStringLiteral("dialog %1").arg(id);
            else if (!Baggage().FileExists(QString::fromLatin1(DialogInterface().DialogImage(id))))
                missing << QStringLiteral("image of %1").arg(id);
        }
        // WordText answers an unknown identifier with a question mark instead of an error, so that
        // text marks a missing word.
        if (tag == QLatin1String("word") &&
            DictionaryInterface().WordText(id) == QLatin1String("?"))
            missing << QStringLiteral("word %1").arg(id);
        // The picture is optional and checked on any element, whatever its tag.
        const QString pict = element.Attributes().ValueOf(QStringLiteral("Pict"));
        if (!pict.isEmpty() && !Baggage().FileExists(pict))
            missing << pict;
    });
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
    EXPECT_EQ(FeatureInterface().Grammar().Count(), 10);
    EXPECT_EQ(FeatureInterface().Pronunciation().Count(), 3);
    EXPECT_EQ(FeatureInterface().Content().FindId(91011)->name, QStringLiteral("At the airport"));
    EXPECT_FALSE(ExerciseInterface().ExercisesWithFeature(90101, fkGrammar, 0)->IsEmpty());
    // With no fixture destructor to do it, the shared course is closed and emptied here for the
    // tests that follow.
    CourseFixture::CloseInterfaces();
    Baggage().Clear();
}

TEST(OptionsCommand, PrintsChangedPreferencesThatReadBackToTheSameValues)
{
    const QString program = QStringLiteral(KORVATA_BINARY_DIR "/bin/korvata-designer");
    if (!QFile::exists(program))
        GTEST_SKIP() << "korvata-designer is not built";
    CourseFixture course;
    // The options are separated by a line break in one place and by spaces in others, so the
    // program has to accept both.
    course.AddProject(2, "1",
                      QStringLiteral("FolderItemLimit = \"12\"\r\nAlbumTitle = \"Mein Kurs\" "
                                     "DurationScale = \"80%\" BookmarksEnabled = \"False\""));
    const QString bag = course.Open();

    QProcess process;
    process.start(program, {QStringLiteral("options"), bag});
    // An assertion, because the exit code and output mean nothing unless the process has finished;
    // the limit is 60 seconds.
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Sorted so that the comparison does not depend on the order in which the program prints the
    // preferences.
    lines.sort();
    EXPECT_EQ(lines, (QStringList{"AlbumTitle = \"Mein Kurs\"", "BookmarksEnabled = \"False\"",
                                  "DurationScale = \"80%\"", "FolderItemLimit = \"12\""}));
    // The printed text is parsed again, which shows that the output is itself valid options input.
    auto trustee = CreatePreferenceTrustee(output);
    EXPECT_EQ(trustee->GetValue(u"FolderItemLimit").toInt(), 12);
    EXPECT_EQ(trustee->GetValue(u"AlbumTitle").toString(), QStringLiteral("Mein Kurs"));
    EXPECT_EQ(trustee->GetValue(u"DurationScale").toString(), QStringLiteral("80%"));
    EXPECT_FALSE(trustee->GetValue(u"BookmarksEnabled").toBool());

    QProcess all;
    all.start(program, {QStringLiteral("options"), QStringLiteral("--all"), bag});
    ASSERT_TRUE(all.waitForFinished(60000));
    // Every value read back equals the course's own (as text: an empty text reads back as
    // the empty value).
    auto full = CreatePreferenceTrustee(QString::fromUtf8(all.readAllStandardOutput()));
    auto original = CreatePreferenceTrustee(
        QStringLiteral("FolderItemLimit = \"12\" AlbumTitle = \"Mein Kurs\" DurationScale = "
                       "\"80%\" BookmarksEnabled = \"False\""));
    // The loop below pairs properties by index, so differing counts must stop the test first.
    ASSERT_EQ(full->Count(), original->Count());
    for (int i = 0; i < full->Count(); ++i) {
        const TPropertyInfo *info = full->Property(i);
        // Only leaves are compared; a property that groups others is covered through its leaves.
        if (info->IsLeaf()) {
            EXPECT_EQ(info->Value.toString(), original->Property(i)->Value.toString())
                << info->Name.toStdString();
        }
    }
}

TEST(OptionsCommand, ErrorsGoToStandardErrorWithExitCodeOne)
{
    const QString program = QStringLiteral(KORVATA_BINARY_DIR "/bin/korvata-designer");
    if (!QFile::exists(program))
        GTEST_SKIP() << "korvata-designer is not built";
    CourseFixture course;
    // The baggage has a textpool but no project table, so it opens as a container and the command
    // fails on the absent _PRJ.ADB.
    course.AddTextpool("_TXT.ADB", {{I(1), I(1), S("x")}});
    const QString bag = course.Open();
    QProcess process;
    process.start(program, {QStringLiteral("options"), bag});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    // QProcess keeps the two output channels apart by default, so this text came from standard
    // error. Trimming drops the line end.
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()).trimmed(),
              QStringLiteral("korvata-designer: %1 has no project table (_PRJ.ADB)").arg(bag));
}
} // namespace
