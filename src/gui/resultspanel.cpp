// SPDX-License-Identifier: MIT
#include "gui/resultspanel.h"

#include "util/errors.h"
#include "util/messageservice.h"
#include "util/regularfile.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>

namespace {
// Shows one results picture as a widget and writes the same picture to PNG or SVG. SetPicture
// stores it, and the screen and both exports hand it to the same painter. The context menu offers
// the exports and the switch of the measure; the switch only emits a signal, and the picture stays
// until SetPicture is called again. Exports go through a QSaveFile, so the target is replaced only
// at the commit, and a failure is thrown, which the menu turns into a message.
[[noreturn]] void cannotCreate(const QString &path, const QString &reason)
{
    throw EFOpenError(QStringLiteral("Cannot create file \"%1\". %2")
                          .arg(QFileInfo(path).absoluteFilePath(), reason));
}

void openForWriting(QSaveFile &file, const QString &path, const QStringList &inputs)
{
    CheckOutputFile(path, inputs);
    if (!file.open(QIODevice::WriteOnly))
        cannotCreate(path, file.errorString());
}

void commit(QSaveFile &file, const QString &path)
{
    // The commit also fails when an earlier write did, which is how the SVG export learns of a
    // write error.
    if (!file.commit())
        cannotCreate(path, file.errorString());
}
} // namespace

TResultsPanel::TResultsPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ResultsPanel"));
    setFocusPolicy(Qt::StrongFocus);
    // Qt then skips erasing the background, which holds only as long as the painter fills the
    // whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_exportPng = new QAction(tr("Export as &PNG..."), this);
    m_exportPng->setObjectName(QStringLiteral("ResultsExportPng"));
    m_exportSvg = new QAction(tr("Export as &SVG..."), this);
    m_exportSvg->setObjectName(QStringLiteral("ResultsExportSvg"));
    m_pronunciation = new QAction(tr("P&ronunciation Results"), this);
    m_pronunciation->setObjectName(QStringLiteral("ResultsPronunciation"));
    m_pronunciation->setCheckable(true);
    connect(m_exportPng, &QAction::triggered, this, [this] { exportFromMenu(false); });
    connect(m_exportSvg, &QAction::triggered, this, [this] { exportFromMenu(true); });
    connect(m_pronunciation, &QAction::toggled, this, [this](bool on) {
        m_measure = on ? TResultMeasure::Pronunciation : TResultMeasure::Content;
        Q_EMIT measureChanged(m_measure);
    });
    m_chooser = [this](const QString &caption, const QString &suggestion, const QString &filter) {
        return QFileDialog::getSaveFileName(this, caption, suggestion, filter);
    };
}

void TResultsPanel::SetPicture(const TResultsPainter::Picture &picture)
{
    m_picture = picture;
    // The description is renewed with the picture, so that assistive tools read what is drawn.
    setAccessibleDescription(TResultsPainter::DescriptionLines(picture).join(QLatin1Char('\n')));
    update();
}

void TResultsPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    TResultsPainter::Paint(painter, rect(), m_picture);
}

void TResultsPanel::contextMenuEvent(QContextMenuEvent *event)
{
    // The actions belong to the panel, so they outlive this menu.
    QMenu menu(this);
    menu.addAction(m_exportPng);
    menu.addAction(m_exportSvg);
    menu.addSeparator();
    menu.addAction(m_pronunciation);
    menu.exec(event->globalPos());
}

QSize TResultsPanel::ExportSize() const
{
    // Width and height are raised separately: a panel of 300 by 600 exports as 480 by 600.
    return size().expandedTo(QSize(480, 320));
}

void TResultsPanel::exportFromMenu(bool svg)
{
    const QString extension = svg ? QStringLiteral(".svg") : QStringLiteral(".png");
    const QString path =
        m_chooser(svg ? tr("Export Results as SVG") : tr("Export Results as PNG"),
                  m_suggestedBase.isEmpty() ? QString() : m_suggestedBase + extension,
                  svg ? tr("SVG pictures (*.svg)") : tr("PNG pictures (*.png)"));
    // An empty path means the choice was cancelled.
    if (path.isEmpty())
        return;
    try {
        svg ? ExportSvg(path) : ExportPng(path);
    } catch (const Exception &e) {
        MessageService::show(QStringLiteral("Error"), e.message(), MsgIcon::Error, mbOK);
    }
}

void TResultsPanel::ExportPng(const QString &path)
{
    // The picture is laid out anew at the export size, not scaled from the screen.
    QImage image(ExportSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // A painter on an image does not start with the panel's font, and the layout depends on
        // it. The block ends the painter before the image is saved.
        painter.setFont(font());
        TResultsPainter::Paint(painter, QRectF(QPointF(0, 0), image.size()), m_picture);
    }
    QSaveFile file(path);
    openForWriting(file, path, m_protected);
    if (!image.save(&file, "PNG")) {
        // Gives up the temporary file, so an existing target keeps its content.
        file.cancelWriting();
        cannotCreate(path, file.errorString());
    }
    commit(file, path);
}

void TResultsPanel::ExportSvg(const QString &path)
{
    QSaveFile file(path);
    // Unlike for the PNG, the file must be open before painting, since the generator writes
    // straight into it.
    openForWriting(file, path, m_protected);
    const QSize size = ExportSize();
    QSvgGenerator generator;
    generator.setOutputDevice(&file);
    generator.setSize(size);
    // With the view box equal to the size, one painter unit is one unit of the picture.
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setTitle(m_picture.title);
    generator.setDescription(QStringLiteral("Results of the learners"));
    {
        // The SVG is completed when this painter ends, so the block has to close before the
        // commit.
        QPainter painter(&generator);
        painter.setFont(font());
        TResultsPainter::Paint(painter, QRectF(QPointF(0, 0), size), m_picture);
    }
    commit(file, path);
}
