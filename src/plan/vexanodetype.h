// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <string_view>

// The kind of a learning-path node, stored in one byte. As text (documents, by-name access)
// a value is written by its identifier ("inFolder"); the tree shows its display name.
enum TVexaNodeType : quint8 {
    inNone = 0,
    inRoot = 1,
    inCourse = 2,
    inFolder = 3,
    inDialog = 4,
    inUnitText = 5,
    inExercise = 6,
    inWord = 7,
    inWordFolder = 8,
    inQuery = 9,
    inTrainer = 10,
    inConversation = 11,
};
constexpr int VexaNodeTypeCount = 12;

// "None", "Root", "Course", ... "Conversation"; empty for values out of range.
QString VexaNodeTypeDisplayName(int type);
// The same as ASCII bytes (also UTF-8), for writers of byte output; empty out of range.
std::string_view VexaNodeTypeDisplayNameBytes(int type);
// "inNone", "inRoot", ... "inConversation"; empty for values out of range.
QString VexaNodeTypeIdent(int type);
// The value of an identifier, compared without case; -1 when there is none.
int VexaNodeTypeFromIdent(QStringView ident);
