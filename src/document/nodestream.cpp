// SPDX-License-Identifier: MIT
#include "document/nodestream.h"

#include "plan/nodeproxy3.h"
#include "plan/plantree.h"
#include "plan/propertylist.h"
#include "util/errors.h"
#include "util/stream.h"

#include <QtEndian>

namespace {
// The smallest node: an empty property list (4 bytes) and a child count (4 bytes).
constexpr qint64 kMinNodeBytes = 8;

// Writes nodes with their subtrees to bytes and reads them back. The layout is the number of top
// nodes, then each node in pre-order as its property list followed by its child count. Counts are
// 32-bit little-endian. Both directions keep their own stack instead of recursing, so deep trees
// do not use up the call stack.
void WriteCount(TStream &stream, quint32 value)
{
    const quint32 le = qToLittleEndian(value);
    stream.WriteBuffer(&le, sizeof le);
}

quint32 ReadCount(TStream &stream)
{
    quint32 le = 0;
    if (stream.Read(&le, sizeof le) != qint64(sizeof le))
        throw EStreamError(QStringLiteral("Stream read error"));
    return qFromLittleEndian(le);
}

// Clears StoreInternal again however the work ends.
class InternalStore
{
public:
    explicit InternalStore(TNodeProxy3 &proxy) : m_proxy(proxy) { m_proxy.SetStoreInternal(true); }
    ~InternalStore() { m_proxy.SetStoreInternal(false); }

private:
    TNodeProxy3 &m_proxy;
};
} // namespace

void TNodeStream::SaveNode(TNodeProxy3 &proxy, TStream &stream)
{
    TPropertyList list;
    {
        // The inner scope switches StoreInternal off again before the list is written to the
        // stream.
        InternalStore internal(proxy);
        proxy.ForEachStoredProperty([&list](const TNodePropInfo &info, const QString &text) {
            list.SetValue(info.NameText(), text.isNull() ? QStringLiteral("?") : text);
        });
    }
    list.SaveToStream(stream);
}

void TNodeStream::LoadNode(TNodeProxy3 &proxy, TStream &stream)
{
    TPropertyList list;
    list.LoadFromStream(stream);
    // Being a guard object, it also resets the flag when SetPropValue throws.
    InternalStore internal(proxy);
    for (int i = 0; i < list.Count(); ++i) {
        const QString name = list.Names(i);
        if (name.compare(QLatin1String("EXPANDED"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("TOP"), Qt::CaseInsensitive) == 0)
            continue;
        proxy.SetPropValue(name, list.Values(i));
    }
}

QByteArray TNodeStream::SaveNodes(const std::vector<TPlanNode *> &nodes)
{
    TMemoryStream stream;
    WriteCount(stream, quint32(nodes.size()));
    // Reversed, so that the first top node lies at the back and is taken first.
    std::vector<TPlanNode *> stack(nodes.rbegin(), nodes.rend());
    while (!stack.empty()) {
        TPlanNode *node = stack.back();
        stack.pop_back();
        SaveNode(*node->Proxy(), stream);
        WriteCount(stream, quint32(node->ChildCount()));
        // Pushed last to first for the same reason: with children A and B, A and its whole subtree
        // are written before B.
        for (int i = node->ChildCount() - 1; i >= 0; --i)
            stack.push_back(node->Child(i));
    }
    return stream.Data();
}

std::vector<std::unique_ptr<TPlanNode>> TNodeStream::LoadNodes(QByteArrayView bytes)
{
    TMemoryStream stream(QByteArray(bytes.data(), bytes.size()));
    // The product is formed in 64 bits so that a large count cannot wrap. A count of 3 needs 24
    // bytes, so with 20 left it is refused.
    auto checkCount = [&stream](quint32 count) {
        // Each node announced needs its minimal bytes: no allocation beyond what is there.
        if (qint64(count) * kMinNodeBytes > stream.Size() - stream.Position())
            throw EStreamError(QStringLiteral("Stream read error"));
    };
    const quint32 topCount = ReadCount(stream);
    checkCount(topCount);
    std::vector<std::unique_ptr<TPlanNode>> tops;
    tops.reserve(topCount);
    // Nodes whose children are still to be read, with the number left.
    std::vector<std::pair<TPlanNode *, quint32>> open;
    TPlanTree builder;
    for (quint32 t = 0; t < topCount; ++t) {
        tops.push_back(builder.CreateNode());
        TPlanNode *node = tops.back().get();
        // For a top node with leaves A and B, open holds (top, 2). Reading A lowers it to 1 and B
        // to 0, then the entry is dropped and the loop ends.
        for (;;) {
            LoadNode(*node->Proxy(), stream);
            const quint32 children = ReadCount(stream);
            checkCount(children);
            if (children > 0)
                open.emplace_back(node, children);
            // Finishing a last child can complete several ancestors at once, so this is a loop.
            while (!open.empty() && open.back().second == 0)
                open.pop_back();
            if (open.empty())
                break;
            --open.back().second;
            std::unique_ptr<TPlanNode> child = builder.CreateNode();
            node = child.get();
            // Attached before it is read, so the child is already owned through tops if LoadNode
            // throws. The raw pointer was taken before the move.
            TPlanTree::AppendDetached(open.back().first, std::move(child));
        }
    }
    return tops;
}
