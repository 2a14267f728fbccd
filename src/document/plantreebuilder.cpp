// SPDX-License-Identifier: MIT
#include "document/plantreebuilder.h"

#include "document/resultaggregator.h"

#include "baggage/baggage.h"
#include "content/course.h"
#include "content/dialoginterface.h"
#include "content/dictionaryinterface.h"
#include "content/exerciseinterface.h"
#include "content/textfunctions.h"
#include "content/textpoolinterface.h"
#include "plan/nodeimages.h"
#include "plan/nodeproxy3.h"
#include "plan/plandatetime.h"
#include "plan/plandocument.h"
#include "plan/plantree.h"
#include "plan/unitlist.h"
#include "util/errors.h"
#include "util/messageservice.h"
#include "util/textutils.h"

#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

using P = TNodeProp;

namespace {
// The element name of each node type (nullptr for the types no element stands for).
constexpr const char *kElementNames[VexaNodeTypeCount] = {
    nullptr,    nullptr, "course",     "folder", "dialog",  "unittext",
    "exercise", "word",  "wordfolder", "query",  "trainer", "conversation"};

// Their lengths, so that most names are told apart without comparing bytes.
constexpr auto kElementNameLengths = [] {
    std::array<size_t, VexaNodeTypeCount> lengths{};
    for (int type = 0; type < VexaNodeTypeCount; ++type)
        lengths[size_t(type)] =
            kElementNames[type] ? std::char_traits<char>::length(kElementNames[type]) : 0;
    return lengths;
}();

int ElementNodeType(const QByteArray &name)
{
    for (int type = 0; type < VexaNodeTypeCount; ++type)
        if (kElementNames[type] && size_t(name.size()) == kElementNameLengths[size_t(type)] &&
            std::memcmp(name.constData(), kElementNames[type], size_t(name.size())) == 0)
            return type;
    return -1;
}

// Appends ext to name when it holds no ".".
QString WithDefaultExtension(const QString &name, const QString &ext)
{
    return name.contains(QLatin1Char('.')) ? name : name + ext;
}

// Accepts both kinds of slash: "a\b/c.xml" gives "c.xml". Without a slash lastIndexOf returns -1
// and the whole name is kept.
QString FileNamePart(const QString &name)
{
    const qsizetype slash =
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(slash + 1);
}
} // namespace

// Gathers the references of a plan's nodes that the open course lacks, node by node in
// pre-order, and shows them in one message.
class TPlanTreeBuilder::DanglingCheck
{
public:
    DanglingCheck(const TCourse &course, const TPlanNode *top) : m_course(course), m_top(top) {}

    void Visit(const TPlanNode *n)
    {
        const TNodeProxy3 &x = *n->Proxy();
        const qint32 id = qint32(x.ID());
        const TVexaNodeType type = x.VexaNodeType();
        if (((type == inDialog || type == inUnitText) && !m_course.Dialogs().Find(x.ID())) ||
            (type == inExercise && !m_course.Exercises().Find(x.ID()))) {
            m_units += QStringLiteral("\n[%1] Reference").arg(id);
            m_outsideTutorFolders = m_outsideTutorFolders || !inTutorFolder(n);
        }
        TBaggage &bag = m_course.Container();
        const QString pict = x.Text(P::Pict);
        if (!pict.isEmpty() && !bag.FileExists(WithDefaultExtension(pict, QStringLiteral(".jpg"))))
            m_pictures += QStringLiteral("\n[%1] %2").arg(id).arg(pict);
        const QString audio = x.Text(P::Audio);
        if (!audio.isEmpty()) {
            const QString item = WithDefaultExtension(audio, QStringLiteral(".wav"));
            bool found = bag.FileExists(item);
            if (!found && item.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive))
                found = bag.FileExists(item.left(item.size() - 4) + QStringLiteral(".mp3"));
            if (!found)
                m_sounds += QStringLiteral("\n[%1] %2").arg(id).arg(audio);
        }
    }
    // Whether units the course lacks lie outside the tutors' folders.
    bool OutsideTutorFolders() const { return m_outsideTutorFolders; }
    void Report() const
    {
        if (m_units.isEmpty() && m_pictures.isEmpty() && m_sounds.isEmpty())
            return;
        ShowMessage(m_course.Textpool(),
                    QStringLiteral("Dangling references encountered:\n") + m_units + m_pictures +
                        m_sounds,
                    kMbIconError);
    }

private:
    // A folder with a generated identifier is a tutor's (or the one a course update retires
    // nodes into): what lies in it is the plan's own, not the course's structure.
    bool inTutorFolder(const TPlanNode *node) const
    {
        for (const TPlanNode *n = node->Parent(); n && n != m_top; n = n->Parent())
            if (n->Proxy()->VexaNodeType() == inFolder && IsGeneratedID(n->Proxy()->ID()))
                return true;
        return false;
    }

    const TCourse &m_course;
    const TPlanNode *m_top;
    QString m_units, m_pictures, m_sounds;
    bool m_outsideTutorFolders = false;
};

TPlanTreeBuilder::TPlanTreeBuilder(TPlanTree &tree, const TCourse &course)
    : m_tree(tree), m_course(course)
{
}

// The counter is shared by all builders and atomic, so threads calling at once get different IDs.
// The first call returns 800000, and the count starts anew with each run of the program.
quint32 TPlanTreeBuilder::NewUnitID()
{
    static std::atomic<quint32> counter{800000};
    return counter++;
}

TPlanTreeBuilder::ParsedPlan TPlanTreeBuilder::ParsePlanDocument(TStream &stream,
                                                                 const QString &name)
{
    return ReadParsedPlan(stream, FileNamePart(name));
}

namespace {
// Turns each element into its node as soon as it is read, so that the document is never held
// whole. place(parent) makes the node below parent (nullptr for the first one) and returns it;
// after the first failure to fill a node nothing more is built, and the read goes on for its
// own errors. fill fills a node from its element. With abortPasses, an EAbort (a message
// refused) ends the read at once.
template<class Place> class TNodeSink : public TUnitListSink
{
public:
    using Fill = void (*)(TPlanNode *node, const TUnitList &element);
    TNodeSink(Place place, Fill fill, bool abortPasses)
        : m_place(std::move(place)), m_fill(fill), m_abortPasses(abortPasses)
    {
    }
    void *Element(const TUnitList &element, void *parent) override
    {
        if (failure)
            return nullptr;
        TPlanNode *node = m_place(static_cast<TPlanNode *>(parent));
        if (!top)
            top = node;
        try {
            m_fill(node, element);
        } catch (const EAbort &) {
            if (m_abortPasses)
                throw;
            failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
        return node;
    }
    TPlanNode *top = nullptr;
    std::exception_ptr failure;

private:
    Place m_place;
    Fill m_fill;
    bool m_abortPasses;
};
} // namespace

TPlanTreeBuilder::ParsedPlan TPlanTreeBuilder::ReadParsedPlan(TStream &stream, const QString &name)
{
    // Each element becomes its node as soon as it is read, so the document is never held whole:
    // reading costs the nodes and one chunk of bytes.
    auto place = [this](TPlanNode *parent) { return m_tree.AddChild(parent); };
    TUnitList root;
    TNodeSink<decltype(place)> sink(place, &TPlanTreeBuilder::fillElementNode, false);
    TUnitListProblems problems;
    try {
        m_tree.BeginUpdate();
        struct EndUpdate
        {
            TPlanTree &tree;
            ~EndUpdate() { tree.EndUpdate(); }
        } end{m_tree};
        ReadPlanDocument(stream, root, sink, &problems);
        if (!sink.top)
            sink.Element(root, nullptr); // a document without elements: its empty root
    } catch (...) {
        // A document that cannot be read adds no nodes, as if it had been read before building.
        if (sink.top)
            m_tree.Delete(sink.top);
        throw;
    }
    // A node that cannot be built from what the reader made of a malformed document: the
    // document's first problem is the cause.
    if (sink.failure && !problems.IsEmpty())
        throw EUnitListError(problems.Reason(), problems.FirstLine());
    if (sink.failure)
        std::rethrow_exception(sink.failure);
    ParsedPlan result;
    result.top = sink.top;
    result.readProblems = problems.Summary();
    completeTop(*result.top->Proxy(), result.baggageList, root, name);
    return result;
}

TPlanTreeBuilder::ParsedPlan TPlanTreeBuilder::BuildParsedPlan(const TUnitList &doc,
                                                               const QString &name)
{
    ParsedPlan result;
    {
        m_tree.BeginUpdate();
        struct EndUpdate
        {
            TPlanTree &tree;
            ~EndUpdate() { tree.EndUpdate(); }
        } end{m_tree};
        result.top = BuildNodeFromElement(doc, nullptr, true);
    }
    completeTop(*result.top->Proxy(), result.baggageList, doc, name);
    return result;
}

TPlanTreeBuilder::DetachedPlan TPlanTreeBuilder::BuildDetachedPlan(const TUnitList &doc,
                                                                   const QString &name) const
{
    // The order of BuildNodeFromElement: each node is in place below its parent before it is
    // filled, so that it sees its parent's values.
    DetachedPlan plan;
    plan.top = m_tree.CreateNode();
    fillElementNode(plan.top.get(), doc);
    std::vector<std::pair<const TUnitList *, TPlanNode *>> pending;
    for (int i = doc.ChildCount() - 1; i >= 0; --i)
        pending.emplace_back(doc.Child(i), plan.top.get());
    while (!pending.empty()) {
        const auto [child, holder] = pending.back();
        pending.pop_back();
        std::unique_ptr<TPlanNode> owned = m_tree.CreateNode();
        TPlanNode *node = owned.get();
        TPlanTree::AppendDetached(holder, std::move(owned));
        fillElementNode(node, *child);
        for (int i = child->ChildCount() - 1; i >= 0; --i)
            pending.emplace_back(child->Child(i), node);
    }
    completeTop(*plan.top->Proxy(), plan.baggageList, doc, name);
    return plan;
}

TPlanTreeBuilder::DetachedRead TPlanTreeBuilder::ReadDetachedPlan(TStream &stream,
                                                                  const QString &name,
                                                                  TUnitListProblems &problems) const
{
    // The nodes of the elements read so far are owned by the top, or the first one owns them.
    std::unique_ptr<TPlanNode> top;
    qsizetype nodeCount = 0;
    auto place = [this, &top, &nodeCount](TPlanNode *parent) {
        ++nodeCount;
        std::unique_ptr<TPlanNode> owned = m_tree.CreateNode();
        TPlanNode *node = owned.get();
        if (parent)
            TPlanTree::AppendDetached(parent, std::move(owned));
        else
            top = std::move(owned);
        return node;
    };
    TUnitList root;
    TNodeSink<decltype(place)> sink(place, &TPlanTreeBuilder::fillElementNode, true);
    ReadPlanDocument(stream, root, sink, &problems);
    if (!sink.top)
        sink.Element(root, nullptr); // a document without elements: its empty root
    DetachedRead result;
    result.failure = sink.failure;
    if (result.failure)
        return result;
    result.plan.top = std::move(top);
    result.plan.nodeCount = nodeCount;
    completeTop(*result.plan.top->Proxy(), result.plan.baggageList, root, name);
    return result;
}

TPlanTreeBuilder::ParsedPlan TPlanTreeBuilder::PutDetachedPlan(DetachedPlan plan)
{
    ParsedPlan result;
    result.baggageList = std::move(plan.baggageList);
    m_tree.BeginUpdate();
    result.top = plan.nodeCount > 0
                     ? m_tree.PutCounted(std::move(plan.top), plan.nodeCount, nullptr)
                     : m_tree.Put(std::move(plan.top), nullptr);
    m_tree.EndUpdate();
    return result;
}

void TPlanTreeBuilder::completeTop(TNodeProxy3 &top, QString &baggageList, const TUnitList &doc,
                                   const QString &name)
{
    const TPropertyList &params = doc.Params();
    baggageList = params.ValueOf(QStringLiteral("Baggage"));
    const QString userName = params.ValueOf(QStringLiteral("UserName"));
    if (!userName.isEmpty()) {
        top.SetUserName(userName);
        top.SetLastName(params.ValueOf(QStringLiteral("LastName")));
        top.SetFirstName(params.ValueOf(QStringLiteral("FirstName")));
    } else {
        top.SetUserName(FileNamePart(name));
    }
    if (const QString lms = params.ValueOf(QStringLiteral("LmsUserName")); !lms.isEmpty())
        top.SetLmsUserName(lms);
    top.SetSubscriptionStarted(
        ParseDateTime(doc.Attributes().ValueOf(QStringLiteral("SubscriptionStarted"))));
}

// Parents are always added and filled before their children, because fillElementNode reads the
// parent's test flag. Without recursive only the element itself becomes a node. An exception
// leaves the nodes added so far in the tree.
TPlanNode *TPlanTreeBuilder::BuildNodeFromElement(const TUnitList &element, TPlanNode *parent,
                                                  bool recursive)
{
    TPlanNode *first = m_tree.AddChild(parent);
    fillElementNode(first, element);
    if (!recursive)
        return first;
    // Pre-order with an explicit stack; children are pushed last first so that each is added
    // after its elder siblings' subtrees.
    std::vector<std::pair<const TUnitList *, TPlanNode *>> pending;
    for (int i = element.ChildCount() - 1; i >= 0; --i)
        pending.emplace_back(element.Child(i), first);
    while (!pending.empty()) {
        const auto [child, holder] = pending.back();
        pending.pop_back();
        TPlanNode *node = m_tree.AddChild(holder);
        fillElementNode(node, *child);
        for (int i = child->ChildCount() - 1; i >= 0; --i)
            pending.emplace_back(child->Child(i), node);
    }
    return first;
}

// Expects the node to be in the tree already, below a parent that has been filled. The attributes
// go first, then the rules that depend on them, and the type last.
void TPlanTreeBuilder::fillElementNode(TPlanNode *node, const TUnitList &element)
{
    TNodeProxy3 &x = *node->Proxy();
    const TPropertyList &attributes = element.Attributes();
    attributes.ForEachUtf8([&](int i, QByteArrayView nameBytes, QByteArrayView valueBytes) {
        // Names are looked up and values converted from the document's bytes; only names that
        // are not ASCII take the text path (they may match through Unicode case folding).
        if (const TNodePropInfo *info = TNodeProxy3::FindPropInfoAscii(nameBytes)) {
            // The value goes from the document's bytes straight into the property, without a
            // QString in between.
            x.SetPropText(*info, valueBytes);
            return;
        }
        if (IsAsciiBytes(nameBytes))
            return; // not a property ("Expanded", "Top" and unknown names)
        const QString name = attributes.Names(i);
        if (name.compare(QLatin1String("EXPANDED"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("TOP"), Qt::CaseInsensitive) == 0)
            return;
        x.SetPropValue(name, attributes.Values(i));
    });
    // A caption ID wins over a name: the name is cleared and ResolveCaption later takes the text
    // from the text pool. Without an ID the name is kept and marked as stored.
    if (!x.Name().isEmpty()) {
        if (x.CaptionID() != 0)
            x.SetName(QString());
        else
            x.SetNameStored(true);
    }
    // The flag passes down from parent to child. As parents are filled first, looking one level up
    // is enough for a test folder to mark everything below it.
    if (TPlanNode *parent = node->Parent())
        x.SetBool(P::Test, x.Bool(P::Test) || parent->Proxy()->Bool(P::Test));
    const int type = ElementNodeType(element.NameUtf8());
    if (type < 0)
        throw Exception(QStringLiteral("Unexpected Tag!"));
    // Set after the attributes, so the element's name decides the type even if an attribute has
    // set another.
    x.SetVexaNodeType(TVexaNodeType(type));
    if (type == inDialog)
        x.SetInt(P::ImageIndex, 13);
}

void TPlanTreeBuilder::FinishPlanTree(TPlanNode *top)
{
    CompletePlanTree(top);
    TotalPlanTree(top);
}

bool TPlanTreeBuilder::CompletePlanTree(TPlanNode *top)
{
    // One walk: each node is checked for references the course lacks right after it is
    // completed, while its course records are still at hand.
    bool tests = false;
    const bool check = m_course.IsOpen();
    DanglingCheck dangling(m_course, top);
    for (TPlanNode *n : m_tree.PreOrder(top)) {
        FillNodeFromTables(n);
        if (check)
            dangling.Visit(n);
        const TNodeProxy3 &x = *n->Proxy();
        tests = tests || (x.VexaNodeType() == inExercise && x.Bool(P::Test));
    }
    if (check)
        reportDangling(dangling);
    return tests;
}

void TPlanTreeBuilder::RebuildPlanTree(TPlanNode *top)
{
    for (TPlanNode *n : m_tree.PreOrder(top))
        FillNodeFromTables(n);
    TotalPlanTree(top);
}

void TPlanTreeBuilder::TotalPlanTree(TPlanNode *top)
{
    TResultAggregator aggregator(*this);
    aggregator.AggregateResults(top, psNone);
    aggregator.AggregateCategoryResults(top);
}

QString TPlanTreeBuilder::NumberedTestCaption() const
{
    return m_course.Textpool().GetTextIn(TResultAggregator::kNumberedTestCaptionID,
                                         quint8(m_course.Language()));
}

void TPlanTreeBuilder::FillNodeFromTables(TPlanNode *node)
{
    TNodeProxy3 &x = *node->Proxy();
    const quint32 id = x.ID();
    // Without an open course there are no tables to complete the node from.
    switch (m_course.IsOpen() ? x.VexaNodeType() : inNone) {
    case inDialog:
        // A dialog the course lacks keeps its picture; the dangling check reports it.
        if (m_course.Dialogs().Find(id)) {
            const QString pict = QString::fromLatin1(m_course.Dialogs().DialogImage(id));
            x.SetText(P::Pict, WithDefaultExtension(pict, QStringLiteral(".tif")));
        }
        break;
    case inExercise: {
        TExerciseInterface &ex = m_course.Exercises();
        const TExerciseInfo *info = ex.Find(id);
        if (!info)
            break;
        // Everything comes from the record Find returned; the option flags are the same column
        // as the table's, so there is no second table lookup per node.
        SetExerciseFacts(x, ExerciseFactsOf(ex, *info));
        break;
    }
    default:
        break;
    }
    SetShownFromFlags(node);
    ResolveCaption(x, m_course.Language());
}

// The sources are tried in order: the text pool by caption ID, the node's own name, then the
// course's tables. Dialogs and exercises end with "?" if all are empty. Types not handled below
// keep their caption, and NodeDisplayName falls back to the name if it is empty.
void TPlanTreeBuilder::ResolveCaption(TNodeProxy3 &x, int language) const
{
    if (x.CaptionID() != 0) {
        x.SetCaption(m_course.Textpool().GetTextIn(x.CaptionID(), quint8(language)));
        return;
    }
    const quint32 id = x.ID();
    const bool open = m_course.IsOpen();
    switch (x.VexaNodeType()) {
    case inDialog: {
        QString caption = x.Name();
        // The dialog's title is looked up only for a node without a name of its own, and only
        // while a course is open.
        if (caption.isEmpty() && open)
            caption = m_course.Dialogs().Info(id).title;
        x.SetCaption(caption.isEmpty() ? QStringLiteral("?") : caption);
        break;
    }
    case inExercise: {
        QString caption = x.Name();
        if (caption.isEmpty() && open) {
            // A headline shown as it stands is shared without a temporary copy: its count of
            // users is shared by every node naming the exercise.
            const TExerciseInfo *info = m_course.Exercises().Find(id);
            const qint64 type = x.Int(P::ExerciseTypeBits);
            // Types 10 and 13 are kept out of the short cut because their headlines may hold
            // placeholders that have to be expanded for this node.
            if (info && !info->headline.isEmpty() && type != 10 && type != 13) {
                x.SetCaption(info->headline);
                break;
            }
            caption = m_course.Exercises().Headline(id);
        }
        if (caption.isEmpty())
            caption = QStringLiteral("?");
        const qint64 type = x.Int(P::ExerciseTypeBits);
        if (type == 10 || type == 13) {
            // Text references go first, so that a "[$" placeholder brought in by a referenced text
            // is expanded by the next step as well.
            if (caption.contains(QLatin1String("[#")))
                caption = ExpandTextRefs(m_course.Textpool(), caption, quint8(m_course.Language()),
                                         false);
            if (caption.contains(QLatin1String("[$")))
                caption = ExpandPropertyPlaceholders(caption, [&x](const QString &name) {
                    // Handed over as UTF-8 behind a byte order mark, so no character is lost.
                    return QByteArray("\xEF\xBB\xBF") + x.GetPropValue(name).toString().toUtf8();
                });
        }
        x.SetCaption(caption);
        break;
    }
    case inWord:
        // Words with a generated ID are not looked up in the dictionary, and their caption is left
        // alone.
        if (!IsGeneratedID(id) && open)
            x.SetCaption(m_course.Dictionary().WordText(id));
        break;
    default:
        break;
    }
}

void TPlanTreeBuilder::ResolveCaption(TNodeProxy3 &x) const
{
    ResolveCaption(x, m_course.Language());
}

TPlanTreeBuilder::ExerciseFacts TPlanTreeBuilder::ExerciseFactsOf(TExerciseInterface &ex,
                                                                  const TExerciseInfo &info)
{
    ExerciseFacts facts;
    facts.typeBits = ex.ExerciseTypeOf(info) & 0x7F;
    facts.optionBits = qint32(TExerciseInterface::OptionFlagsOf(info));
    facts.categoryBits = info.category;
    facts.level = qint8(TExerciseInterface::LevelIndexOf(info.level));
    facts.optionPair = TExerciseInterface::HasOptionPairOf(info);
    facts.testable = !TExerciseInterface::IsTestOnlyOf(info);
    return facts;
}

void TPlanTreeBuilder::SetExerciseFacts(TNodeProxy3 &x, const ExerciseFacts &facts)
{
    x.SetInt(P::ExerciseTypeBits, facts.typeBits);
    x.SetInt(P::ImageIndex, ExerciseTypeImageIndex(facts.typeBits));
    x.SetInt(P::Level, facts.level);
    x.SetInt(P::ExerciseOptionBits, facts.optionBits);
    x.SetInt(P::ExerciseCategoryBits, facts.categoryBits);
    if (!x.IsSentenceExercise())
        x.SetSentenceExercise(facts.optionPair);
    x.SetTestable(facts.testable);
}

void TPlanTreeBuilder::SetShownFromFlags(TPlanNode *node)
{
    const TNodeProxy3 &x = *node->Proxy();
    node->SetEnabled(!(x.Bool(P::Excluded) || x.Bool(P::Disabled)));
    if (x.Bool(P::Hidden))
        node->SetVisible(false);
}

QString TPlanTreeBuilder::NodeDisplayName(const TNodeProxy3 &x)
{
    // The caption is preferred to the name. A positive index is added after a space, so "Lesson"
    // with index 2 gives "Lesson 2"; 0 and negative values add nothing.
    QString text = x.Caption().isEmpty() ? x.Name() : x.Caption();
    // Appended, not formatted: a caption may itself hold "%1".
    if (const qint64 index = x.Int(P::CaptionIndex); index > 0)
        text += QLatin1Char(' ') + QString::number(index);
    return text;
}

void TPlanTreeBuilder::CheckDanglingReferences(TPlanNode *top)
{
    // A plan without an open course has nothing to be checked against.
    if (!m_course.IsOpen())
        return;
    DanglingCheck check(m_course, top);
    for (TPlanNode *n : m_tree.PreOrder(top))
        check.Visit(n);
    reportDangling(check);
}

void TPlanTreeBuilder::reportDangling(const DanglingCheck &check)
{
    if (check.OutsideTutorFolders())
        ++m_plansWithMissingUnits;
    check.Report();
}

std::unique_ptr<TUnitList> TPlanTreeBuilder::NodeElement(const TPlanNode *node) const
{
    TNodeProxy3 &x = *node->Proxy();
    const int type = x.VexaNodeType();
    // The types up to inRoot have no element name, so a group node cannot be written. The upper
    // bound keeps the index inside kElementNames.
    if (type <= inRoot || type >= VexaNodeTypeCount)
        throw Exception(QStringLiteral("Unexpected node type!"));
    auto element = std::make_unique<TUnitList>(QString::fromLatin1(kElementNames[type]));
    TPropertyList &attributes = element->Attributes();
    // Switches the proxy, despite the const node, to hand out its type fields too. The guard must
    // stay alive during the loop below and switches this off again even if something throws.
    x.SetStoreInternal(StoreTypeFields);
    struct ClearStoreInternal
    {
        TNodeProxy3 &x;
        ~ClearStoreInternal() { x.SetStoreInternal(false); }
    } clear{x};
    x.ForEachStoredUtf8([&](const TNodePropInfo &info, QByteArrayView text) {
        attributes.SetValueUtf8(QByteArrayView(info.Name), text);
    });
    if (type == inCourse) {
        // Course nodes also get three attributes for each of categories 1 to 5: available count,
        // result count and sum, as parts 0, 1 and 2. They are written even when they are 0.
        for (int category = 1; category <= 5; ++category) {
            const TCategoryResult r = x.GetCategory(category);
            const qint32 parts[3] = {r.AvailableCount, r.ResultCount, r.ResultSum};
            for (int part = 0; part < 3; ++part)
                attributes.SetValue(TNodeProxy3::CategoryKey(category, part),
                                    QString::number(parts[part]));
        }
    }
    return element;
}

// Each element is added to its parent before its children are queued, so they have a holder to go
// to. Children are pushed last first: for A and B, A is popped and its whole subtree written
// before B.
void TPlanTreeBuilder::AppendSubtree(TUnitList &holder, const TPlanNode *node) const
{
    // Children in order, each under its parent's element, without recursion.
    std::vector<std::pair<const TPlanNode *, TUnitList *>> pending{{node, &holder}};
    while (!pending.empty()) {
        const auto [next, parent] = pending.back();
        pending.pop_back();
        TUnitList *element = parent->AddChild(NodeElement(next));
        for (int i = next->ChildCount() - 1; i >= 0; --i)
            pending.emplace_back(next->Child(i), element);
    }
}

// The node's own element has no holder, so it is made here and the subtrees are hung below it. The
// caller owns the result; if a node below has a type that cannot be written, the exception frees
// what was built.
std::unique_ptr<TUnitList> TPlanTreeBuilder::NodeToUnitList(const TPlanNode *node) const
{
    std::unique_ptr<TUnitList> root = NodeElement(node);
    for (int i = 0; i < node->ChildCount(); ++i)
        AppendSubtree(*root, node->Child(i));
    return root;
}
