// SPDX-License-Identifier: MIT
#include "migration/planmigration.h"

#include "plan/nodeproxy3state.h"
#include "plan/unitlist.h"
#include "util/errors.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace {

constexpr quint32 kFirstGeneratedID = 800000;
constexpr quint32 kLastGeneratedID = 899999;

bool IsGenerated(quint32 id)
{
    return id >= kFirstGeneratedID && id <= kLastGeneratedID;
}

// What nodes are matched by: the element name (as its number among the names of the plan
// dialect; any other name, which no plan builds, as one more) and the "ID".
struct Key
{
    quint32 tag = 0;
    quint32 id = 0;
    bool operator==(const Key &) const = default;
};
size_t qHash(const Key &key, size_t seed = 0)
{
    return ::qHash((quint64(key.tag) << 32) | key.id, seed);
}

quint32 TagOf(const QByteArray &name)
{
    static const char *const kNames[] = {"course",  "folder",      "dialog",   "unittext",
                                         "word",    "wordfolder",  "exercise", "query",
                                         "trainer", "conversation"};
    for (quint32 i = 0; i < std::size(kNames); ++i)
        if (name == kNames[i])
            return i;
    return quint32(std::size(kNames));
}

quint32 IdOf(const TUnitList &element)
{
    const QByteArrayView text = element.Attributes().ValueOfUtf8("ID");
    bool ok = false;
    const quint32 id = QByteArray::fromRawData(text.data(), text.size()).trimmed().toUInt(&ok);
    return ok ? id : 0;
}

// A document flattened in pre-order: index 0 is the root.
struct FlatNode
{
    const TUnitList *element = nullptr; // not owned; none once the document may have gone
    int parent = -1;
    Key key;
    int ordinal = 0;
    int place = 0;      // among its parent's children
    int firstChild = 0; // in the tree's list of children
    int childCount = 0;
};

class FlatTree
{
public:
    // indexed: places and keys are looked up in the tree (the course versions); a plan is only
    // walked.
    explicit FlatTree(const TUnitList &root, bool indexed = false)
    {
        // An element's children get their slots in the shared list when the element is reached;
        // each child fills its slot when it is reached in turn.
        struct Pending
        {
            const TUnitList *element;
            int parent;
            int place;
        };
        std::vector<Pending> stack{{&root, -1, 0}};
        while (!stack.empty()) {
            const Pending next = stack.back();
            stack.pop_back();
            const int index = int(m_nodes.size());
            FlatNode node;
            node.element = next.element;
            node.parent = next.parent;
            node.place = next.place;
            node.key = {TagOf(next.element->NameUtf8()), IdOf(*next.element)};
            node.firstChild = int(m_children.size());
            node.childCount = next.element->ChildCount();
            m_children.resize(m_children.size() + size_t(node.childCount));
            if (next.parent >= 0)
                m_children[size_t(m_nodes[size_t(next.parent)].firstChild + next.place)] = index;
            m_nodes.push_back(node);
            for (int i = node.childCount - 1; i >= 0; --i)
                stack.push_back({next.element->Child(i), index, i});
        }
        numberSiblings();
        if (indexed)
            index();
    }

    // The node's element is another one (a copy of it).
    void SetElement(int index, const TUnitList *element)
    {
        m_nodes[size_t(index)].element = element;
    }

    // The document's elements are not looked at any more (it may go).
    void ForgetElements()
    {
        for (FlatNode &node : m_nodes)
            node.element = nullptr;
    }

    bool HasKey(const Key &key) const { return !WithKey(key).empty(); }
    // The nodes below the root with that key in document order (none: empty).
    std::span<const int> WithKey(const Key &key) const
    {
        const quint64 wanted = Packed(key);
        const auto [first, last] = std::equal_range(
            m_keyed.begin(), m_keyed.end(), wanted,
            [this](const auto &a, const auto &b) { return packedOf(a) < packedOf(b); });
        return std::span<const int>(first, last);
    }

    int Count() const { return int(m_nodes.size()); }
    const FlatNode &operator[](int index) const { return m_nodes[size_t(index)]; }
    std::span<const int> Children(int index) const
    {
        const FlatNode &node = m_nodes[size_t(index)];
        return std::span<const int>(m_children)
            .subspan(size_t(node.firstChild), size_t(node.childCount));
    }
    // The child of parent with that key and ordinal, or -1.
    int Find(int parent, const Key &key, int ordinal) const
    {
        const FlatNode &node = m_nodes[size_t(parent)];
        const auto first = m_sortedChildren.begin() + node.firstChild;
        const auto last = first + node.childCount;
        const std::pair<quint64, int> wanted{Packed(key), ordinal};
        const auto it = std::lower_bound(
            first, last, wanted, [this](int child, const auto &w) { return placeOf(child) < w; });
        return it != last && placeOf(*it) == wanted ? *it : -1;
    }
    // The IDs from below the root down to the node, joined by "/".
    QString Path(int index) const
    {
        QStringList ids;
        for (int i = index; i > 0; i = m_nodes[size_t(i)].parent)
            ids.prepend(QString::number(m_nodes[size_t(i)].key.id));
        return ids.join(QLatin1Char('/'));
    }

private:
    static quint64 Packed(const Key &key) { return (quint64(key.tag) << 32) | key.id; }
    // A node's key, or the key given.
    quint64 packedOf(int node) const { return Packed(m_nodes[size_t(node)].key); }
    quint64 packedOf(quint64 key) const { return key; }
    std::pair<quint64, int> placeOf(int node) const
    {
        return {packedOf(node), m_nodes[size_t(node)].ordinal};
    }

    // Each node's ordinal among its siblings of the same key. A parent's few children are
    // compared with each other; many are sorted by key, so that no parent costs the square of
    // its children.
    void numberSiblings()
    {
        std::vector<std::pair<quint64, int>> sorted;
        for (const FlatNode &parent : m_nodes) {
            const std::span<const int> children = Children(int(&parent - m_nodes.data()));
            if (children.size() <= 8) {
                for (size_t i = 1; i < children.size(); ++i) {
                    FlatNode &node = m_nodes[size_t(children[i])];
                    for (size_t j = 0; j < i; ++j)
                        node.ordinal += m_nodes[size_t(children[j])].key == node.key;
                }
                continue;
            }
            sorted.clear();
            for (const int child : children) {
                const Key &key = m_nodes[size_t(child)].key;
                sorted.emplace_back((quint64(key.tag) << 32) | key.id, child);
            }
            // Children are in document order, so equal keys stay in that order by index.
            std::sort(sorted.begin(), sorted.end());
            for (size_t i = 1; i < sorted.size(); ++i)
                if (sorted[i].first == sorted[i - 1].first)
                    m_nodes[size_t(sorted[i].second)].ordinal =
                        m_nodes[size_t(sorted[i - 1].second)].ordinal + 1;
        }
    }

    // The lookups by place and by key, as sorted lists searched by halves: each parent's
    // children by key and ordinal, and the nodes below the root by key in document order. A
    // course has mostly keys of one node; lists cost a few bytes per node where tables would
    // cost tens.
    void index()
    {
        m_sortedChildren = m_children;
        for (const FlatNode &node : m_nodes) {
            const auto first = m_sortedChildren.begin() + node.firstChild;
            std::sort(first, first + node.childCount,
                      [this](int a, int b) { return placeOf(a) < placeOf(b); });
        }
        m_keyed.resize(m_nodes.empty() ? 0 : m_nodes.size() - 1);
        for (size_t i = 0; i < m_keyed.size(); ++i)
            m_keyed[i] = int(i + 1);
        std::stable_sort(m_keyed.begin(), m_keyed.end(),
                         [this](int a, int b) { return packedOf(a) < packedOf(b); });
    }

    std::vector<FlatNode> m_nodes;
    std::vector<int> m_children; // each node's children, one range per node
    // Indexed: the same ranges, each sorted by key and ordinal.
    std::vector<int> m_sortedChildren;
    std::vector<int> m_keyed; // indexed: the nodes below the root by key, in document order
};

// Pairs the nodes of two documents, walking the first one only, so that pairing a plan with a
// large course costs what the plan holds: first in place (same key and ordinal under paired
// parents), then a node whose place found nothing with the next unpaired node of its key
// elsewhere in the second document, in document order. Roots always pair; generated
// identifiers never do. preferred: nodes of the first document that pair elsewhere before the
// others (the nodes a plan retired before), or empty.
struct Matching
{
    std::vector<int> aToB; // per node of the first document, -1 when unpaired
    // The paired nodes of the second one: a list when the first one is about as large (two
    // versions of the course), a table of the few otherwise (a plan against a version).
    std::vector<int> bToAList;
    QHash<int, int> bToA;
    bool identity = false; // the documents are one: every node pairs with itself

    int B(int a) const { return aToB[size_t(a)]; }
    int A(int b) const
    {
        if (identity)
            return b;
        return bToAList.empty() ? bToA.value(b, -1) : bToAList[size_t(b)];
    }
};

Matching Match(const FlatTree &a, const FlatTree &b, const std::vector<bool> &preferred = {})
{
    Matching m;
    m.aToB.assign(size_t(a.Count()), -1);
    if (qint64(a.Count()) * 8 >= b.Count())
        m.bToAList.assign(size_t(b.Count()), -1);
    auto pair = [&m](int i, int j) {
        m.aToB[size_t(i)] = j;
        if (m.bToAList.empty())
            m.bToA.insert(j, i);
        else
            m.bToAList[size_t(j)] = i;
    };
    auto paired = [&m](int j) { return m.A(j) >= 0; };
    pair(0, 0);
    auto inPlace = [&](int i) {
        const FlatNode &n = a[i];
        const int parent = m.aToB[size_t(n.parent)];
        if (parent < 0)
            return -1;
        const int j = b.Find(parent, n.key, n.ordinal);
        return j >= 0 && !paired(j) ? j : -1;
    };
    std::vector<int> left;
    for (int i = 1; i < a.Count(); ++i) {
        if (IsGenerated(a[i].key.id))
            continue;
        if (const int j = inPlace(i); j >= 0)
            pair(i, j);
        else
            left.push_back(i);
    }
    if (!preferred.empty())
        std::stable_partition(left.begin(), left.end(),
                              [&preferred](int i) { return preferred[size_t(i)]; });
    // Per key the first candidate that may still be free: those before it are all paired.
    QHash<Key, size_t> cursor;
    for (int i : left) {
        int j = inPlace(i); // the parent may have been paired in this loop
        const std::span<const int> candidates =
            j < 0 ? b.WithKey(a[i].key) : std::span<const int>();
        if (!candidates.empty()) {
            size_t &at = cursor[a[i].key];
            while (at < candidates.size() && (paired(candidates[at]) || candidates[at] == 0))
                ++at;
            if (at < candidates.size())
                j = candidates[at];
        }
        if (j >= 0)
            pair(i, j);
    }
    return m;
}

// The attributes a learner's work writes: never taken from a course version.
bool IsLearnerAttribute(QByteArrayView name)
{
    static const char *const kNames[] = {"Date",
                                         "Elapsed",
                                         "BookmarkText",
                                         "BookmarkDate",
                                         "BookmarkLeft",
                                         "BookmarkTop",
                                         "BookmarkWidth",
                                         "BookmarkHeight",
                                         "ContentAvailableCount",
                                         "ContentResultCount",
                                         "ContentResultSum",
                                         "ContentCorrectionCount",
                                         "PronunciationAvailableCount",
                                         "PronunciationResultCount",
                                         "PronunciationResultSum",
                                         "PronunciationCorrectionCount",
                                         "DictationAvailableCount",
                                         "DictationResultCount",
                                         "DictationResultSum",
                                         "DictationCorrectionCount",
                                         "SubscriptionStarted"};
    for (const char *n : kNames)
        if (name.compare(QByteArrayView(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The flags a learner's work sets.
constexpr TNodeProxy3States kLearnerStates =
    StateBit(npsDone) | StateBit(npsBookmarkVisible) | StateBit(npsBookmarkCollapsed) |
    StateBit(npsBookmarkOutline) | StateBit(npsContentResultAvailable) |
    StateBit(npsPronunciationResultAvailable);

std::optional<TNodeProxy3States> StatesOf(const std::optional<QByteArray> &text)
{
    if (!text)
        return DefaultNodeStates;
    TNodeProxy3States states = 0;
    if (PlainNodeStatesFromBytes(*text, states))
        return states;
    try {
        return NodeStatesFromText(QString::fromUtf8(*text));
    } catch (const Exception &) {
        return std::nullopt;
    }
}

std::optional<QByteArray> ValueOf(const TPropertyList *list, QByteArrayView name)
{
    int index = -1;
    if (!list || !list->FindUtf8(name, index))
        return std::nullopt;
    return list->ValueUtf8(index).toByteArray();
}

// Whether an element's own attributes hold a learner's work.
bool HoldsResults(const TUnitList &element)
{
    const TPropertyList &a = element.Attributes();
    for (int i = 0; i < a.Count(); ++i) {
        const QByteArrayView name = a.NameUtf8(i);
        if (name.compare(QByteArrayView("States"), Qt::CaseInsensitive) == 0) {
            const auto states = StatesOf(a.ValueUtf8(i).toByteArray());
            if (states && (*states & (StateBit(npsDone) | StateBit(npsBookmarkVisible))))
                return true;
        } else if (IsLearnerAttribute(name) &&
                   name.compare(QByteArrayView("ContentAvailableCount"), Qt::CaseInsensitive) &&
                   name.compare(QByteArrayView("PronunciationAvailableCount"),
                                Qt::CaseInsensitive) &&
                   name.compare(QByteArrayView("DictationAvailableCount"), Qt::CaseInsensitive) &&
                   name.compare(QByteArrayView("SubscriptionStarted"), Qt::CaseInsensitive)) {
            const QByteArray v = a.ValueUtf8(i).toByteArray().trimmed();
            if (!v.isEmpty() && v != "0" && v != "0.0" && v != "00:00:00")
                return true;
        }
    }
    return false;
}

QString LabelOf(const TUnitList &element)
{
    return element.Attributes().ValueOf(QStringLiteral("Name"));
}

bool IsRetiredFolder(const TUnitList &element);

// The working tree of one migration: nodes that point at their elements and can be moved.
struct WorkNode
{
    const TUnitList *plan = nullptr; // the plan's element (none for an added node)
    bool hasOld = false;             // matched with a node of the old version
    // That node's attributes where the author changed them (or the plan serves as old): the
    // old version's document is not kept.
    const TPropertyList *oldAttributes = nullptr;
    const TUnitList *newEl = nullptr;  // the matched element of the new version
    bool authorKeptAttributes = false; // the old and the new element have the same attributes
    std::unique_ptr<TUnitList> made;   // an element made here (the retired folder)
    int parent = -1;
    std::vector<int> children;
    bool gone = false; // dropped or taken out
};

} // namespace

// --- totals and report texts --------------------------------------------------------------

QString TPlanTotals::ContentText() const
{
    if (contentResultCount <= 0)
        return QStringLiteral("-");
    return QStringLiteral("%1%").arg(contentResultSum / contentResultCount);
}

QString TPlanTotals::Text() const
{
    return QStringLiteral("%1 nodes, content %2/%3 (%4), pronunciation %5/%6, time %7 s")
        .arg(nodes)
        .arg(contentResultSum)
        .arg(contentResultCount)
        .arg(ContentText())
        .arg(pronunciationResultSum)
        .arg(pronunciationResultCount)
        .arg(elapsed);
}

QStringList TMigrationReport::Lines() const
{
    QStringList lines;
    lines << QStringLiteral("kept %1, moved %2, new %3, retired %4, dropped %5, parent deleted "
                            "%6, moved by tutor %7, tutor's nodes %8")
                 .arg(kept)
                 .arg(moved.size())
                 .arg(added.size())
                 .arg(retired.size())
                 .arg(dropped.size())
                 .arg(parentMissing.size())
                 .arg(movedByTutor.size())
                 .arg(tutorNodes);
    if (planServedAsOld)
        lines << QStringLiteral("no old version given: the plan served as the old version");
    if (oldBaggage != newBaggage)
        lines << QStringLiteral("course: %1 -> %2").arg(oldBaggage, newBaggage);
    auto node = [](const TMigrationNode &n) {
        return QStringLiteral("%1 %2").arg(n.type).arg(n.id) +
               (n.label.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(n.label)) +
               (n.nodes > 1 ? QStringLiteral(" (%1 nodes)").arg(n.nodes) : QString());
    };
    for (const TMigrationNode &n : moved)
        lines << QStringLiteral("moved: %1: %2 -> %3").arg(node(n), n.path, n.newPath);
    for (const TMigrationNode &n : added)
        lines << QStringLiteral("new: %1: %2").arg(node(n), n.path);
    for (const TMigrationNode &n : retired)
        lines << QStringLiteral("retired: %1: %2").arg(node(n), n.path);
    for (const TMigrationNode &n : dropped)
        lines << QStringLiteral("dropped: %1: %2").arg(node(n), n.path);
    for (const TMigrationNode &n : parentMissing)
        lines << QStringLiteral("not added, parent deleted: %1: %2").arg(node(n), n.path);
    for (const TMigrationNode &n : movedByTutor)
        lines << QStringLiteral("left where the tutor moved it: %1: %2").arg(node(n), n.path);
    if (totalsKnown)
        lines << QStringLiteral("totals: %1 -> %2").arg(before.Text(), after.Text());
    return lines;
}

// --- the migration ------------------------------------------------------------------------

namespace {
// The nodes of the new version, in its order, that the old one lacks or holds under another
// parent: all that a migration places.
std::vector<int> ChangedNodes(const FlatTree &oldTree, const FlatTree &newTree,
                              const Matching &oldToNew)
{
    std::vector<int> changed;
    for (int n = 1; n < newTree.Count(); ++n) {
        const int o = oldToNew.A(n);
        if (o < 0 || oldToNew.B(oldTree[o].parent) != newTree[n].parent)
            changed.push_back(n);
    }
    return changed;
}
} // namespace

namespace {
// The attributes of every node of a document, in one block of bytes: per node its entries in
// order, each name and value after its length. Far smaller than the document's elements, so
// that a version's unit list may go while its attributes are still to be compared.
class AttributeCopies
{
public:
    explicit AttributeCopies(const FlatTree &tree)
    {
        m_starts.reserve(size_t(tree.Count()) + 1);
        for (int i = 0; i < tree.Count(); ++i) {
            m_starts.push_back(qsizetype(m_bytes.size()));
            tree[i].element->Attributes().ForEachUtf8(
                [this](int, QByteArrayView name, QByteArrayView value) {
                    append(name);
                    append(value);
                });
        }
        m_starts.push_back(qsizetype(m_bytes.size()));
        m_bytes.shrink_to_fit();
    }

    // Whether the node's attributes are those of list, entry for entry.
    bool Equals(int node, const TPropertyList &list) const
    {
        int count = 0;
        bool same = true;
        forEach(node, [&](QByteArrayView name, QByteArrayView value) {
            same = same && count < list.Count() && list.NameUtf8(count) == name &&
                   list.ValueUtf8(count) == value;
            ++count;
        });
        return same && count == list.Count();
    }

    // The node's attributes as the document held them.
    TPropertyList List(int node) const
    {
        TPropertyList list;
        forEach(node, [&list](QByteArrayView name, QByteArrayView value) {
            list.Add({QString::fromUtf8(name), QString::fromUtf8(value)});
        });
        return list;
    }

private:
    void append(QByteArrayView bytes)
    {
        const quint32 length = quint32(bytes.size());
        const char *const l = reinterpret_cast<const char *>(&length);
        m_bytes.insert(m_bytes.end(), l, l + sizeof length);
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    }

    template<class F> void forEach(int node, F f) const
    {
        const char *at = m_bytes.data() + m_starts[size_t(node)];
        const char *const end = m_bytes.data() + m_starts[size_t(node) + 1];
        auto next = [&at] {
            quint32 length = 0;
            std::memcpy(&length, at, sizeof length);
            const QByteArrayView bytes(at + sizeof length, qsizetype(length));
            at += sizeof length + length;
            return bytes;
        };
        while (at < end) {
            const QByteArrayView name = next();
            f(name, next());
        }
    }

    std::vector<char> m_bytes;
    std::vector<qsizetype> m_starts; // per node, and the end
};
} // namespace

struct TPlanMigration::Version::Index
{
    Index(const TUnitList &unitList, Copy copy) : tree(unitList, true), copy(copy)
    {
        if (copy != Copy::AsOldVersion)
            return;
        attributes = std::make_unique<AttributeCopies>(tree);
        tree.ForgetElements();
    }
    FlatTree tree;
    Copy copy;
    // The nodes' attributes when the tree does not point into the unit list; they go once the
    // migration has compared them with the new version's.
    std::unique_ptr<AttributeCopies> attributes;
};

TPlanMigration::Version::Version(const TUnitList &unitList)
    : d(std::make_unique<Index>(unitList, Copy::Nothing))
{
}

TPlanMigration::Version::Version(const TUnitList &unitList, Copy copy)
    : d(std::make_unique<Index>(unitList, copy))
{
}

TPlanMigration::Version::~Version() = default;

class TPlanMigration::Private
{
public:
    Private(std::unique_ptr<Version> newIndex, std::unique_ptr<Version> oldIndex,
            const QString &baggage)
        : newVersion(std::move(newIndex)), oldVersion(std::move(oldIndex)),
          newTree(newVersion->d->tree), oldTree(oldVersion ? &oldVersion->d->tree : nullptr),
          baggageList(baggage)
    {
        rootId = (oldTree ? *oldTree : newTree)[0].key.id;
        if (!oldTree)
            return;
        oldToNew = Match(*oldTree, newTree);
        changed = ChangedNodes(*oldTree, newTree, oldToNew);
        sameAttributes.resize(size_t(oldTree->Count()));
        const AttributeCopies *copies = oldVersion->d->attributes.get();
        for (int o = 0; o < oldTree->Count(); ++o) {
            const int n = oldToNew.B(o);
            if (n < 0)
                continue;
            const TPropertyList &fresh = newTree[n].element->Attributes();
            if (copies) {
                sameAttributes[size_t(o)] = copies->Equals(o, fresh);
                if (!sameAttributes[size_t(o)])
                    changedOldAttributes.insert(o, copies->List(o));
                continue;
            }
            const TPropertyList &old = (*oldTree)[o].element->Attributes();
            sameAttributes[size_t(o)] = old == fresh;
            // What merging a plan's node reads of the old version: the document may go.
            if (!sameAttributes[size_t(o)])
                changedOldAttributes.insert(o, old);
        }
        oldTree->ForgetElements();
        oldVersion->d->attributes.reset(); // the changed ones are copied
        if (newVersion->d->copy == Version::Copy::AsNewVersion)
            copyNewElements(newVersion->d->tree);
    }

    // Copies of the elements of the new version that migrating a plan reads: the ones the
    // author added or moved (placed, reported) and those whose attributes the author changed
    // (merged). Every other node of the new version is matched with an old one whose
    // attributes it has: merging leaves the plan's as they are and reads nothing of it, so an
    // empty element stands in for it.
    void copyNewElements(FlatTree &tree)
    {
        std::vector<bool> read(size_t(tree.Count()), false);
        for (const int n : changed)
            read[size_t(n)] = true;
        for (int o = 0; o < oldTree->Count(); ++o)
            if (const int n = oldToNew.B(o); n >= 0 && !sameAttributes[size_t(o)])
                read[size_t(n)] = true;
        for (int n = 0; n < tree.Count(); ++n) {
            if (!read[size_t(n)]) {
                tree.SetElement(n, &standIn);
                continue;
            }
            const TUnitList &element = *tree[n].element;
            auto copy = std::make_unique<TUnitList>(element.Name());
            copy->Attributes() = element.Attributes();
            tree.SetElement(n, copy.get());
            newElements.push_back(std::move(copy));
        }
    }

    std::unique_ptr<Version> newVersion;
    std::unique_ptr<Version> oldVersion; // none without old version
    const FlatTree &newTree;
    FlatTree *oldTree;
    Matching oldToNew;                // with an old version
    std::vector<int> changed;         // its added and moved nodes of the new version
    std::vector<bool> sameAttributes; // per old node: the new one has the same attributes
    // Per old node whose new one has other attributes: its own.
    QHash<int, TPropertyList> changedOldAttributes;
    QString baggageList;
    quint32 rootId = 0;
    // With Copy::AsNewVersion: the new version's elements that migrating reads, and what
    // stands in for the others.
    std::vector<std::unique_ptr<TUnitList>> newElements;
    TUnitList standIn;
};

namespace {
// The versions indexed (new, old), the old one on another thread meanwhile.
std::pair<std::unique_ptr<TPlanMigration::Version>, std::unique_ptr<TPlanMigration::Version>>
IndexBoth(const TUnitList &newVersion, const TUnitList *oldVersion)
{
    std::unique_ptr<TPlanMigration::Version> old;
    std::thread thread;
    if (oldVersion)
        thread = std::thread(
            [&old, oldVersion] { old = std::make_unique<TPlanMigration::Version>(*oldVersion); });
    struct Join
    {
        std::thread &thread;
        ~Join()
        {
            if (thread.joinable())
                thread.join();
        }
    } join{thread};
    auto fresh = std::make_unique<TPlanMigration::Version>(newVersion);
    if (thread.joinable())
        thread.join(); // before old is read
    return {std::move(fresh), std::move(old)};
}
} // namespace

TPlanMigration::TPlanMigration(const TUnitList &newVersion, const TUnitList *oldVersion,
                               const QString &newBaggageList)
    : TPlanMigration(IndexBoth(newVersion, oldVersion), newBaggageList)
{
}

TPlanMigration::TPlanMigration(
    std::pair<std::unique_ptr<Version>, std::unique_ptr<Version>> versions,
    const QString &newBaggageList)
    : TPlanMigration(std::move(versions.first), std::move(versions.second), newBaggageList)
{
}

TPlanMigration::TPlanMigration(std::unique_ptr<Version> newVersion,
                               std::unique_ptr<Version> oldVersion, const QString &newBaggageList)
    : d(std::make_unique<const Private>(std::move(newVersion), std::move(oldVersion),
                                        newBaggageList))
{
}

TPlanMigration::~TPlanMigration() = default;

QString TPlanMigration::RetiredFolderName()
{
    return QStringLiteral("Retired in course update");
}

bool TPlanMigration::HasOldVersion() const
{
    return d->oldTree != nullptr;
}

bool TPlanMigration::IsPlanOfCourse(const TUnitList &plan) const
{
    return plan.NameUtf8() == "course" && IdOf(plan) == d->rootId;
}

namespace {

// Applies the changes between the versions to one plan.
class Migrator
{
public:
    // oldToNew pairs the old version with the new one, planToOld the plan with the old version;
    // changed: the added and moved nodes of the new version (ChangedNodes).
    Migrator(const FlatTree &plan, const FlatTree &oldTree, const FlatTree &newTree,
             const Matching &oldToNew, const Matching &planToOld, const std::vector<int> &changed,
             const std::vector<bool> &sameAttributes,
             const QHash<int, TPropertyList> *changedOldAttributes, bool planIsOld)
        : m_plan(plan), m_old(oldTree), m_new(newTree), m_oldToNew(oldToNew),
          m_planToOld(planToOld), m_changed(changed), m_changedOldAttributes(changedOldAttributes),
          m_planIsOld(planIsOld)
    {
        m_work.resize(size_t(plan.Count()));
        for (int p = 0; p < plan.Count(); ++p) {
            WorkNode &w = m_work[size_t(p)];
            w.plan = plan[p].element;
            w.parent = plan[p].parent;
            const std::span<const int> children = plan.Children(p);
            w.children.assign(children.begin(), children.end());
            const int o = planToOld.B(p);
            if (o < 0)
                continue;
            w.hasOld = true;
            w.oldAttributes = keptOldAttributes(o);
            w.authorKeptAttributes = !sameAttributes.empty() && sameAttributes[size_t(o)];
            if (const int n = oldToNew.B(o); n >= 0) {
                w.newEl = newTree[n].element;
                m_newToWork.insert(n, p);
                if (p > 0)
                    ++m_matched;
            }
        }
    }

    TMigratedPlan Run(const QString &baggageList)
    {
        placeNewVersionNodes();
        retireRemovedNodes();
        TMigratedPlan result;
        result.report = std::move(m_report);
        for (int i = 1; i < m_plan.Count(); ++i)
            if (IsGenerated(m_plan[i].key.id))
                ++result.report.tutorNodes;
        for (TMigrationNode &n : result.report.moved)
            n.newPath = workPath(m_movedWork.takeFirst());
        for (TMigrationNode &n : result.report.added)
            n.path = workPath(m_addedWork.takeFirst());
        result.document = emit();
        const TUnitList &root = *m_plan[0].element;
        result.report.oldBaggage = root.Params().ValueOf(QStringLiteral("Baggage"));
        result.report.newBaggage = result.report.oldBaggage;
        if (!baggageList.isEmpty() && baggageList != result.report.oldBaggage) {
            result.document->Params().SetValue(QStringLiteral("Baggage"), baggageList);
            result.report.newBaggage = baggageList;
        }
        result.report.planServedAsOld = m_planIsOld;
        result.changed = !(*result.document == root);
        return result;
    }

private:
    // The attributes of the old version's node where the new one's differ, or none.
    const TPropertyList *keptOldAttributes(int o) const
    {
        if (!m_changedOldAttributes)
            return nullptr;
        const auto it = m_changedOldAttributes->constFind(o);
        return it == m_changedOldAttributes->constEnd() ? nullptr : &*it;
    }

    // The working node that stands for a node of the new version, or -1.
    int workOf(int n) const { return m_newToWork.value(n, -1); }
    int oldOfPlan(int p) const { return m_planToOld.B(p); }
    int planOfOld(int o) const { return m_planToOld.A(o); }

    bool inTree(int w) const
    {
        for (int i = w; i >= 0; i = m_work[size_t(i)].parent)
            if (m_work[size_t(i)].gone)
                return false;
        return true;
    }

    void detach(int w)
    {
        WorkNode &node = m_work[size_t(w)];
        std::vector<int> &siblings = m_work[size_t(node.parent)].children;
        siblings.erase(std::find(siblings.begin(), siblings.end(), w));
        node.parent = -1;
    }

    // Puts w under parent after the nearest earlier sibling of n (in the new version) that the
    // plan holds there; first when there is none.
    void attachAfterPredecessor(int w, int parent, int n)
    {
        std::vector<int> &children = m_work[size_t(parent)].children;
        size_t at = 0;
        const std::span<const int> newSiblings = m_new.Children(m_new[n].parent);
        auto it = newSiblings.begin() + m_new[n].place;
        while (it != newSiblings.begin()) {
            --it;
            const int before = workOf(*it);
            if (before < 0 || m_work[size_t(before)].parent != parent)
                continue;
            // Searched from the end: nodes placed in the new version's order follow the one
            // placed just before them.
            at = size_t(children.rend() - std::find(children.rbegin(), children.rend(), before));
            break;
        }
        children.insert(children.begin() + qsizetype(at), w);
        m_work[size_t(w)].parent = parent;
    }

    TMigrationNode describe(const TUnitList &element, const QString &path) const
    {
        return {element.Name(), IdOf(element), path, QString(), LabelOf(element)};
    }

    QString workPath(int w) const
    {
        QStringList ids;
        for (int i = w; i > 0; i = m_work[size_t(i)].parent) {
            const WorkNode &n = m_work[size_t(i)];
            const TUnitList *e = n.made ? n.made.get() : n.plan ? n.plan : n.newEl;
            ids.prepend(QString::number(IdOf(*e)));
        }
        return ids.join(QLatin1Char('/'));
    }

    // The nodes the new version added or moved go to their places, in the new version's order,
    // so that every parent and predecessor is placed before the node. Every other node the
    // plan shares with the new version is kept where it is.
    void placeNewVersionNodes()
    {
        qint64 notKept = 0;
        for (const int n : m_changed) {
            const int parentNew = m_new[n].parent;
            const int parent = workOf(parentNew);
            const int o = m_oldToNew.A(n);
            if (o < 0) {
                placeAdded(n, parent, parentNew);
                continue;
            }
            const int p = planOfOld(o);
            if (p < 0)
                continue; // the tutor deleted it
            const int planOldParent = planOfOld(m_old[o].parent);
            WorkNode &w = m_work[size_t(p)];
            if (parent >= 0 && w.parent == parent)
                continue; // moved before
            ++notKept;
            if (planOldParent < 0 || w.parent != planOldParent) {
                m_report.movedByTutor << describe(*w.plan, m_plan.Path(p));
            } else if (parent < 0) {
                m_missing.insert(n);
                if (!m_missing.contains(parentNew))
                    m_report.parentMissing << describe(*m_new[n].element, m_new.Path(n));
            } else {
                m_report.moved << describe(*w.plan, m_plan.Path(p));
                detach(p);
                attachAfterPredecessor(p, parent, n);
                m_movedWork << p;
            }
        }
        m_report.kept += m_matched - notKept;
    }

    void placeAdded(int n, int parent, int parentNew)
    {
        if (parent < 0) {
            m_missing.insert(n);
            if (!m_missing.contains(parentNew))
                m_report.parentMissing << describe(*m_new[n].element, m_new.Path(n));
            return;
        }
        // Added by an earlier migration: a child of the parent that no old node claims.
        if (const int child = claimUnowned(parent, m_new[n].key); child >= 0) {
            m_work[size_t(child)].newEl = m_new[n].element;
            m_newToWork.insert(n, child);
            ++m_report.kept;
            return;
        }
        const int w = int(m_work.size());
        m_work.emplace_back();
        m_work.back().newEl = m_new[n].element;
        m_newToWork.insert(n, w);
        attachAfterPredecessor(w, parent, n);
        // Listed by the top of the added subtree.
        if (const int top = m_addedTop.value(parent, -1); top >= 0) {
            ++m_report.added[top].nodes;
            m_addedTop.insert(w, top);
            return;
        }
        m_addedTop.insert(w, int(m_report.added.size()));
        m_report.added << describe(*m_new[n].element, QString());
        m_addedWork << w;
    }

    // The first child of parent with that key that is a plan's node no old node claims, taken
    // off the list; -1 when none is left. Such nodes never move, so each parent's are listed
    // once, in the order of its children.
    int claimUnowned(int parent, const Key &key)
    {
        auto listed = m_unowned.find(parent);
        if (listed == m_unowned.end()) {
            listed = m_unowned.insert(parent, {});
            for (int child : m_work[size_t(parent)].children) {
                const WorkNode &c = m_work[size_t(child)];
                if (c.plan && !c.hasOld && !c.made)
                    (*listed)[m_plan[child].key].push_back(child);
            }
        }
        const auto candidates = listed->find(key);
        if (candidates == listed->end() || candidates->empty())
            return -1;
        const int child = candidates->front();
        candidates->pop_front();
        return child;
    }

    qint64 subtreeSize(int w) const
    {
        qint64 count = 0;
        std::vector<int> stack{w};
        while (!stack.empty()) {
            const WorkNode &n = m_work[size_t(stack.back())];
            stack.pop_back();
            ++count;
            stack.insert(stack.end(), n.children.begin(), n.children.end());
        }
        return count;
    }

    bool subtreeMustStay(int w) const
    {
        std::vector<int> stack{w};
        while (!stack.empty()) {
            const WorkNode &n = m_work[size_t(stack.back())];
            stack.pop_back();
            if (n.plan &&
                (HoldsResults(*n.plan) || IsGenerated(IdOf(*n.plan)) || (n.newEl && n.plan)))
                return true;
            stack.insert(stack.end(), n.children.begin(), n.children.end());
        }
        return false;
    }

    // The folder of retired nodes below the plan's top: the one there, else a new one.
    int retiredFolder()
    {
        if (m_retired >= 0)
            return m_retired;
        QSet<quint32> used;
        for (int i = 0; i < m_plan.Count(); ++i)
            used.insert(m_plan[i].key.id);
        for (int child : m_work[0].children) {
            const WorkNode &c = m_work[size_t(child)];
            if (c.plan && IsRetiredFolder(*c.plan))
                return m_retired = child;
        }
        // Counted down from the top of the generated range: the window counts up from its
        // bottom for the tutor's new folders.
        quint32 id = kLastGeneratedID;
        while (id > kFirstGeneratedID && used.contains(id))
            --id;
        auto folder = std::make_unique<TUnitList>(QStringLiteral("folder"));
        TPropertyList &a = folder->Attributes();
        a.SetValue(QStringLiteral("States"), QStringLiteral("[npsTestable,npsNameStored]"));
        a.SetValue(QStringLiteral("Name"), TPlanMigration::RetiredFolderName());
        a.SetValue(QStringLiteral("ID"), QString::number(id));
        a.SetValue(QStringLiteral("StopResultPropagation"), QStringLiteral("True"));
        a.SetValue(QStringLiteral("StopTimePropagation"), QStringLiteral("True"));
        m_retired = int(m_work.size());
        m_work.emplace_back();
        m_work.back().made = std::move(folder);
        m_work.back().parent = 0;
        m_work[0].children.push_back(m_retired);
        return m_retired;
    }

    bool inRetiredFolder(int w)
    {
        for (int i = m_work[size_t(w)].parent; i > 0; i = m_work[size_t(i)].parent)
            if (m_work[size_t(i)].parent == 0) {
                const WorkNode &top = m_work[size_t(i)];
                const TUnitList *e = top.made ? top.made.get() : top.plan;
                return e && IsRetiredFolder(*e);
            }
        return false;
    }

    // The nodes of the old version that the new one lacks, in the old version's order.
    // Whether the author removed the plan's node: its old node has no new one, or, for a copy
    // the old version does not account for, its key is gone from the new version.
    bool removedByAuthor(int p) const
    {
        if (IsGenerated(m_plan[p].key.id))
            return false; // the tutor's
        if (const int o = oldOfPlan(p); o >= 0)
            return m_oldToNew.B(o) < 0;
        const Key &key = m_plan[p].key;
        return !IsGenerated(key.id) && m_old.HasKey(key) && !m_new.HasKey(key);
    }

    // The nodes of the plan that the author removed, in the plan's order.
    void retireRemovedNodes()
    {
        for (int p = 1; p < m_plan.Count(); ++p) {
            if (!removedByAuthor(p) || !inTree(p) || inRetiredFolder(p))
                continue;
            // Its ancestors that go too take it with them.
            bool underRemoved = false;
            for (int a = m_work[size_t(p)].parent; a > 0 && !underRemoved;
                 a = m_work[size_t(a)].parent)
                underRemoved = m_removing.contains(a);
            if (underRemoved)
                continue;
            m_removing.insert(p);
            TMigrationNode node = describe(*m_work[size_t(p)].plan, m_plan.Path(p));
            node.nodes = subtreeSize(p);
            // Its children that the new version keeps elsewhere have left it already.
            const bool keep = subtreeMustStay(p);
            detach(p);
            if (keep) {
                const int folder = retiredFolder();
                m_work[size_t(folder)].children.push_back(p);
                m_work[size_t(p)].parent = folder;
                m_report.retired << node;
            } else {
                m_work[size_t(p)].gone = true;
                m_report.dropped << node;
            }
        }
    }

    // The attributes of a kept node: the new version's value where the plan still has the old
    // version's, the plan's otherwise; a learner's work always stays as the plan has it.
    void mergeAttributes(const WorkNode &w, TPropertyList &out) const
    {
        if (!w.newEl)
            return;
        const TPropertyList &plan = w.plan->Attributes();
        const TPropertyList &fresh = w.newEl->Attributes();
        // A node added by an earlier migration has no old element: all it holds is kept.
        const TPropertyList *old = w.hasOld && !m_planIsOld ? w.oldAttributes : nullptr;
        // Most nodes the author left alone.
        if (w.authorKeptAttributes)
            return;
        auto apply = [&](QByteArrayView name) {
            if (IsLearnerAttribute(name))
                return;
            const std::optional<QByteArray> pv = ValueOf(&plan, name);
            const std::optional<QByteArray> nv = ValueOf(&fresh, name);
            // Without the old version only what the new version sets can be the author's.
            const std::optional<QByteArray> ov = m_planIsOld ? (nv ? pv : nv) : ValueOf(old, name);
            if (name.compare(QByteArrayView("States"), Qt::CaseInsensitive) == 0) {
                mergeStates(out, pv, ov, nv);
                return;
            }
            if (pv != ov || pv == nv)
                return;
            int index = -1;
            if (!nv) {
                if (out.FindUtf8(name, index))
                    out.Delete(index);
            } else {
                out.SetValueUtf8(name, *nv);
            }
        };
        for (int i = 0; i < fresh.Count(); ++i)
            apply(fresh.NameUtf8(i));
        if (old)
            for (int i = 0; i < old->Count(); ++i)
                if (!fresh.HasNameUtf8(old->NameUtf8(i)))
                    apply(old->NameUtf8(i));
    }

    // Flags merged one by one: the new version's where the plan still has the old one's, the
    // plan's otherwise; the learner's flags always the plan's.
    void mergeStates(TPropertyList &out, const std::optional<QByteArray> &pv,
                     const std::optional<QByteArray> &ov, const std::optional<QByteArray> &nv) const
    {
        const auto p = StatesOf(pv);
        const auto o = StatesOf(ov);
        const auto n = StatesOf(nv);
        if (!p || !o || !n)
            return;
        const TNodeProxy3States authorChanged = TNodeProxy3States((*o ^ *n) & ~kLearnerStates);
        const TNodeProxy3States mine = TNodeProxy3States(~(*p ^ *o)) & authorChanged;
        const TNodeProxy3States merged = TNodeProxy3States((*p & ~mine) | (*n & mine));
        if (merged != *p)
            out.SetValue(QStringLiteral("States"), NodeStatesToText(merged));
    }

    std::unique_ptr<TUnitList> element(const WorkNode &w) const
    {
        auto e = std::make_unique<TUnitList>();
        if (w.made) {
            e->SetName(w.made->Name());
            e->Attributes() = w.made->Attributes();
        } else if (w.plan) {
            e->SetName(w.plan->Name());
            e->SetText(w.plan->Text());
            e->Attributes() = w.plan->Attributes();
            mergeAttributes(w, e->Attributes());
        } else {
            e->SetName(w.newEl->Name());
            e->Attributes() = w.newEl->Attributes();
        }
        return e;
    }

    std::unique_ptr<TUnitList> emit() const
    {
        const TUnitList &planRoot = *m_plan[0].element;
        std::unique_ptr<TUnitList> root = element(m_work[0]);
        root->SetUtf8(planRoot.Utf8());
        root->Params() = planRoot.Params();
        std::vector<std::pair<int, TUnitList *>> stack{{0, root.get()}};
        while (!stack.empty()) {
            const auto [w, out] = stack.back();
            stack.pop_back();
            std::vector<std::pair<int, TUnitList *>> next;
            for (int child : m_work[size_t(w)].children)
                next.emplace_back(child, out->AddChild(element(m_work[size_t(child)])));
            stack.insert(stack.end(), next.rbegin(), next.rend());
        }
        return root;
    }

    const FlatTree &m_plan;
    const FlatTree &m_old;
    const FlatTree &m_new;
    const Matching &m_oldToNew;
    const Matching &m_planToOld;
    const std::vector<int> &m_changed;
    const QHash<int, TPropertyList> *m_changedOldAttributes; // none when the plan serves as old
    const bool m_planIsOld;
    std::vector<WorkNode> m_work; // the plan's nodes first (same indexes), then made ones
    QHash<int, int> m_newToWork;  // node of the new version → its working node
    QSet<int> m_missing;          // nodes of the new version whose parent the plan lacks
    qint64 m_matched = 0;         // nodes below the top that the new version holds too
    // Per parent: its children that are plan nodes without old node, by key, not yet claimed.
    QHash<int, QHash<Key, std::deque<int>>> m_unowned;
    QHash<int, int> m_addedTop; // added working node → its subtree's entry in the report
    QSet<int> m_removing;
    QList<int> m_movedWork;
    QList<int> m_addedWork;
    int m_retired = -1;
    TMigrationReport m_report;
};

} // namespace

TMigratedPlan TPlanMigration::Migrate(const TUnitList &plan) const
{
    return Migrate(plan, d->baggageList);
}

namespace {
bool IsRetiredFolder(const TUnitList &element)
{
    return element.NameUtf8() == "folder" && IsGenerated(IdOf(element)) &&
           LabelOf(element) == TPlanMigration::RetiredFolderName();
}

// The nodes of a plan below its folder of retired nodes.
std::vector<bool> RetiredNodes(const FlatTree &plan)
{
    std::vector<bool> retired(size_t(plan.Count()), false);
    for (int i = 1; i < plan.Count(); ++i) {
        const int parent = plan[i].parent;
        retired[size_t(i)] =
            parent > 0 && (retired[size_t(parent)] ||
                           (plan[parent].parent == 0 && IsRetiredFolder(*plan[parent].element)));
    }
    return retired;
}
} // namespace

TMigratedPlan TPlanMigration::Migrate(const TUnitList &plan, const QString &baggageList) const
{
    const FlatTree planTree(plan);
    if (d->oldTree) {
        // A removed node retired before is the one it pairs with: migrating again changes
        // nothing.
        const Matching planToOld = Match(planTree, *d->oldTree, RetiredNodes(planTree));
        return Migrator(planTree, *d->oldTree, d->newTree, d->oldToNew, planToOld, d->changed,
                        d->sameAttributes, &d->changedOldAttributes, false)
            .Run(baggageList);
    }
    // The plan serves as the old version: every node pairs with itself.
    Matching self;
    self.identity = true;
    self.aToB.resize(size_t(planTree.Count()));
    for (int i = 0; i < planTree.Count(); ++i)
        self.aToB[size_t(i)] = i;
    const Matching planToNew = Match(planTree, d->newTree);
    const std::vector<int> changed = ChangedNodes(planTree, d->newTree, planToNew);
    return Migrator(planTree, planTree, d->newTree, planToNew, self, changed, {}, nullptr, true)
        .Run(baggageList);
}
