// SPDX-License-Identifier: MIT
#include "document/nodesearch.h"

#include "document/plangrouping.h"
#include "plan/nodeproxy3.h"
#include "plan/plantree.h"

namespace {
// Searches a plan tree in slices. Start folds the query once and sets m_next to the first
// top-level node, and Step advances it until it is null, which is the sole mark of a finished
// search. ASCII texts take a shorter path because they have no accents to strip.
bool isAscii(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// Whether text contains folded (already folded); plain ASCII texts skip the normalisation.
bool containsFolded(const QString &text, const QString &folded)
{
    if (isAscii(text))
        return text.size() >= folded.size() && text.contains(folded, Qt::CaseInsensitive);
    return TNodeSearch::Fold(text).contains(folded);
}
} // namespace

QString TNodeSearch::Fold(const QString &text)
{
    if (isAscii(text))
        return text.toLower();
    // Decomposition splits "É" into "E" and a combining accent, which the loop then drops.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_Enclosing)
            out += c;
    return out.toCaseFolded();
}

bool TNodeSearch::Matches(const TNodeProxy3 &node, const QString &folded, qint64 id)
{
    if (id >= 0 && node.ID() == quint64(id))
        return true;
    if (containsFolded(node.Caption(), folded) || containsFolded(node.Name(), folded))
        return true;
    // A plan's top row shows its learner: "anna (Anna Berg)".
    return node.VexaNodeType() == inCourse && !node.UserName().isEmpty() &&
           containsFolded(TPlanGrouping::LearnerName(node), folded);
}

const TPlanNode *TNodeSearch::nextSkippingChildren(const TPlanNode *node) const
{
    // Climbs until an ancestor has a next sibling. A null parent stands for the top level.
    for (; node; node = node->Parent()) {
        const TPlanNode *parent = node->Parent();
        const int row = node->Row();
        if (row + 1 < m_tree.ChildCount(parent))
            return m_tree.ChildAt(parent, row + 1);
    }
    return nullptr;
}

void TNodeSearch::Start(const QString &query)
{
    m_query = query.trimmed();
    m_folded = Fold(m_query);
    bool isNumber = false;
    const quint32 id = m_query.toUInt(&isNumber);
    // 5000000000 does not fit into 32 bits, so it is searched as text only.
    m_id = isNumber ? qint64(id) : -1;
    m_hits.clear();
    m_next = m_query.isEmpty() || m_tree.TopLevelCount() == 0 ? nullptr : m_tree.TopLevel(0);
}

void TNodeSearch::Cancel()
{
    m_query.clear();
    m_folded.clear();
    m_hits.clear();
    m_next = nullptr;
}

bool TNodeSearch::Step(qsizetype budget)
{
    // Hidden nodes use up budget too, which bounds the work of a step.
    for (; m_next && budget > 0; --budget) {
        if (!m_next->Visible()) {
            // A hidden node is not shown with its subtree: nothing there to step to.
            m_next = nextSkippingChildren(m_next);
            continue;
        }
        if (Matches(*m_next->Proxy(), m_folded, m_id))
            m_hits.push_back(const_cast<TPlanNode *>(m_next));
        m_next = TPlanTree::NextPreOrder(m_next);
    }
    return Finished();
}
