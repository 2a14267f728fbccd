// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class TBaggage;
class TDialogInterface2;
class TInterfaceList;
class TDictionaryInterface;
class TExerciseInterface;
class TFeatureInterface;
class TProjectInterface;
class TTextpoolInterface;

// A course: its baggage container and its six content interfaces, opened and closed in their
// fixed orders. Course data is read through this object. Destroying it closes the interfaces,
// then the container's baggages. The process-wide accessors (Baggage(), ProjectInterface(), …)
// reach the current course, which its owner chooses with SetCurrent.
class TCourse
{
public:
    // Reports each step of opening ("Opening project interface...", …, "Done.").
    using StatusFn = std::function<void(const QString &)>;

    TCourse();
    ~TCourse();
    TCourse(const TCourse &) = delete;
    TCourse &operator=(const TCourse &) = delete;

    // Opens the project, dialog, exercise, dictionary, textpool and feature interfaces in this
    // order, closing a course opened before.
    void OpenInterfaces(const StatusFn &status = {});
    // Closes the feature, project, dialog, exercise, textpool and dictionary interfaces in this
    // order and releases the textpool's caches. Nothing when none is open.
    void CloseInterfaces();
    // Closes the interfaces and every open baggage.
    void Clear();
    [[nodiscard]] bool IsOpen() const { return m_open; }

    // The course language (set when the interfaces were opened).
    int Language() const { return m_language; }
    // The largest number of children a folder takes ("FolderItemLimit", at most 30).
    int FolderItemLimit() const { return m_folderItemLimit; }
    // A project setting (the course's preference values) by name; invalid when no project is
    // open or it has no such setting.
    QVariant Setting(const QString &name) const;

    TBaggage &Container() const;
    TProjectInterface &Project() const;
    TDialogInterface2 &Dialogs() const;
    TExerciseInterface &Exercises() const;
    TDictionaryInterface &Dictionary() const;
    TTextpoolInterface &Textpool() const;
    TFeatureInterface &Features() const;
    // The interfaces whose tables are open, in the order they opened.
    TInterfaceList &OpenInterfaceList() const { return *m_openInterfaces; }

    // The course the process-wide accessors reach (not owned); nullptr for none. A course
    // destroyed while current leaves none current.
    static void SetCurrent(TCourse *course);
    static TCourse *CurrentOrNull();
    // Raises "No course is current." when none is.
    static TCourse &Current();

private:
    // Declared first so that it is destroyed last: the interfaces' tables read from it.
    std::unique_ptr<TBaggage> m_container;
    std::unique_ptr<TInterfaceList> m_openInterfaces;
    std::unique_ptr<TProjectInterface> m_project;
    std::unique_ptr<TDialogInterface2> m_dialogs;
    std::unique_ptr<TExerciseInterface> m_exercises;
    std::unique_ptr<TDictionaryInterface> m_dictionary;
    std::unique_ptr<TTextpoolInterface> m_textpool;
    std::unique_ptr<TFeatureInterface> m_features;
    bool m_open = false;
    int m_language = 0;
    int m_folderItemLimit = 30;
};
