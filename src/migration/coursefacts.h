// SPDX-License-Identifier: MIT
#pragma once

#include "document/plantreebuilder.h"

#include <QHash>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <span>
#include <vector>

class TCourse;
class TPlanNode;
class TUnitList;

// What completing a plan's nodes from a course sets on them for totalling and saving, read from
// the course's tables once, so that plans are completed on any number of threads at a time
// without the course (whose tables are read through cursors of one thread). Immutable once
// made.
//
// It holds every exercise of the course, and the picture of each dialog that the documents
// given to AddDialogs name (the course versions' unit lists). Captions are left as they are:
// neither the totals nor a saved document read them.
class TCourseFacts
{
public:
    // Reads every exercise from the course's tables. This and AddDialogs run before the facts
    // are shared, on one thread at a time, while no other thread reads the course's tables.
    explicit TCourseFacts(const TCourse &course);
    // Reads the pictures of the dialogs the documents name; the documents are read here only.
    void AddDialogs(const TCourse &course, std::span<const TUnitList *const> documents);
    // The same for dialogs named by identifier (DialogsNamedBy a document that may have gone).
    void AddDialogs(const TCourse &course, std::span<const quint32> dialogs);
    // The identifiers of the dialogs a document names, each once, in document order.
    static std::vector<quint32> DialogsNamedBy(const TUnitList &document);

    // Completes every node of the subtree at top as TPlanTreeBuilder::FillNodeFromTables does
    // (captions aside). False, with no node changed, when a node names a dialog whose picture
    // was not read: that plan is completed from the course instead. Raises what the course
    // raised for a dialog without tracks. Const: any thread, concurrently.
    bool Complete(TPlanNode *top) const;

    // The caption of numbered tests in the course language (TResultAggregator).
    const QString &NumberedTestCaption() const { return m_testCaption; }

private:
    // A dialog of the course: its picture, or the message the course raised for it.
    struct Dialog
    {
        QString picture;
        QString failure;
    };

    void readExercises(const TCourse &course);
    void addDialog(const TCourse &course, quint32 id);
    void completeNode(TPlanNode *node) const;

    QHash<quint32, TPlanTreeBuilder::ExerciseFacts> m_exercises;
    // Per dialog asked for: its facts, or none when the course lacks it.
    QHash<quint32, std::optional<Dialog>> m_dialogs;
    QString m_testCaption;
    bool m_open = false; // a course that is not open completes nothing from its tables
};
