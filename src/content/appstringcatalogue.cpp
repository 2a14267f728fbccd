// SPDX-License-Identifier: MIT
#include "content/appstringcatalogue.h"

#include <algorithm>
#include <iterator>

namespace {
// A fixed table pairs numeric identifiers with names, and lookups by identifier use a binary
// search that depends on the table's order, which is checked at compile time. The count and the
// access by position let a caller walk all entries in ascending order of identifier.
struct Entry
{
    quint32 id;
    const char *name;
};

// Sorted by identifier.
constexpr Entry kCatalogue[] = {
    {295279, "AppCancelButton"},
    {295280, "AppButtonContinue"},
    {295311, "AppButtonOK"},
    {387745, "AppCaptionGrammar"},
    {387749, "AppCaptionTest"},
    {387751, "AppCaptionPronunciation"},
    {387752, "AppCaptionVocabulary"},
    {387753, "AppCaptionTextComprehension"},
    {387754, "AppCaptionListeningComprehension"},
    {387757, "AppCaptionNew"},
    {387761, "AppMsgDelItem1"},
    {387762, "AppMsgDelItem2"},
    {387781, "AppHeaderContentResult"},
    {387782, "AppHeaderPronunciationResult"},
    {387783, "AppHeaderDuration"},
    {387784, "AppHeaderDate"},
    {388520, "AppButtonYes"},
    {388521, "AppButtonNo"},
    {388815, "AppMsgCaptionInformation"},
    {388816, "AppMsgCaptionError"},
    {388817, "AppMsgCaptionConfirmation"},
    {388818, "AppMsgCaptionWarning"},
    {389796, "AppCaptionKorvataSave"},
    {389797, "AppCaptionKorvataLoad"},
    {399448, "AppHeaderCaptionReadOnly"},
    {399449, "AppHeaderCaptionType"},
    {399452, "AppHeaderCaptionLevel"},
    {401934, "AppCaptionNewTest"},
    {402064, "AppCaptionKorvataPrint"},
    {417046, "AppHintCaptionNote"},
    {564807, "AppCaptionPronunciationFeatures"},
    {564808, "AppCaptionContentFeatures"},
    {564810, "AppCaptionGrammarFeatures"},
    {564822, "AppCaptionIntentionFeatures"},
    {565291, "AppHeaderMainCaption"},
    {565292, "AppHeaderCaptionAdditional"},
    {589173, "AppCaptionTranslation"},
    {603469, "AppCaptionLearningGoals"},
    {637799, "AppCaptionSkill"},
    {642865, "AppCaptionWriting"},
};
// A row added out of order stops the build. Equal neighbours pass this check, and the search would
// then find the first of them.
static_assert(std::is_sorted(std::begin(kCatalogue), std::end(kCatalogue),
                             [](const Entry &a, const Entry &b) { return a.id < b.id; }));
} // namespace

QString AppStringName(quint32 id)
{
    // This finds the first entry not below id: 295300 lands on 295311, which differs, so the
    // result is a null string.
    const auto it = std::lower_bound(std::begin(kCatalogue), std::end(kCatalogue), id,
                                     [](const Entry &e, quint32 key) { return e.id < key; });
    // The end test must come first, because an id above the last entry, such as 700000, leaves no
    // entry to read.
    if (it == std::end(kCatalogue) || it->id != id)
        return QString();
    return QString::fromLatin1(it->name);
}

int AppStringCount()
{
    return int(std::size(kCatalogue));
}

// The index is not checked: i must lie between 0 and AppStringCount() - 1. Position 0 gives
// 295279.
quint32 AppStringIdAt(int i)
{
    return kCatalogue[i].id;
}
