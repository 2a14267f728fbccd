// SPDX-License-Identifier: MIT
#pragma once

#include "plan/nodeimages.h"

#include <QIcon>
#include <QRectF>

class QPainter;

// The picture lists of the learning-path tree, drawn as vector shapes so that they stay crisp at
// any size and device pixel ratio. The index meanings are fixed by the tree:
// node list: 0 text page, 13 dialog, 40 + t the exercise type t (0 to 63), 106 / 107 / 124
// feature marks, 108 results without anything to score, 109 / 110 / 111 result below 50, below
// 80 and from 80, 112 sentence exercise, 113 bookmark with text, 114 bookmark, 115 bookmark
// below the node; state list: 20 read-only; header list: 0 / 1 drop marks left and right,
// 2 / 3 sort glyphs descending and ascending, 4 / 5 the same in the alternate (pressed) state.
class TImageList
{
public:
    enum Kind { Node, State, Header };
    static constexpr int kSize = 16; // the design size of every picture

    explicit TImageList(Kind kind) : m_kind(kind) {}

    Kind kind() const { return m_kind; }
    // True when the list has a picture at index.
    bool Has(int index) const;
    // Draws the picture at index scaled into rect; nothing for an index without a picture.
    void Draw(QPainter &painter, const QRectF &rect, int index) const;
    // The picture as an icon that renders at any requested size (a null icon when missing).
    QIcon Icon(int index) const;

    // The first and last node image of the exercise types.
    static constexpr int kFirstExerciseImage = NodeImage::kFirstExercise;
    static constexpr int kExerciseTypeCount = NodeImage::kExerciseTypeCount;

private:
    Kind m_kind;
};
