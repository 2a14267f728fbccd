// SPDX-License-Identifier: MIT
#pragma once

#include "gui/treeprinter.h"

#include <QPageLayout>
#include <QString>

// The page layout of a report: A4 or Letter, portrait or landscape, 10 mm margins.
QPageLayout ReportPageLayout(QPageSize::PageSizeId size = QPageSize::A4, bool landscape = false);

// Prints the rows into a PDF file that replaces path only when it was written completely.
// Returns the printer's result; on failure (pages 0) error holds the reason.
TTreePrinter::Result WritePdfReport(const QString &path, const TTreePrinter &printer,
                                    const TPrintRowSource &rows, const QPageLayout &layout,
                                    const QString &title, QString *error);
