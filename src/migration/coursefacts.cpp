// SPDX-License-Identifier: MIT
#include "migration/coursefacts.h"

#include "content/course.h"
#include "content/dialoginterface.h"
#include "content/exerciseinterface.h"
#include "content/textpoolinterface.h"
#include "document/plantreebuilder.h"
#include "document/resultaggregator.h"
#include "plan/nodeproxy3.h"
#include "plan/plantree.h"
#include "plan/unitlist.h"
#include "util/errors.h"

#include <QSet>
#include <vector>

using P = TNodeProp;

namespace {

// The nodes of the subtree at top in pre-order.
template<class Visit> void ForEachNode(TPlanNode *top, Visit &&visit)
{
    // An explicit stack replaces recursion, so a deep plan cannot exhaust the call stack.
    std::vector<TPlanNode *> pending{top};
    while (!pending.empty()) {
        TPlanNode *node = pending.back();
        pending.pop_back();
        visit(node);
        // Children are pushed last to first so that the first child is popped next, which gives
        // pre-order: for A with children B and C, the visits run A, B, C.
        for (int i = node->ChildCount() - 1; i >= 0; --i)
            pending.push_back(node->Child(i));
    }
}

// Any dot in the name counts as an extension: "tree" becomes "tree.tif", while "tree.bmp" stays.
QString WithDefaultExtension(const QString &name, const QString &ext)
{
    return name.contains(QLatin1Char('.')) ? name : name + ext;
}

} // namespace

// For a course that is not open, both tables and the caption stay empty.
TCourseFacts::TCourseFacts(const TCourse &course) : m_open(course.IsOpen())
{
    if (!m_open)
        return;
    readExercises(course);
    m_testCaption = course.Textpool().GetTextIn(TResultAggregator::kNumberedTestCaptionID,
                                                quint8(course.Language()));
}

void TCourseFacts::readExercises(const TCourse &course)
{
    // Every record, so that an exercise the facts lack is one the course lacks.
    TExerciseInterface &ex = course.Exercises();
    ex.LoadAll();
    const TExerciseBrowserList &records = *ex.BrowserList();
    m_exercises.reserve(records.Count());
    for (int i = 0; i < records.Count(); ++i) {
        const TExerciseInfo &info = *records.Items(i);
        // Keyed by identifier; a later record with the same one would replace the earlier.
        m_exercises.insert(info.id, TPlanTreeBuilder::ExerciseFactsOf(ex, info));
    }
}

void TCourseFacts::AddDialogs(const TCourse &course, std::span<const TUnitList *const> documents)
{
    if (!m_open)
        return;
    // The identifier list converts to a span, which selects the overload below.
    for (const TUnitList *document : documents)
        AddDialogs(course, DialogsNamedBy(*document));
}

void TCourseFacts::AddDialogs(const TCourse &course, std::span<const quint32> dialogs)
{
    if (!m_open)
        return;
    // Dialogs the course lacks are entries too, so overlapping documents cause one lookup per
    // identifier.
    for (const quint32 id : dialogs)
        if (!m_dialogs.contains(id))
            addDialog(course, id);
}

std::vector<quint32> TCourseFacts::DialogsNamedBy(const TUnitList &document)
{
    std::vector<quint32> ids;
    QSet<quint32> seen;
    document.ForEach([&](const TUnitList &element, int) {
        if (element.NameUtf8() != "dialog")
            return;
        const QByteArrayView text = element.Attributes().ValueOfUtf8("ID");
        bool ok = false;
        // A missing, blank or non-numeric ID leaves ok false and the element is skipped; " 12 " is
        // read as 12.
        const quint32 id = QByteArray::fromRawData(text.data(), text.size()).trimmed().toUInt(&ok);
        if (ok && !seen.contains(id)) {
            seen.insert(id);
            ids.push_back(id);
        }
    });
    return ids;
}

void TCourseFacts::addDialog(const TCourse &course, quint32 id)
{
    TDialogInterface2 &dialogs = course.Dialogs();
    if (!dialogs.Find(id)) {
        m_dialogs.insert(id, std::nullopt);
        return;
    }
    Dialog dialog;
    // The error is stored, not passed on, so reading continues and only a plan that contains this
    // dialog raises it.
    try {
        dialog.picture = WithDefaultExtension(QString::fromLatin1(dialogs.DialogImage(id)),
                                              QStringLiteral(".tif"));
    } catch (const Exception &e) {
        dialog.failure = e.message();
    }
    m_dialogs.insert(id, dialog);
}

// Two passes: the first only checks, so returning false leaves the nodes untouched. An exception
// from the second leaves the nodes visited before it completed.
bool TCourseFacts::Complete(TPlanNode *top) const
{
    bool known = true;
    if (m_open)
        ForEachNode(top, [&](TPlanNode *node) {
            const TNodeProxy3 &x = *node->Proxy();
            // An entry without a value counts as known: the course was asked and lacks that
            // dialog.
            known = known && (x.VexaNodeType() != inDialog || m_dialogs.contains(x.ID()));
        });
    if (!known)
        return false;
    ForEachNode(top, [this](TPlanNode *node) { completeNode(node); });
    return true;
}

// Relies on the check in Complete: the dialog lookup is dereferenced without a test for a missing
// entry.
void TCourseFacts::completeNode(TPlanNode *node) const
{
    TNodeProxy3 &x = *node->Proxy();
    // With no open course each node takes the default branch, and just its shown state is set
    // below.
    switch (m_open ? x.VexaNodeType() : inNone) {
    case inDialog:
        // A dialog the course lacks keeps its picture.
        if (const std::optional<Dialog> &dialog = *m_dialogs.constFind(x.ID())) {
            if (!dialog->failure.isEmpty())
                throw Exception(dialog->failure);
            x.SetText(P::Pict, dialog->picture);
        }
        break;
    case inExercise: {
        const auto it = m_exercises.constFind(x.ID());
        if (it != m_exercises.constEnd())
            TPlanTreeBuilder::SetExerciseFacts(x, *it);
        break;
    }
    default:
        break;
    }
    TPlanTreeBuilder::SetShownFromFlags(node);
}
