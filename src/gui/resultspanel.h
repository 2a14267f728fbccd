// SPDX-License-Identifier: MIT
#pragma once

#include "gui/resultspainter.h"

#include <QStringList>
#include <QWidget>
#include <functional>

class QAction;

// The results picture of the focused node, painted with TResultsPainter. Its context menu (also
// by keyboard: the menu key or Shift+F10) exports the picture as PNG or SVG and switches
// between content and pronunciation results.
class TResultsPanel : public QWidget
{
    Q_OBJECT
public:
    // Asks for the file to write (caption, suggested path, filter); empty cancels.
    using FileChooser = std::function<QString(const QString &caption, const QString &suggestion,
                                              const QString &filter)>;

    explicit TResultsPanel(QWidget *parent = nullptr);

    void SetPicture(const TResultsPainter::Picture &picture);
    const TResultsPainter::Picture &Picture() const { return m_picture; }
    TResultMeasure Measure() const { return m_measure; }

    QAction *ExportPngAction() const { return m_exportPng; }
    QAction *ExportSvgAction() const { return m_exportSvg; }
    QAction *PronunciationAction() const { return m_pronunciation; }
    // Files the export must never replace (the open archive).
    void SetProtectedFiles(const QStringList &files) { m_protected = files; }
    // Where the exports suggest to write (folder and base name, without extension).
    void SetSuggestedBase(const QString &base) { m_suggestedBase = base; }
    // Tests answer the file dialog.
    void SetFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }

    // Write the picture; without a path the file dialog asks. Raise EFOpenError when the file
    // cannot be written (nothing is replaced then).
    void ExportPng(const QString &path);
    void ExportSvg(const QString &path);
    // The size exports are drawn at: the panel's, but never smaller than a readable picture.
    QSize ExportSize() const;

Q_SIGNALS:
    void measureChanged(TResultMeasure measure);

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    QSize sizeHint() const override { return {320, 260}; }

private:
    // Runs an export from a menu: asks for the file, shows a failure as an error message.
    void exportFromMenu(bool svg);

    TResultsPainter::Picture m_picture;
    TResultMeasure m_measure = TResultMeasure::Content;
    QAction *m_exportPng = nullptr;     // owned (Qt parent)
    QAction *m_exportSvg = nullptr;     // owned (Qt parent)
    QAction *m_pronunciation = nullptr; // owned (Qt parent)
    QStringList m_protected;
    QString m_suggestedBase;
    FileChooser m_chooser;
};
