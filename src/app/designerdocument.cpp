/*
 * Holds the document's basic state and announces changes by signals, so that a window can follow
 * it and a headless command can do without one. Opening clears everything first and then picks the
 * loader by the file's extension. Setters store the new value before they emit, so a slot that
 * reads the document back sees the new state.
 */
#include "app/designerdocument.h"

#include "util/errors.h"
#include "util/messageservice.h"
#include "util/stream.h"

// These members are defined here because the header only declares TMemoryStream, and unique_ptr
// needs the complete type to delete it.
TDroppedStream::TDroppedStream() = default;
TDroppedStream::TDroppedStream(TDroppedStream &&) noexcept = default;
TDroppedStream &TDroppedStream::operator=(TDroppedStream &&) noexcept = default;
TDroppedStream::~TDroppedStream() = default;

TDesignerDocument::TDesignerDocument(QObject *parent) : QObject(parent) {}

TDesignerDocument::~TDesignerDocument() = default;

void TDesignerDocument::OpenCommandFiles(const QStringList &files)
{
    // Runs even when no name matches, in which case the document ends up empty.
    ClearAll();
    for (const QString &item : files) {
        if (item.endsWith(QLatin1String(".bag"), Qt::CaseInsensitive)) {
            openCourse(item);
            return;
        }
        if (item.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) {
            ArchiveFile = item;
            OpenPlanFile(item);
            SetModified(false);
            return;
        }
        if (item.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)) {
            openPlanDocumentFile(item);
            return;
        }
    }
}

void TDesignerDocument::ClearAll()
{
    ArchiveFile.clear();
    m_plans.clear();
    m_planIndex.clear();
    m_tree.Clear();
    InspectedNode = nullptr;
    DropTarget = nullptr;
    // The save button is not in this list; it follows SetModified.
    for (TToolButtonId id : {tbGroup, tbProperty, tbPrint, tbClear, tbInfo, tbOption})
        SetButtonEnabled(id, false);
}

void TDesignerDocument::SetModified(bool value)
{
    // An unchanged value returns early, so no signals are sent twice.
    if (value == m_modified)
        return;
    m_modified = value;
    SetButtonEnabled(tbSave, value);
    SetStatusText(spState, value ? QStringLiteral("Modified") : QString());
}

void TDesignerDocument::SetReadOnly(bool value)
{
    if (value == m_readOnly)
        return;
    m_readOnly = value;
    SetStatusText(spState, value ? QStringLiteral("Read Only") : QString());
}

void TDesignerDocument::SetButtonEnabled(TToolButtonId button, bool enabled)
{
    m_buttonEnabled[button] = enabled;
    Q_EMIT buttonEnabledChanged(button, enabled);
}

void TDesignerDocument::SetStatusText(int panel, const QString &text)
{
    m_statusTexts[panel] = text;
    Q_EMIT statusTextChanged(panel, text);
}

void TDesignerDocument::SetShowIDs(bool value)
{
    if (value == m_showIDs)
        return;
    m_showIDs = value;
    Q_EMIT showIDsChanged(value);
}

QString TDesignerDocument::InfoText() const
{
    QStringList lines;
    for (const TPlanRecord &plan : m_plans)
        lines << plan.baggageList;
    return ArchiveFile + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

void TDesignerDocument::ProcessDroppedFiles()
{
    // A copy, so the loop is unaffected if DroppedFiles changes while a plan is opened.
    const QStringList files = DroppedFiles;
    for (const QString &name : files)
        OpenPlanFile(name);
}

void TDesignerDocument::ProcessDroppedStreams()
{
    for (TDroppedStream &entry : DroppedStreams) {
        // Rewinds the stream, since its position may be at the end after it was filled.
        entry.stream->SetPosition(0);
        OpenPlanStream(*entry.stream, QString::fromLocal8Bit(entry.name));
    }
}

void TDesignerDocument::ShowError(const QString &message)
{
    // Counted before the message is shown. ClearAll does not reset the count, so it covers the
    // document's whole life, and the export turns it into its exit code.
    ++m_errorCount;
    MessageService::show(QStringLiteral("Error"), message, MsgIcon::Error, mbOK);
}
