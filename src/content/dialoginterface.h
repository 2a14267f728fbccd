// SPDX-License-Identifier: MIT
#pragma once

#include "util/sortedlists.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class TATable;
class TCourse;

// One dialog as read from "_DLG.ADB".
struct TDialogInfo
{
    quint32 id = 0;
    quint32 descriptionId = 0;
    QString title;
    QByteArray contentFeatures;
    quint8 mode = 0;
};

// The loaded dialogs, sorted by identifier; an equal identifier raises "Duplicate Entry".
class TDialogBrowserList : public TSortedObjectList<TDialogInfo, quint32>
{
public:
    quint32 KeyOf(const TDialogInfo *item) const override { return item->id; }
    int Compare(const quint32 &key, const TDialogInfo *item) const override
    {
        return CompareValues(key, item->id);
    }
};

// Base of the dialog interfaces; registers each in the process-wide dialog interface list.
class TBaseInterface2
{
public:
    TBaseInterface2();
    virtual ~TBaseInterface2();
    TBaseInterface2(const TBaseInterface2 &) = delete;
    TBaseInterface2 &operator=(const TBaseInterface2 &) = delete;
    [[nodiscard]] virtual bool CanBrowse() = 0;
};

// The process-wide list of dialog interfaces (not owned).
std::vector<TBaseInterface2 *> &DialogInterfaceList();

// The dialogs of the course ("_DLG.ADB" with the tracks "_TRK.ADB" and "_TRA.ADB"), read on
// demand. One object per course (TCourse::Dialogs()).
class TDialogInterface2 : public TBaseInterface2
{
public:
    explicit TDialogInterface2(TCourse &course);
    ~TDialogInterface2() override;

    QString ClassName() const { return QStringLiteral("TDialogInterface2"); }
    [[nodiscard]] bool CanBrowse() override { return true; }

    void Open(bool browseAll);
    // Raises "%s has %d attached form(s)" while forms are attached.
    void Close();
    // When set, Find reads a dialog missing from the browser list from the table.
    bool OnDemand() const { return m_onDemand; }
    void SetOnDemand(bool on) { m_onDemand = on; }

    void Load(quint32 id);
    void LoadAll();
    const TDialogInfo *Find(quint32 id);
    // A copy; its identifier is 0 when the dialog does not exist.
    TDialogInfo Info(quint32 id);
    // The "IMAGE" of track 0; "Tracks for dialog %d not found!" when it is missing.
    QByteArray DialogImage(quint32 id);

    TSortedIDList &FeatureSet() const { return *m_features; }
    TDialogBrowserList &BrowserList() const { return *m_browserList; }

    void AttachForm(const void *form) { m_forms.push_back(form); }
    void DetachForm(const void *form) { std::erase(m_forms, form); }

private:
    TCourse &m_course;
    std::unique_ptr<TATable> m_dialogTable;
    std::unique_ptr<TATable> m_trackTable;
    std::unique_ptr<TATable> m_translationTable;
    std::unique_ptr<TSortedIDList> m_features;
    bool m_onDemand = false;
    std::unique_ptr<TDialogBrowserList> m_browserList;
    std::vector<const void *> m_forms; // not owned
    bool m_browseAll = false;
};

// The dialog interface of the current course.
TDialogInterface2 &DialogInterface();
