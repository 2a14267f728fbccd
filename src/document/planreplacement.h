// SPDX-License-Identifier: MIT
#pragma once

#include "document/treeedits.h"

#include <memory>
#include <vector>

class TPlanNode;
class TUnitList;

// Recorded plans replaced by plans built from new documents (a course update), as one edit.
// Each new plan is built and finished as reading builds it, against the course its "Baggage"
// names, and takes the old plan's place; the old nodes are held, so that undo puts the very
// same nodes back and the plans' documents return byte for byte.
class TPlanReplacement : public TTreeEdit
{
public:
    // One plan to replace: its index among the recorded plans and its new document.
    struct Plan
    {
        size_t index = 0;
        std::unique_ptr<TUnitList> document;
    };

    // Replaces the plans and marks them changed. A plan whose reading reported an error is left
    // as it is (saving never writes it). Returns nullptr, changing nothing, for a read-only
    // document or when no plan could be replaced. A document that cannot be built raises its
    // error, and every plan is left as it was.
    static std::unique_ptr<TPlanReplacement> Apply(TDesignerDocument &document,
                                                   std::vector<Plan> plans, const QString &text);
    ~TPlanReplacement() override;

    // The indexes of the plans replaced, in the order given.
    std::vector<size_t> ReplacedPlans() const;

private:
    // One plan's two top nodes: the one shown in the tree and the one held out of it, with
    // the baggage list of each.
    struct Swap
    {
        size_t index;
        TPlanNode *parent; // the group above the plan (nullptr: the top level)
        int row;
        TPlanNode *shown;
        std::unique_ptr<TPlanNode> held;
        QString heldBaggageList;
    };

    TPlanReplacement(TDesignerDocument &document, const QString &text);
    // Builds the plan's new nodes and puts them in place of its nodes.
    void replace(Plan &plan);
    // Puts the held top in place of the shown one, which is then held.
    void exchange(Swap &swap);
    // Exchanges every plan, in one reset of the views, and makes the groups' summaries anew.
    void exchangeAll(bool backwards);
    void updateGroups();
    void undoChanges() override { exchangeAll(true); }
    void redoChanges() override { exchangeAll(false); }
    // The swapped plans are whole: nothing is totalled again, only the groups above them.
    std::vector<TPlanNode *> touchedNodes() const override { return {}; }

    std::vector<Swap> m_swaps;
};
