// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QVariant>
#include <functional>

class TBaggage;
class TDialogInterface2;
class TDictionaryInterface;
class TExerciseInterface;
class TFeatureInterface;
class TProjectInterface;
class TTextpoolInterface;

// The open course: its baggage container and its six content interfaces, opened and closed in
// their fixed orders. Course data is read through this object; the process-wide accessors of the
// interfaces reach the same objects. Destroying it closes the interfaces.
class TCourse
{
public:
    // Reports each step of opening ("Opening project interface...", …, "Done.").
    using StatusFn = std::function<void(const QString &)>;

    TCourse() = default;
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
    bool IsOpen() const { return m_open; }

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

private:
    bool m_open = false;
    int m_language = 0;
    int m_folderItemLimit = 30;
};
