// SPDX-License-Identifier: MIT
#include "gui/exportfile.h"

#include "document/designerdocument.h"

#include <QFileDialog>

// Derives the suggested path from the document's plan files and returns the dialog's answer
// unchanged; nothing is written here.
QString AskExportFile(QWidget *parent, const TDesignerDocument &document, const QString &caption,
                      const QString &suffix, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, document.PlanFiles().BesideArchive(suffix),
                                        filter);
}
