// SPDX-License-Identifier: MIT
#include "plan/vexanodetype.h"

namespace {
// The index is the type number, so reordering entries changes both the names given out and the
// numbers parsed back.
const char *const kDisplayNames[VexaNodeTypeCount] = {
    "None",     "Root", "Course",     "Folder", "Dialog",  "UnitText",
    "Exercise", "Word", "WordFolder", "Query",  "Trainer", "Conversation",
};
} // namespace

QString VexaNodeTypeDisplayName(int type)
{
    if (type < 0 || type >= VexaNodeTypeCount)
        return QString();
    return QString::fromLatin1(kDisplayNames[type]);
}

std::string_view VexaNodeTypeDisplayNameBytes(int type)
{
    if (type < 0 || type >= VexaNodeTypeCount)
        return {};
    // The view points at a string literal, so it stays valid for the whole run.
    return kDisplayNames[type];
}

QString VexaNodeTypeIdent(int type)
{
    if (type < 0 || type >= VexaNodeTypeCount)
        return QString();
    // Type 2 gives "inCourse", which VexaNodeTypeFromIdent turns back into 2.
    return QLatin1String("in") + QLatin1String(kDisplayNames[type]);
}

int VexaNodeTypeFromIdent(QStringView ident)
{
    // At least one character must follow the prefix, whose case is ignored: "in" alone gives -1,
    // "INcourse" gives 2.
    if (ident.size() < 3 || !ident.startsWith(QLatin1String("in"), Qt::CaseInsensitive))
        return -1;
    const QStringView rest = ident.mid(2);
    for (int type = 0; type < VexaNodeTypeCount; ++type)
        if (rest.compare(QLatin1String(kDisplayNames[type]), Qt::CaseInsensitive) == 0)
            return type;
    return -1;
}
