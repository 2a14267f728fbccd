// SPDX-License-Identifier: MIT
#include "support/planfixtures.h"

#include "document/designerdocument.h"
#include "document/korvatadataobject.h"
#include "document/nodestream.h"
#include "document/treeedits.h"
#include "plan/nodeproxy3.h"
#include "plan/unitlist.h"
#include "util/errors.h"
#include "util/messageservice.h"
#include "util/stream.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace apptest;
using P = TNodeProp;

namespace {
// Nodes of an open document are carried out of it in two forms, and both are checked here.
// TNodeStream turns nodes into a byte block and back for pasting through TTreeEditor, while
// TKorvataDataObject offers them as files, with a descriptor block of names and one plan document
// per index. Each test starts from an archive of two learners' plans opened in a document of its
// own. The nodes handed to either class stay owned by that document.
class NodeData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zip = dir.filePath(QStringLiteral("plans.zip"));
        WriteZip(zip, TwoFrenchLearners());
        doc.OpenCommandFiles({zip});
        // A fatal failure in SetUp keeps the test body from running, so folder() can index both
        // plans without a check.
        ASSERT_EQ(doc.Plans().size(), 2u);
    }
    TPlanNode *folder(int plan) const { return doc.Plans()[size_t(plan)].top->Child(0); }

    QTemporaryDir dir;
    QString zip;
    MessageRecorder messages;
    // Declared last, so the document is destroyed before the message recorder and the temporary
    // directory.
    TDesignerDocument doc;
};
} // namespace

TEST_F(NodeData, NodesTravelWithTypeAndInternalFieldsAndPasteAsCopies)
{
    TNodeProxy3 &x = *folder(0)->Child(0)->Proxy();
    x.SetInt(P::Level, 3);
    // Level is set just before, so its value 3 in the loaded copy shows that the block carries the
    // current state of the tree.
    const QByteArray block = TNodeStream::SaveNodes({folder(0)});
    std::vector<std::unique_ptr<TPlanNode>> nodes = TNodeStream::LoadNodes(block);
    ASSERT_EQ(nodes.size(), 1u);
    TPlanNode *copy = nodes[0].get();
    EXPECT_EQ(copy->Proxy()->VexaNodeType(), inFolder);
    EXPECT_EQ(copy->Proxy()->ID(), 500u);
    ASSERT_EQ(copy->ChildCount(), 2);
    EXPECT_EQ(copy->Child(0)->Proxy()->Int(P::Level), 3);
    EXPECT_EQ(copy->Child(1)->Proxy()->Int(P::ContentResultSum), 60);
    // Saving must leave the internal storing switched off on the original node, or later plan
    // output would include internal fields.
    EXPECT_FALSE(x.StoreInternal());
    // Pasted into bob's folder: a copy without results, with a new folder ID.
    TTreeEditor editor(doc);
    // Paste takes over the loaded nodes, so the result is looked up again in the target folder and
    // the earlier pointer is not used.
    ASSERT_TRUE(editor.Paste(std::move(nodes), folder(1)));
    TPlanNode *pasted = folder(1)->LastChild();
    EXPECT_NE(pasted->Proxy()->ID(), 500u);
    // The block itself kept the sum 60; the results are dropped by the paste.
    EXPECT_EQ(pasted->Child(1)->Proxy()->Int(P::ContentResultSum), 0);
    // Only the target plan counts as changed. Saving the nodes, and setting Level directly on the
    // proxy, mark nothing.
    EXPECT_EQ(doc.PlanFiles().ChangedFlags(), (std::vector<bool>{false, true}));
}

TEST_F(NodeData, DamagedBlocksAreRefused)
{
    const QByteArray good = TNodeStream::SaveNodes({folder(0)});
    QByteArray hugeCount = good;
    // The block begins with a little-endian node count. Writing through data() detaches the copy,
    // so the good block stays intact.
    qToLittleEndian(quint32(0x7fffffff), hugeCount.data());
    // Nothing at all, one byte too few, and a count far beyond the data must all end in the same
    // read error.
    for (const QByteArray &bytes : {QByteArray(), good.left(good.size() - 1), hugeCount}) {
        try {
            TNodeStream::LoadNodes(bytes);
            ADD_FAILURE() << bytes.size();
        } catch (const EStreamError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Stream read error"));
        }
    }
}

TEST_F(NodeData, DescriptorAndContentsOfTwoNodes)
{
    TPlanNode *a = folder(0);
    TPlanNode *b = folder(1)->Child(0);
    a->Proxy()->SetName(QStringLiteral("Leçon"));
    const TKorvataDataObject data(doc, {a, b});
    QByteArray block;
    ASSERT_EQ(data.GetData({QStringLiteral("FileGroupDescriptor"), 1, -1, 1}, block), drOk);
    // A four-byte count and two entries of 332 bytes, each 72 bytes of header and 260 of file
    // name: 4 + 2 * 332 = 668.
    ASSERT_EQ(block.size(), 4 + 2 * 332);
    EXPECT_EQ(qFromLittleEndian<quint32>(block.constData()), 2u);
    EXPECT_EQ(block.mid(4, 72), QByteArray(72, '\0'));
    // Built from a plain pointer, the byte array stops at the first zero byte, which ends the
    // name. The ç is the single Latin-1 byte 0xE7.
    EXPECT_EQ(QByteArray(block.constData() + 4 + 72), QByteArray("Le\xe7on.xml"));
    EXPECT_EQ(QByteArray(block.constData() + 4 + 332 + 72), data.FileName(b).toLatin1());
    // The last 250 bytes of the second name field are zero, so no stray memory follows the short
    // name.
    EXPECT_EQ(block.right(260 - 10), QByteArray(250, '\0'));

    QByteArray contents;
    // Index 1 picks the second node given to the data object, an exercise from the other plan.
    ASSERT_EQ(data.GetData({QStringLiteral("FileContents"), 1, 1, 4}, contents), drOk);
    TMemoryStream stream(contents);
    TUnitList plan;
    plan.LoadFromStream(stream);
    EXPECT_EQ(plan.Name(), QStringLiteral("exercise"));
    EXPECT_TRUE(plan.Params().HasName(QStringLiteral("Baggage")));
    EXPECT_EQ(plan.Attributes().ValueOf(QStringLiteral("ContentResultSum")), QStringLiteral("90"));
}

TEST_F(NodeData, DataRequestsAnswerTheErrorCodes)
{
    const TKorvataDataObject data(doc, {folder(0)});
    const TKorvataDataObject none(doc, {});
    const QString d = QStringLiteral("FileGroupDescriptor");
    const QString c = QStringLiteral("FileContents");
    struct Row
    {
        const TKorvataDataObject *object;
        TDataRequest request;
        TDataResult result;
    };
    // A request holds format, aspect, index and medium. The descriptor wants index -1 and medium
    // 1; contents want a node index, here only 0, and medium 4. An object without nodes fails even
    // when the aspect is wrong too, so that check comes first.
    const Row rows[] = {
        {&data, {d, 1, -1, 1}, drOk},
        {&data, {d, 2, -1, 1}, drBadAspect},
        {&data, {d, 1, 0, 1}, drBadIndex},
        {&data, {d, 1, -1, 4}, drBadMedium},
        {&none, {d, 1, -1, 1}, drFail},
        {&data, {c, 1, 0, 4}, drOk},
        {&none, {c, 2, 0, 4}, drFail},
        {&data, {c, 2, 0, 4}, drBadAspect},
        {&data, {c, 1, 1, 4}, drBadIndex},
        {&data, {c, 1, -1, 4}, drBadIndex},
        {&data, {c, 1, 0, 1}, drBadMedium},
        {&data, {QStringLiteral("Plain text"), 1, -1, 1}, drBadFormat},
    };
    for (const Row &row : rows) {
        QByteArray out;
        EXPECT_EQ(row.object->QueryGetData(row.request), row.result)
            << row.request.format.toStdString();
        EXPECT_EQ(row.object->GetData(row.request, out), row.result);
        // A refused request must leave the output empty.
        EXPECT_EQ(out.isEmpty(), row.result != drOk);
    }
}
