// SPDX-License-Identifier: MIT
#include "document/treeedits.h"

#include "document/designerdocument.h"
#include "document/resultaggregator.h"
#include "document/treeeditrules.h"

#include "content/textfunctions.h"
#include "content/textpoolinterface.h"
#include "plan/plantree.h"
#include "util/messageservice.h"

#include <QSet>
#include <algorithm>

namespace {
constexpr quint32 kNewFolderText = 387757;
constexpr quint32 kDeleteSeveralText = 387761;
constexpr quint32 kDeleteOneText = 387762;
constexpr quint32 kDeleteCaptionText = 388817;

using P = TNodeProp;

// The fields that Reset Results sets.
constexpr P kResetFields[] = {
    P::ContentResultSum,
    P::ContentAvailableCount,
    P::ContentCorrectionCount,
    P::PronunciationResultSum,
    P::PronunciationAvailableCount,
    P::PronunciationCorrectionCount,
    P::ContentResultCount,
    P::PronunciationResultCount,
    P::Date,
    P::Elapsed,
    P::BookmarkText,
    P::BookmarkDate,
    P::BookmarkLeft,
    P::BookmarkTop,
    P::BookmarkWidth,
    P::BookmarkHeight,
};
constexpr P kRenameFields[] = {P::Name};

bool IsFolder(const TPlanNode *node)
{
    const TVexaNodeType type = node->Proxy()->VexaNodeType();
    return type == inFolder || type == inWordFolder;
}

// One property value held without text conversion.
struct TFieldValue
{
    // ReadField and WriteField agree on which member carries a value: dates travel in real,
    // strings and percentages in text, and the rest, booleans included, in number. The other two
    // members keep their defaults.
    qint64 number = 0;
    double real = 0;
    QString text;
};

// The property's declared type picks the getter, so a value goes back through WriteField in the
// same representation it was read in.
TFieldValue ReadField(const TNodeProxy3 &proxy, P prop)
{
    TFieldValue v;
    switch (TNodeProxy3::PropInfo(prop).Type) {
    case nptDateTime:
        v.real = proxy.Float(prop);
        break;
    case nptBoolean:
        v.number = proxy.Bool(prop);
        break;
    case nptWideString:
    case nptString:
    case nptIntegerPercentage:
        v.text = proxy.Text(prop);
        break;
    default:
        v.number = proxy.Int(prop);
        break;
    }
    return v;
}

// The cases must stay paired with those of ReadField. If a type were read into one member and
// written from another, undo would write the member's default, zero or an empty text, instead of
// the recorded value.
void WriteField(TNodeProxy3 &proxy, P prop, const TFieldValue &v)
{
    switch (TNodeProxy3::PropInfo(prop).Type) {
    case nptDateTime:
        proxy.SetFloat(prop, v.real);
        break;
    case nptBoolean:
        proxy.SetBool(prop, v.number != 0);
        break;
    case nptWideString:
    case nptString:
    case nptIntegerPercentage:
        proxy.SetText(prop, v.text);
        break;
    default:
        proxy.SetInt(prop, v.number);
        break;
    }
}

// The nodes in tree order, without those that lie inside another listed node's subtree being
// listed twice; proportional to the depth of the listed nodes.
std::vector<TPlanNode *> SortInTreeOrder(std::vector<TPlanNode *> nodes)
{
    // The key of a node is the list of rows from the top of the tree down to it. It is gathered
    // upwards through the parents and then reversed, so that the topmost row weighs most in the
    // comparison.
    auto path = [](const TPlanNode *n) {
        std::vector<int> rows;
        for (; n; n = n->Parent())
            rows.push_back(n->Row());
        std::reverse(rows.begin(), rows.end());
        return rows;
    };
    std::vector<std::pair<std::vector<int>, TPlanNode *>> keyed;
    keyed.reserve(nodes.size());
    for (TPlanNode *n : nodes)
        if (n)
            keyed.emplace_back(path(n), n);
    // Vectors compare element by element and a prefix comes first, so {0,2} sorts before {0,2,1},
    // and that before {0,3}. A node thus stands directly before its listed descendants, and
    // DeleteNodes and ResetResults rely on this to skip nested nodes by looking at one earlier
    // node only.
    std::sort(keyed.begin(), keyed.end());
    // The same node listed twice has the same path and pointer, so its entries are neighbours
    // after the sort and one of them remains. Descendants of a listed node are kept; leaving them
    // out is up to the caller. Null pointers were dropped above.
    keyed.erase(std::unique(keyed.begin(), keyed.end()), keyed.end());
    std::vector<TPlanNode *> out;
    out.reserve(keyed.size());
    for (auto &k : keyed)
        out.push_back(k.second);
    return out;
}
} // namespace

// The sibling of node that a delete of nodes leaves: the next one, else the previous one.
static TPlanNode *StayingSibling(const TPlanTree &tree, const TPlanNode *node,
                                 const std::vector<TPlanNode *> &deleted)
{
    // The search needs node still in its place, because it starts from the node's row and parent.
    // With rows 0 to 4, node at row 2 and row 3 in the list too, it returns row 4; if row 4 is
    // listed as well, it turns back and tries row 1, then row 0.
    const QSet<const TPlanNode *> gone(deleted.begin(), deleted.end());
    const TPlanNode *parent = node->Parent();
    const int count = tree.ChildCount(parent);
    for (int row = node->Row() + 1; row < count; ++row)
        if (TPlanNode *n = tree.ChildAt(parent, row); !gone.contains(n))
            return n;
    for (int row = node->Row() - 1; row >= 0; --row)
        if (TPlanNode *n = tree.ChildAt(parent, row); !gone.contains(n))
            return n;
    return nullptr;
}

// Nodes must be attached in the tree when this is called, since the order comes from their current
// rows and parents.
std::vector<TPlanNode *> TTreeEditor::InTreeOrder(std::vector<TPlanNode *> nodes)
{
    return SortInTreeOrder(std::move(nodes));
}

// ---------------------------------------------------------------------------------------------

TTreeEdit::TTreeEdit(TDesignerDocument &document, const QString &text)
    : m_document(document), m_text(text), m_flagsBefore(document.PlanFiles().ChangedFlags()),
      m_modifiedBefore(document.Modified())
{
}

TTreeEdit::~TTreeEdit() = default;

// The totals are computed again after the nodes or values are back, as they depend on them. The
// flags and the modified state are set last, so that they overrule whatever the earlier steps did
// to them.
void TTreeEdit::Undo()
{
    undoChanges();
    aggregate();
    m_document.PlanFiles().SetChangedFlags(m_flagsBefore);
    m_document.SetModified(m_modifiedBefore);
}

// Needs the after-state that TTreeEditor::finish stored; an edit that did not pass through finish
// has no flags to set here.
void TTreeEdit::Redo()
{
    redoChanges();
    aggregate();
    m_document.PlanFiles().SetChangedFlags(m_flagsAfter);
    m_document.SetModified(m_modifiedAfter);
}

void TTreeEdit::aggregate()
{
    // Only the subtrees of the touched nodes changed: each is totalled with the path above it
    // up to its plan's top, as reading the plan totals it, not the whole tree (a headless edit
    // touches every plan of an archive). A node inside another touched node's subtree is
    // totalled with it. Group nodes are no plan's part: their summaries are made anew from
    // their plans, as grouping makes them.
    const std::vector<TPlanNode *> touched = touchedNodes();
    // Touched nodes can repeat, for example when several children of one folder are deleted, and
    // can lie inside each other. The set finds the nested ones by a walk up the parents, and done
    // drops the repeats.
    const QSet<const TPlanNode *> set(touched.begin(), touched.end());
    QSet<const TPlanNode *> done;
    std::vector<TPlanNode *> tops;
    TResultAggregator aggregator(m_document.Builder());
    for (TPlanNode *node : touched) {
        bool inside = false;
        for (const TPlanNode *n = node->Parent(); n && !inside; n = n->Parent())
            inside = set.contains(n);
        if (inside || done.contains(node))
            continue;
        done.insert(node);
        if (TPlanNode *top = m_document.PlanFiles().TopOf(node)) {
            aggregator.AggregateChangedSubtree(node, top);
            tops.push_back(top);
        } else {
            // A node above the plans: every plan below it is totalled whole.
            for (const TPlanRecord &plan : m_document.Plans()) {
                if (!node->Contains(plan.top))
                    continue;
                aggregator.AggregateResults(plan.top, psNone);
                aggregator.AggregateCategoryResults(plan.top);
                tops.push_back(plan.top);
            }
        }
        // Every ancestor is notified too, because the totals shown along the path to the top may
        // have changed with the node's own.
        for (TPlanNode *n = node; n; n = n->Parent())
            m_document.Tree().NodeChanged(n);
    }
    // Several touched plans can belong to one group, so the set keeps each group's summary from
    // being made more than once. This runs after the loop above because the summaries are built
    // from the plans' finished totals.
    QSet<const TPlanNode *> groups;
    for (TPlanNode *top : tops) {
        TPlanNode *group = m_document.GroupOf(top);
        if (group && !groups.contains(group)) {
            groups.insert(group);
            m_document.UpdateGroupResults(group);
            m_document.Tree().NodeChanged(group);
        }
    }
}

// Structural steps: nodes put into, taken out of and moved within the tree. The nodes taken
// out are held here, so undo puts the very same nodes back.
class TTreeEditor::PlacementEdit : public TTreeEdit
{
public:
    PlacementEdit(TDesignerDocument &document, const QString &text) : TTreeEdit(document, text) {}

    enum Kind { Insert, Remove, Move };
    struct Step
    {
        // For a Move both parents are set, for an Insert only to, for a Remove only from. The rows
        // are final rows, counted as if the node itself were not among the siblings.
        Kind kind;
        TPlanNode *node; // not owned unless held
        TPlanNode *from; // parent before (Remove, Move)
        int fromRow;
        TPlanNode *to; // parent after (Insert, Move)
        int toRow;
        // Owns the node while it is outside the tree: before an Insert is applied or after it is
        // undone, and after a Remove is applied. Otherwise it is null and the tree owns the node.
        // Nodes still held when the edit is destroyed are deleted with it.
        std::unique_ptr<TPlanNode> held;
    };

    // Applies and records a step.
    TPlanNode *Add(Step step)
    {
        // The step is stored first and applied from the list, because forward moves ownership into
        // or out of the stored held. A copy applied on the side would lose the node that undo
        // needs.
        m_steps.push_back(std::move(step));
        forward(m_steps.back());
        return m_steps.back().node;
    }
    bool Empty() const { return m_steps.empty(); }

protected:
    // Backwards, because the rows of each step hold only for the tree that the steps before it
    // left. Deleting the neighbours at rows 1 and 2 records row 1 twice, as the second one has
    // moved up by then. Undo puts the second back at 1, then the first at 1, which pushes the
    // second to 2 again.
    void undoChanges() override
    {
        for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it)
            backward(*it);
    }
    void redoChanges() override
    {
        for (Step &step : m_steps)
            forward(step);
    }
    // Gives the parents, not the moved nodes: the parents are in the tree after undo as well as
    // after redo, while an inserted or removed node may be held outside it.
    std::vector<TPlanNode *> touchedNodes() const override
    {
        std::vector<TPlanNode *> nodes;
        for (const Step &step : m_steps) {
            if (step.from)
                nodes.push_back(step.from);
            if (step.to)
                nodes.push_back(step.to);
        }
        return nodes;
    }

private:
    // The row is the one the node shall have in the end. Moving from row 1 to final row 3 under
    // the same parent passes 4 to the tree; the way back from 3 to 1 passes 1 unchanged, as does a
    // move to another parent.
    void place(TPlanNode *node, TPlanNode *parent, int row)
    {
        // The tree's index counts the node itself when it moves down within its parent.
        const bool down = node->Parent() == parent && node->Row() < row;
        m_document.Tree().Move(node, parent, down ? row + 1 : row);
    }
    // Takes the node itself rather than a copy out of the tree, so that the raw pointers in this
    // and other steps stay valid through undo and redo.
    void forward(Step &step)
    {
        TPlanTree &tree = m_document.Tree();
        switch (step.kind) {
        case Insert:
            tree.Put(std::move(step.held), step.to, step.toRow);
            break;
        case Remove:
            step.held = tree.Take(step.node);
            break;
        case Move:
            place(step.node, step.to, step.toRow);
            break;
        }
    }
    // The mirror of forward: a kind added there needs its inverse here, with the same hand-over of
    // held.
    void backward(Step &step)
    {
        TPlanTree &tree = m_document.Tree();
        switch (step.kind) {
        case Insert:
            step.held = tree.Take(step.node);
            break;
        case Remove:
            tree.Put(std::move(step.held), step.from, step.fromRow);
            break;
        case Move:
            place(step.node, step.from, step.fromRow);
            break;
        }
    }

    std::vector<Step> m_steps;
};

// Property values of nodes, before and after.
class TTreeEditor::FieldsEdit : public TTreeEdit
{
public:
    FieldsEdit(TDesignerDocument &document, const QString &text, const P *fields, size_t count,
               bool recordsValues)
        : TTreeEdit(document, text), m_fields(fields, fields + count),
          m_recordsValues(recordsValues)
    {
    }

    // Records the node's values before it is changed.
    void Before(TPlanNode *node)
    {
        // Only the node is noted, for the aggregation. Undo and redo then find no records and
        // write nothing back, so such an edit is to be applied but not undone.
        if (!m_recordsValues) {
            m_touched.push_back(node);
            return;
        }
        // Taken before the caller changes the node; the after members stay empty until After fills
        // them.
        Record r{node, node->Proxy()->States(), {}, {}, {}};
        r.before.reserve(m_fields.size());
        for (P prop : m_fields)
            r.before.push_back(ReadField(*node->Proxy(), prop));
        m_records.push_back(std::move(r));
    }
    // Records the values after every change.
    void After()
    {
        // The values are read back from the node instead of being taken from the caller, so redo
        // restores what the node really held at this moment. The position of this call therefore
        // decides what redo brings back.
        for (Record &r : m_records) {
            r.statesAfter = r.node->Proxy()->States();
            r.after.clear();
            for (P prop : m_fields)
                r.after.push_back(ReadField(*r.node->Proxy(), prop));
        }
    }

protected:
    void undoChanges() override
    {
        // Backwards, so that for a node recorded twice the values of the first record, the oldest
        // ones, win.
        for (auto it = m_records.rbegin(); it != m_records.rend(); ++it)
            write(*it, it->statesBefore, it->before);
    }
    void redoChanges() override
    {
        for (const Record &r : m_records)
            write(r, r.statesAfter, r.after);
    }
    std::vector<TPlanNode *> touchedNodes() const override
    {
        std::vector<TPlanNode *> nodes = m_touched;
        nodes.reserve(m_records.size());
        for (const Record &r : m_records)
            nodes.push_back(r.node);
        return nodes;
    }

private:
    struct Record
    {
        TPlanNode *node; // not owned
        TNodeProxy3States statesBefore;
        TNodeProxy3States statesAfter;
        std::vector<TFieldValue> before;
        std::vector<TFieldValue> after;
    };
    // The values stand in the order of m_fields, one for each field; the index is what ties a
    // value to its property.
    void write(const Record &r, TNodeProxy3States states, const std::vector<TFieldValue> &values)
    {
        TNodeProxy3 &proxy = *r.node->Proxy();
        proxy.SetStates(states);
        for (size_t i = 0; i < m_fields.size(); ++i)
            WriteField(proxy, m_fields[i], values[i]);
        m_document.Tree().NodeChanged(r.node);
    }

    std::vector<P> m_fields;
    std::vector<Record> m_records;
    std::vector<TPlanNode *> m_touched; // the changed nodes when no values are recorded
    bool m_recordsValues;
};

// ---------------------------------------------------------------------------------------------

void TTreeEditor::finish(TTreeEdit &edit, TPlanNode *changed)
{
    // The common end of every edit, called once after its last step. The plan is marked and the
    // totals are made before the after-state is read, since redo sets exactly what is stored here.
    // The before-state was already taken when the edit was constructed.
    m_document.MarkPlanChanged(changed);
    m_document.SetModified(true);
    edit.aggregate();
    edit.m_flagsAfter = m_document.PlanFiles().ChangedFlags();
    edit.m_modifiedAfter = m_document.Modified();
}

TTreeEditor::Edit TTreeEditor::InsertFolder(TPlanNode *target, const std::optional<QString> &text)
{
    // Cleared before the checks, so that InsertedNode gives nullptr after a refused insert and not
    // the folder of an earlier one.
    m_inserted = nullptr;
    if (m_document.ReadOnly() || !target || !m_document.PlanFiles().Writable({target}) ||
        !TTreeEditRules(m_document).CanAcceptChild(nullptr, target))
        return nullptr;
    const QString label = text ? *text : m_document.Course().Textpool().GetText(kNewFolderText);
    std::unique_ptr<TPlanNode> node = m_document.Tree().CreateNode();
    TNodeProxy3 &proxy = *node->Proxy();
    proxy.SetVexaNodeType(inFolder);
    proxy.SetName(QStringLiteral("«%1»").arg(label));
    proxy.SetID(TPlanTreeBuilder::NewUnitID());
    // The name is marked as stored in the plan, as RenameFolder does for a changed one.
    proxy.SetNameStored(true);
    proxy.SetInt(P::Duration, -1);
    proxy.SetReadOnly(false);
    auto edit = std::make_unique<PlacementEdit>(m_document, QStringLiteral("New Folder"));
    // The braces are evaluated from left to right, so node.get() is read before std::move(node)
    // empties the pointer. The child count as row makes the folder the last child: with three
    // children it goes to row 3.
    m_inserted = edit->Add({PlacementEdit::Insert, node.get(), nullptr, 0, target,
                            target->ChildCount(), std::move(node)});
    m_document.Tree().SetExpanded(target);
    finish(*edit, target);
    return edit;
}

bool TTreeEditor::IsDeletable(const TPlanNode *node) const
{
    // A course node can go only once it is empty; a root never can. The node must not be null.
    const TVexaNodeType type = node->Proxy()->VexaNodeType();
    if (type == inRoot || (type == inCourse && node->ChildCount() > 0))
        return false;
    // A recorded plan's top node stays: its plan would point at a node outside the tree.
    return m_document.PlanFiles().IndexOf(node) < 0;
}

TTreeEditor::Edit TTreeEditor::DeleteNodes(const std::vector<TPlanNode *> &selection, bool ask)
{
    m_focus = nullptr;
    if (m_document.ReadOnly())
        return nullptr;
    const std::vector<TPlanNode *> nodes = InTreeOrder(selection);
    // The first node in tree order decides for the whole selection: if it may not be deleted,
    // nothing is. Later nodes that may not be deleted are merely skipped in the loop below. The
    // front access is valid because the empty list is tested before it.
    if (nodes.empty() || !IsDeletable(nodes.front()) || !m_document.PlanFiles().Writable(nodes))
        return nullptr;
    if (ask) {
        TTextpoolInterface &textpool = m_document.Course().Textpool();
        const QString format =
            textpool.GetText(nodes.size() == 1 ? kDeleteOneText : kDeleteSeveralText);
        // The name put into the question is that of the first node in tree order, whatever the
        // number of nodes.
        const QString question = QString(format).replace(
            QLatin1String("%s"), TPlanTreeBuilder::NodeDisplayName(*nodes.front()->Proxy()));
        if (MessageService::show(textpool.GetText(kDeleteCaptionText), question, MsgIcon::Question,
                                 mbYes | mbNo | mbCancel) != mbYes)
            return nullptr;
    }
    // Created before any plan is marked changed, because the constructor records the flags that
    // undo restores. It comes after the question, so that No and Cancel leave nothing behind.
    auto edit = std::make_unique<PlacementEdit>(m_document, QStringLiteral("Delete"));
    TPlanNode *next = nullptr; // where the user goes on: a sibling of the first deleted node
    std::vector<TPlanNode *> parents;
    std::vector<const TPlanNode *> deleted;
    for (TPlanNode *node : nodes) {
        if (!IsDeletable(node))
            continue;
        // A node inside a subtree deleted before goes with it (the list is in tree order).
        if (!deleted.empty() && deleted.back()->Contains(node))
            continue;
        // Parent, sibling and row must all be read while the node is still in the tree; the Remove
        // step at the end of the loop takes it out.
        TPlanNode *parent = node->Parent();
        parents.push_back(parent);
        // Searched only for the first deleted node. The whole list is passed, so the focus does
        // not land on a sibling that a later turn of the loop removes.
        if (deleted.empty())
            next = StayingSibling(m_document.Tree(), node, nodes);
        deleted.push_back(node);
        edit->Add({PlacementEdit::Remove, node, parent, node->Row(), nullptr, 0, nullptr});
    }
    if (edit->Empty())
        return nullptr;
    // The parent of the first deleted node takes the focus when no sibling stays. At least one
    // step was recorded here, so parents is not empty.
    m_focus = next ? next : parents.front();
    // Every plan that lost nodes is saved, not only the first one's.
    for (TPlanNode *parent : parents)
        m_document.MarkPlanChanged(parent);
    finish(*edit, m_focus);
    return edit;
}

// The text becomes the name as it stands, without the «» that InsertFolder puts around its label.
// The values are recorded right before and after the change, and finish then totals and marks the
// plan.
TTreeEditor::Edit TTreeEditor::RenameFolder(TPlanNode *node, const QString &text)
{
    // Only folders are renamed; a word folder's name comes from the course.
    if (!node || node->Proxy()->VexaNodeType() != inFolder || m_document.ReadOnly() ||
        !m_document.PlanFiles().Writable({node}))
        return nullptr;
    auto edit = std::make_unique<FieldsEdit>(m_document, QStringLiteral("Rename"), kRenameFields,
                                             std::size(kRenameFields), m_recordsValues);
    edit->Before(node);
    node->Proxy()->SetName(text);
    // The new name is written to the plan even where the course gave the old one.
    node->Proxy()->SetNameStored(true);
    edit->After();
    m_document.Tree().NodeChanged(node);
    finish(*edit, node);
    return edit;
}

// A date, number or text field that is added here must be added to kResetFields too, or undo would
// leave it reset.
void TTreeEditor::ResetNodeResults(TNodeProxy3 &proxy)
{
    for (P prop : {P::ContentResultSum, P::ContentAvailableCount, P::ContentCorrectionCount,
                   P::PronunciationResultSum, P::PronunciationAvailableCount,
                   P::PronunciationCorrectionCount, P::Elapsed, P::BookmarkLeft, P::BookmarkTop,
                   P::BookmarkWidth, P::BookmarkHeight})
        proxy.SetInt(prop, 0);
    proxy.SetFloat(P::Date, 0);
    proxy.SetFloat(P::BookmarkDate, 0);
    proxy.SetText(P::BookmarkText, QString());
    proxy.SetDone(false);
}

TTreeEditor::Edit TTreeEditor::ResetResults(const std::vector<TPlanNode *> &selection)
{
    if (m_document.ReadOnly())
        return nullptr;
    const std::vector<TPlanNode *> nodes = InTreeOrder(selection);
    if (nodes.empty() || !m_document.PlanFiles().Writable(nodes))
        return nullptr;
    auto edit =
        std::make_unique<FieldsEdit>(m_document, QStringLiteral("Reset Results"), kResetFields,
                                     std::size(kResetFields), m_recordsValues);
    const TPlanNode *last = nullptr;
    for (TPlanNode *top : nodes) {
        // The node lies in the subtree that was just reset. Going on would record it a second
        // time, with the already cleared values as its before-state.
        if (last && last->Contains(top))
            continue;
        last = top;
        // An explicit stack instead of recursion, so the depth of the plan does not matter for the
        // call stack. Children are pushed last to first, hence they are visited first to last.
        std::vector<TPlanNode *> stack{top};
        while (!stack.empty()) {
            TPlanNode *n = stack.back();
            stack.pop_back();
            edit->Before(n);
            ResetNodeResults(*n->Proxy());
            m_document.Tree().NodeChanged(n);
            for (int i = n->ChildCount() - 1; i >= 0; --i)
                stack.push_back(n->Child(i));
        }
        m_document.MarkPlanChanged(top);
    }
    finish(*edit, nodes.front());
    // Called after finish, unlike in RenameFolder, because the recorded fields include sums and
    // counts: redo shall restore them as they stand after the aggregation.
    edit->After();
    return edit;
}

void TTreeEditor::ResetCopiedNode(TPlanNode *node, const TNodeProxy3 *parent) const
{
    TNodeProxy3 &x = *node->Proxy();
    // The caption as reading gives it ("?" for content the course does not hold, or when no
    // course is open), so that the copy shows what opening the saved plan shows.
    m_document.Builder().ResolveCaption(x);
    // Folders, word folders included, get an ID of their own so that the copy does not share that
    // of its source. Other nodes keep the ID they were copied with.
    if (IsFolder(node))
        x.SetID(TPlanTreeBuilder::NewUnitID());
    x.SetReadOnly(false);
    x.SetSentenceExercise(false);
    x.SetDone(false);
    // Wider than ResetNodeResults: the dictation fields and the duration are cleared as well, and
    // the bookmark flags below are not kept.
    for (P prop :
         {P::ContentAvailableCount, P::PronunciationAvailableCount, P::DictationAvailableCount,
          P::ContentResultSum, P::PronunciationResultSum, P::DictationResultSum,
          P::ContentCorrectionCount, P::PronunciationCorrectionCount, P::DictationCorrectionCount,
          P::Elapsed, P::Duration, P::BookmarkLeft, P::BookmarkTop, P::BookmarkWidth,
          P::BookmarkHeight})
        x.SetInt(prop, 0);
    x.SetFloat(P::Date, 0);
    x.SetFloat(P::BookmarkDate, 0);
    x.SetBookmarkVisible(false);
    x.SetBookmarkCollapsed(false);
    x.SetBookmarkOutline(false);
    x.SetText(P::BookmarkText, QString());
    // The flag is only ever added, not removed. ForEachCopied visits parents before children, so a
    // test folder as receiver passes it down through the whole copied subtree.
    if (parent && parent->Bool(P::Test))
        x.SetBool(P::Test, true);
    // Must follow both the general SetDone(false) and the inherited Test flag: an exercise that
    // only became part of a test by this copy is judged here too, and the earlier reset would
    // otherwise wipe the mark.
    if (x.VexaNodeType() == inExercise && x.Bool(P::Test) && !x.IsTestable())
        x.SetDone(true);
}

namespace {
// The subtree of a copy, the copy first, each with its parent's proxy.
template<class F> void ForEachCopied(TPlanNode *copy, const TNodeProxy3 *parent, F f)
{
    // The proxy for the copy's own parent is handed in because the copy is still outside the tree
    // and has no parent to ask. Each deeper node gets the proxy of its parent within the copy.
    std::vector<std::pair<TPlanNode *, const TNodeProxy3 *>> stack{{copy, parent}};
    while (!stack.empty()) {
        // Taken by value, since pop_back destroys the element that a reference would point to.
        const auto [n, p] = stack.back();
        stack.pop_back();
        f(n, p);
        for (int i = n->ChildCount() - 1; i >= 0; --i)
            stack.emplace_back(n->Child(i), n->Proxy());
    }
}
} // namespace

// The parent and final row of a node attached to target by mode; node is the moved node or
// nullptr for a new one.
static std::pair<TPlanNode *, int> AttachPlace(const TPlanNode *node, TPlanNode *target, int mode)
{
    if (mode == 3)
        return {target, 0};
    // A node that is already a child of target does not count: among three children, itself
    // included, its last row is 2.
    if (mode == 4)
        return {target, target->ChildCount() - (node && node->Parent() == target ? 1 : 0)};
    TPlanNode *parent = target->Parent();
    int row = target->Row();
    // Taking the node out moves a target below it up by one. With the node at row 1 and the target
    // at row 4 of the same parent, the target ends at 3, so the node goes to 3 for before and to 4
    // for after. PlacementEdit::place turns this final row back into the tree's own index.
    if (node && node->Parent() == parent && node->Row() < row)
        --row;
    return {parent, mode == 2 ? row + 1 : row};
}

bool TTreeEditor::place(PlacementEdit &edit, TPlanNode *node, TPlanNode *target, int mode,
                        bool copy)
{
    // The target is neither the node nor inside its subtree, for copies as for moves: a folder
    // copied into itself would hold itself.
    if (!node || !target || node == target || node->Contains(target))
        return false;
    if (!TTreeEditRules(m_document).MoveAllowed(node, target, mode))
        return false;
    // A plan read with errors is never changed: nothing may leave or enter it.
    if (m_document.UpdateDepth() == 0 &&
        !m_document.PlanFiles().Writable(copy ? std::vector<TPlanNode *>{target}
                                              : std::vector<TPlanNode *>{node, target}))
        return false;
    // A copy leaves its source untouched, which is why only the target had to be writable above,
    // and why AttachPlace gets no node to discount. Its subtree is reset before it is added, so
    // the tree receives it ready.
    if (copy) {
        const auto [parent, row] = AttachPlace(nullptr, target, mode);
        std::unique_ptr<TPlanNode> c = m_document.Tree().CopySubtree(node);
        ForEachCopied(c.get(), parent ? parent->Proxy() : nullptr,
                      [this](TPlanNode *n, const TNodeProxy3 *p) { ResetCopiedNode(n, p); });
        TPlanNode *raw = c.get();
        edit.Add({PlacementEdit::Insert, raw, nullptr, 0, parent, row, std::move(c)});
        m_placed.push_back(raw);
    } else {
        const auto [parent, row] = AttachPlace(node, target, mode);
        // The old parent and row are read into the step before Add carries out the move; undo
        // depends on them.
        edit.Add({PlacementEdit::Move, node, node->Parent(), node->Row(), parent, row, nullptr});
        m_placed.push_back(node);
    }
    return true;
}

// When place refuses, it has changed nothing, and the empty edit is simply dropped.
TTreeEditor::Edit TTreeEditor::MoveNode(TPlanNode *node, TPlanNode *target, int attachMode)
{
    m_placed.clear();
    auto edit = std::make_unique<PlacementEdit>(m_document, QStringLiteral("Move"));
    if (!place(*edit, node, target, attachMode, false))
        return nullptr;
    finish(*edit, target);
    return edit;
}

TTreeEditor::Edit TTreeEditor::CopyNode(TPlanNode *node, TPlanNode *target, int attachMode)
{
    m_placed.clear();
    auto edit = std::make_unique<PlacementEdit>(m_document, QStringLiteral("Copy"));
    if (!place(*edit, node, target, attachMode, true))
        return nullptr;
    finish(*edit, target);
    return edit;
}

// Only a drop on the target (2) depends on its type: on a folder it gives 4, on an exercise 2, as
// the four types listed here take the node beside them rather than inside. Drop modes 1 and 3 give
// 1 and 2 for every type.
int TTreeEditor::DropAttachMode(const TPlanNode *target, int dropMode)
{
    const TVexaNodeType type = target->Proxy()->VexaNodeType();
    const bool leaf =
        type == inDialog || type == inUnitText || type == inExercise || type == inConversation;
    return dropMode == 1 ? 1 : dropMode == 3 ? 2 : leaf ? 2 : 4;
}

TTreeEditor::Edit TTreeEditor::TreeDrop(const std::vector<TPlanNode *> &selection,
                                        TPlanNode *target, int dropMode, bool copy)
{
    m_placed.clear();
    if (!target || dropMode < 1 || dropMode > 3 || m_document.ReadOnly())
        return nullptr;
    auto edit = std::make_unique<PlacementEdit>(m_document, copy ? QStringLiteral("Copy")
                                                                 : QStringLiteral("Move"));
    const int mode = DropAttachMode(target, dropMode);
    // Placed one by one with their own notifications: a reset of the view would lose its
    // selection and current node.
    for (TPlanNode *node : InTreeOrder(selection)) {
        if (place(*edit, node, target, mode, copy) && mode == 4)
            m_document.Tree().SetExpanded(target);
    }
    // Nodes that place refused were passed over one by one, so an edit comes back as soon as a
    // single node was placed.
    if (edit->Empty())
        return nullptr;
    finish(*edit, target);
    return edit;
}

TTreeEditor::Edit TTreeEditor::Paste(std::vector<std::unique_ptr<TPlanNode>> nodes,
                                     TPlanNode *target)
{
    m_placed.clear();
    if (!target || m_document.ReadOnly() || !m_document.PlanFiles().Writable({target}))
        return nullptr;
    TTreeEditRules rules(m_document);
    auto edit = std::make_unique<PlacementEdit>(m_document, QStringLiteral("Paste"));
    // Nodes that are passed over stay in the vector and are deleted with it on return; accepted
    // ones move into the edit. The rules are asked anew for each node, since the target has gained
    // children in the meantime.
    for (std::unique_ptr<TPlanNode> &node : nodes) {
        if (!node || node->Proxy()->VexaNodeType() == inRoot ||
            !rules.CanAcceptChild(node.get(), target))
            continue;
        ForEachCopied(node.get(), target->Proxy(),
                      [this](TPlanNode *n, const TNodeProxy3 *p) { ResetCopiedNode(n, p); });
        TPlanNode *raw = node.get();
        // The row is read again for every node, so the pasted nodes keep their order behind the
        // existing children.
        edit->Add({PlacementEdit::Insert, raw, nullptr, 0, target, target->ChildCount(),
                   std::move(node)});
        m_placed.push_back(raw);
    }
    if (edit->Empty())
        return nullptr;
    m_document.Tree().SetExpanded(target);
    finish(*edit, target);
    return edit;
}

// The edit records the plans' flags when it is made, so it has to exist before the first
// PlaceDocument marks a plan.
TTreeEditor::Edit TTreeEditor::StartDrop()
{
    return std::make_unique<PlacementEdit>(m_document, QStringLiteral("Drop"));
}

bool TTreeEditor::PlaceDocument(TTreeEdit &drop, TStream &stream, const QString &name,
                                const TDropPlace &place)
{
    TPlanNode *target = place.target;
    if (!target || place.mode < 1 || place.mode > 3)
        return false;
    TPlanNode *planTop = m_document.CoursePlanOf(target);
    // Problems noted while reading are shown, but the plan is still placed; only an exception or a
    // refused move keeps it out.
    const TPlanTreeBuilder::ParsedPlan plan = m_document.Builder().ParsePlanDocument(stream, name);
    if (!plan.readProblems.isEmpty())
        m_document.ShowError(QStringLiteral("Cannot read \"%1\": %2").arg(name, plan.readProblems));
    // The document is built at the top level; it leaves the tree until it is placed, so that
    // undo and redo take out and put back this very node.
    std::unique_ptr<TPlanNode> node = m_document.Tree().Take(plan.top);
    // A drop on the target is last child here for every type, without the exception DropAttachMode
    // makes; MoveAllowed decides whether the target takes it.
    const int attachMode = place.mode == 1 ? 1 : place.mode == 2 ? 4 : 2;
    if (!TTreeEditRules(m_document).MoveAllowed(node.get(), target, attachMode)) {
        node.reset();
        ShowMessage(QStringLiteral("Error on moving!"), kMbIconError);
        return false;
    }
    // The node was taken out of the tree above, so it has no old row to discount and is placed
    // like a new one.
    const auto [parent, row] = AttachPlace(nullptr, target, attachMode);
    // The cast requires an edit made by StartDrop. Here too node.get() is evaluated before the
    // move empties node.
    static_cast<PlacementEdit &>(drop).Add(
        {PlacementEdit::Insert, node.get(), nullptr, 0, parent, row, std::move(node)});
    if (attachMode == 4)
        m_document.Tree().SetExpanded(target);
    m_document.MarkPlanChanged(target);
    m_document.AdoptDroppedPlan(plan.baggageList, planTop);
    return true;
}

// Completes the edit for all documents at once: the totals are made a single time, and the state
// that Redo needs is stored only here. Without any placed document the edit is discarded and
// target is not used.
TTreeEditor::Edit TTreeEditor::FinishDrop(Edit drop, TPlanNode *target)
{
    if (!drop || static_cast<PlacementEdit &>(*drop).Empty())
        return nullptr;
    finish(*drop, target);
    return drop;
}
