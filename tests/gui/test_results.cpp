// SPDX-License-Identifier: MIT
// The results panel beside the tree: the numbers of the focused node over the learners, the
// course group's merged node, the index after the tree changed, and the PNG and SVG exports.
#include "support/formchildren.h"
#include "support/planfixtures.h"

#include "document/designerdocument.h"
#include "gui/korvatadesignerform.h"
#include "gui/plantreemodel.h"
#include "gui/resultsdock.h"
#include "gui/resultspanel.h"
#include "util/messageservice.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace apptest;

namespace {
const QString kDemoDir = QStringLiteral(KORVATA_BINARY_DIR "/examples/demo");

QByteArray Plan(const QString &user, const QStringList &exercises)
{
    return PlanXml(QStringLiteral("UserName=\"%1\"").arg(user),
                   QStringList{QStringLiteral("<course ID=\"1\" Name=\"French\">"),
                               QStringLiteral("<folder ID=\"500\">")} +
                       exercises +
                       QStringList{QStringLiteral("</folder>"), QStringLiteral("</course>")});
}

QString Scored(int id, int result, int seconds)
{
    return QStringLiteral("<exercise ID=\"%1\" Name=\"Listen %1\" States=\"[npsDone]\" "
                          "ContentAvailableCount=\"1\" ContentResultSum=\"%2\" Elapsed=\"%3\"/>")
        .arg(id)
        .arg(result)
        .arg(seconds);
}

class ResultsPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zip = dir.filePath(QStringLiteral("plans.zip"));
        // Exercise 1000: anna 35, bob 88, carl 90, dora not started.
        WriteZip(
            zip,
            {{QStringLiteral("a.xml"), Plan("anna", {Scored(1000, 35, 60), Scored(1001, 70, 10)})},
             {QStringLiteral("b.xml"), Plan("bob", {Scored(1000, 88, 120)})},
             {QStringLiteral("c.xml"), Plan("carl", {Scored(1000, 90, 30)})},
             {QStringLiteral("d.xml"), Plan("dora", {QStringLiteral("<exercise ID=\"1000\"/>")})}});
        form.SetCommandLineArguments({});
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        FormChild<TResultsDock>(form)->show();
        form.OpenCommandFiles({zip});
    }

    // Moves the tree's focus to node.
    void focus(const TPlanNode *node)
    {
        TreeOf(form)->setCurrentIndex(ModelOf(form).IndexOf(node));
    }
    const TResultsPainter::Picture &picture() const
    {
        return FormChild<TResultsDock>(form)->Panel()->Picture();
    }

    QTemporaryDir dir;
    QString zip;
    TKorvataDesignerForm form;
};
} // namespace

TEST_F(ResultsPanel, FollowsTheFocusAtOnceAndShowsTheMergedNodeOfACourseGroup)
{
    TDesignerDocument &doc = form.Document();
    const TPlanNode *exercise = doc.Plans()[1].top->Child(0)->Child(0);
    focus(exercise);
    // No event loop in between: the picture changed with the focus.
    EXPECT_EQ(picture().title, ModelOf(form).Cells().Text(exercise, 0));
    const TResultDistribution &d = picture().distribution;
    EXPECT_EQ(d.Learners(), 4);
    EXPECT_EQ(d.Done(), 3);
    EXPECT_EQ(d.Histogram(), (std::array<int, 10>{0, 0, 0, 1, 0, 0, 0, 0, 1, 1}));
    EXPECT_DOUBLE_EQ(d.Mean(), 71);
    EXPECT_DOUBLE_EQ(d.Median(), 88);
    EXPECT_EQ(d.TotalSeconds(), 210);

    // The course group: each learner's plan; anna's plan averages (35 + 70) / 2 = 52.
    focus(doc.Tree().TopLevel(0));
    EXPECT_EQ(picture().title, QStringLiteral("French"));
    EXPECT_EQ(picture().distribution.Learners(), 4);
    EXPECT_EQ(picture().distribution.Histogram(),
              (std::array<int, 10>{0, 0, 0, 0, 0, 1, 0, 0, 1, 1}));

    // Nodes removed: the index is made anew, bob's exercise is no longer counted.
    doc.Tree().Delete(doc.Plans()[1].top->Child(0)->Child(0));
    focus(doc.Plans()[0].top->Child(0)->Child(0));
    EXPECT_EQ(picture().distribution.Learners(), 3);
    EXPECT_DOUBLE_EQ(picture().distribution.Median(), 62.5);

    // View > Results Panel toggles the dock.
    QAction *toggle = FormChild<TResultsDock>(form)->toggleViewAction();
    toggle->trigger();
    EXPECT_FALSE(FormChild<TResultsDock>(form)->isVisible());
    toggle->trigger();
    EXPECT_TRUE(FormChild<TResultsDock>(form)->isVisible());
}

TEST_F(ResultsPanel, OnALearnersPlanShowsThatLearnerOverThePlansUnits)
{
    TDesignerDocument &doc = form.Document();
    // anna's plan: 35 in 60 s and 70 in 10 s; the course group above shows all four learners.
    focus(doc.Plans()[0].top);
    EXPECT_EQ(picture().title, QStringLiteral("anna"));
    EXPECT_TRUE(picture().overUnits);
    const TResultDistribution &d = picture().distribution;
    EXPECT_EQ(d.Learners(), 2);
    EXPECT_EQ(d.Done(), 2);
    EXPECT_EQ(d.Histogram(), (std::array<int, 10>{0, 0, 0, 1, 0, 0, 0, 1, 0, 0}));
    EXPECT_DOUBLE_EQ(d.Mean(), 52.5);
    EXPECT_EQ(d.TotalSeconds(), 70);
    EXPECT_TRUE(FormChild<TResultsDock>(form)->Panel()->accessibleDescription().contains(
        QStringLiteral("0:35 per unit")));
    // dora's plan holds one unit without a result.
    focus(doc.Plans()[3].top);
    EXPECT_EQ(picture().title, QStringLiteral("dora"));
    EXPECT_EQ(picture().distribution.Learners(), 1);
    EXPECT_EQ(picture().distribution.Scored(), 0);
}

TEST_F(ResultsPanel, ExportsPngAndSvgFromItsMenuAndNeverOverTheArchive)
{
    focus(form.Document().Plans()[0].top->Child(0)->Child(0));
    TResultsPanel *panel = FormChild<TResultsDock>(form)->Panel();
    QString answer;
    QString suggested;
    panel->SetFileChooser([&](const QString &, const QString &suggestion, const QString &) {
        suggested = suggestion;
        return answer;
    });
    MessageRecorder messages;

    answer = dir.filePath(QStringLiteral("r.png"));
    panel->ExportPngAction()->trigger();
    EXPECT_EQ(suggested, dir.filePath(QStringLiteral("plans-results.png")));
    QImage image(answer);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), panel->ExportSize());
    // The highest bar is drawn in the colour of results of 80 and more.
    bool green = false;
    for (int y = 0; y < image.height() && !green; ++y)
        for (int x = 0; x < image.width() && !green; ++x)
            green = image.pixel(x, y) == QColor(0x5c, 0xb8, 0x5c).rgb();
    EXPECT_TRUE(green);

    answer = dir.filePath(QStringLiteral("r.svg"));
    panel->ExportSvgAction()->trigger();
    const QByteArray svg = ReadFile(answer);
    EXPECT_TRUE(svg.contains("<svg")) << svg.left(200).constData();
    EXPECT_TRUE(svg.contains("<title>" + picture().title.toUtf8() + "</title>"));
    EXPECT_TRUE(svg.contains("Done: 3")) << "the summary is text in the picture";

    const QByteArray archive = ReadFile(zip);
    answer = zip;
    panel->ExportPngAction()->trigger();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(
        messages.texts()[0],
        QStringLiteral("Cannot create file \"%1\". It is also an input of the command.").arg(zip));
    EXPECT_EQ(ReadFile(zip), archive);
}

// The demo archive of the examples: exercise 20002 of the first unit, counted by hand from
// examples/demo/plans: aschmidt 84 (done, 90 s), jweber 97 (done, 100 s), lfischer not
// started, pbecker 68 (done, 120 s).
TEST(ResultsPanelDemo, CountsTheDemoLearnersOfAnExercise)
{
    if (!QFile::exists(kDemoDir + QStringLiteral("/plans.zip")))
        GTEST_SKIP() << "the demo archive is not built";
    TKorvataDesignerForm form;
    form.SetCommandLineArguments({});
    MessageRecorder messages;
    FormChild<TResultsDock>(form)->show();
    form.OpenCommandFiles({kDemoDir + QStringLiteral("/plans.zip")});
    TDesignerDocument &doc = form.Document();
    ASSERT_EQ(doc.Plans().size(), 4u);
    const TPlanNode *unit = doc.Plans()[0].top->Child(0);
    ASSERT_EQ(unit->Proxy()->ID(), 10001u);
    const TPlanNode *exercise = unit->Child(1);
    ASSERT_EQ(exercise->Proxy()->ID(), 20002u);
    FormChild<TResultsDock>(form)->ShowNode(exercise);
    const TResultDistribution &d = FormChild<TResultsDock>(form)->Panel()->Picture().distribution;
    EXPECT_EQ(d.Learners(), 4);
    EXPECT_EQ(d.Done(), 3);
    EXPECT_EQ(d.Scored(), 3);
    EXPECT_EQ(d.Histogram(), (std::array<int, 10>{0, 0, 0, 0, 0, 0, 1, 0, 1, 1}));
    EXPECT_DOUBLE_EQ(d.Mean(), 83);
    EXPECT_DOUBLE_EQ(d.Median(), 84);
    EXPECT_EQ(d.TotalSeconds(), 310);
}
