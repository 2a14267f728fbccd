// SPDX-License-Identifier: MIT
#pragma once

#include "images/imagelist.h"

#include <QStyledItemDelegate>

// Paints the cells of the learning-path tree from the model's roles (app/treeroles.h): the level
// colour of the row, the cell image or state image, the text in its style and scheme colour
// through the script-aware text output, the propagation mark and the grid lines.
class TCourseBuilderTreeDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 18;
    static constexpr int kImageSize = 16;
    static constexpr int kTextMargin = 4;

    explicit TCourseBuilderTreeDelegate(QObject *parent = nullptr);

    // While printing, cells get no background.
    void SetPrinting(bool printing) { m_printing = printing; }
    bool Printing() const { return m_printing; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The text a cell shows in a column of width: the date column falls back to its short form
    // when the long form is wider than the column.
    static QString CellText(const QModelIndex &index, const QFont &font, int width);
    // The colour of a scheme entry as a QColor.
    static QColor Scheme(int entry);

private:
    void paintText(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                   QRect rect) const;

    TImageList m_nodeImages{TImageList::Node};
    TImageList m_stateImages{TImageList::State};
    bool m_printing = false;
};
