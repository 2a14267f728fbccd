// SPDX-License-Identifier: MIT
#include "gui/resultsexport.h"

#include "document/designerdocument.h"
#include "gradebook/gradebookbook.h"
#include "gradebook/learnermap.h"
#include "gui/eventboundary.h"
#include "gui/resultsexportdialog.h"
#include "util/regularfile.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <algorithm>
#include <optional>

// Puts an export action into the File menu and turns the learners' plans of the document into one
// results file. The action is enabled while some plan record has an entry name, which is tested
// anew on each of two document signals. Triggering it opens a dialog without blocking; once
// accepted, its options, learner map and path go to Export. There the path is checked before
// anything is read or built, the whole content is made in memory, and only then is it saved and
// reported to the status sink.
TResultsExport::TResultsExport(TDesignerDocument &document, QMenu &fileMenu, StatusSink showStatus,
                               QWidget &window)
    : QObject(&window), m_document(document), m_showStatus(std::move(showStatus)), m_window(window),
      m_action(new QAction(tr("Export Resul&ts..."), this))
{
    m_action->setObjectName(QStringLiteral("FileExportResultsItem"));
    m_action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    // This state holds until one of the two document signals connected below arrives; update is
    // not run here.
    m_action->setEnabled(false);
    connect(m_action, &QAction::triggered, this, &TResultsExport::Ask);
    // Results come from learners' plans: a plan archive or plan document.
    auto update = [this] {
        const auto &plans = m_document.Plans();
        m_action->setEnabled(std::any_of(plans.begin(), plans.end(), [](const TPlanRecord &plan) {
            return !plan.entryName.isEmpty();
        }));
    };
    connect(&m_document, &TDesignerDocument::columnsSetupRequested, m_action, update);
    connect(&m_document, &TDesignerDocument::cleared, m_action, update);
    // After the CSV export, else before Close.
    QAction *before = nullptr;
    // The entry after the CSV export wins even over a Close entry met earlier. With neither found,
    // before stays null and insertAction appends at the end.
    const QList<QAction *> actions = fileMenu.actions();
    for (qsizetype i = 0; i < actions.size(); ++i) {
        if (actions[i]->objectName() == QLatin1String("FileExportCsvItem") &&
            i + 1 < actions.size())
            before = actions[i + 1];
        if (!before && actions[i]->objectName() == QLatin1String("FileCloseItem"))
            before = actions[i];
    }
    fileMenu.insertAction(before, m_action);
    window.addAction(m_action); // the shortcut works wherever the focus is
}

void TResultsExport::Ask()
{
    auto *dialog = new TResultsExportDialog(
        [this](const QString &suffix) {
            return m_document.PlanFiles().BesideArchive(QStringLiteral("-results") + suffix);
        },
        &m_window);
    // A new dialog is made for each call and frees itself. The deletion waits for the event loop,
    // so the accepted handler can still read the fields.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        Export(dialog->Options(), dialog->LearnerMap(), dialog->OutputFile());
    });
    dialog->open();
}

void TResultsExport::Export(const TGradebookOptions &options, const QString &learnerMap,
                            const QString &path)
{
    Guarded(&m_window, [&] {
        QStringList inputs;
        if (!m_document.ArchiveFile().isEmpty())
            inputs << m_document.ArchiveFile();
        if (!learnerMap.isEmpty())
            inputs << learnerMap;
        CheckOutputFile(path, inputs);
        std::optional<TLearnerMap> map;
        if (!learnerMap.isEmpty())
            map = TLearnerMap::Read(learnerMap);
        // The writer gets a pointer into map, so map has to outlive it; null stands for no learner
        // map.
        const TGradebookPlanWriter writer(options, map ? &*map : nullptr);
        QStringList leftOut;
        const std::string bytes = TGradebookBook::Write(m_document, writer, leftOut);
        // The length is passed along, so a zero byte in the content would not cut it short.
        SaveFile(path, QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        QString text = tr("Exported results to %1").arg(QFileInfo(path).fileName());
        if (!leftOut.isEmpty())
            text += tr("; not in the learner map, left out: %1")
                        .arg(leftOut.join(QStringLiteral(", ")));
        m_showStatus(text);
    });
}
