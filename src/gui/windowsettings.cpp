// SPDX-License-Identifier: MIT
#include "gui/windowsettings.h"

#include "util/settings.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QScreen>
#include <QTreeView>

namespace {
const QString kGeometryKey = QStringLiteral("Window/Geometry");
const QString kStateKey = QStringLiteral("Window/State");
const QString kColumnWidthsKey = QStringLiteral("Window/ColumnWidths");
constexpr double kScreenShare = 0.9;
} // namespace

QSize TWindowSettings::FittedSize(QSize designed, const QRect &available)
{
    const QSize most(int(available.width() * kScreenShare), int(available.height() * kScreenShare));
    return designed.boundedTo(most);
}

void TWindowSettings::RestoreWindow(QMainWindow &window, QSize designed)
{
    const QByteArray geometry = SettingValue(kGeometryKey, QByteArray()).toByteArray();
    if (!geometry.isEmpty() && window.restoreGeometry(geometry))
        return;
    const QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        window.resize(designed);
        return;
    }
    const QRect available = screen->availableGeometry();
    const QSize size = FittedSize(designed, available);
    window.resize(size);
    window.move(available.center() - QPoint(size.width() / 2, size.height() / 2));
}

void TWindowSettings::RestoreState(QMainWindow &window)
{
    const QByteArray state = SettingValue(kStateKey, QByteArray()).toByteArray();
    if (!state.isEmpty())
        window.restoreState(state);
}

void TWindowSettings::StoreWindow(const QMainWindow &window)
{
    std::unique_ptr<QSettings> settings = OpenSettings();
    settings->setValue(kGeometryKey, window.saveGeometry());
    settings->setValue(kStateKey, window.saveState());
}

void TWindowSettings::RestoreColumnWidths(QTreeView &view)
{
    const QStringList widths = SettingValue(kColumnWidthsKey, QStringList()).toStringList();
    const QHeaderView *header = view.header();
    for (int column = 0; column < std::min(int(widths.size()), header->count()); ++column) {
        bool ok = false;
        const int width = widths[column].toInt(&ok);
        // Fixed columns keep their width; a hidden column stored with 0 keeps its own.
        if (ok && width > 0 && header->sectionResizeMode(column) != QHeaderView::Fixed)
            view.setColumnWidth(column, width);
    }
}

void TWindowSettings::StoreColumnWidths(const QTreeView &view)
{
    QStringList widths;
    const QHeaderView *header = view.header();
    for (int column = 0; column < header->count(); ++column)
        widths << QString::number(header->isSectionHidden(column) ? 0
                                                                  : header->sectionSize(column));
    OpenSettings()->setValue(kColumnWidthsKey, widths);
}
