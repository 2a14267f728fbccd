// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QWidget;
class TDesignerDocument;

// Asks where an export goes, suggesting a file with suffix beside the document's archive; empty
// when cancelled.
QString AskExportFile(QWidget *parent, const TDesignerDocument &document, const QString &caption,
                      const QString &suffix, const QString &filter);
