// SPDX-License-Identifier: MIT
#include "support/planfixtures.h"

#include "document/designerdocument.h"
#include "document/planreplacement.h"
#include "plan/nodeproxy3.h"
#include "plan/unitlist.h"
#include "util/errors.h"
#include "util/messageservice.h"
#include "util/stream.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace apptest;
using P = TNodeProp;

namespace {
// Every node of the tree in pre-order with its name and totals (groups included), the plans'
// documents as saving writes them, their changed flags and the modified state.
struct Snapshot
{
    QStringList nodes;
    std::vector<QByteArray> documents;
    std::vector<bool> flags;
    bool modified = false;
    bool operator==(const Snapshot &) const = default;
};

Snapshot Take(const TDesignerDocument &doc)
{
    Snapshot s;
    doc.Tree().ForEachPreOrder(nullptr, [&](TPlanNode *n) {
        const TNodeProxy3 &x = *n->Proxy();
        s.nodes << QStringLiteral("%1%2 %3/%4 %5")
                       .arg(QString(n->Depth() * 2, QLatin1Char(' ')),
                            TPlanTreeBuilder::NodeDisplayName(x))
                       .arg(x.Int(P::ContentResultSum))
                       .arg(x.Int(P::ContentAvailableCount))
                       .arg(x.Int(P::Elapsed));
    });
    for (const TPlanRecord &plan : doc.Plans())
        s.documents.push_back(doc.PlanFiles().Document(plan)->SaveToBytes());
    s.flags = doc.PlanFiles().ChangedFlags();
    s.modified = doc.Modified();
    return s;
}

std::unique_ptr<TUnitList> Parse(const QByteArray &xml)
{
    auto doc = std::make_unique<TUnitList>();
    TMemoryStream stream(xml);
    doc->LoadFromStream(stream);
    return doc;
}

const QByteArray kAnnaNew = LearnerPlan("anna", "Anna", "Berg", "French", {10, 20, 30});
const QByteArray kCarlNew = LearnerPlan("carl", "", "", "Spanish", {});

Entries Archive(const QByteArray &anna, const QByteArray &carl)
{
    return {{QStringLiteral("a.xml"), anna},
            {QStringLiteral("b.xml"), LearnerPlan("bob", "", "", "French", {90})},
            {QStringLiteral("c.xml"), carl}};
}
} // namespace

// Two of three plans (of two courses, grouped) replaced by new documents: the tree and the group
// totals are what reading the new documents shows, only those plans are changed; undo puts
// every plan back byte for byte with its flags, redo replaces them again.
TEST(PlanReplacement, ReplacedPlansReadAsNewAndUndoPutsEveryPlanBack)
{
    QTemporaryDir dir;
    const MessageRecorder messages;
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    WriteZip(zip, Archive(LearnerPlan("anna", "Anna", "Berg", "French", {80, 60}),
                          LearnerPlan("carl", "", "", "Spanish", {50})));
    TDesignerDocument doc;
    doc.OpenCommandFiles({zip});
    ASSERT_EQ(doc.Plans().size(), 3u);
    ASSERT_EQ(doc.GroupMode(), 2);
    const Snapshot before = Take(doc);

    const QString freshZip = dir.filePath(QStringLiteral("fresh.zip"));
    WriteZip(freshZip, Archive(kAnnaNew, kCarlNew));
    TDesignerDocument fresh;
    fresh.OpenCommandFiles({freshZip});
    Snapshot expected = Take(fresh);
    expected.flags = {true, false, true};
    expected.modified = true;

    std::vector<TPlanReplacement::Plan> plans;
    plans.push_back({0, Parse(kAnnaNew)});
    plans.push_back({2, Parse(kCarlNew)});
    std::unique_ptr<TPlanReplacement> edit =
        TPlanReplacement::Apply(doc, std::move(plans), QStringLiteral("Update"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->ReplacedPlans(), (std::vector<size_t>{0, 2}));
    const Snapshot after = Take(doc);
    EXPECT_EQ(after, expected);
    EXPECT_EQ(doc.PlanFiles().IndexOf(doc.Plans()[0].top), 0);

    edit->Undo();
    EXPECT_EQ(Take(doc), before);
    edit->Redo();
    EXPECT_EQ(Take(doc), after);
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.texts().join('\n').toStdString();
}

// Nothing is replaced in a read-only document, nor a plan whose reading reported an error.
TEST(PlanReplacement, LeavesReadOnlyDocumentsAndPlansThatReadWithErrors)
{
    QTemporaryDir dir;
    const MessageRecorder messages;
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    // Anna's document has an attribute without quotes: the reader skips it and reports it.
    WriteZip(zip, Archive(LearnerPlan("anna", "", "", "French", {80},
                                      QStringLiteral(">\n<folder Name=Kept ID=\"600\"/")),
                          LearnerPlan("carl", "", "", "Spanish", {50})));
    TDesignerDocument doc;
    doc.OpenCommandFiles({zip});
    ASSERT_EQ(doc.Plans().size(), 3u);
    ASSERT_FALSE(doc.Plans()[0].readError.isEmpty());
    const Snapshot before = Take(doc);

    std::vector<TPlanReplacement::Plan> plans;
    plans.push_back({0, Parse(kAnnaNew)});
    EXPECT_EQ(TPlanReplacement::Apply(doc, std::move(plans), QStringLiteral("Update")), nullptr);
    EXPECT_EQ(Take(doc), before);

    doc.SetReadOnly(true);
    plans.clear();
    plans.push_back({2, Parse(kCarlNew)});
    EXPECT_EQ(TPlanReplacement::Apply(doc, std::move(plans), QStringLiteral("Update")), nullptr);
    EXPECT_EQ(Take(doc), before);
}

// A new document that cannot be built (an element the reader knows no node for) raises its
// error, and every plan keeps its own nodes, the one replaced before it too.
TEST(PlanReplacement, ADocumentThatCannotBeBuiltLeavesEveryPlanAsItWas)
{
    QTemporaryDir dir;
    const MessageRecorder messages;
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    WriteZip(zip, Archive(LearnerPlan("anna", "", "", "French", {80}),
                          LearnerPlan("carl", "", "", "Spanish", {50})));
    TDesignerDocument doc;
    doc.OpenCommandFiles({zip});
    ASSERT_EQ(doc.Plans().size(), 3u);
    const Snapshot before = Take(doc);

    std::vector<TPlanReplacement::Plan> plans;
    plans.push_back({0, Parse(kAnnaNew)});
    plans.push_back(
        {2, Parse(PlanXml(QStringLiteral("UserName=\"carl\""),
                          {"<course Name=\"Spanish\">", "<bogus ID=\"1\"/>", "</course>"}))});
    EXPECT_THROW(TPlanReplacement::Apply(doc, std::move(plans), QStringLiteral("Update")),
                 Exception);
    EXPECT_EQ(Take(doc), before);
    for (size_t i = 0; i < doc.Plans().size(); ++i)
        EXPECT_EQ(doc.PlanFiles().IndexOf(doc.Plans()[i].top), int(i));
}
