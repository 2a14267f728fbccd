// SPDX-License-Identifier: MIT
#pragma once

#include "gui/treecolors.h"
#include "images/imagelist.h"

#include <QStyledItemDelegate>
#include <memory>

// Paints the cells of the learning-path tree from the model's roles (app/treeroles.h): the level
// colour of the row, the cell image or state image, the text in its style and scheme colour
// through the script-aware text output, the propagation mark and the grid lines. Its editor
// renames a folder in place: a framed line edit over the name that hands the new name to
// nameEdited instead of writing it into the model, so that the rename is an undoable edit.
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
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    // The text a cell shows in a text room of width: the date column falls back to its short
    // form when the long form is wider than the room.
    static QString CellText(const QModelIndex &index, const QFont &font, int width);
    // The colour of a scheme entry as a QColor.
    static QColor Scheme(int entry);
    // The tree's colours on a palette (bands, texts, lines), kept while its base and text
    // colours stay the same.
    const TTreeColors &Colors(const QPalette &palette) const;

Q_SIGNALS:
    // The in-place editor of index was closed with the name text.
    void nameEdited(const QModelIndex &index, const QString &text) const;

private:
    void paintText(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                   QRect rect) const;
    // Draws the row's mark at the right end of rect; returns the width it took (0: none).
    int paintRowMark(QPainter *painter, const QStyleOptionViewItem &option,
                     const QModelIndex &index, const QRect &rect) const;

    TImageList m_nodeImages{TImageList::Node};
    TImageList m_stateImages{TImageList::State};
    bool m_printing = false;
    mutable std::unique_ptr<TTreeColors> m_colors;
    mutable std::pair<QRgb, QRgb> m_colorsKey{};
};
