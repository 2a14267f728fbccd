// SPDX-License-Identifier: MIT
#include "support/formchildren.h"
#include "support/planfixtures.h"

#include "document/designerdocument.h"
#include "document/resultaggregator.h"
#include "gui/korvatadesignerform.h"

#include "document/treeroles.h"
#include "gui/plantreemodel.h"
#include "plan/nodeproxy3.h"
#include "plan/unitlist.h"
#include "util/errors.h"
#include "util/messageservice.h"
#include "util/stream.h"
#include <QLabel>
#include <QToolButton>

#include <QAbstractItemModelTester>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace apptest;
using P = TNodeProp;

namespace {
// Feeds the XML from memory to the document's own builder, so the nodes land in doc's tree and the
// result is a pointer into it. The name given here is what a plan without a UserName attribute
// shows as its user, and a parse error goes through to the caller as an exception.
TPlanNode *BuildFrom(TDesignerDocument &doc, const QByteArray &xml)
{
    TMemoryStream stream(xml);
    return doc.Builder().ParsePlanDocument(stream, QStringLiteral("plan.xml")).top;
}
} // namespace

TEST(TreeBuilding, ElementsGiveTypedNodesWithTheirRules)
{
    TDesignerDocument doc;
    TPlanTreeModel model(doc);
    // Attached before anything is built, so the model's signals are checked during the build as
    // well. Fatal mode aborts the run at the first inconsistent row or parent.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    TPlanNode *top =
        BuildFrom(doc, PlanXml({}, {QStringLiteral("<course Name=\"C\" EXPANDED=\"True\">"),
                                    QStringLiteral("<folder Name=\"T\" Test=\"True\">"),
                                    QStringLiteral("<folder Name=\"Inner\"/>"),
                                    QStringLiteral("<dialog ID=\"4\" VexaNodeType=\"inFolder\"/>"),
                                    QStringLiteral("</folder>"),
                                    QStringLiteral("<folder Name=\"Named\" CaptionID=\"7\"/>"),
                                    QStringLiteral("</course>")}));
    ASSERT_EQ(doc.Tree().TopLevelCount(), 1);
    EXPECT_EQ(top->Proxy()->VexaNodeType(), inCourse);
    EXPECT_EQ(top->Proxy()->UserName(), QStringLiteral("plan.xml"));
    TPlanNode *test = top->Child(0);
    EXPECT_TRUE(test->Proxy()->IsNameStored());
    // Inner has no Test attribute of its own; the value comes from the folder T around it.
    EXPECT_TRUE(test->Child(0)->Proxy()->Bool(P::Test)); // inherited while building
    // The tag decides the type: the element claims inFolder in its VexaNodeType attribute and
    // still becomes a dialog.
    const TNodeProxy3 &dialog = *test->Child(1)->Proxy();
    EXPECT_EQ(dialog.VexaNodeType(), inDialog);
    EXPECT_EQ(dialog.Int(P::ImageIndex), 13);
    // With both a Name and a CaptionID in the XML, the name is dropped and IsNameStored is false,
    // unlike folder T above, which has only a name.
    const TNodeProxy3 &named = *top->Child(1)->Proxy();
    EXPECT_EQ(named.Name(), QString()); // the caption wins
    EXPECT_FALSE(named.IsNameStored());
    EXPECT_EQ(model.rowCount(model.IndexOf(test)), 2);
    EXPECT_EQ(model.data(model.IndexOf(test), TreeRole::StaticText).toString(),
              QStringLiteral("Folder"));
}

TEST(TreeBuilding, UnknownTagFailsAndKeepsTheNodesBuilt)
{
    TDesignerDocument doc;
    TPlanTreeModel model(doc);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    try {
        BuildFrom(doc, PlanXml({}, {QStringLiteral("<course>"), QStringLiteral("<folder/>"),
                                    QStringLiteral("<lesson/>"), QStringLiteral("</course>")}));
        // FAIL returns from the test, so the node count below is checked only after the exception
        // was caught.
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unexpected Tag!"));
    }
    // Nothing is rolled back when the parse throws: the document still holds three nodes, and the
    // model over them has stayed consistent.
    EXPECT_EQ(doc.Tree().NodeCount(), 3);
}

TEST(TreeBuilding, GeneratedIdentifiersAreUniqueFrom800000)
{
    const quint32 first = TPlanTreeBuilder::NewUnitID();
    const quint32 second = TPlanTreeBuilder::NewUnitID();
    // Only a lower bound, because the counter is shared by the whole process and other code may
    // have drawn identifiers before. The next one must follow directly.
    EXPECT_GE(first, 800000u);
    EXPECT_EQ(second, first + 1);
    EXPECT_TRUE(TPlanTreeBuilder::IsGeneratedID(first));
    EXPECT_FALSE(TPlanTreeBuilder::IsGeneratedID(900000));
}

TEST(TreeModel, MovesDeletesAndResetsStayConsistent)
{
    TDesignerDocument doc;
    TPlanTreeModel model(doc);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    TPlanTree &tree = doc.Tree();
    TPlanNode *a = tree.AddChild(nullptr);
    TPlanNode *b = tree.AddChild(nullptr);
    std::vector<TPlanNode *> leaves;
    for (int i = 0; i < 5; ++i)
        leaves.push_back(tree.AddChild(a));
    // Leaves by number from here on: a starts as 0 1 2 3 4, and this move leaves a with 1 2 3 4
    // and b with 0.
    tree.Move(leaves[0], b);
    // The target row counts the node's old place too: 4 means behind all four children, and once
    // the node has left row 0 it ends up in row 3, giving 2 3 4 1.
    tree.Move(leaves[1], a, 4); // within the parent
    // Gives 4 2 3 1, so leaf 1 keeps row 3 although a sibling jumped over the others.
    tree.Move(leaves[4], a, 0);
    EXPECT_EQ(a->Child(0), leaves[4]);
    EXPECT_EQ(leaves[1]->Row(), 3);
    tree.Delete(leaves[2]);
    // Two top-level nodes and four leaves: a holds 4 3 1 and b holds 0.
    EXPECT_EQ(tree.NodeCount(), 6);
    // Takes two nodes from different rows of one parent in a single call; leaf 1 is left alone in
    // a and must report row 0.
    tree.MoveNodesToEnd({{leaves[3], b}, {leaves[4], b}});
    EXPECT_EQ(b->ChildCount(), 3);
    EXPECT_EQ(a->ChildCount(), 1);
    EXPECT_EQ(leaves[1]->Row(), 0);
    // A null parent means the top level. Deleting a takes its last leaf along, which leaves b with
    // its three children, four nodes in all, and b moves up to row 0.
    tree.DeleteChildrenIf(nullptr, [&](TPlanNode *n) { return n == a; });
    EXPECT_EQ(tree.TopLevelCount(), 1);
    EXPECT_EQ(b->Row(), 0);
    EXPECT_EQ(tree.NodeCount(), 4);
    EXPECT_EQ(model.rowCount(model.IndexOf(b)), 3);
}

TEST(Dispatch, TheFirstKnownEndingWins)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("y.zip"));
    WriteZip(zip, {{QStringLiteral("a.xml"), LearnerPlan("anna", "", "", "French", {80})}});
    const QString xml = dir.filePath(QStringLiteral("a.xml"));
    WriteFile(xml, LearnerPlan("bob", "", "", "Spanish", {80}));
    const QString txt = dir.filePath(QStringLiteral("x.txt"));
    struct Case
    {
        QStringList args;
        QString archive; // ArchiveFile afterwards
        QString topName; // name of the first top-level node, empty for none
        bool readOnly;
    };
    // Arguments are tried in order and unknown endings are skipped; x.txt is never even created.
    // Only the last ending counts, so Y.ZIP.txt is no archive and the plan after it is opened. A
    // single plan makes the document read-only, an archive does not.
    const Case cases[] = {
        {{}, QString(), QString(), false},
        {{txt}, QString(), QString(), false},
        {{txt, zip}, zip, QStringLiteral("French"), false},
        {{xml, zip}, xml, QStringLiteral("Course"), true},
        {{dir.filePath(QStringLiteral("Y.ZIP.txt")), xml}, xml, QStringLiteral("Course"), true},
    };
    for (const Case &c : cases) {
        // A fresh document for each case, so that no archive or read-only state carries over.
        TDesignerDocument doc;
        doc.OpenCommandFiles(c.args);
        EXPECT_EQ(doc.ArchiveFile(), c.archive) << c.args.join(' ').toStdString();
        const QString top =
            doc.Tree().TopLevelCount() ? doc.Tree().TopLevel(0)->Proxy()->Name() : QString();
        EXPECT_EQ(top, c.topName);
        EXPECT_EQ(doc.ReadOnly(), c.readOnly);
    }
    // A single plan document hangs under a synthetic "Course" node and is not recorded.
    TDesignerDocument doc;
    doc.OpenCommandFiles({xml});
    EXPECT_TRUE(doc.Plans().empty());
    EXPECT_EQ(doc.Tree().TopLevel(0)->Proxy()->VexaNodeType(), inRoot);
    EXPECT_EQ(doc.Tree().TopLevel(0)->Child(0)->Proxy()->UserName(), QStringLiteral("bob"));
    EXPECT_TRUE(doc.ReadOnly());
    // Endings compare without case: COURSE.BAG is opened as a course (and fails here).
    TKorvataDesignerForm form;
    TDesignerDocument &course = form.Document();
    // COURSE.BAG does not exist, so opening it throws. The valid archive behind it is not used as
    // a fallback, and the baggage path and the enabled button remain after the failure.
    EXPECT_THROW(course.OpenCommandFiles({dir.filePath(QStringLiteral("COURSE.BAG")), zip}),
                 Exception);
    EXPECT_TRUE(FormChild<QToolButton>(form, "OptionButton")->isEnabled());
    EXPECT_EQ(course.BaggageList(), dir.filePath(QStringLiteral("COURSE.BAG")));
}

TEST(Aggregation, ResultsTimesAndStopsReachTheParents)
{
    TDesignerDocument doc;
    TPlanTreeModel model(doc);
    // Column 4 is the result and column 6 the time.
    auto cell = [&](TPlanNode *n, int c) { return model.Cells().Text(n, c); };
    TPlanNode *top = BuildFrom(
        doc, PlanXml({}, {QStringLiteral("<course>"), QStringLiteral("<folder Name=\"F\">"),
                          QStringLiteral(
                              "<exercise ID=\"1\" ContentAvailableCount=\"1\" "
                              "ContentResultSum=\"80\" Elapsed=\"59\" States=\"[npsDone]\"/>"),
                          QStringLiteral("<exercise ID=\"2\" ContentAvailableCount=\"1\" "
                                         "ContentResultSum=\"60\" Elapsed=\"3541\"/>"),
                          QStringLiteral("</folder>"), QStringLiteral("<folder Name=\"Empty\"/>"),
                          QStringLiteral("</course>")}));
    TPlanNode *folder = top->Child(0);
    TPlanNode *second = folder->Child(1);
    TResultAggregator(doc.Builder()).AggregateResults(top, psNone);
    // (80 + 60) / 2 = 70, and below 59 s + 3541 s = 3600 s, shown as 1:00:00. The folder is not
    // done because the second exercise lacks npsDone.
    EXPECT_EQ(cell(folder, 4), QStringLiteral("70"));
    EXPECT_EQ(model.Cells().ImageIndex(folder, 4), 110);
    EXPECT_EQ(cell(folder->Child(0), 6), QStringLiteral("0:59"));
    EXPECT_EQ(cell(folder, 6), QStringLiteral("1:00:00"));
    EXPECT_FALSE(folder->Proxy()->IsDone());
    EXPECT_FALSE(top->Child(1)->Proxy()->IsDone()); // a folder without children is not done

    second->Proxy()->SetBool(P::StopResultPropagation, true);
    // Setting a stop flag does not recalculate the parents; each change needs a new aggregation.
    // Without the second exercise the folder's result is 80 / 1 = 80.
    TResultAggregator(doc.Builder()).AggregateResults(top, psNone);
    EXPECT_EQ(cell(folder, 4), QStringLiteral("80"));
    EXPECT_EQ(model.Cells().ImageIndex(folder, 4), 111);
    EXPECT_TRUE(folder->Proxy()->IsDone()); // the counted child is done
    EXPECT_EQ(model.data(model.IndexOf(second, 4), TreeRole::PropagationMark).toInt(),
              MarkKind::Filled);

    folder->Proxy()->SetBool(P::StopTimePropagation, true);
    TResultAggregator(doc.Builder()).AggregateResults(top, psNone);
    // Hollow, not filled: the time stop is set on the folder above, not on this exercise itself.
    EXPECT_EQ(model.Cells().PropagationMark(second, 6), MarkKind::Hollow);
    EXPECT_EQ(cell(folder, 6), QStringLiteral("1:00:00")); // still the sum of its children
    // The folder's hour is held back there, and the Empty folder adds none, so the course shows no
    // time.
    EXPECT_EQ(cell(top, 6), QString());
}

TEST(TreeBuilding, DisplayNameAppendsTheCaptionIndex)
{
    struct Case
    {
        const char *caption;
        const char *name;
        int index;
        const char *expected;
    };
    // An index of 3 is appended after a space; in the second case the name comes back without a
    // trailing 0. The last caption would lose its %1 and %2 if it were used as a QString::arg
    // pattern.
    const Case cases[] = {
        {"Test", "", 3, "Test 3"},
        {"", "Own name", 0, "Own name"},
        {"50%1 off %2", "", 2, "50%1 off %2 2"}, // placeholders in a caption stay as they are
    };
    for (const Case &c : cases) {
        TNodeProxy3 x;
        x.SetCaption(QString::fromUtf8(c.caption));
        x.SetName(QString::fromUtf8(c.name));
        x.SetInt(TNodeProp::CaptionIndex, c.index);
        EXPECT_EQ(TPlanTreeBuilder::NodeDisplayName(x), QString::fromUtf8(c.expected));
    }
}
