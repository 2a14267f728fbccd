// SPDX-License-Identifier: MIT
#include "propertyeditors/nodedeclarations.h"

#include "plan/nodeproxy3.h"
#include "props/propertytrustee.h"

namespace {

// The first eleven lines are shared by courses, folders, dialogs and exercises.
const char *const kCommonLines[] = {
    "ID: Cardinal;",          "Name: string;",           "BookMarkText: string;",
    "Instruction: Cardinal;", "Pict: string;",           "Audio: string;",
    "Intro: string;",         "Test: Boolean;",          "Disabled: Boolean;",
    "InitExpanded: Boolean;", "InitCollapsed: Boolean;",
};

// Courses and folders get these ten lines after the eleven common ones; the other node types do
// not offer them.
const char *const kFolderLines[] = {
    "QuickCheck: Boolean;",    "Review: Boolean;",       "CaptionID: Cardinal;",
    "ResultsFolder: Boolean;", "ExcludeAudio: Boolean;", "ExtroNode: Boolean;",
    "Vocabulary: Boolean;",    "Content: Boolean;",      "Intention: Boolean;",
    "AutoDescend: Boolean;",
};

// Puts the common lines first, then the folder lines if asked for, then the extra ones: 11 + 10 =
// 21 lines for a folder, 11 + 1 = 12 for a dialog. The order here is the declaration order.
QString joinLines(std::initializer_list<const char *> extra, bool folder)
{
    QStringList lines;
    for (const char *line : kCommonLines)
        lines.append(QString::fromLatin1(line));
    if (folder)
        for (const char *line : kFolderLines)
            lines.append(QString::fromLatin1(line));
    for (const char *line : extra)
        lines.append(QString::fromLatin1(line));
    return lines.join(QChar(13));
}

} // namespace

// Each text is built on the first call for its type and then kept, so later calls only hand out a
// copy of the same string. Courses and folders share one text.
QString NodeTypeDeclarationText(int nodeType)
{
    switch (nodeType) {
    case inCourse:
    case inFolder: {
        static const QString text = joinLines({}, true);
        return text;
    }
    case inDialog: {
        static const QString text = joinLines({"Interactive: Boolean;"}, false);
        return text;
    }
    case inExercise: {
        static const QString text = joinLines({"SentenceRecognition: Boolean;"}, false);
        return text;
    }
    // Unit texts and conversations end here too. IsInspectableNodeType accepts them, so such a
    // node can be the inspected one while having no properties to edit.
    default:
        return QString();
    }
}

QStringList NodeTypeDeclarations(int nodeType)
{
    const QString text = NodeTypeDeclarationText(nodeType);
    // An empty text must become an empty list, not a list holding one empty declaration.
    return text.isEmpty() ? QStringList() : QStringList{text};
}

bool IsInspectableNodeType(int nodeType)
{
    switch (nodeType) {
    case inCourse:
    case inFolder:
    case inDialog:
    case inUnitText:
    case inExercise:
    case inConversation:
        return true;
    default:
        return false;
    }
}

void FillTrusteeFromNode(TPropertyTrustee &trustee, const TNodeProxy3 &node)
{
    if (trustee.Count() == 0)
        return;
    // Walks the node's properties rather than the trustee's, so a declared property that the node
    // does not publish keeps its declared default.
    for (int i = 0; i < NodePropCount; ++i) {
        const TNodePropInfo &info = TNodeProxy3::PropInfo(i);
        const QString name = info.NameText();
        TPropertyInfo *target = trustee.FindProperty(name);
        // Skips what this node type does not declare, what has sub-properties instead of a value
        // of its own, and what the node would not store.
        if (!target || !target->IsLeaf() || !node.IsStored(info))
            continue;
        // An invalid variant stands for a property at its default and is not passed on.
        const QVariant value = node.GetPropValue(&info);
        // Numbers go over as numbers so that unsigned values above 2^31 keep their bits.
        if (value.isValid())
            trustee.SetValue(name, value);
    }
}
