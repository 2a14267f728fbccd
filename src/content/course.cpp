// SPDX-License-Identifier: MIT
#include "content/course.h"

#include "baggage/baggage.h"
#include "content/dialoginterface.h"
#include "content/dictionaryinterface.h"
#include "content/exerciseinterface.h"
#include "content/featureinterface.h"
#include "content/projectinterface.h"
#include "content/textpoolinterface.h"
#include "props/propertytrustee.h"

#include <algorithm>

TCourse::~TCourse()
{
    CloseInterfaces();
}

void TCourse::OpenInterfaces(const StatusFn &status)
{
    // A course opened before is closed first, so that its feature lists are not read twice.
    CloseInterfaces();
    const auto announce = [&status](const char *text) {
        if (status)
            status(QString::fromLatin1(text));
    };
    m_open = true;
    announce("Opening project interface...");
    TProjectInterface &project = Project();
    project.Open(false);
    project.Select(0, false);
    project.SetTranslationLanguage(project.CourseLanguage());
    m_language = project.CourseLanguage();
    m_folderItemLimit = 30;
    const QVariant limit = Setting(QStringLiteral("FolderItemLimit"));
    if (limit.isValid())
        m_folderItemLimit = std::min(limit.toInt(), 30);
    announce("Opening dialog interface...");
    Dialogs().Open(false);
    Dialogs().SetOnDemand(true);
    announce("Opening exercise interface...");
    Exercises().Open(false);
    Exercises().SetDesignerMode(true);
    announce("Opening dictionary interface...");
    Dictionary().Open(false);
    Dictionary().LoadWords();
    announce("Opening textpool interface...");
    Textpool().Open();
    Features().Load();
    announce("Done.");
}

void TCourse::CloseInterfaces()
{
    m_open = false;
    Features().Clear();
    Project().Close();
    Dialogs().Close();
    Exercises().Close();
    Textpool().Close();
    Dictionary().Close();
    Textpool().ClearAllCaches();
}

void TCourse::Clear()
{
    CloseInterfaces();
    Container().Clear();
}

QVariant TCourse::Setting(const QString &name) const
{
    TPropertyTrustee *options = Project().Options();
    QVariant value;
    if (!options || !options->GetValue(name, value))
        return {};
    return value;
}

TBaggage &TCourse::Container() const
{
    return Baggage();
}

TProjectInterface &TCourse::Project() const
{
    return ProjectInterface();
}

TDialogInterface2 &TCourse::Dialogs() const
{
    return DialogInterface();
}

TExerciseInterface &TCourse::Exercises() const
{
    return ExerciseInterface();
}

TDictionaryInterface &TCourse::Dictionary() const
{
    return DictionaryInterface();
}

TTextpoolInterface &TCourse::Textpool() const
{
    return TextpoolInterface();
}

TFeatureInterface &TCourse::Features() const
{
    return FeatureInterface();
}
