// SPDX-License-Identifier: MIT
#include "gui/pdfreport.h"

#include <QPdfWriter>
#include <QSaveFile>

namespace {
// Prints a report to PDF by letting the tree printer paint on a QPdfWriter that writes into a
// QSaveFile. The output reaches path only through the final commit, and each failure leaves
// through one lambda that fills in the reason and returns an empty result.
constexpr int kPdfResolution = 300;
}

QPageLayout ReportPageLayout(QPageSize::PageSizeId size, bool landscape)
{
    return QPageLayout(QPageSize(size), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

TTreePrinter::Result WritePdfReport(const QString &path, const TTreePrinter &printer,
                                    const TPrintRowSource &rows, const QPageLayout &layout,
                                    const QString &title, QString *error)
{
    // error may be null; the reason is then dropped.
    const auto fail = [&](const QString &reason) {
        if (error)
            *error = QStringLiteral("cannot write \"%1\": %2").arg(path, reason);
        return TTreePrinter::Result{};
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    TTreePrinter::Result result;
    {
        // The block destroys the writer before the file it writes to is committed or cancelled.
        QPdfWriter writer(&file);
        writer.setResolution(kPdfResolution);
        writer.setPageLayout(layout);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Korvata Designer"));
        result = printer.Print(writer, rows);
    }
    if (result.pages == 0) {
        // Discards the temporary output, so a file already at path keeps its old contents.
        file.cancelWriting();
        return fail(QStringLiteral("the page cannot be painted"));
    }
    if (!file.commit())
        return fail(file.errorString());
    return result;
}
