// SPDX-License-Identifier: MIT
#include "support/planfixtures.h"

#include "archive/archivefingerprint.h"
#include "document/designerdocument.h"
#include "document/resultdistribution.h"
#include "document/resultindex.h"
#include "plan/plantree.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace apptest;

namespace {
// An exercise line: ID, result (-1: none), done, seconds.
QString Exercise(int id, int result, bool done, int seconds)
{
    QString line = QStringLiteral("<exercise ID=\"%1\"").arg(id);
    if (done)
        line += QStringLiteral(" States=\"[npsDone]\"");
    if (result >= 0)
        line += QStringLiteral(" ContentAvailableCount=\"1\" ContentResultCount=\"1\" "
                               "ContentResultSum=\"%1\"")
                    .arg(result);
    if (seconds > 0)
        line += QStringLiteral(" Elapsed=\"%1\"").arg(seconds);
    return line + QStringLiteral("/>");
}

QByteArray Plan(const QString &user, const QString &course, const QStringList &exercises)
{
    return PlanXml(QStringLiteral("UserName=\"%1\"").arg(user),
                   QStringList{QStringLiteral("<course ID=\"1\" Name=\"%1\">").arg(course),
                               QStringLiteral("<folder ID=\"500\">")} +
                       exercises +
                       QStringList{QStringLiteral("</folder>"), QStringLiteral("</course>")});
}

// Five learners. French, exercise 500/1000 by learner: anna 80 and, in a second plan, 60
// (together 140 / 2 = 70, 40 s, done in both); bob 95 (40 s, done); carl no result (not
// done); dora 20 (5 s, done). Eve's plan is of another course with the same IDs.
class ResultDistribution : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString zip = dir.filePath(QStringLiteral("plans.zip"));
        WriteZip(
            zip,
            {{QStringLiteral("a.xml"),
              Plan("anna", "French",
                   {Exercise(1000, 80, true, 30), Exercise(1001, 45, false, 60)})},
             {QStringLiteral("b.xml"),
              Plan("bob", "French", {Exercise(1000, 95, true, 40), Exercise(1001, 100, true, 20)})},
             {QStringLiteral("c.xml"), Plan("carl", "French", {Exercise(1000, -1, false, 0)})},
             {QStringLiteral("d.xml"), Plan("ANNA", "french", {Exercise(1000, 60, true, 10)})},
             {QStringLiteral("e.xml"), Plan("eve", "Spanish", {Exercise(1000, 10, true, 9)})},
             {QStringLiteral("f.xml"), Plan("dora", "French", {Exercise(1000, 20, true, 5)})}});
        doc.OpenCommandFiles({zip});
        ASSERT_EQ(doc.Plans().size(), 6u);
        index.Build(doc.Plans());
    }

    TPlanNode *exercise(int plan, int row) const
    {
        return doc.Plans()[size_t(plan)].top->Child(0)->Child(row);
    }

    QTemporaryDir dir;
    TDesignerDocument doc;
    TResultIndex index;
};
} // namespace

TEST_F(ResultDistribution, OneExerciseOverTheLearnersOfItsCourse)
{
    const auto matches = index.Matches(exercise(0, 0));
    // Plans a, b, c, d and f in plan order; not Spanish.
    std::vector<int> plans;
    for (const auto &m : matches)
        plans.push_back(m.plan);
    EXPECT_EQ(plans, (std::vector<int>{0, 1, 2, 3, 5}));
    EXPECT_EQ(index.Matches(exercise(5, 0)).data(), matches.data());

    const TResultDistribution d = TResultDistribution::Compute(matches, index);
    EXPECT_EQ(d.Learners(), 4); // anna's two plans are one learner
    EXPECT_EQ(d.Done(), 3);
    EXPECT_EQ(d.NotDone(), 1);
    EXPECT_EQ(d.Scored(), 3); // 70, 95, 20
    EXPECT_EQ(d.Histogram(), (std::array<int, 10>{0, 0, 1, 0, 0, 0, 0, 1, 0, 1}));
    EXPECT_DOUBLE_EQ(d.Mean(), 185.0 / 3);
    EXPECT_DOUBLE_EQ(d.Median(), 70);
    EXPECT_EQ(d.TotalSeconds(), 85);
    EXPECT_DOUBLE_EQ(d.MeanSeconds(), 85.0 / 4);
}

TEST_F(ResultDistribution, MedianOfAnEvenCountAndLearnersWithoutTheNode)
{
    // 500/1001: anna 45 (not done), bob 100; the others have no such exercise.
    const TResultDistribution d =
        TResultDistribution::Compute(index.Matches(exercise(0, 1)), index);
    EXPECT_EQ(d.Learners(), 2);
    EXPECT_EQ(d.Done(), 1);
    EXPECT_EQ(d.Histogram(), (std::array<int, 10>{0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_DOUBLE_EQ(d.Median(), 72.5);
    EXPECT_DOUBLE_EQ(d.Mean(), 72.5);

    // A group node lies in no plan; an empty set of nodes has no learners and no result.
    EXPECT_TRUE(index.Matches(doc.Tree().TopLevel(0)).empty());
    const TResultDistribution none = TResultDistribution::Compute({}, index);
    EXPECT_EQ(none.Learners(), 0);
    EXPECT_EQ(none.Scored(), 0);
    EXPECT_EQ(none.Mean(), 0);
}

TEST_F(ResultDistribution, PlanTopsOfACourseGroup)
{
    // Course tops: anna 80 + 45 and 60 (185 / 3 = 61, not done: 1001 is not), bob 195 / 2 = 97
    // (done), carl no result, dora 20 (done).
    TPlanNode *french = doc.Tree().TopLevel(0);
    ASSERT_EQ(french->Proxy()->Name(), QStringLiteral("French"));
    std::vector<TResultIndex::Match> tops;
    for (int i = 0; i < french->ChildCount(); ++i)
        tops.push_back({french->Child(i), index.PlanOfTop(french->Child(i))});
    const TResultDistribution d = TResultDistribution::Compute(tops, index);
    EXPECT_EQ(d.Learners(), 4);
    EXPECT_EQ(d.Done(), 2);
    EXPECT_EQ(d.Histogram(), (std::array<int, 10>{0, 0, 1, 0, 0, 0, 1, 0, 0, 1}));
    EXPECT_DOUBLE_EQ(d.Median(), 61);
    EXPECT_EQ(d.TotalSeconds(), 30 + 60 + 40 + 20 + 10 + 5);
    // The same as the place of the course's top node.
    EXPECT_EQ(index.Matches(french->Child(0)).size(), 5u);
}

TEST(ResultBins, TenthsWithTheEdgesInTheOuterBins)
{
    const std::pair<int, int> cases[] = {{-5, 0}, {0, 0},  {9, 0},   {10, 1}, {79, 7},
                                         {80, 8}, {99, 9}, {100, 9}, {250, 9}};
    for (const auto &[percent, bin] : cases)
        EXPECT_EQ(TResultDistribution::BinOf(percent), bin) << percent;
}

TEST(ArchiveFingerprint, SeesARewriteOfTheSameSizeAndTime)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("a.zip"));
    WriteZip(zip, {{QStringLiteral("a.xml"), QByteArray(200, 'a')}});
    const TArchiveFingerprint before = TArchiveFingerprint::Of(zip);
    ASSERT_TRUE(before.IsValid());
    EXPECT_EQ(TArchiveFingerprint::Of(zip), before);

    // Another content of the same length, compressed to the same size, at the same time.
    const QDateTime time = QFileInfo(zip).lastModified();
    WriteZip(zip, {{QStringLiteral("a.xml"), QByteArray(200, 'b')}});
    QFile file(zip);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    file.close();
    const TArchiveFingerprint after = TArchiveFingerprint::Of(zip);
    ASSERT_EQ(after.Size(), before.Size());
    ASSERT_EQ(after.ModifiedMs(), before.ModifiedMs());
    EXPECT_FALSE(after == before);

    EXPECT_FALSE(TArchiveFingerprint::Of(dir.filePath(QStringLiteral("gone.zip"))).IsValid());
}
