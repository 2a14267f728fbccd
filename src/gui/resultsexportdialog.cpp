// SPDX-License-Identifier: MIT
#include "gui/resultsexportdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <functional>

namespace {
// A line edit with a browse button beside it, as one row of the form.
QWidget *withBrowse(QLineEdit *edit, QPushButton *browse, QWidget *parent)
{
    // Adding the edit and the button to this row's layout makes the row their Qt parent, whatever
    // parent they were created with.
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    // Without margins the edit lines up with the fields that stand alone in the form.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    layout->addWidget(browse);
    return row;
}
} // namespace

// Fills the widgets first and connects them afterwards: the first addItem on an empty combo box
// already changes its current index, which would call formChanged on a half-built dialog.
TResultsExportDialog::TResultsExportDialog(std::function<QString(const QString &)> suggestion,
                                           QWidget *parent)
    : QDialog(parent), m_suggestion(std::move(suggestion)), m_form(new QComboBox(this)),
      m_items(new QSpinBox(this)), m_measure(new QComboBox(this)), m_map(new QLineEdit(this)),
      m_output(new QLineEdit(this)), m_note(new QLabel(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setObjectName(QStringLiteral("ResultsExportDialog"));
    setWindowTitle(tr("Export Results"));
    m_form->setObjectName(QStringLiteral("ResultsFormCombo"));
    // The choice travels as item data, so the readers depend neither on the order of the entries
    // nor on their translated text. The first entry is the one preselected.
    m_form->addItem(tr("Table for data tools (CSV)"), int(TGradebookForm::Table));
    m_form->addItem(tr("Moodle gradebook (CSV)"), int(TGradebookForm::Moodle));
    m_form->addItem(tr("Canvas gradebook (CSV)"), int(TGradebookForm::Canvas));
    m_form->addItem(tr("xAPI statements (JSON Lines)"), int(TGradebookForm::Xapi));
    m_items->setObjectName(QStringLiteral("ResultsItemsSpin"));
    // A spin box starts at 0, which the range lifts to 1, so the dialog opens with the course's
    // units.
    m_items->setRange(1, TGradebookOptions::kMaxItemDepth);
    m_items->setToolTip(tr("1: the course's units; 2: the nodes below them; and so on"));
    m_measure->setObjectName(QStringLiteral("ResultsMeasureCombo"));
    m_measure->addItem(tr("Content and pronunciation"), gmBoth);
    m_measure->addItem(tr("Content"), gmContent);
    m_measure->addItem(tr("Pronunciation"), gmPronunciation);
    m_map->setObjectName(QStringLiteral("ResultsLearnerMapEdit"));
    m_map->setPlaceholderText(tr("none: the user names stand in"));
    m_output->setObjectName(QStringLiteral("ResultsOutputEdit"));
    // Room for a path of some length.
    for (QLineEdit *edit : {m_map, m_output})
        edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 48);
    auto *browseMap = new QPushButton(tr("&Browse..."), this);
    browseMap->setObjectName(QStringLiteral("ResultsLearnerMapBrowse"));
    auto *browseOutput = new QPushButton(tr("B&rowse..."), this);
    browseOutput->setObjectName(QStringLiteral("ResultsOutputBrowse"));
    m_note->setObjectName(QStringLiteral("ResultsNote"));
    m_note->setWordWrap(true);
    m_buttons->button(QDialogButtonBox::Ok)->setText(tr("&Export"));

    auto *form = new QFormLayout;
    form->addRow(tr("&Form:"), m_form);
    form->addRow(tr("&Items at depth:"), m_items);
    form->addRow(tr("&Measure:"), m_measure);
    form->addRow(tr("&Learner map:"), withBrowse(m_map, browseMap, this));
    form->addRow(tr("&Save to:"), withBrowse(m_output, browseOutput, this));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_note);
    layout->addWidget(m_buttons);
    // Each setTabOrder call places its second widget right after its first, so the pairs must be
    // set from front to back. The list keeps each browse button next to its edit.
    const QList<QWidget *> order{m_form,    m_items,  m_measure,    m_map,
                                 browseMap, m_output, browseOutput, m_buttons};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(m_form, &QComboBox::currentIndexChanged, this, &TResultsExportDialog::formChanged);
    connect(m_map, &QLineEdit::textChanged, this, &TResultsExportDialog::updateState);
    connect(m_output, &QLineEdit::textChanged, this, &TResultsExportDialog::updateState);
    connect(browseMap, &QPushButton::clicked, this, &TResultsExportDialog::browseMap);
    connect(browseOutput, &QPushButton::clicked, this, &TResultsExportDialog::browseOutput);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // At this first call the output and m_suggested are both empty and therefore equal, which lets
    // the first suggestion in.
    formChanged();
    m_form->setFocus();
}

TGradebookOptions TResultsExportDialog::Options() const
{
    // Fields without a widget here keep their values from the settings. Depth and measure are
    // passed on even while their widgets are disabled for the chosen form.
    TGradebookOptions options = TGradebookOptions::FromSettings();
    options.form = TGradebookForm(m_form->currentData().toInt());
    options.itemDepth = m_items->value();
    options.measure = m_measure->currentData().toUInt();
    return options;
}

QString TResultsExportDialog::LearnerMap() const
{
    // A text of blanks alone counts as no learner map, here and in the note of updateState.
    return m_map->text().trimmed();
}

QString TResultsExportDialog::OutputFile() const
{
    return m_output->text().trimmed();
}

void TResultsExportDialog::formChanged()
{
    const TGradebookForm form = TGradebookForm(m_form->currentData().toInt());
    // Items and measures shape the gradebooks only.
    const bool gradebook = form == TGradebookForm::Moodle || form == TGradebookForm::Canvas;
    m_items->setEnabled(gradebook);
    m_measure->setEnabled(gradebook);
    // The suggested file follows the form until the user writes a name of their own.
    if (m_output->text() == m_suggested) {
        // Both values change together, or the next comparison would take the suggestion for the
        // user's own text. With "course-results.csv" still in place, a form ending in ".jsonl"
        // turns it into "course-results.jsonl", while "mine.csv" stays. The comparison is made
        // untrimmed, so even an added blank ends the following.
        m_suggested = m_suggestion(GradebookFormSuffix(form));
        m_output->setText(m_suggested);
    }
    // Setting the text is not enough: textChanged stays silent when the new suggestion equals the
    // old one, yet the note depends on the form as well.
    updateState();
}

void TResultsExportDialog::browseMap()
{
    // The dialog starts from the present entry. Cancelling gives an empty path, which leaves that
    // entry as it was.
    const QString path = QFileDialog::getOpenFileName(this, tr("Learner Map"), LearnerMap(),
                                                      tr("CSV files (*.csv);;All files (*)"));
    if (!path.isEmpty())
        m_map->setText(path);
}

void TResultsExportDialog::browseOutput()
{
    // A path chosen here that differs from m_suggested no longer follows the form.
    const QString path = QFileDialog::getSaveFileName(this, tr("Export Results"), OutputFile());
    if (!path.isEmpty())
        m_output->setText(path);
}

void TResultsExportDialog::updateState()
{
    // Runs on each change of the form or of either path, so it reads all its inputs from the
    // widgets and keeps no state of its own.
    const TGradebookForm form = TGradebookForm(m_form->currentData().toInt());
    m_note->setText(LearnerMap().isEmpty() && form != TGradebookForm::Table
                        ? tr("Without a learner map the user names stand in for the school's "
                             "identifiers.")
                        : QString());
    // An output path is the one condition for exporting; whether it can be written shows only when
    // the export runs.
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(!OutputFile().isEmpty());
}
