// SPDX-License-Identifier: MIT
#pragma once

#include "plan/plantree.h"

#include <QString>
#include <QtGlobal>
#include <exception>
#include <memory>

class TCourse;
class TExerciseInterface;
struct TExerciseInfo;
class TNodeProxy3;
class TPlanNode;
class TPlanTree;
class TStream;
class TUnitList;
class TUnitListProblems;

// Builds learning-path nodes from plan documents and completes them from the open course's
// tables: captions, exercise facts, dangling references. Every walk is iterative, so a document
// of any depth the reader accepts is built without deep recursion.
class TPlanTreeBuilder
{
public:
    TPlanTreeBuilder(TPlanTree &tree, const TCourse &course);

    // A plan read from a document: its top node and its "Baggage" parameter.
    struct ParsedPlan
    {
        TPlanNode *top = nullptr;
        QString baggageList;
        // What the reader skipped: the line and reason of the first problem and how many more
        // (TUnitListProblems::Summary); empty when the document was read whole.
        QString readProblems;
    };
    // Reads a plan document and builds its nodes at the top level (name: the user name of a
    // document without "UserName").
    ParsedPlan ParsePlanDocument(TStream &stream, const QString &name);
    // The same with name taken whole. Nodes are built while the document is read, so memory
    // holds the nodes and no copy of the document; a document that cannot be read adds none.
    ParsedPlan ReadParsedPlan(TStream &stream, const QString &name);
    // The building half of ParsePlanDocument on a document read before.
    ParsedPlan BuildParsedPlan(const TUnitList &doc, const QString &name);
    // The same in two steps: the nodes built outside the tree, which needs neither the tree
    // nor the course (any thread may build them), then put at the top level of the tree.
    struct DetachedPlan
    {
        std::unique_ptr<TPlanNode> top;
        QString baggageList;
        // The nodes of top's subtree (top included) when the reading counted them; 0 when
        // not known (they are counted as the plan is put into the tree).
        qsizetype nodeCount = 0;
    };
    DetachedPlan BuildDetachedPlan(const TUnitList &doc, const QString &name) const;
    // Reads a plan document and builds its nodes outside the tree as each element is read,
    // without holding the document (any thread may call it). Raises what reading raises, and
    // EAbort at once when filling a node shows a message that was refused; what the reader
    // skipped goes to problems. When a node cannot be filled, failure holds what that raised
    // and plan is empty.
    struct DetachedRead
    {
        DetachedPlan plan;
        std::exception_ptr failure;
    };
    DetachedRead ReadDetachedPlan(TStream &stream, const QString &name,
                                  TUnitListProblems &problems) const;
    ParsedPlan PutDetachedPlan(DetachedPlan plan);
    // Builds a node for element under parent (nullptr: top level), with its children when
    // recursive. Raises "Unexpected Tag!" for an unknown element name.
    TPlanNode *BuildNodeFromElement(const TUnitList &element, TPlanNode *parent, bool recursive);

    // Completes every node of the plan from the tables, checks its references and aggregates
    // its results.
    void FinishPlanTree(TPlanNode *top);
    // The halves of FinishPlanTree: completing from the course's tables and checking the
    // references (the course's thread), then totalling the results, which with
    // NumberedTestCaption needs no course (TResultAggregator). CompletePlanTree tells whether
    // the plan holds tests that totalling numbers.
    bool CompletePlanTree(TPlanNode *top);
    void TotalPlanTree(TPlanNode *top);
    // The caption of numbered tests in the course language.
    QString NumberedTestCaption() const;
    // Completes and totals the plan like FinishPlanTree without checking its references: for a
    // plan whose references the caller has reported already (a course update lists the nodes
    // it retires).
    void RebuildPlanTree(TPlanNode *top);
    void FillNodeFromTables(TPlanNode *node);
    void ResolveCaption(TNodeProxy3 &proxy, int language) const;
    // The same in the course language.
    void ResolveCaption(TNodeProxy3 &proxy) const;
    // Shows "Dangling references encountered:" with the references the course lacks.
    void CheckDanglingReferences(TPlanNode *top);
    // How many checks found units the course lacks outside the tutors' folders (plans of another
    // version of the course), counted over the builder's life.
    int PlansWithMissingUnits() const { return m_plansWithMissingUnits; }

    // The document element of a node and its subtree. Raises "Unexpected node type!" for a root
    // node or one without type.
    std::unique_ptr<TUnitList> NodeToUnitList(const TPlanNode *node) const;
    // The element of node alone, without its children.
    std::unique_ptr<TUnitList> NodeElement(const TPlanNode *node) const;
    // Appends the elements of node's subtree to holder (node's as its last child). Reads only
    // the nodes of that subtree, so a subtree taken out of the tree may be written on another
    // thread.
    void AppendSubtree(TUnitList &holder, const TPlanNode *node) const;

    // What completing an exercise node takes from the exercise's record in the course.
    struct ExerciseFacts
    {
        qint32 typeBits = 0;
        qint32 optionBits = 0;
        qint32 categoryBits = 0;
        qint8 level = 0;
        bool optionPair = false;
        bool testable = false;
    };
    static ExerciseFacts ExerciseFactsOf(TExerciseInterface &exercises, const TExerciseInfo &info);
    // Sets what an exercise node shows and totals by from its facts.
    static void SetExerciseFacts(TNodeProxy3 &proxy, const ExerciseFacts &facts);
    // Shows and counts the node as its own flags (excluded, disabled, hidden) say.
    static void SetShownFromFlags(TPlanNode *node);

    static QString NodeDisplayName(const TNodeProxy3 &proxy);
    // The next generated identifier (from 800000).
    static quint32 NewUnitID();
    static bool IsGeneratedID(quint32 id) { return id >= 800000 && id <= 899999; }

    // Whether NodeToUnitList writes the internal fields (type, image, level, exercise bits).
    bool StoreTypeFields = false;

private:
    class DanglingCheck;
    // Counts a plan with units missing outside the tutors' folders and shows the message.
    void reportDangling(const DanglingCheck &check);
    static void fillElementNode(TPlanNode *node, const TUnitList &element);
    // Sets the top node's user names and subscription start from the document's root; the
    // document's "Baggage" goes to baggageList.
    static void completeTop(TNodeProxy3 &top, QString &baggageList, const TUnitList &doc,
                            const QString &name);

    TPlanTree &m_tree;
    const TCourse &m_course;
    int m_plansWithMissingUnits = 0;
};
