// SPDX-License-Identifier: MIT
#include "gradebook/gradebookoptions.h"

#include "util/settings.h"

namespace {
// Translates the forms and measures to and from their words, and fills the two addresses of an
// options object from the settings. The position of a word here is the numeric value of its
// TGradebookForm, so a new form needs its word at the matching place and a larger bound in
// GradebookFormFromName.
const char *const kFormNames[] = {"table", "moodle", "canvas", "xapi"};
const char *const kMeasureNames[] = {"content", "pronunciation", "both"};
// Runs parallel to kMeasureNames: "pronunciation" at index 1 stands for gmPronunciation, "both" at
// index 2 for gmBoth.
const unsigned kMeasures[] = {gmContent, gmPronunciation, gmBoth};
} // namespace

TGradebookOptions TGradebookOptions::FromSettings()
{
    TGradebookOptions options;
    options.accountHomePage =
        SettingValue(QLatin1String(kAccountHomePageKey), QLatin1String(kDefaultAccountHomePage))
            .toString();
    options.activityBase =
        SettingValue(QLatin1String(kActivityBaseKey), QLatin1String(kDefaultActivityBase))
            .toString();
    return options;
}

QStringList GradebookFormNames()
{
    QStringList names;
    for (const char *name : kFormNames)
        names << QLatin1String(name);
    return names;
}

std::optional<TGradebookForm> GradebookFormFromName(const QString &name)
{
    // The match is exact and case-sensitive: "canvas" gives index 2, "Canvas" gives nullopt.
    for (int i = 0; i < 4; ++i)
        if (name == QLatin1String(kFormNames[i]))
            return TGradebookForm(i);
    return std::nullopt;
}

QString GradebookFormName(TGradebookForm form)
{
    return QLatin1String(kFormNames[int(form)]);
}

QStringList GradebookMeasureNames()
{
    QStringList names;
    for (const char *name : kMeasureNames)
        names << QLatin1String(name);
    return names;
}

std::optional<unsigned> GradebookMeasureFromName(const QString &name)
{
    for (int i = 0; i < 3; ++i)
        if (name == QLatin1String(kMeasureNames[i]))
            return kMeasures[i];
    return std::nullopt;
}

QString GradebookMeasureName(unsigned measure)
{
    // A value without a word, such as 0, ends in the empty string.
    for (int i = 0; i < 3; ++i)
        if (measure == kMeasures[i])
            return QLatin1String(kMeasureNames[i]);
    return QString();
}

QString GradebookFormSuffix(TGradebookForm form)
{
    return form == TGradebookForm::Xapi ? QStringLiteral(".jsonl") : QStringLiteral(".csv");
}
