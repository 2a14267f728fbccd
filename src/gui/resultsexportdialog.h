// SPDX-License-Identifier: MIT
#pragma once

#include "gradebook/gradebookoptions.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// The choices of File → Export Results…: the form, the depth of the items, the measure, the
// learner map and the file to write; every field reachable by its label's mnemonic and Tab.
class TResultsExportDialog : public QDialog
{
    Q_OBJECT
public:
    // suggestion: the file to write for a form's ending (".csv", ".jsonl").
    TResultsExportDialog(std::function<QString(const QString &suffix)> suggestion, QWidget *parent);

    TGradebookOptions Options() const;
    QString LearnerMap() const;
    QString OutputFile() const;

private:
    void formChanged();
    void browseMap();
    void browseOutput();
    void updateState();

    std::function<QString(const QString &)> m_suggestion;
    QComboBox *m_form;           // owned (Qt parent)
    QSpinBox *m_items;           // owned (Qt parent)
    QComboBox *m_measure;        // owned (Qt parent)
    QLineEdit *m_map;            // owned (Qt parent)
    QLineEdit *m_output;         // owned (Qt parent)
    QLabel *m_note;              // owned (Qt parent)
    QDialogButtonBox *m_buttons; // owned (Qt parent)
    QString m_suggested;         // the output as last suggested, replaced while the user keeps it
};
