// SPDX-License-Identifier: MIT
#include "document/planreplacement.h"

#include "document/designerdocument.h"
#include "plan/plantree.h"
#include "plan/unitlist.h"

#include <QSet>
#include <utility>

namespace {
// One reset of the views for all plans instead of a remove and an insert per plan.
class TreeUpdate
{
public:
    // Replaces recorded plans by newly built ones as a single edit that can be undone. Apply calls
    // replace for each plan, which records a Swap with the top node shown in the tree and the one
    // held outside it. Apply, undo and redo all go through exchange, which turns a swap round, so
    // running it twice restores the first state. The groups above the plans are summed anew once
    // the swaps are done.
    explicit TreeUpdate(TPlanTree &tree) : m_tree(tree) { m_tree.BeginUpdate(); }
    ~TreeUpdate() { m_tree.EndUpdate(); }
    TreeUpdate(const TreeUpdate &) = delete;
    TreeUpdate &operator=(const TreeUpdate &) = delete;

private:
    TPlanTree &m_tree;
};
} // namespace

TPlanReplacement::TPlanReplacement(TDesignerDocument &document, const QString &text)
    : TTreeEdit(document, text)
{
}

TPlanReplacement::~TPlanReplacement() = default;

std::unique_ptr<TPlanReplacement>
TPlanReplacement::Apply(TDesignerDocument &document, std::vector<Plan> plans, const QString &text)
{
    if (document.ReadOnly())
        return nullptr;
    std::unique_ptr<TPlanReplacement> edit(new TPlanReplacement(document, text));
    TPlanFiles &files = document.PlanFiles();
    TPlanTree &tree = document.Tree();
    {
        const TreeUpdate update(tree);
        // A plan under construction stands at the end of the top level until replace takes it out,
        // so a higher count after a failure marks what has to be deleted.
        const int topLevelBefore = tree.TopLevelCount();
        try {
            for (Plan &plan : plans)
                edit->replace(plan);
        } catch (...) {
            // Nothing of a failed replacement stays: a plan being built goes, and the plans
            // replaced so far get their own nodes back.
            while (tree.TopLevelCount() > topLevelBefore)
                tree.Delete(tree.TopLevel(tree.TopLevelCount() - 1));
            for (auto it = edit->m_swaps.rbegin(); it != edit->m_swaps.rend(); ++it)
                edit->exchange(*it);
            files.SetChangedFlags(edit->m_flagsBefore);
            throw;
        }
    }
    // Plans without a document, with an index out of range or with a read error are passed over,
    // so there may be no swap even when plans were given.
    if (edit->m_swaps.empty())
        return nullptr;
    edit->updateGroups();
    document.SetModified(true);
    edit->m_flagsAfter = files.ChangedFlags();
    edit->m_modifiedAfter = document.Modified();
    return edit;
}

void TPlanReplacement::replace(Plan &plan)
{
    TPlanFiles &files = m_document.PlanFiles();
    TPlanTree &tree = m_document.Tree();
    if (!plan.document || plan.index >= files.Plans().size())
        return;
    const TPlanRecord &record = files.Plans()[plan.index];
    if (!record.readError.isEmpty())
        return;
    const TPlanNode *old = record.top;
    const TPlanTreeBuilder::ParsedPlan parsed =
        m_document.Builder().BuildParsedPlan(*plan.document, record.entryName);
    plan.document.reset();
    m_document.CompletePlan(parsed.baggageList, parsed.top);
    tree.SetExpanded(parsed.top, old->Expanded());
    // Parent and row are read while the old top still stands in the tree. The swap begins with the
    // old top as shown and the new one as held, so the exchange below puts the new plan in place
    // just as redo does.
    m_swaps.push_back(Swap{plan.index, old->Parent(), old->Row(), record.top, tree.Take(parsed.top),
                           parsed.baggageList});
    exchange(m_swaps.back());
    m_document.MarkPlanChanged(m_swaps.back().shown);
}

std::vector<size_t> TPlanReplacement::ReplacedPlans() const
{
    std::vector<size_t> indexes;
    indexes.reserve(m_swaps.size());
    for (const Swap &swap : m_swaps)
        indexes.push_back(swap.index);
    return indexes;
}

void TPlanReplacement::exchange(Swap &swap)
{
    TPlanTree &tree = m_document.Tree();
    std::unique_ptr<TPlanNode> taken = tree.Take(swap.shown);
    swap.shown = tree.Put(std::move(swap.held), swap.parent, swap.row);
    swap.held = std::move(taken);
    // The record's list has to be read before ReplaceTop overwrites it; it then stays with the
    // held top.
    const QString shownList =
        std::exchange(swap.heldBaggageList, m_document.PlanFiles().Plans()[swap.index].baggageList);
    m_document.PlanFiles().ReplaceTop(swap.index, swap.shown, shownList);
}

void TPlanReplacement::exchangeAll(bool backwards)
{
    {
        const TreeUpdate update(m_document.Tree());
        // A plan given twice has two swaps, and the second holds the node that the first has as
        // shown. Undo must therefore run from the last swap to the first.
        if (backwards)
            for (auto it = m_swaps.rbegin(); it != m_swaps.rend(); ++it)
                exchange(*it);
        else
            for (Swap &swap : m_swaps)
                exchange(swap);
    }
    updateGroups();
}

void TPlanReplacement::updateGroups()
{
    // Plans that share a group cause only one new summary for it.
    QSet<const TPlanNode *> done;
    for (const Swap &swap : m_swaps) {
        TPlanNode *group = m_document.GroupOf(swap.shown);
        if (group && !done.contains(group)) {
            done.insert(group);
            m_document.UpdateGroupResults(group);
            m_document.Tree().NodeChanged(group);
        }
    }
}
