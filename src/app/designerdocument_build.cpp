// Building the learning-path tree from documents and completing it from the course tables.
#include "app/designerdocument.h"
#include "app/exerciseimages.h"
#include "app/projectsettings.h"

#include "baggage/baggage.h"
#include "content/dialoginterface.h"
#include "content/dictionaryinterface.h"
#include "content/exerciseinterface.h"
#include "content/featureinterface.h"
#include "content/projectinterface.h"
#include "content/textfunctions.h"
#include "content/textpoolinterface.h"
#include "content/unitlist.h"
#include "plan/nodeproxy3.h"
#include "util/errors.h"
#include "util/textutils.h"

#include <algorithm>
#include <atomic>

using P = TNodeProp;

namespace {
// One row of the lookup below: the element name exactly as a document spells it, and the node type
// it turns into.
struct ElementType
{
    const char *name;
    TVexaNodeType type;
};
// ElementNodeType searches these rows. Saving uses a separate array, kElementNames, indexed by
// node type, so a new type needs an entry in both or a saved plan cannot be read back. The root
// type has no row, so a document cannot create a root node.
const ElementType kElementTypes[] = {
    {"course", inCourse},     {"folder", inFolder},
    {"dialog", inDialog},     {"unittext", inUnitText},
    {"word", inWord},         {"wordfolder", inWordFolder},
    {"exercise", inExercise}, {"query", inQuery},
    {"trainer", inTrainer},   {"conversation", inConversation},
};

// The comparison is case-sensitive: "course" gives inCourse, while "Course" gives -1, which
// BuildNodeFromElement turns into an exception.
int ElementNodeType(const QByteArray &name)
{
    for (const ElementType &e : kElementTypes)
        if (name == e.name)
            return e.type;
    return -1;
}

// Both bounds belong to the range. Ids from NewUnitID start at 800000 and so fall outside it,
// which keeps folders made by splitting and grouping from being taken for units that receive
// exercises.
bool IsFeatureUnit(quint32 id)
{
    return id >= 90000 && id <= 94000 && IsOrdinaryItem(id);
}

// Appends ext to name when it holds no ".".
QString WithDefaultExtension(const QString &name, const QString &ext)
{
    return name.contains(QLatin1Char('.')) ? name : name + ext;
}

// The first node of the subtree (pre-order) whose Boolean property is true.
TPlanNode *FindFlagged(const TPlanTree &tree, TPlanNode *root, TNodeProp prop)
{
    for (TPlanNode *n = root; n; n = TPlanTree::NextPreOrder(n)) {
        // NextPreOrder goes on past the end of the subtree, so the walk stops at the first node
        // outside root. The root itself is tested as well.
        if (n != root && !root->Contains(n))
            break;
        if (n->Proxy()->Bool(prop))
            return n;
    }
    return nullptr;
}

QString ProjectSettingText(const QString &name)
{
    return ProjectSetting(name).toString();
}
} // namespace

quint32 TDesignerDocument::NewUnitID()
{
    // The counter is shared by the whole process and starts again at 800000 in each run. It is
    // atomic, so two threads asking at once get different numbers.
    static std::atomic<quint32> counter{800000};
    return counter++;
}

// Adds one node for the element below parent (null makes a top node) and, with recursive set, its
// whole subtree. The attributes are read first, since the steps after them depend on their final
// values. Nothing is looked up in the course tables here; FinishPlanTree does that later.
TPlanNode *TDesignerDocument::BuildNodeFromElement(const TUnitList &element, TPlanNode *parent,
                                                   bool recursive)
{
    TPlanNode *node = m_tree.AddChild(parent);
    TNodeProxy3 &x = *node->Proxy();
    const TPropertyList &attributes = element.Attributes();
    attributes.ForEachUtf8([&](int i, QByteArrayView nameBytes, QByteArrayView valueBytes) {
        // Names are looked up and values converted from the document's bytes; only names that
        // are not ASCII take the text path (they may match through Unicode case folding).
        if (const TNodePropInfo *info = TNodeProxy3::FindPropInfoAscii(nameBytes)) {
            // The value goes in as raw bytes, so the common case needs no conversion to QString.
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
    // Runs after the attribute loop because name and caption id may come in either order. A
    // caption id wins: the name is dropped and the text comes from the textpool. Without one, the
    // name is kept and marked as stored, so that it counts as the node's own.
    if (!x.Name().isEmpty()) {
        if (x.CaptionID() != 0)
            x.SetName(QString());
        else
            x.SetNameStored(true);
    }
    // The flag is inherited downwards. With Test set on a folder, its exercises get it too,
    // whatever they say themselves. It works in one pass because a parent is complete before its
    // children are built.
    if (parent)
        x.SetBool(P::Test, x.Bool(P::Test) || parent->Proxy()->Bool(P::Test));
    const int type = ElementNodeType(element.NameUtf8());
    // One unknown element name ends the reading of the whole document.
    if (type < 0)
        throw Exception(QStringLiteral("Unexpected Tag!"));
    x.SetVexaNodeType(TVexaNodeType(type));
    // Dialogs get their image here because FillNodeFromTables sets an image index for exercises
    // alone.
    if (type == inDialog)
        x.SetInt(P::ImageIndex, 13);
    if (recursive)
        for (int i = 0; i < element.ChildCount(); ++i)
            BuildNodeFromElement(*element.Child(i), node, true);
    return node;
}

// Completes a freshly built tree. The order matters: filling sets pictures and types that the
// dangling check reads. It can run again over a tree that is already finished, as happens when a
// plan is dropped into another one, so the steps must bear repeating.
void TDesignerDocument::FinishPlanTree(TPlanNode *top)
{
    for (TPlanNode *n : m_tree.PreOrder(top))
        FillNodeFromTables(n);
    CheckDanglingReferences(top);
    AggregateResults(top, psNone);
    AggregateCategoryResults(top);
}

// Copies what the course tables know about a dialog or exercise into the node. Without an open
// course the switch falls to its default, but the enabled state, visibility and caption are still
// worked out from what the document holds.
void TDesignerDocument::FillNodeFromTables(TPlanNode *node)
{
    TNodeProxy3 &x = *node->Proxy();
    const quint32 id = x.ID();
    // Without an open course there are no tables to complete the node from.
    switch (m_interfacesOpen ? x.VexaNodeType() : inNone) {
    case inDialog:
        // A dialog the course lacks keeps its picture; the dangling check reports it.
        if (DialogInterface().Find(id)) {
            const QString pict = QString::fromLatin1(DialogInterface().DialogImage(id));
            // An image name "a12" is stored as "a12.tif". Having a dot, it no longer gets the
            // ".jpg" that CheckDanglingReferences adds to bare names.
            x.SetText(P::Pict, WithDefaultExtension(pict, QStringLiteral(".tif")));
        }
        break;
    case inExercise: {
        TExerciseInterface &ex = ExerciseInterface();
        const TExerciseInfo *info = ex.Find(id);
        // An exercise missing from the tables keeps its document values and still passes through
        // the steps after the switch.
        if (!info)
            break;
        // Everything comes from the record Find returned; the option flags are the same column
        // as the table's, so there is no second table lookup per node.
        const int type = ex.ExerciseTypeOf(*info) & 0x7F;
        // The type is stored without bit 7, so 0x8A becomes 10. ResolveCaption compares this
        // property with 10 and 13, so it must be set before the call at the end.
        x.SetInt(P::ExerciseTypeBits, type);
        x.SetInt(P::ImageIndex, ExerciseTypeImageIndex(type));
        // The low byte is taken as a signed number: 255 is stored as -1.
        x.SetInt(P::Level, qint8(TExerciseInterface::LevelIndexOf(info->level)));
        x.SetInt(P::ExerciseOptionBits, qint32(TExerciseInterface::OptionFlagsOf(*info)));
        x.SetInt(P::ExerciseCategoryBits, info->category);
        // The option pair can raise this flag but not clear it; a node already marked keeps its
        // mark.
        if (!x.IsSentenceExercise())
            x.SetSentenceExercise(TExerciseInterface::HasOptionPairOf(*info));
        x.SetTestable(!TExerciseInterface::IsTestOnlyOf(*info));
        break;
    }
    default:
        break;
    }
    // The enabled state is computed afresh on each pass, whereas visibility is only taken away: a
    // node that is not Hidden keeps the state it had.
    node->SetEnabled(!(x.Bool(P::Excluded) || x.Bool(P::Disabled)));
    if (x.Bool(P::Hidden))
        node->SetVisible(false);
    ResolveCaption(x, Language);
}

// Picks the caption in a fixed order: textpool text by caption id, then the node's own name, then
// the title from the tables, then "?" for dialogs and exercises. Other types without a caption id,
// such as folders, are left as they are, and NodeDisplayName then shows their name. The language
// argument applies to the textpool text; references in exercise headlines use ProjectLanguage.
void TDesignerDocument::ResolveCaption(TNodeProxy3 &x, int language)
{
    if (x.CaptionID() != 0) {
        x.SetCaption(TextpoolInterface().GetTextIn(x.CaptionID(), quint8(language)));
        return;
    }
    const quint32 id = x.ID();
    switch (x.VexaNodeType()) {
    case inDialog: {
        QString caption = x.Name();
        if (caption.isEmpty() && m_interfacesOpen)
            caption = DialogInterface().Info(id).title;
        x.SetCaption(caption.isEmpty() ? QStringLiteral("?") : caption);
        break;
    }
    case inExercise: {
        QString caption = x.Name();
        if (caption.isEmpty() && m_interfacesOpen) {
            // A headline shown as it stands is shared without a temporary copy: its count of
            // users is shared by every node naming the exercise.
            const TExerciseInfo *info = ExerciseInterface().Find(id);
            const qint64 type = x.Int(P::ExerciseTypeBits);
            // Types 10 and 13 may carry references and placeholders in their headline, so they
            // take the longer way below instead of sharing the text.
            if (info && !info->headline.isEmpty() && type != 10 && type != 13) {
                x.SetCaption(info->headline);
                break;
            }
            caption = ExerciseInterface().Headline(id);
        }
        if (caption.isEmpty())
            caption = QStringLiteral("?");
        // Expansion applies to a name from the document as much as to a headline from the table.
        const qint64 type = x.Int(P::ExerciseTypeBits);
        if (type == 10 || type == 13) {
            // References come first, so a "[$" that arrives with the referenced text is still
            // found by the second test. The placeholders read this node's own properties, which
            // therefore have to be filled in before.
            if (caption.contains(QLatin1String("[#")))
                caption = ExpandTextRefs(caption, quint8(ProjectLanguage), false);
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
        // Words with a generated id have no dictionary entry to ask for and keep the caption they
        // have.
        if (!IsGeneratedID(id) && m_interfacesOpen)
            x.SetCaption(DictionaryInterface().WordText(id));
        break;
    default:
        break;
    }
}

QString TDesignerDocument::NodeDisplayName(const TNodeProxy3 &x)
{
    // The index comes from groupChildren: a folder captioned "Verbs" with index 2 shows as "Verbs
    // 2", and index 0 adds nothing.
    QString text = x.Caption().isEmpty() ? x.Name() : x.Caption();
    // Appended, not formatted: a caption may itself hold "%1".
    if (const qint64 index = x.Int(P::CaptionIndex); index > 0)
        text += QLatin1Char(' ') + QString::number(index);
    return text;
}

// Gathers what the subtree names but the course lacks, and reports it in one message, ordered as
// units, pictures, sounds. It must follow FillNodeFromTables, which supplies the dialog pictures
// checked here.
void TDesignerDocument::CheckDanglingReferences(TPlanNode *top)
{
    // A plan without an open course has nothing to be checked against.
    if (!m_interfacesOpen)
        return;
    QString units, pictures, sounds;
    TBaggage &bag = Baggage();
    for (TPlanNode *n : m_tree.PreOrder(top)) {
        const TNodeProxy3 &x = *n->Proxy();
        // Ids are printed as signed numbers, so 4294967295 appears as -1.
        const qint32 id = qint32(x.ID());
        const TVexaNodeType type = x.VexaNodeType();
        // Unit texts are looked up among the dialogs. Words, folders and the remaining types are
        // not checked for a table entry, though their pictures and sounds are.
        if (((type == inDialog || type == inUnitText) && !DialogInterface().Find(x.ID())) ||
            (type == inExercise && !ExerciseInterface().Find(x.ID())))
            units += QStringLiteral("\n[%1] Reference").arg(id);
        const QString pict = x.Text(P::Pict);
        // The message shows the name as stored, without the added extension. The id is filled in
        // before the name, so a "%1" inside a name stays untouched.
        if (!pict.isEmpty() && !bag.FileExists(WithDefaultExtension(pict, QStringLiteral(".jpg"))))
            pictures += QStringLiteral("\n[%1] %2").arg(id).arg(pict);
        const QString audio = x.Text(P::Audio);
        if (!audio.isEmpty()) {
            const QString item = WithDefaultExtension(audio, QStringLiteral(".wav"));
            bool found = bag.FileExists(item);
            // "intro" is tried as "intro.wav" and then "intro.mp3"; cutting 4 characters removes
            // ".wav". A name with another extension, such as "intro.ogg", gets one try.
            if (!found && item.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive))
                found = bag.FileExists(item.left(item.size() - 4) + QStringLiteral(".mp3"));
            if (!found)
                sounds += QStringLiteral("\n[%1] %2").arg(id).arg(audio);
        }
    }
    if (units.isEmpty() && pictures.isEmpty() && sounds.isEmpty())
        return;
    ShowMessage(QStringLiteral("Dangling references encountered:\n") + units + pictures + sounds,
                kMbIconError);
}

// Puts the course below a new root and adds the feature folders to it. openCourse calls this after
// FinishPlanTree, so the nodes made here get no later pass and must be complete when they are
// created.
void TDesignerDocument::BuildCourseTop(TPlanNode *course)
{
    ++UpdateDepth;
    TPlanNode *top = m_tree.AddChild(nullptr);
    TNodeProxy3 &t = *top->Proxy();
    t.SetVexaNodeType(inRoot);
    t.SetName(QStringLiteral("Baggage"));
    // CoursePlanOf takes the first child of a root as its plan, so the course has to stay in front
    // of anything else added to the root.
    m_tree.Move(course, top);

    auto addFolder = [this](TPlanNode *parent, quint32 captionId) {
        TPlanNode *f = m_tree.AddChild(parent);
        TNodeProxy3 &x = *f->Proxy();
        x.SetVexaNodeType(inFolder);
        x.SetInt(P::CaptionID, captionId);
        ResolveCaption(x, Language);
        return f;
    };
    TPlanNode *features = addFolder(course, 603469);
    // BuildFeatureFolders finds the four folders by these flags, not by position or caption, so
    // the flags must be set before it is called.
    addFolder(features, 564807)->Proxy()->SetBool(P::PronunciationFeature, true);
    addFolder(features, 564808)->Proxy()->SetBool(P::ContentFeature, true);
    addFolder(features, 564822)->Proxy()->SetBool(P::IntentionFeature, true);
    addFolder(features, 564810)->Proxy()->SetBool(P::GrammarFeature, true);
    // Feature units list the exercises of the whole course: every record is read once.
    ExerciseInterface().LoadAll();
    BuildFeatureFolders(features);
    m_tree.SetExpanded(top);
    m_tree.SetExpanded(course);
    --UpdateDepth;
}

// Marks nodes generated from the tables. The folders BuildCourseTop adds itself are not marked.
void TDesignerDocument::markReadOnly(TPlanNode *node)
{
    node->Proxy()->SetStates(StateBit(npsReadOnly));
}

// Turns a flat list with levels into nested folders below parent. Levels 0, 1, 1, 0 give two
// folders, the first holding two. The cursor is shared by the nested calls, so each entry is used
// once. A kind other than grammar, content or intention reads the pronunciation list.
void TDesignerDocument::buildFeatureList(TPlanNode *parent, int kind)
{
    TFeatureInterface &fi = FeatureInterface();
    const TFeatureList &list = kind == fkGrammar     ? fi.Grammar()
                               : kind == fkContent   ? fi.Content()
                               : kind == fkIntention ? fi.Intention()
                                                     : fi.Pronunciation();
    int cursor = 0;
    const int count = list.Count();
    // Each call creates the entries of its level under its parent, nesting deeper levels.
    std::function<void(int, TPlanNode *)> build = [&](int level, TPlanNode *p) {
        // An entry of a lower level ends this call and is left for the caller's loop, which
        // continues at the same cursor.
        while (cursor < count && list[cursor]->level >= level) {
            const TFeatureEntry *entry = list[cursor];
            TPlanNode *folder = m_tree.AddChild(p);
            TNodeProxy3 &x = *folder->Proxy();
            x.SetID(quint32(entry->id));
            x.SetInt(P::CaptionID, entry->textId);
            x.SetVexaNodeType(inFolder);
            markReadOnly(folder);
            ResolveCaption(x, Language);
            ++cursor;
            // The nested call takes the level found, not level + 1, so a jump from 0 to 2 nests a
            // single folder deep.
            if (cursor < count && list[cursor]->level > level)
                build(list[cursor]->level, folder);
        }
    };
    build(0, parent);
}

// Gives each folder that has subfolders a new first child that takes over its id and name, while
// the folder itself gets a generated id. Folder 90010 holding 90011 becomes 800000 holding 90010
// and 90011. Exercises then land in leaf folders and do not mix with subfolders, so this must run
// before they are added.
void TDesignerDocument::splitInnerFolders(TPlanNode *folder)
{
    // The folders are chosen before the first insertion, so the child test sees nothing but the
    // nesting from the list.
    std::vector<TPlanNode *> inner;
    for (TPlanNode *n : m_tree.PreOrder(folder))
        if (n != folder && n->ChildCount() > 0)
            inner.push_back(n);
    for (TPlanNode *n : inner) {
        TNodeProxy3 &x = *n->Proxy();
        const quint32 oldId = x.ID();
        x.SetID(NewUnitID());
        TPlanNode *first = m_tree.InsertChild(n, 0);
        TNodeProxy3 &f = *first->Proxy();
        f.SetVexaNodeType(inFolder);
        markReadOnly(first);
        f.SetID(oldId);
        if (x.CaptionID() != 0) {
            f.SetInt(P::CaptionID, x.CaptionID());
            ResolveCaption(f, Language);
        } else {
            f.SetName(x.Name());
            f.SetNameStored(true);
        }
    }
}

// Adds the unit's exercises whose category bit is set in categories. The count is added to *added,
// which the caller must set to zero first; null means no count is wanted.
void TDesignerDocument::addUnitExercises(TPlanNode *unit, unsigned categories, int kind, int *added)
{
    TExerciseInterface &ex = ExerciseInterface();
    const auto list =
        ex.ExercisesWithFeature(qint32(unit->Proxy()->ID()), kind, kind == fkGrammar ? 0 : 1);
    for (qint32 item : *list) {
        const quint32 id = quint32(item);
        const int category = ex.CategoryIndex(id);
        // The bound is tested before the shift. A mask of 1u << 1 lets category 1 through and
        // nothing else.
        if (category > 7 || !(categories & (1u << category)))
            continue;
        // Type 10 is left out here because insertGrammarIntros places those exercises separately.
        if ((ex.OptionFlags(id) & 1) || ex.ExerciseType(id) == 10)
            continue;
        TPlanNode *node = m_tree.AddChild(unit);
        TNodeProxy3 &x = *node->Proxy();
        x.SetID(id);
        x.SetInt(P::ImageIndex, ExerciseTypeImageIndex(ex.ExerciseType(id) & 0x7F));
        x.SetVexaNodeType(inExercise);
        // No caption is resolved for these nodes; NodeDisplayName falls back to the name set here.
        x.SetName(ex.Headline(id));
        markReadOnly(node);
        x.SetTestable(!ex.IsTestOnly(id));
        x.SetSentenceExercise(ex.HasOptionPair(id));
        if (added)
            ++*added;
    }
}

// Puts the unit's type 10 exercises at the top of folder. The unit id is passed separately because
// a folder made by groupChildren has a generated id, which the tables do not know.
void TDesignerDocument::insertGrammarIntros(TPlanNode *folder, quint32 unitId)
{
    TExerciseInterface &ex = ExerciseInterface();
    const auto list = ex.ExercisesWithFeature(qint32(unitId), fkGrammar, 0);
    const QString image = ProjectSettingText(QStringLiteral("GrammarIntroImage"));
    for (qint32 item : *list) {
        const quint32 id = quint32(item);
        if (ex.ExerciseType(id) != 10)
            continue;
        // Inserting at 0 each time reverses the list: items 1, 2 end up as 2, 1.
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

// Spreads the children over numbered folders of at most limit nodes. With 65 children and a limit
// of 30, three folders take 30, 30 and 5. Nothing happens when the children fit or the limit is 0
// or less. The new folders are appended to made unless it is null.
void TDesignerDocument::groupChildren(TPlanNode *unit, int limit, QList<TPlanNode *> *made)
{
    // Counted before folders are added, so the loop covers the original children alone.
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
            x.SetID(NewUnitID());
            x.SetVexaNodeType(inFolder);
            markReadOnly(folder);
            x.SetName(u.Name());
            x.SetNameStored(u.IsNameStored());
            x.SetInt(P::CaptionIndex, ++folderIndex);
            x.SetInt(P::CaptionID, u.CaptionID());
            ResolveCaption(x, Language);
            if (made)
                made->append(folder);
        }
        targets.push_back(folder);
    }
    // Entry i is the new parent of child i. The folders appended behind the original children have
    // no entry and stay in the unit.
    m_tree.MoveChildrenTo(unit, targets);
}

// Works in stages that build on each other: fill the feature folders, delete the empty ones, merge
// units that are alone in their parent, and lastly group the top level. A folder whose flag is not
// found is null and is skipped throughout.
void TDesignerDocument::BuildFeatureFolders(TPlanNode *f)
{
    TPlanNode *content = FindFlagged(m_tree, f, P::ContentFeature);
    TPlanNode *intention = FindFlagged(m_tree, f, P::IntentionFeature);
    TPlanNode *grammar = FindFlagged(m_tree, f, P::GrammarFeature);
    TPlanNode *pronunciation = FindFlagged(m_tree, f, P::PronunciationFeature);
    // Bits 2 to 5 make the mask 60. Grammar units take category 1 instead.
    const unsigned otherCategories = (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5);
    const int limit = FolderItemLimit;

    // The units are returned as a separate list, so callers may add, move or delete nodes while
    // going through it.
    auto featureUnits = [this](TPlanNode *folder) {
        std::vector<TPlanNode *> units;
        for (TPlanNode *n : m_tree.PreOrder(folder))
            if (n != folder && IsFeatureUnit(n->Proxy()->ID()))
                units.push_back(n);
        return units;
    };
    auto fillUnits = [&](TPlanNode *folder, int kind, bool split) {
        buildFeatureList(folder, kind);
        // Splitting comes before the units are collected, because it moves the unit ids to newly
        // inserted children.
        if (split)
            splitInnerFolders(folder);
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
            // A unit without exercises gets no intro either, so it stays empty and is removed by
            // the clean-up below.
            if (added == 0)
                continue;
            QList<TPlanNode *> made;
            // One place per group is kept for an intro: with a limit of 30, a group takes 29
            // exercises.
            groupChildren(unit, limit - 1, &made);
            if (made.isEmpty())
                made.append(unit);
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
        // In reverse pre-order, children come before their parents. The type test spares
        // exercises, which have no children either, and the feature folder itself stays.
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            TPlanNode *n = *it;
            if (n != folder && n->ChildCount() == 0 && n->Proxy()->VexaNodeType() == inFolder)
                m_tree.Delete(n);
        }
        // A unit that is the only child of its parent is merged into the parent.
        for (TPlanNode *unit : featureUnits(folder)) {
            TPlanNode *parent = unit->Parent();
            // The feature folders are left out because merging would give them a unit's id and
            // name. Elsewhere, a folder 800000 holding just unit 90010 becomes 90010 and takes
            // over its exercises.
            if (!parent || parent->ChildCount() != 1 || isFeatureFolder(parent))
                continue;
            m_tree.MoveChildrenTo(unit,
                                  std::vector<TPlanNode *>(size_t(unit->ChildCount()), parent));
            TNodeProxy3 &p = *parent->Proxy();
            const TNodeProxy3 &u = *unit->Proxy();
            p.SetID(u.ID());
            p.SetName(u.Name());
            p.SetInt(P::CaptionID, u.CaptionID());
            ResolveCaption(p, Language);
            // Deleted last, since u still refers to data of this node while the parent is filled.
            m_tree.Delete(unit);
        }
    }
    // Grouping waits until now because deleting and merging change how many children are left.
    for (TPlanNode *folder : folders)
        if (folder)
            groupChildren(folder, limit, nullptr);
}
