// SPDX-License-Identifier: MIT
#include "content/dialoginterface.h"

#include "content/course.h"
#include "content/tableaccess_p.h"

#include <algorithm>
#include <mutex>

namespace {
// Guards the list: the courses of documents read on different threads are made and destroyed
// at the same time.
std::mutex g_listLock;
} // namespace

// The list is built on the first call, so it already exists when the first constructor pushes into
// it, whatever the order in which static objects are initialised.
std::vector<TBaseInterface2 *> &DialogInterfaceList()
{
    static std::vector<TBaseInterface2 *> list;
    return list;
}

TBaseInterface2::TBaseInterface2()
{
    const std::lock_guard lock(g_listLock);
    DialogInterfaceList().push_back(this);
}

TBaseInterface2::~TBaseInterface2()
{
    const std::lock_guard lock(g_listLock);
    auto &list = DialogInterfaceList();
    const auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end())
        list.erase(it);
}

TDialogInterface2::TDialogInterface2(TCourse &course)
    : m_course(course), m_dialogTable(NewContentTable(course)),
      m_trackTable(NewContentTable(course)), m_translationTable(NewContentTable(course)),
      m_features(std::make_unique<TSortedIDList>()),
      m_browserList(std::make_unique<TDialogBrowserList>())
{
    for (TATable *t : {m_dialogTable.get(), m_trackTable.get(), m_translationTable.get()})
        t->SetName(ClassName());
}

TDialogInterface2::~TDialogInterface2() = default;

void TDialogInterface2::Open(bool browseAll)
{
    OpenContentTable(*m_dialogTable, QStringLiteral("_DLG.ADB"), false);
    OpenContentTable(*m_trackTable, QStringLiteral("_TRK.ADB"), false);
    OpenContentTable(*m_translationTable, QStringLiteral("_TRA.ADB"), false);
    // Both lists start afresh, since a dialog left from an earlier opening would collide with the
    // same identifier when LoadAll adds it again.
    m_features = std::make_unique<TSortedIDList>();
    m_browserList = std::make_unique<TDialogBrowserList>();
    m_browseAll = browseAll;
    // Reading on demand is switched on by the caller after each opening.
    m_onDemand = false;
    if (browseAll)
        LoadAll();
}

void TDialogInterface2::Close()
{
    // The check stands before any change, so a refused close leaves the lists and the tables as
    // they were.
    if (!m_forms.empty())
        throw Exception(
            QStringLiteral("%1 has %2 attached form(s)").arg(ClassName()).arg(m_forms.size()));
    // Replacing the list frees its records, so pointers handed out by Find end here.
    m_browserList = std::make_unique<TDialogBrowserList>();
    m_features = std::make_unique<TSortedIDList>();
    m_dialogTable->Close();
    m_trackTable->Close();
    m_translationTable->Close();
}

void TDialogInterface2::Load(quint32 id)
{
    int index = 0;
    // A dialog already in the list is left alone; adding it twice would raise the duplicate error.
    if (m_browserList->Find(id, index))
        return;
    if (!GotoKeyInt(*m_dialogTable, qint32(id)))
        return;
    // Just the identifier and title are read on this path; the other fields keep their defaults,
    // while LoadAll fills them too.
    auto info = std::make_unique<TDialogInfo>();
    info->id = quint32(ReadInt(*m_dialogTable, "ID"));
    info->title = ReadWide(*m_dialogTable, "TITLE");
    m_browserList->AddOwned(std::move(info));
}

// Adds each row without looking for it first, so the list must not yet hold any of these dialogs;
// Open calls it right after making a new list.
void TDialogInterface2::LoadAll()
{
    TATable &t = *m_dialogTable;
    for (t.First(); !t.Eof(); t.Next()) {
        auto info = std::make_unique<TDialogInfo>();
        info->id = quint32(ReadInt(t, "ID"));
        info->title = ReadWide(t, "TITLE");
        info->contentFeatures = ReadStr(t, "CONTENTFEATURES");
        m_features->AddCommaText(QString::fromLatin1(info->contentFeatures));
        info->descriptionId = quint32(ReadIntOpt(t, "DESCRIPTIONID", 0));
        info->mode = quint8(ReadIntOpt(t, "MODE", 0));
        m_browserList->AddOwned(std::move(info));
    }
}

// The record stays owned by the list and lasts until Open or Close replaces it. A dialog that is
// neither loaded nor readable on demand gives nullptr.
const TDialogInfo *TDialogInterface2::Find(quint32 id)
{
    if (m_onDemand)
        Load(id);
    return m_browserList->FindObject(id);
}

TDialogInfo TDialogInterface2::Info(quint32 id)
{
    // Copying the record lets the caller keep it beyond the next Close.
    const TDialogInfo *info = Find(id);
    return info ? *info : TDialogInfo();
}

QByteArray TDialogInterface2::DialogImage(quint32 id)
{
    if (!GotoKeyInt2(*m_trackTable, qint32(id), 0))
        throw Exception(QStringLiteral("Tracks for dialog %1 not found!").arg(id));
    return ReadStr(*m_trackTable, "IMAGE");
}

TDialogInterface2 &DialogInterface()
{
    return TCourse::Current().Dialogs();
}
