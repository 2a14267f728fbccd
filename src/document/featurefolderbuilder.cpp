// SPDX-License-Identifier: MIT
#include "document/featurefolderbuilder.h"

#include "document/plantreebuilder.h"

#include "content/course.h"
#include "content/exerciseinterface.h"
#include "content/featureinterface.h"
#include "content/textfunctions.h"
#include "plan/nodeimages.h"
#include "plan/nodeproxy3.h"
#include "plan/plantree.h"

#include <QVariant>
#include <algorithm>
#include <functional>

using P = TNodeProp;

namespace {
// Turns the course's flat feature lists into folders of the plan tree and hangs matching exercises
// under them. BuildCourseTop creates four flagged folders, and BuildFeatureFolders finds them
// again by those flags. In each, the list becomes nested folders, the ones whose id passes this
// range test receive exercises, and units above the item limit are divided. Clean-up starts only
// after all kinds are filled, because it judges nodes by the children they ended up with. Dividing
// the four folders themselves comes last, when deletion and merging have settled their child
// counts.
bool IsFeatureUnit(quint32 id)
{
    // Both bounds belong to the range: 90000 and 94000 can pass, 94001 cannot.
    return id >= 90000 && id <= 94000 && IsOrdinaryItem(id);
}

// The first node of the subtree (pre-order) whose Boolean property is true.
TPlanNode *FindFlagged(TPlanNode *root, TNodeProp prop)
{
    for (TPlanNode *n = root; n; n = TPlanTree::NextPreOrder(n)) {
        // The walk would run on into the nodes behind the subtree, so the first node outside root
        // ends it. The root itself is tested too.
        if (n != root && !root->Contains(n))
            break;
        if (n->Proxy()->Bool(prop))
            return n;
    }
    return nullptr;
}

void markReadOnly(TPlanNode *node)
{
    node->Proxy()->SetStates(StateBit(npsReadOnly));
}
} // namespace

TFeatureFolderBuilder::TFeatureFolderBuilder(TPlanTree &tree, const TCourse &course,
                                             const TPlanTreeBuilder &captions)
    : m_tree(tree), m_course(course), m_captions(captions)
{
}

TPlanNode *TFeatureFolderBuilder::addFolder(TPlanNode *parent, quint32 captionId)
{
    TPlanNode *f = m_tree.AddChild(parent);
    TNodeProxy3 &x = *f->Proxy();
    x.SetVexaNodeType(inFolder);
    // The id has to be stored before ResolveCaption, which is handed nothing but the node.
    x.SetInt(P::CaptionID, captionId);
    m_captions.ResolveCaption(x);
    return f;
}

void TFeatureFolderBuilder::BuildCourseTop(TPlanNode *course)
{
    TPlanNode *top = m_tree.AddChild(nullptr);
    TNodeProxy3 &t = *top->Proxy();
    t.SetVexaNodeType(inRoot);
    t.SetName(QStringLiteral("Baggage"));
    m_tree.Move(course, top);

    TPlanNode *features = addFolder(course, 603469);
    // The flags are the only link to BuildFeatureFolders, so they must be set before it runs. A
    // kind whose flag it cannot find is left out.
    addFolder(features, 564807)->Proxy()->SetBool(P::PronunciationFeature, true);
    addFolder(features, 564808)->Proxy()->SetBool(P::ContentFeature, true);
    addFolder(features, 564822)->Proxy()->SetBool(P::IntentionFeature, true);
    addFolder(features, 564810)->Proxy()->SetBool(P::GrammarFeature, true);
    // Feature units list only the exercises the course's own tree read: the exercise table is
    // browsed on demand, and the plan tree was finished before this.
    BuildFeatureFolders(features);
    m_tree.SetExpanded(top);
    m_tree.SetExpanded(course);
}

// Rebuilds the nesting from the level numbers alone. With levels 0, 1, 1, 0 the first entry
// becomes a folder under parent, the next two go inside it, and the fourth returns to parent
// because its level ends the inner call.
void TFeatureFolderBuilder::buildFeatureList(TPlanNode *parent, int kind)
{
    TFeatureInterface &fi = m_course.Features();
    const TFeatureList &list = kind == fkGrammar     ? fi.Grammar()
                               : kind == fkContent   ? fi.Content()
                               : kind == fkIntention ? fi.Intention()
                                                     : fi.Pronunciation();
    // Shared by all nested calls, so an entry consumed by an inner call is not created again by
    // the outer one.
    int cursor = 0;
    const int count = list.Count();
    // Each call creates the entries of its level under its parent, nesting deeper levels.
    std::function<void(int, TPlanNode *)> build = [&](int level, TPlanNode *p) {
        while (cursor < count && list[cursor]->level >= level) {
            const TFeatureEntry *entry = list[cursor];
            TPlanNode *folder = m_tree.AddChild(p);
            TNodeProxy3 &x = *folder->Proxy();
            // This id later decides whether the folder is a feature unit, and it is the key by
            // which its exercises are looked up.
            x.SetID(quint32(entry->id));
            x.SetInt(P::CaptionID, entry->textId);
            x.SetVexaNodeType(inFolder);
            markReadOnly(folder);
            m_captions.ResolveCaption(x);
            ++cursor;
            // The inner call starts at the next entry's own level, so a jump from 0 to 2 nests one
            // folder down without a placeholder for level 1.
            if (cursor < count && list[cursor]->level > level)
                build(list[cursor]->level, folder);
        }
    };
    build(0, parent);
}

// Separates a folder's own exercises from its subfolders. If folder 90010 has children, it gets a
// new id and a new first child takes over 90010, so the exercises found for 90010 land in that
// child.
void TFeatureFolderBuilder::splitInnerFolders(TPlanNode *folder)
{
    // Collected before the first insertion, so the walk does not meet a tree that is being
    // changed.
    std::vector<TPlanNode *> inner;
    for (TPlanNode *n : m_tree.PreOrder(folder))
        if (n != folder && n->ChildCount() > 0)
            inner.push_back(n);
    for (TPlanNode *n : inner) {
        TNodeProxy3 &x = *n->Proxy();
        const quint32 oldId = x.ID();
        x.SetID(TPlanTreeBuilder::NewUnitID());
        TPlanNode *first = m_tree.InsertChild(n, 0);
        TNodeProxy3 &f = *first->Proxy();
        f.SetVexaNodeType(inFolder);
        markReadOnly(first);
        f.SetID(oldId);
        // Without a caption id there is nothing to resolve, so the name itself is carried over.
        if (x.CaptionID() != 0) {
            f.SetInt(P::CaptionID, x.CaptionID());
            m_captions.ResolveCaption(f);
        } else {
            f.SetName(x.Name());
            f.SetNameStored(true);
        }
    }
}

// categories is a bit mask with one bit for each category index. The count in added, when given,
// covers only exercises that passed the filters.
void TFeatureFolderBuilder::addUnitExercises(TPlanNode *unit, unsigned categories, int kind,
                                             int *added)
{
    TExerciseInterface &ex = m_course.Exercises();
    const auto list =
        ex.ExercisesWithFeature(qint32(unit->Proxy()->ID()), kind, kind == fkGrammar ? 0 : 1);
    for (qint32 item : *list) {
        const quint32 id = quint32(item);
        const int category = ex.CategoryIndex(id);
        // Indexes above 7 are refused before the shift. With the mask 60 (bits 2 to 5), category 3
        // gives 8 and passes, while category 1 gives 2 and is skipped.
        if (category > 7 || !(categories & (1u << category)))
            continue;
        // Type 10 is left to insertGrammarIntros, which takes nothing else.
        if ((ex.OptionFlags(id) & 1) || ex.ExerciseType(id) == 10)
            continue;
        TPlanNode *node = m_tree.AddChild(unit);
        TNodeProxy3 &x = *node->Proxy();
        x.SetID(id);
        x.SetInt(P::ImageIndex, ExerciseTypeImageIndex(ex.ExerciseType(id) & 0x7F));
        x.SetVexaNodeType(inExercise);
        x.SetName(ex.Headline(id));
        markReadOnly(node);
        x.SetTestable(!ex.IsTestOnly(id));
        x.SetSentenceExercise(ex.HasOptionPair(id));
        if (added)
            ++*added;
    }
}

void TFeatureFolderBuilder::insertGrammarIntros(TPlanNode *folder, quint32 unitId)
{
    TExerciseInterface &ex = m_course.Exercises();
    // The same query that addUnitExercises makes for grammar, so between them the two methods
    // divide one list by type.
    const auto list = ex.ExercisesWithFeature(qint32(unitId), fkGrammar, 0);
    const QString image = m_course.Setting(QStringLiteral("GrammarIntroImage")).toString();
    for (qint32 item : *list) {
        const quint32 id = quint32(item);
        if (ex.ExerciseType(id) != 10)
            continue;
        // Inserting at 0 puts introductions ahead of the exercises. Several of them end up in
        // reverse list order.
        TPlanNode *node = m_tree.InsertChild(folder, 0);
        TNodeProxy3 &x = *node->Proxy();
        x.SetID(id);
        x.SetInt(P::ImageIndex, ExerciseTypeImageIndex(10));
        x.SetVexaNodeType(inExercise);
        x.SetName(ex.Headline(id));
        markReadOnly(node);
        x.SetText(P::Pict, image);
    }
}

// Spreads the children over numbered subfolders in their present order. Ten children with a limit
// of 4 give folders 1, 2 and 3 with 4, 4 and 2 children. A limit of zero or less turns grouping
// off, and made then stays empty.
void TFeatureFolderBuilder::groupChildren(TPlanNode *unit, int limit, QList<TPlanNode *> *made)
{
    // Taken before folders are added, because these become children of the same unit and must not
    // be counted.
    const int count = unit->ChildCount();
    if (limit <= 0 || count <= limit)
        return;
    TNodeProxy3 &u = *unit->Proxy();
    std::vector<TPlanNode *> targets;
    targets.reserve(size_t(count));
    TPlanNode *folder = nullptr;
    int folderIndex = 0;
    for (int i = 0; i < count; ++i) {
        if (i % limit == 0) {
            folder = m_tree.AddChild(unit);
            TNodeProxy3 &x = *folder->Proxy();
            x.SetID(TPlanTreeBuilder::NewUnitID());
            x.SetVexaNodeType(inFolder);
            markReadOnly(folder);
            x.SetName(u.Name());
            x.SetNameStored(u.IsNameStored());
            x.SetInt(P::CaptionIndex, ++folderIndex);
            x.SetInt(P::CaptionID, u.CaptionID());
            m_captions.ResolveCaption(x);
            if (made)
                made->append(folder);
        }
        // One target for each original child, at the same position.
        targets.push_back(folder);
    }
    m_tree.MoveChildrenTo(unit, targets);
}

void TFeatureFolderBuilder::BuildFeatureFolders(TPlanNode *f)
{
    TPlanNode *content = FindFlagged(f, P::ContentFeature);
    TPlanNode *intention = FindFlagged(f, P::IntentionFeature);
    TPlanNode *grammar = FindFlagged(f, P::GrammarFeature);
    TPlanNode *pronunciation = FindFlagged(f, P::PronunciationFeature);
    const unsigned otherCategories = (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5);
    const int limit = m_course.FolderItemLimit();

    // Returns a separate list of pointers, so callers may add or remove children while going
    // through it.
    auto featureUnits = [this](TPlanNode *folder) {
        std::vector<TPlanNode *> units;
        for (TPlanNode *n : m_tree.PreOrder(folder))
            if (n != folder && IsFeatureUnit(n->Proxy()->ID()))
                units.push_back(n);
        return units;
    };
    auto fillUnits = [&](TPlanNode *folder, int kind, bool split) {
        buildFeatureList(folder, kind);
        if (split)
            splitInnerFolders(folder);
        // The units are looked up after the split, when the old ids have moved to the new first
        // children.
        for (TPlanNode *unit : featureUnits(folder)) {
            addUnitExercises(unit, otherCategories, kind, nullptr);
            groupChildren(unit, limit, nullptr);
        }
    };
    if (content)
        fillUnits(content, fkContent, true);
    if (intention)
        fillUnits(intention, fkIntention, false);
    if (grammar) {
        buildFeatureList(grammar, fkGrammar);
        splitInnerFolders(grammar);
        for (TPlanNode *unit : featureUnits(grammar)) {
            int added = 0;
            addUnitExercises(unit, 1u << 1, fkGrammar, &added);
            // No introduction is added here, so a unit without children stays empty and is removed
            // by the clean-up.
            if (added == 0)
                continue;
            QList<TPlanNode *> made;
            // One place is kept for an introduction: a limit of 20 gives groups of at most 19
            // exercises.
            groupChildren(unit, limit - 1, &made);
            if (made.isEmpty())
                made.append(unit);
            // Each group gets its own introduction nodes, with the same exercise ids.
            for (TPlanNode *folder : made)
                insertGrammarIntros(folder, unit->Proxy()->ID());
        }
    }
    if (pronunciation)
        fillUnits(pronunciation, fkPronunciation, false);

    TPlanNode *const folders[] = {pronunciation, content, intention, grammar};
    auto isFeatureFolder = [&](const TPlanNode *n) {
        return std::find(std::begin(folders), std::end(folders), n) != std::end(folders);
    };
    for (TPlanNode *folder : folders) {
        if (!folder)
            continue;
        // Empty folders go, deepest first, so that emptied parents go as well.
        const std::vector<TPlanNode *> nodes = m_tree.PreOrder(folder);
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            TPlanNode *n = *it;
            // The feature folder itself stays even when empty, and exercises are spared because
            // their type is not inFolder.
            if (n != folder && n->ChildCount() == 0 && n->Proxy()->VexaNodeType() == inFolder)
                m_tree.Delete(n);
        }
        // A unit that is the only child of its parent is merged into the parent.
        for (TPlanNode *unit : featureUnits(folder)) {
            TPlanNode *parent = unit->Parent();
            // Feature folders are excluded, since a merge would overwrite their id, name and
            // caption.
            if (!parent || parent->ChildCount() != 1 || isFeatureFolder(parent))
                continue;
            // The children must leave first, while the unit still exists. If a split folder's
            // other subfolders were deleted, this gives it back its old id and its exercises.
            m_tree.MoveChildrenTo(unit,
                                  std::vector<TPlanNode *>(size_t(unit->ChildCount()), parent));
            TNodeProxy3 &p = *parent->Proxy();
            const TNodeProxy3 &u = *unit->Proxy();
            p.SetID(u.ID());
            p.SetName(u.Name());
            p.SetInt(P::CaptionID, u.CaptionID());
            m_captions.ResolveCaption(p);
            // Last, because u refers to the unit's own proxy.
            m_tree.Delete(unit);
        }
    }
    for (TPlanNode *folder : folders)
        if (folder)
            groupChildren(folder, limit, nullptr);
}
