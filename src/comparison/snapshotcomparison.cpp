// SPDX-License-Identifier: MIT
#include "comparison/snapshotcomparison.h"

#include "content/course.h"
#include "document/celltexts.h"
#include "document/designerdocument.h"
#include "document/plangrouping.h"
#include "document/planstage.h"
#include "plan/nodeproxy3.h"
#include "plan/vexanodetype.h"
#include "util/errors.h"
#include "util/stream.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <charconv>
#include <climits>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>

namespace {
using P = TNodeProp;

bool isInnerType(int type)
{
    return type == inRoot || type == inCourse || type == inFolder || type == inWordFolder;
}

// An exercise of the summaries: a leaf of a plan that is no folder.
bool isExercise(const TPlanNode *node)
{
    return node->ChildCount() == 0 && !isInnerType(node->Proxy()->VexaNodeType());
}

int groupSlot(int groupMode)
{
    return groupMode == 1 ? 0 : 1;
}

// The plans a comparison matches: the recorded plans of an archive; for a plan document opened
// alone (which records none) its plan below the document's own top node, named by the file.
std::vector<TPlanRecord> comparedPlans(const TDesignerDocument &doc)
{
    if (!doc.Plans().empty() ||
        !doc.ArchiveFile().endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        return doc.Plans();
    std::vector<TPlanRecord> plans;
    const TPlanTree &tree = doc.Tree();
    for (int i = 0; i < tree.TopLevelCount(); ++i) {
        const TPlanNode *root = tree.TopLevel(i);
        for (int c = 0; c < root->ChildCount(); ++c) {
            TPlanRecord plan;
            plan.entryName = QFileInfo(doc.ArchiveFile()).fileName();
            plan.top = root->Child(c);
            plans.push_back(plan);
        }
    }
    return plans;
}

QString pairKey(const QString &userName, const QString &course)
{
    return userName.toCaseFolded() + QLatin1Char('\n') + course.toCaseFolded();
}

// Calls fn(node) for top and every node below it in pre-order, with a stack of its own (plans
// may nest deeper than the call stack).
template<class F> void forEachInPlan(const TPlanNode *top, F fn)
{
    std::vector<const TPlanNode *> stack{top};
    while (!stack.empty()) {
        const TPlanNode *node = stack.back();
        stack.pop_back();
        fn(node);
        for (int c = node->ChildCount() - 1; c >= 0; --c)
            stack.push_back(node->Child(c));
    }
}

// What a worker packs per node of a totalled plan, in pre-order: the row and what giving the
// row its place needs, so that placing never reads the nodes (they are freed meanwhile).
struct PackedNode
{
    TShownRow row;
    quint32 id;
    quint32 children;
};
static_assert(std::is_trivially_copyable_v<PackedNode>);

// Forms a totalled plan's shown rows on a worker thread: the PackedNode of every node in
// pre-order, packed as they lie in memory. The rows are then given their places off the
// reading thread.
class TShownRowsFormatter : public TPlanFormatter
{
public:
    bool FormPlan(const TPlanNode &top, TPlanBytes &out) override
    {
        Pack(top, out.Text());
        return true;
    }

    static void Pack(const TPlanNode &top, std::string &bytes)
    {
        bytes.reserve(bytes.size() + sizeof(PackedNode) * 64);
        forEachInPlan(&top, [&bytes](const TPlanNode *node) {
            const PackedNode packed{TShownRow::Of(*node->Proxy()), node->Proxy()->ID(),
                                    quint32(node->ChildCount())};
            bytes.append(reinterpret_cast<const char *>(&packed), sizeof packed);
        });
    }
};
} // namespace

TShownRow TShownRow::Of(const TNodeProxy3 &x)
{
    TShownRow row;
    const auto count = [&x](P prop) {
        return qint32(std::clamp<qint64>(x.Int(prop), -1, INT32_MAX));
    };
    row.contentSum = x.Int(P::ContentResultSum);
    row.contentCount = count(P::ContentResultCount);
    row.contentAvailable = count(P::ContentAvailableCount);
    row.pronunciationSum = x.Int(P::PronunciationResultSum);
    row.pronunciationCount = count(P::PronunciationResultCount);
    row.pronunciationAvailable = count(P::PronunciationAvailableCount);
    if (x.Int(P::ContentResultCount) > 0 && x.Int(P::ContentAvailableCount) > 0)
        row.content = qint16(x.ContentPercent());
    if (x.Int(P::PronunciationResultCount) > 0 && x.Int(P::PronunciationAvailableCount) > 0)
        row.pronunciation = qint16(x.PronunciationPercent());
    row.elapsed = x.Elapsed();
    row.done = x.IsDone();
    row.started = row.content >= 0 || row.pronunciation >= 0 || row.elapsed > 0;
    return row;
}

bool TNodeChange::IsChange() const
{
    return flags != 0 || content.value_or(0) != 0 || pronunciation.value_or(0) != 0 ||
           elapsed.value_or(0) != 0;
}

// Gathers a snapshot: every plan's rows as the plan is finished (its nodes below the top are
// then let go, so that reading holds one plan at a time), then the plans' identities and the
// groups.
class TOlderSnapshot::Builder : public TPlanSink
{
public:
    Builder(TOlderSnapshot &snapshot, TPlanSink *observer = nullptr)
        : m_snapshot(snapshot), m_observer(observer)
    {
    }
    ~Builder() { stopPlacing(); }
    Builder(const Builder &) = delete;
    Builder &operator=(const Builder &) = delete;

    void PlanFinished(TPlanTree &tree, TPlanNode *top) override
    {
        if (m_observer)
            m_observer->PlanFinished(tree, top);
        capture(top);
        tree.TakeChildren(top);
    }

    // A plan finished by a stage: its rows were formed on a worker (TShownRowsFormatter); the
    // nodes below its top go to the stage to be freed.
    void PlanFormed(TPlanTree &tree, TPlanStage::Finished &plan, TPlanStage &stage)
    {
        if (m_observer)
            m_observer->PlanFinished(tree, plan.top);
        capture(plan.top, std::move(plan.bytes));
        stage.Recycle(tree.TakeChildren(plan.top));
    }

    // Takes the plans' identities (capturing the plans no sink saw) and both groupings' group
    // values when the document is grouped.
    void Finish(const TDesignerDocument &doc)
    {
        stopPlacing();
        if (m_placingError)
            std::rethrow_exception(m_placingError);
        const std::vector<TPlanRecord> records = comparedPlans(doc);
        std::vector<Plan> plans(records.size());
        // capture number -> plan index (-1 for a plan no record names)
        std::vector<int> order(m_plansCaptured.size() + records.size(), -1);
        QHash<QString, int> entryCounts;
        for (size_t i = 0; i < records.size(); ++i) {
            const TPlanRecord &record = records[i];
            auto known = m_captured.constFind(record.top);
            if (known == m_captured.constEnd())
                known = m_captured.insert(record.top, capture(record.top));
            order[size_t(*known)] = int(i);
            const TNodeProxy3 &proxy = *record.top->Proxy();
            Plan &plan = plans[i];
            plan.entryName = record.entryName;
            plan.userName = proxy.UserName();
            plan.course = proxy.Name();
            plan.learnerName = TPlanGrouping::LearnerName(proxy);
            plan.top = TShownRow::Of(proxy);
            plan.topType = proxy.VexaNodeType();
            if (!plan.entryName.isEmpty())
                ++entryCounts[plan.entryName];
        }
        QHash<QString, int> learners;
        m_snapshot.m_learnerOfPlan.clear();
        for (Plan &plan : plans) {
            plan.entryRank = plan.entryName.isEmpty() ? 0 : entryCounts.value(plan.entryName);
            const QString learner = plan.learnerName.toCaseFolded();
            auto known = learners.constFind(learner);
            if (known == learners.constEnd())
                known = learners.insert(learner, int(learners.size()));
            m_snapshot.m_learnerOfPlan.push_back(*known);
        }
        m_snapshot.m_plans = std::move(plans);

        if (doc.GroupMode() != 0)
            captureGroups(doc);

        // The rows of each place were kept in capture order, which is plan order unless plans
        // were captured that no record names or in another order (then they are put in order).
        const size_t captures = m_plansCaptured.size();
        bool inPlanOrder = true;
        for (size_t c = 0; c < captures; ++c)
            inPlanOrder = inPlanOrder && order[c] == int(c);
        if (!inPlanOrder)
            for (std::vector<PlacedRow> &rows : m_snapshot.m_rowsAt) {
                for (PlacedRow &row : rows)
                    row.plan = order[size_t(row.plan)];
                std::erase_if(rows, [](const PlacedRow &row) { return row.plan < 0; });
                std::stable_sort(
                    rows.begin(), rows.end(),
                    [](const PlacedRow &a, const PlacedRow &b) { return a.plan < b.plan; });
            }
        m_plansCaptured.clear();
        m_plansCaptured.shrink_to_fit();
    }

private:
    // What capture keeps per plan until it is placed, in capture order (a deque: a plan stays
    // where it is while the placing thread reads it): its number, its course and its nodes
    // packed in pre-order.
    struct Captured
    {
        int number = 0;
        QString course;
        std::string rows;
    };

    // Keeps the rows of the plan below top with their places; formed holds the plan's nodes in
    // pre-order as TShownRowsFormatter packs them on a worker (they are then placed on a thread
    // of their own, in capture order, so that the reading thread goes on reading), or is empty
    // to pack them here.
    int capture(const TPlanNode *top, std::string formed = {})
    {
        const int number = int(m_captured.size());
        m_captured.insert(top, number);
        Captured &plan = m_plansCaptured.emplace_back();
        plan.number = number;
        plan.course = top->Proxy()->Name();
        const bool packedHere = formed.empty();
        if (packedHere)
            TShownRowsFormatter::Pack(*top, formed);
        plan.rows = std::move(formed);
        // Placed here when no placing thread runs: those placed there come first.
        if (packedHere && !m_placer.joinable()) {
            place(plan);
            return number;
        }
        {
            const std::lock_guard lock(m_placingLock);
            m_toPlace.push_back(&plan);
        }
        m_placingWanted.notify_one();
        if (!m_placer.joinable())
            m_placer = std::thread([this] { placeInTurn(); });
        return number;
    }

    // Gives the rows of a captured plan their places, from its course and the IDs and child
    // counts packed with them, and adds each row to the rows of its place; the packed bytes go.
    void place(Captured &plan)
    {
        TNodePlaces &places = m_snapshot.m_places;
        std::vector<std::vector<PlacedRow>> &rowsAt = m_snapshot.m_rowsAt;
        const size_t count = plan.rows.size() / sizeof(PackedNode);
        std::vector<OpenPlace> &open = m_open;
        open.clear();
        const char *bytes = plan.rows.data();
        for (size_t i = 0; i < count; ++i, bytes += sizeof(PackedNode)) {
            PackedNode node;
            std::memcpy(&node, bytes, sizeof node);
            quint32 at = 0;
            if (open.empty()) {
                at = places.AddCourse(plan.course);
            } else {
                at = places.AddChild(open.back().place, node.id);
                --open.back().childrenLeft;
            }
            if (at >= rowsAt.size())
                rowsAt.resize(size_t(at) + 1);
            rowsAt[at].push_back({plan.number, node.row});
            if (node.children > 0) {
                open.push_back({at, node.children});
                continue;
            }
            while (!open.empty() && open.back().childrenLeft == 0)
                open.pop_back();
        }
        plan.rows = std::string();
    }

    // The placing thread: places the captured plans as they come, until told to stop.
    void placeInTurn()
    {
        for (;;) {
            Captured *plan = nullptr;
            {
                std::unique_lock lock(m_placingLock);
                m_placingWanted.wait(lock, [this] { return m_placingEnds || !m_toPlace.empty(); });
                if (m_toPlace.empty())
                    return;
                plan = m_toPlace.front();
                m_toPlace.pop_front();
            }
            if (m_placingError)
                continue;
            try {
                place(*plan);
            } catch (...) {
                m_placingError = std::current_exception();
            }
        }
    }

    // Waits until every plan handed to the placing thread is placed.
    void stopPlacing()
    {
        if (!m_placer.joinable())
            return;
        {
            const std::lock_guard lock(m_placingLock);
            m_placingEnds = true;
        }
        m_placingWanted.notify_one();
        m_placer.join();
    }

    // The group values of both groupings, made by the tree's own grouping over copies of the
    // plans' top nodes, so that the document's tree is left as it is.
    void captureGroups(const TDesignerDocument &doc)
    {
        TPlanTree scratch;
        std::vector<TPlanRecord> tops;
        QSet<const TPlanNode *> planTops;
        for (const TPlanRecord &record : comparedPlans(doc)) {
            TPlanNode *top = scratch.Put(doc.Tree().CopySubtree(record.top), nullptr);
            scratch.TakeChildren(top);
            TPlanRecord copy;
            copy.top = top;
            tops.push_back(copy);
            planTops.insert(top);
        }
        TPlanGrouping grouping(scratch, tops);
        for (const int mode : {1, 2}) {
            grouping.GroupTree(mode);
            QHash<QString, TShownRow> &groups = m_snapshot.m_groups[groupSlot(mode)];
            for (int i = 0; i < scratch.TopLevelCount(); ++i) {
                const TPlanNode *node = scratch.TopLevel(i);
                if (node->Proxy()->VexaNodeType() == inRoot && !planTops.contains(node))
                    groups.insert(node->Proxy()->Name().toCaseFolded(),
                                  TShownRow::Of(*node->Proxy()));
            }
        }
    }

    TOlderSnapshot &m_snapshot;
    TPlanSink *m_observer;                    // not owned
    QHash<const TPlanNode *, int> m_captured; // plan top -> capture number
    std::deque<Captured> m_plansCaptured;
    // The places whose children place() is still placing.
    struct OpenPlace
    {
        quint32 place;
        quint32 childrenLeft;
    };
    std::vector<OpenPlace> m_open;
    // The placing thread and what it is handed.
    std::mutex m_placingLock;
    std::condition_variable m_placingWanted; // a plan to place, or the end
    std::deque<Captured *> m_toPlace;
    bool m_placingEnds = false;
    std::exception_ptr m_placingError;
    std::thread m_placer;
};

TOlderSnapshot::TOlderSnapshot() = default;
TOlderSnapshot::~TOlderSnapshot() = default;
TOlderSnapshot::TOlderSnapshot(TOlderSnapshot &&) noexcept = default;
TOlderSnapshot &TOlderSnapshot::operator=(TOlderSnapshot &&) noexcept = default;

TOlderSnapshot TOlderSnapshot::Read(const QString &path, TPlanSink *observer)
{
    return Read(path, observer, ConfiguredWorkers());
}

int TOlderSnapshot::ConfiguredWorkers()
{
    return TPlanStage::ConfiguredWorkers(QStringLiteral("Compare/WorkerThreads"));
}

namespace {
// A document made for reading makes its course the current one, and leaves none current when it
// goes: the course current before (the open window's) is made current again then.
class TCurrentCourseKept
{
public:
    TCurrentCourseKept() : m_before(TCourse::CurrentOrNull()) {}
    ~TCurrentCourseKept()
    {
        if (!TCourse::CurrentOrNull())
            TCourse::SetCurrent(m_before);
    }
    TCurrentCourseKept(const TCurrentCourseKept &) = delete;
    TCurrentCourseKept &operator=(const TCurrentCourseKept &) = delete;

private:
    TCourse *m_before; // not owned
};
} // namespace

TOlderSnapshot TOlderSnapshot::Read(const QString &path, TPlanSink *observer, int workers)
{
    const TCurrentCourseKept currentCourse; // declared before the document: it outlives it
    TOlderSnapshot snapshot;
    Builder builder(snapshot, observer);
    TDesignerDocument doc;
    // The plans of an archive are read ahead, totalled and turned into rows on workers; this
    // thread puts them in the tree, completes them from their course and places their rows.
    // Declared after the document: its workers end before the tree goes.
    TPlanStage *finishing = nullptr;
    TPlanStage stage(
        workers, [] { return std::make_unique<TShownRowsFormatter>(); },
        [&builder, &finishing](TPlanTree &tree, TPlanStage::Finished &plan) {
            builder.PlanFormed(tree, plan, *finishing);
        },
        {});
    finishing = &stage;
    doc.PlanFiles().SetSink(&stage);
    // The copy that saving leaves beside an archive ("plans.zip.bak") is read as that archive.
    const QString named =
        path.endsWith(QLatin1String(".bak"), Qt::CaseInsensitive) ? path.chopped(4) : QString();
    if (named.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) {
        doc.PlanFiles().SetArchiveFile(path);
        TFileStream stream(path, TFileStream::fmOpenRead);
        doc.OpenPlanStream(stream, named);
    } else {
        doc.OpenCommandFiles({path});
    }
    // What was read lacks what the reading skipped: such a snapshot would show wrong changes.
    // The reason was shown already.
    const bool incomplete =
        doc.ErrorCount() > 0 ||
        std::any_of(doc.Plans().begin(), doc.Plans().end(),
                    [](const TPlanRecord &plan) { return !plan.readError.isEmpty(); });
    if (incomplete)
        throw EAbort(QStringLiteral("Cannot read \"%1\" completely").arg(path));
    doc.PlanFiles().SetSink(nullptr);
    builder.Finish(doc);
    return snapshot;
}

TOlderSnapshot TOlderSnapshot::Capture(const TDesignerDocument &doc)
{
    TOlderSnapshot snapshot;
    Builder builder(snapshot);
    builder.Finish(doc);
    return snapshot;
}

const TShownRow *TOlderSnapshot::Row(int plan, quint32 place) const
{
    const std::span<const PlacedRow> rows = RowsAt(place);
    const auto it = std::lower_bound(rows.begin(), rows.end(), plan,
                                     [](const PlacedRow &row, int p) { return row.plan < p; });
    return it != rows.end() && it->plan == plan ? &it->row : nullptr;
}

std::span<const TOlderSnapshot::PlacedRow> TOlderSnapshot::RowsAt(quint32 place) const
{
    if (size_t(place) >= m_rowsAt.size())
        return {};
    return m_rowsAt[place];
}

TResultDistribution TOlderSnapshot::DistributionAt(quint32 place, TResultMeasure measure) const
{
    const bool content = measure == TResultMeasure::Content;
    QHash<int, int> slotOfLearner;
    std::vector<TResultDistribution::Totals> learners;
    for (const PlacedRow &placed : RowsAt(place)) {
        const int learner = LearnerOf(placed.plan);
        auto slot = slotOfLearner.constFind(learner);
        if (slot == slotOfLearner.constEnd()) {
            slot = slotOfLearner.insert(learner, int(learners.size()));
            learners.emplace_back();
        }
        const TShownRow &r = placed.row;
        learners[size_t(*slot)].Add(content ? r.contentSum : r.pronunciationSum,
                                    content ? r.contentCount : r.pronunciationCount,
                                    content ? r.contentAvailable : r.pronunciationAvailable,
                                    r.elapsed, r.done);
    }
    return TResultDistribution::FromTotals(learners);
}

const TShownRow *TOlderSnapshot::Group(int groupMode, const QString &key) const
{
    if (groupMode != 1 && groupMode != 2)
        return nullptr;
    const QHash<QString, TShownRow> &groups = m_groups[groupSlot(groupMode)];
    const auto it = groups.constFind(key.toCaseFolded());
    return it == groups.constEnd() ? nullptr : &*it;
}

qint64 TOlderSnapshot::HeldBytes() const
{
    qint64 bytes = m_places.HeldBytes();
    bytes += qint64(m_rowsAt.capacity() * sizeof(std::vector<PlacedRow>));
    for (const std::vector<PlacedRow> &rows : m_rowsAt)
        bytes += qint64(rows.capacity() * sizeof(PlacedRow));
    for (const Plan &plan : m_plans)
        bytes += qint64(sizeof(Plan)) + 2 * (plan.entryName.size() + plan.userName.size() +
                                             plan.course.size() + plan.learnerName.size());
    return bytes;
}

TSnapshotComparison::TSnapshotComparison(const TDesignerDocument &newer, TOlderSnapshot older)
    : m_newer(newer), m_older(std::move(older))
{
    Rematch();
}

void TSnapshotComparison::Rematch()
{
    m_olderOfTop.clear();
    m_gonePlans.clear();
    const std::vector<TOlderSnapshot::Plan> &olderPlans = m_older.Plans();
    const std::vector<TPlanRecord> newerPlans = comparedPlans(m_newer);

    // Entry names and (learner, course) pairs, each with its plan when it is unique.
    QHash<QString, int> olderByEntry, olderByPair, newerEntryCount, newerPairCount, olderPairCount;
    for (int i = 0; i < int(olderPlans.size()); ++i) {
        const TOlderSnapshot::Plan &plan = olderPlans[size_t(i)];
        if (plan.entryRank == 1)
            olderByEntry.insert(plan.entryName, i);
        const QString pair = pairKey(plan.userName, plan.course);
        olderByPair.insert(pair, i);
        ++olderPairCount[pair];
    }
    std::vector<QString> pairs(newerPlans.size());
    for (size_t i = 0; i < newerPlans.size(); ++i) {
        const TNodeProxy3 &top = *newerPlans[i].top->Proxy();
        if (!newerPlans[i].entryName.isEmpty())
            ++newerEntryCount[newerPlans[i].entryName];
        pairs[i] = pairKey(top.UserName(), top.Name());
        ++newerPairCount[pairs[i]];
    }

    std::vector<bool> taken(olderPlans.size(), false);
    std::vector<int> match(newerPlans.size(), -1);
    // Entry names first, so that a pair never takes a plan that its own entry name holds.
    for (size_t i = 0; i < newerPlans.size(); ++i) {
        const QString &entry = newerPlans[i].entryName;
        if (entry.isEmpty() || newerEntryCount.value(entry) != 1)
            continue;
        const auto older = olderByEntry.constFind(entry);
        if (older != olderByEntry.constEnd()) {
            match[i] = *older;
            taken[size_t(*older)] = true;
        }
    }
    for (size_t i = 0; i < newerPlans.size(); ++i) {
        if (match[i] >= 0 || newerPairCount.value(pairs[i]) != 1 ||
            olderPairCount.value(pairs[i]) != 1)
            continue;
        const int older = olderByPair.value(pairs[i]);
        if (!taken[size_t(older)]) {
            match[i] = older;
            taken[size_t(older)] = true;
        }
    }
    m_olderOfTop.reserve(qsizetype(newerPlans.size()));
    for (size_t i = 0; i < newerPlans.size(); ++i)
        m_olderOfTop.insert(newerPlans[i].top, match[i]);
    for (int i = 0; i < int(olderPlans.size()); ++i)
        if (!taken[size_t(i)])
            m_gonePlans.push_back(i);
}

int TSnapshotComparison::OlderPlanOf(const TPlanNode *top) const
{
    return m_olderOfTop.value(top, -1);
}

bool TSnapshotComparison::IsNewPlan(const TPlanNode *top) const
{
    const auto it = m_olderOfTop.constFind(top);
    return it != m_olderOfTop.constEnd() && *it < 0;
}

QString TSnapshotComparison::GroupKeyOf(int olderPlan, int groupMode) const
{
    const TOlderSnapshot::Plan &plan = m_older.Plans()[size_t(olderPlan)];
    return groupMode == 1 ? plan.learnerName : plan.course;
}

TSnapshotComparison::RowKey TSnapshotComparison::KeyOf(const TPlanNode *node) const
{
    const TPlanNode *top = node;
    while (top && !m_olderOfTop.contains(top))
        top = top->Parent();
    if (!top)
        return {};
    RowKey key{top, m_olderOfTop.value(top), std::nullopt};
    if (key.olderPlan >= 0)
        key.place = m_older.Places().Find(node, [top](const TPlanNode *up) { return up == top; });
    return key;
}

TSnapshotComparison::RowKey TSnapshotComparison::ChildKey(const RowKey &parent,
                                                          const TPlanNode *child) const
{
    const auto top = m_olderOfTop.constFind(child);
    if (top != m_olderOfTop.constEnd()) {
        RowKey key{child, *top, std::nullopt};
        if (key.olderPlan >= 0)
            key.place = m_older.Places().FindCourse(child->Proxy()->Name());
        return key;
    }
    RowKey key{parent.top, parent.olderPlan, std::nullopt};
    if (parent.place)
        key.place = m_older.Places().FindChild(*parent.place, child->Proxy()->ID());
    return key;
}

TNodeChange TSnapshotComparison::compare(const TShownRow &now, const TShownRow *before) const
{
    TNodeChange change;
    change.compared = true;
    const TShownRow nothing;
    const TShownRow &then = before ? *before : nothing;
    if (now.content >= 0 && then.content >= 0)
        change.content = now.content - then.content;
    if (now.pronunciation >= 0 && then.pronunciation >= 0)
        change.pronunciation = now.pronunciation - then.pronunciation;
    change.elapsed = qint64(now.elapsed) - qint64(then.elapsed);
    if (now.done && !then.done)
        change.flags |= TNodeChange::NewlyDone;
    if (now.started && !then.started)
        change.flags |= TNodeChange::NewlyStarted;
    const auto fell = [](qint16 was, qint16 is) { return was >= 0 && (is < 0 || is < was); };
    if (fell(then.content, now.content) || fell(then.pronunciation, now.pronunciation) ||
        (then.done && !now.done))
        change.flags |= TNodeChange::Lowered;
    if (!before)
        change.flags |= TNodeChange::NewNode;
    return change;
}

const TShownRow *TSnapshotComparison::olderGroup(const TPlanNode *node) const
{
    if (node->Parent() || node->Proxy()->VexaNodeType() != inRoot)
        return nullptr;
    return m_older.Group(m_newer.GroupMode(), node->Proxy()->Name());
}

TNodeChange TSnapshotComparison::ChangeOf(const TPlanNode *node, const RowKey &key) const
{
    const TShownRow now = TShownRow::Of(*node->Proxy());
    if (!key.top) {
        const TShownRow *group = olderGroup(node);
        if (!group)
            return {};
        TNodeChange change = compare(now, group);
        return change;
    }
    if (key.olderPlan < 0) {
        TNodeChange change;
        if (node == key.top)
            change.flags = TNodeChange::NewPlan;
        return change;
    }
    return compare(now, key.place ? m_older.Row(key.olderPlan, *key.place) : nullptr);
}

TSnapshotComparison::PlanSummary TSnapshotComparison::SummaryOf(const TPlanNode *top) const
{
    PlanSummary summary;
    const RowKey topKey = KeyOf(top);
    if (topKey.top != top || topKey.olderPlan < 0) {
        summary.isNew = topKey.top == top;
        return summary;
    }
    summary.olderDone = m_older.Plans()[size_t(topKey.olderPlan)].top.done;
    summary.timeAdded = ChangeOf(top, topKey).elapsed.value_or(0);
    std::vector<std::pair<const TPlanNode *, RowKey>> stack{{top, topKey}};
    while (!stack.empty()) {
        const auto [node, key] = stack.back();
        stack.pop_back();
        if (isExercise(node) && node != top) {
            const TNodeChange change = ChangeOf(node, key);
            summary.newlyDone += change.Has(TNodeChange::NewlyDone);
            summary.newlyStarted += change.Has(TNodeChange::NewlyStarted);
            summary.lowered += change.Has(TNodeChange::Lowered);
        }
        for (int c = node->ChildCount() - 1; c >= 0; --c)
            stack.emplace_back(node->Child(c), ChildKey(key, node->Child(c)));
    }
    return summary;
}

bool TSnapshotComparison::IsStalled(const PlanSummary &summary, int exercises)
{
    return !summary.isNew && !summary.olderDone && summary.newlyDone < exercises;
}

void TSnapshotComparison::AppendResultDeltaText(std::string &out, const std::optional<int> &delta)
{
    if (!delta)
        return;
    if (*delta > 0)
        out += '+';
    char digits[12];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, *delta);
    out.append(digits, size_t(end - digits));
}

void TSnapshotComparison::AppendTimeDeltaText(std::string &out,
                                              const std::optional<qint64> &seconds)
{
    if (!seconds)
        return;
    if (*seconds != 0)
        out += *seconds > 0 ? '+' : '-';
    TCellTexts::AppendElapsedText(out, std::llabs(*seconds));
}

void TSnapshotComparison::AppendMarksText(std::string &out, const TNodeChange &change)
{
    static const std::pair<TNodeChange::Flag, const char *> kMarks[] = {
        {TNodeChange::NewPlan, "new plan"},     {TNodeChange::NewNode, "new node"},
        {TNodeChange::NewlyDone, "newly done"}, {TNodeChange::NewlyStarted, "newly started"},
        {TNodeChange::Lowered, "lowered"},
    };
    bool first = true;
    for (const auto &[flag, text] : kMarks) {
        if (!change.Has(flag))
            continue;
        if (!first)
            out += ", ";
        out += text;
        first = false;
    }
}

QString TSnapshotComparison::ResultDeltaText(const std::optional<int> &delta)
{
    std::string text;
    AppendResultDeltaText(text, delta);
    return QString::fromStdString(text);
}

QString TSnapshotComparison::TimeDeltaText(const std::optional<qint64> &seconds)
{
    std::string text;
    AppendTimeDeltaText(text, seconds);
    return QString::fromStdString(text);
}

QString TSnapshotComparison::MarksText(const TNodeChange &change)
{
    std::string text;
    AppendMarksText(text, change);
    return QString::fromStdString(text);
}
