// SPDX-License-Identifier: MIT
#include "gui/externaldrop.h"

#include "gui/editactions.h"
#include "gui/nodedragdata.h"
#include "gui/plantreemodel.h"
#include "gui/windowmessages.h"

#include "document/designerdocument.h"
#include "document/korvatadataobject.h"
#include "document/treeedits.h"
#include "util/errors.h"
#include "util/stream.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QStringDecoder>
#include <QUrl>
#include <QtEndian>

namespace {
QStringList LocalFiles(const QMimeData *data)
{
    QStringList files;
    if (data->hasUrls())
        for (const QUrl &url : data->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    return files;
}

// The names of a descriptor block; a block shorter than its count says holds the names it has.
QStringList DescriptorNames(const QByteArray &block)
{
    QStringList names;
    if (block.size() < 4)
        return names;
    const quint32 count = qFromLittleEndian<quint32>(block.constData());
    const qsizetype records = (block.size() - 4) / TKorvataDataObject::DescriptorSize;
    for (qsizetype k = 0; k < records && quint32(k) < count; ++k) {
        const char *name = block.constData() + 4 + k * TKorvataDataObject::DescriptorSize +
                           TKorvataDataObject::NameOffset;
        const qsizetype length = qstrnlen(name, TKorvataDataObject::NameSize);
        QStringDecoder decoder("windows-1252");
        names << decoder.decode(QByteArrayView(name, length));
    }
    return names;
}
} // namespace

// The plan documents placed by one message: one undo step, pushed when the batch ends (also
// when an error ends the processing early) or before an archive regroups the tree.
class TExternalDrop::Batch
{
public:
    // The target is taken now: reading a document may reset the model, and with it the
    // persistent index of the target.
    explicit Batch(TExternalDrop &owner)
        : m_owner(owner),
          m_editor(owner.m_actions.Editor()), m_place{TPlanTreeModel::NodeOf(owner.m_dropTarget),
                                                      owner.m_dropMode}
    {
    }

    // A document of the batch; an archive (or another name) is opened as it is.
    void Open(TStream &stream, const QString &name)
    {
        const TDropPlace &place = m_place;
        if (!name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)) {
            // An archive adds its plans and regroups the tree; other names are refused there.
            Flush();
            m_owner.m_document.OpenPlanStream(stream, name, place);
            // Regrouping rebuilt the tree: the target is kept only if it is still known.
            m_place.target = TPlanTreeModel::NodeOf(m_owner.m_dropTarget);
            return;
        }
        if (!place.target || place.mode < 1 || place.mode > 3)
            return;
        if (!m_edit)
            m_edit = m_editor.StartDrop();
        m_editor.PlaceDocument(*m_edit, stream, name, place);
    }

    // A dropped file that is not a plan document: an archive adds its plans (with the
    // read-only state of its file); other names are refused.
    void OpenFile(const QString &path)
    {
        Flush();
        m_owner.m_document.OpenPlanFile(path);
        m_place.target = TPlanTreeModel::NodeOf(m_owner.m_dropTarget);
    }

    // Pushes the documents placed so far as one undo step.
    void Flush()
    {
        if (m_edit) {
            m_owner.m_actions.Push(m_editor.FinishDrop(std::move(m_edit), m_place.target));
            Q_EMIT m_owner.m_document.columnsSetupRequested();
        }
    }

    TExternalDrop &m_owner;
    TTreeEditor &m_editor;
    TDropPlace m_place;
    TTreeEditor::Edit m_edit;
};

TExternalDrop::TExternalDrop(TDesignerDocument &document, TEditActions &actions, QObject *window)
    : QObject(window), m_document(document), m_actions(actions), m_window(window)
{
    window->installEventFilter(this);
}

bool TExternalDrop::Accepts(const QMimeData *data)
{
    return data && (!LocalFiles(data).isEmpty() || data->hasFormat(NodeMime::FileGroupDescriptor));
}

void TExternalDrop::Drop(const QModelIndex &target, int dropMode, const QMimeData *data)
{
    if (!data)
        return;
    m_dropMode = dropMode;
    m_dropTarget = target.siblingAtColumn(0);
    const QStringList files = LocalFiles(data);
    if (!files.isEmpty()) {
        m_droppedFiles = files;
        QCoreApplication::postEvent(m_window,
                                    new TWindowMessageEvent(WindowMessage::ProcessDroppedFiles));
        return;
    }
    if (data->hasFormat(NodeMime::FileGroupDescriptor)) {
        const QStringList names = DescriptorNames(data->data(NodeMime::FileGroupDescriptor));
        if (!names.isEmpty()) {
            m_droppedStreams.clear();
            for (int k = 0; k < names.size(); ++k)
                m_droppedStreams.push_back({names[k], data->data(NodeMime::FileContents(k))});
            QCoreApplication::postEvent(
                m_window, new TWindowMessageEvent(WindowMessage::ProcessDroppedIStream));
        }
    }
}

void TExternalDrop::ProcessDroppedFiles()
{
    Batch batch(*this);
    try {
        for (const QString &path : m_droppedFiles) {
            if (path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)) {
                // A dropped document goes into the open plans: whether its own file may be
                // written says nothing about them, so the read-only state stays as it is.
                TMemoryStream stream;
                stream.LoadFromFile(path);
                batch.Open(stream, path);
            } else {
                batch.OpenFile(path);
            }
        }
    } catch (...) {
        batch.Flush();
        throw;
    }
    batch.Flush();
}

void TExternalDrop::ProcessDroppedStreams()
{
    Batch batch(*this);
    try {
        for (const DroppedStream &entry : m_droppedStreams) {
            TMemoryStream stream(entry.bytes);
            batch.Open(stream, entry.name);
        }
    } catch (...) {
        batch.Flush();
        throw;
    }
    batch.Flush();
}

bool TExternalDrop::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    const QEvent::Type type = event->type();
    const bool files = type == RegisteredMessage(WindowMessage::ProcessDroppedFiles);
    if (!files && type != RegisteredMessage(WindowMessage::ProcessDroppedIStream))
        return false;
    try {
        if (files)
            ProcessDroppedFiles();
        else
            ProcessDroppedStreams();
    } catch (const EAbort &) {
    } catch (const Exception &e) {
        m_document.ShowError(e.message());
    }
    return true;
}
