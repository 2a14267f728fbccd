// SPDX-License-Identifier: MIT
#include "content/course.h"

#include "baggage/baggage.h"
#include "content/baseinterface.h"
#include "content/dialoginterface.h"
#include "content/dictionaryinterface.h"
#include "content/exerciseinterface.h"
#include "content/featureinterface.h"
#include "content/projectinterface.h"
#include "content/textpoolinterface.h"
#include "props/propertytrustee.h"
#include "props/typedefinitions.h"
#include "util/errors.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {
std::atomic<TCourse *> g_current{nullptr}; // not owned
// Opening and closing a course's project change what all courses share (the registry of type
// definitions with its preference trustees and the trustees' error switches): documents read on
// different threads open and close their projects one at a time. The other interfaces keep to
// their own course.
std::mutex g_projectLock;
} // namespace

TCourse::TCourse()
    : m_container(std::make_unique<TBaggage>()),
      m_openInterfaces(std::make_unique<TInterfaceList>()),
      m_project(std::make_unique<TProjectInterface>(*this)),
      m_dialogs(std::make_unique<TDialogInterface2>(*this)),
      m_exercises(std::make_unique<TExerciseInterface>(*this)),
      m_dictionary(std::make_unique<TDictionaryInterface>(*this)),
      m_textpool(std::make_unique<TTextpoolInterface>(*this)),
      m_features(std::make_unique<TFeatureInterface>(*this))
{
    // The project's options register with the process's type registry; creating it first
    // makes sure it exists for as long as any course.
    TypeDefinitions();
}

TCourse::~TCourse()
{
    TCourse *self = this;
    if (g_current.compare_exchange_strong(self, nullptr))
        SetCurrentBaggage(nullptr);
    CloseInterfaces();
}

void TCourse::SetCurrent(TCourse *course)
{
    g_current = course;
    SetCurrentBaggage(course ? course->m_container.get() : nullptr);
}

TCourse *TCourse::CurrentOrNull()
{
    return g_current;
}

TCourse &TCourse::Current()
{
    TCourse *const current = g_current;
    if (!current)
        throw Exception(QStringLiteral("No course is current."));
    return *current;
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
    {
        const std::lock_guard lock(g_projectLock);
        TProjectInterface &project = Project();
        project.Open(false);
        project.Select(0, false);
        project.SetTranslationLanguage(project.CourseLanguage());
        m_language = project.CourseLanguage();
        m_folderItemLimit = 30;
        const QVariant limit = Setting(QStringLiteral("FolderItemLimit"));
        if (limit.isValid())
            m_folderItemLimit = std::min(limit.toInt(), 30);
    }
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
    {
        const std::lock_guard lock(g_projectLock);
        Project().Close();
    }
    Dialogs().Close();
    Exercises().Close();
    Textpool().Close();
    Dictionary().Close();
    Textpool().ClearAllCaches();
}

void TCourse::Clear()
{
    // The tables read from the container, so they are closed before its baggages go.
    CloseInterfaces();
    Container().Clear();
}

QVariant TCourse::Setting(const QString &name) const
{
    TPropertyTrustee *options = Project().Options();
    QVariant value;
    // The invalid value lets a caller tell a missing setting from one that is set to 0.
    if (!options || !options->GetValue(name, value))
        return {};
    return value;
}

TBaggage &TCourse::Container() const
{
    return *m_container;
}

TProjectInterface &TCourse::Project() const
{
    return *m_project;
}

TDialogInterface2 &TCourse::Dialogs() const
{
    return *m_dialogs;
}

TExerciseInterface &TCourse::Exercises() const
{
    return *m_exercises;
}

TDictionaryInterface &TCourse::Dictionary() const
{
    return *m_dictionary;
}

TTextpoolInterface &TCourse::Textpool() const
{
    return *m_textpool;
}

TFeatureInterface &TCourse::Features() const
{
    return *m_features;
}
