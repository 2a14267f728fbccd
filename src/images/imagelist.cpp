// SPDX-License-Identifier: MIT
#include "images/imagelist.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace {

// Every picture is drawn in a 16 by 16 design space; the painter is scaled to the target.
void page(QPainter &p)
{
    // Outline points sit on half units so that the one-unit pen covers whole cells: an edge at x
    // 3.5 fills 3 to 4, which stays sharp when the target is 16 pixels wide.
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(Qt::white);
    QPainterPath path;
    path.moveTo(3.5, 1.5);
    path.lineTo(10, 1.5);
    path.lineTo(12.5, 4);
    path.lineTo(12.5, 14.5);
    path.lineTo(3.5, 14.5);
    path.closeSubpath();
    p.drawPath(path);
    p.setPen(QPen(QColor(120, 140, 170), 1));
    for (double y = 5.5; y < 13; y += 2)
        p.drawLine(QPointF(5, y), QPointF(11, y));
}

// Two balloons, blue and amber; the amber one is painted second so that it covers the corner where
// they overlap. Each tail starts on the bottom edge of its own balloon.
void dialog(QPainter &p)
{
    p.setPen(QPen(QColor(40, 80, 140), 1));
    p.setBrush(QColor(170, 205, 245));
    p.drawRoundedRect(QRectF(0.5, 1.5, 10, 7), 2.5, 2.5);
    p.drawPolygon(QPolygonF({{3, 8.5}, {3, 11}, {5.5, 8.5}}));
    p.setBrush(QColor(250, 220, 150));
    p.setPen(QPen(QColor(150, 100, 20), 1));
    p.drawRoundedRect(QRectF(5.5, 6.5, 10, 7), 2.5, 2.5);
    p.drawPolygon(QPolygonF({{13, 13.5}, {13, 15.5}, {10.5, 13.5}}));
}

// One picture per exercise type: a tile whose hue and glyph both follow the type.
void exercise(QPainter &p, int type)
{
    // 47 and 360 share no factor, so the hue does not repeat before type 360, and neighbouring
    // types differ clearly: types 0, 1 and 8 get hues 0, 47 and 16.
    const QColor fill = QColor::fromHsv((type * 47) % 360, 110, 235);
    p.setPen(QPen(fill.darker(170), 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
    p.setPen(QPen(fill.darker(260), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The glyph repeats after eight types, and the dots below tell the repeats apart: type 10 gets
    // glyph 2 and one dot, type 2 the same glyph and none.
    switch (type % 8) {
    case 0: // text lines
        for (double y = 5; y <= 11; y += 3)
            p.drawLine(QPointF(4.5, y), QPointF(11.5, y));
        break;
    case 1: // check mark
        p.drawPolyline(QPolygonF({{4.5, 8}, {7, 11}, {11.5, 4.5}}));
        break;
    case 2: // choice dots
        p.setBrush(fill.darker(260));
        for (double y = 5; y <= 11; y += 3)
            p.drawEllipse(QPointF(5.5, y), 1, 1);
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(8, 5), QPointF(11.5, 5));
        p.drawLine(QPointF(8, 8), QPointF(11.5, 8));
        p.drawLine(QPointF(8, 11), QPointF(11.5, 11));
        break;
    case 3: // gap in a line
        p.drawLine(QPointF(4, 10), QPointF(6.5, 10));
        p.drawRect(QRectF(7, 7, 3, 4));
        p.drawLine(QPointF(10.5, 10), QPointF(12, 10));
        break;
    case 4: // pairs to connect
        p.drawEllipse(QPointF(5, 5), 1.3, 1.3);
        p.drawEllipse(QPointF(11, 11), 1.3, 1.3);
        p.drawLine(QPointF(6, 6), QPointF(10, 10));
        break;
    case 5: // speaker
        p.drawPolygon(QPolygonF({{4, 6.5}, {6, 6.5}, {8.5, 4.5}, {8.5, 11.5}, {6, 9.5}, {4, 9.5}}));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so
        // this runs from -60 to 60 degrees and bulges to the right.
        p.drawArc(QRectF(8, 5, 4, 6), -60 * 16, 120 * 16);
        break;
    case 6: // order arrows
        p.drawLine(QPointF(5.5, 4.5), QPointF(5.5, 11.5));
        p.drawPolyline(QPolygonF({{4, 10}, {5.5, 11.5}, {7, 10}}));
        p.drawLine(QPointF(10.5, 11.5), QPointF(10.5, 4.5));
        p.drawPolyline(QPolygonF({{9, 6}, {10.5, 4.5}, {12, 6}}));
        break;
    default: // picture frame
        p.drawRect(QRectF(4, 4.5, 8, 7));
        p.drawPolyline(QPolygonF({{4.5, 11}, {7, 8}, {9, 10}, {10, 9}, {11.5, 11}}));
        break;
    }
    // The type's group of eight, as small dots along the bottom edge.
    p.setPen(Qt::NoPen);
    p.setBrush(fill.darker(260));
    // Type 17 gives 17 / 8 = 2 dots, at x 3 and 4.4; types below 8 have none.
    for (int i = 0; i < type / 8; ++i)
        p.drawRect(QRectF(3 + i * 1.4, 13.2, 0.9, 0.9));
}

void featureCircle(QPainter &p, const QRectF &r)
{
    p.setPen(QPen(QColor(20, 90, 160), 1));
    p.setBrush(QColor(90, 170, 240));
    p.drawEllipse(r);
    p.setPen(QPen(Qt::white, 1.2));
    const QPointF c = r.center();
    p.drawArc(QRectF(c.x() - 2.5, c.y() - 2.5, 5, 5), -50 * 16, 100 * 16);
}

// Ten corners, 36 degrees apart, alternate between the full radius and 0.45 of it. The first lies
// at -90 degrees, which points up because y grows downwards; with radius 6.5 the inner corners are
// 2.925 from the centre.
void featureStar(QPainter &p, const QPointF &centre, double radius)
{
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double r = i % 2 ? radius * 0.45 : radius;
        star << QPointF(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
    }
    p.setPen(QPen(QColor(170, 90, 0), 0.8));
    p.setBrush(QColor(255, 170, 40));
    p.drawPolygon(star);
}

// An empty light is grey and ignores colour, so the caller may pass an invalid one. The gradient
// starts above and left of the circle's centre, which makes the disc look like a lit ball.
void resultLight(QPainter &p, const QColor &colour, bool empty)
{
    QRadialGradient g(QPointF(6.5, 6), 7);
    g.setColorAt(0, empty ? QColor(245, 245, 245) : colour.lighter(160));
    g.setColorAt(1, empty ? QColor(190, 190, 190) : colour);
    p.setPen(QPen(empty ? QColor(120, 120, 120) : colour.darker(160), 1));
    p.setBrush(g);
    p.drawEllipse(QPointF(8, 8), 5.5, 5.5);
}

void sentence(QPainter &p)
{
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(255, 250, 225));
    p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 2, 2);
    p.setPen(QPen(QColor(60, 60, 60), 1.3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 6.5), QPointF(12, 6.5));
    p.drawLine(QPointF(4, 9.5), QPointF(9, 9.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    p.drawEllipse(QPointF(11.5, 9.5), 0.9, 0.9);
}

// kind is the image index itself, as Draw passes it: 115 is the dotted outline, 113 the filled
// ribbon with text lines, and 114 the plain filled ribbon.
void bookmark(QPainter &p, int kind)
{
    QPainterPath ribbon;
    ribbon.moveTo(4.5, 1.5);
    ribbon.lineTo(11.5, 1.5);
    ribbon.lineTo(11.5, 14.5);
    ribbon.lineTo(8, 11);
    ribbon.lineTo(4.5, 14.5);
    ribbon.closeSubpath();
    if (kind == 115) {
        // A bookmark further down: an outline only.
        p.setPen(QPen(QColor(200, 40, 40), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawPath(ribbon);
        return;
    }
    p.setPen(QPen(QColor(140, 20, 20), 1));
    p.setBrush(QColor(220, 50, 50));
    p.drawPath(ribbon);
    if (kind == 113) {
        p.setPen(QPen(Qt::white, 1));
        p.drawLine(QPointF(6, 4.5), QPointF(10, 4.5));
        p.drawLine(QPointF(6, 6.5), QPointF(10, 6.5));
        p.drawLine(QPointF(6, 8.5), QPointF(9, 8.5));
    }
}

void padlock(QPainter &p)
{
    p.setPen(QPen(QColor(110, 110, 110), 1.5));
    p.setBrush(Qt::NoBrush);
    // The half ellipse ends at y 6, the middle of its 9-unit box, and there the two straight sides
    // take over. They reach down to 8, half a unit into the body, which is painted afterwards and
    // hides their ends.
    p.drawArc(QRectF(4.5, 1.5, 7, 9), 0, 180 * 16);
    p.drawLine(QPointF(4.5, 6), QPointF(4.5, 8));
    p.drawLine(QPointF(11.5, 6), QPointF(11.5, 8));
    p.setPen(QPen(QColor(150, 110, 20), 1));
    p.setBrush(QColor(235, 190, 60));
    p.drawRoundedRect(QRectF(2.5, 7.5, 11, 7), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(110, 80, 10));
    p.drawEllipse(QPointF(8, 10.5), 1.1, 1.1);
}

// The right mark mirrors the left one. On the left the bar spans x 2 to 3 and the arrow runs from
// 3.5 to 8; on the right they are 13 to 14 and 12.5 to 8, so both arrows point to the middle.
void dropMark(QPainter &p, bool right)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 30));
    const double x = right ? 14 : 2;
    p.drawRect(QRectF(right ? 13 : 2, 2, 1, 12));
    const double dir = right ? -1 : 1;
    p.drawPolygon(QPolygonF({{x + dir * 1.5, 4}, {x + dir * 6, 8}, {x + dir * 1.5, 12}}));
}

// The triangle points up for ascending and down otherwise; alternate draws it hollow instead of
// filled.
void sortGlyph(QPainter &p, bool ascending, bool alternate)
{
    const QColor colour(70, 70, 70);
    p.setPen(QPen(colour, 1));
    p.setBrush(alternate ? QBrush(Qt::NoBrush) : QBrush(colour));
    if (ascending)
        p.drawPolygon(QPolygonF({{4.5, 10.5}, {11.5, 10.5}, {8, 5.5}}));
    else
        p.drawPolygon(QPolygonF({{4.5, 5.5}, {11.5, 5.5}, {8, 10.5}}));
}

bool isExerciseImage(int index)
{
    return index >= TImageList::kFirstExerciseImage &&
           index < TImageList::kFirstExerciseImage + TImageList::kExerciseTypeCount;
}

// Renders an image-list picture at whatever size and pixel ratio the icon is asked for.
class ImageIconEngine : public QIconEngine
{
public:
    // The list is held by value, so an icon can outlive the TImageList that made it.
    ImageIconEngine(TImageList list, int index) : m_list(list), m_index(index) {}
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.4);
        m_list.Draw(*painter, rect, m_index);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        // size is in device pixels already; the picture fills it whatever the ratio.
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            paint(&p, QRect(QPoint(0, 0), size), mode, state);
        }
        // Set after painting: with a ratio of 2 set earlier, the painter would take size as
        // logical units and draw twice too large. A 32-pixel pixmap at ratio 2 is shown as 16
        // units.
        pm.setDevicePixelRatio(scale);
        return pm;
    }
    QIconEngine *clone() const override { return new ImageIconEngine(m_list, m_index); }

private:
    TImageList m_list;
    int m_index;
};

} // namespace

// Draw relies on this check, because its last branch takes whatever is left: a Node index added
// here without its own branch there comes out as a bookmark.
bool TImageList::Has(int index) const
{
    switch (m_kind) {
    case Node:
        return index == 0 || index == 13 || isExerciseImage(index) || index == 106 ||
               index == 107 || (index >= 108 && index <= 115) || index == 124;
    case State:
        return index == 20;
    case Header:
        return index >= 0 && index <= 5;
    }
    return false;
}

void TImageList::Draw(QPainter &painter, const QRectF &rect, int index) const
{
    if (!Has(index) || rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / kSize, rect.height() / kSize);
    if (m_kind == State) {
        padlock(painter);
    } else if (m_kind == Header) {
        // 0 and 1 are the left and right drop marks; 2 to 5 are sort glyphs, with 3 and 5
        // ascending and 4 and 5 hollow.
        if (index <= 1)
            dropMark(painter, index == 1);
        else
            sortGlyph(painter, index == 3 || index == 5, index >= 4);
    } else if (index == 0) {
        page(painter);
    } else if (index == 13) {
        dialog(painter);
    } else if (isExerciseImage(index)) {
        exercise(painter, index - kFirstExerciseImage);
    } else if (index == 106) {
        featureCircle(painter, QRectF(2.5, 2.5, 11, 11));
    } else if (index == 107) {
        featureStar(painter, QPointF(8, 8.5), 6.5);
    } else if (index == 124) {
        // Both feature pictures in one, made smaller; the star is painted last and overlaps the
        // circle's lower right.
        featureCircle(painter, QRectF(0.5, 0.5, 10, 10));
        featureStar(painter, QPointF(11, 11), 4.5);
    } else if (index >= 108 && index <= 111) {
        // Slot 0 is a placeholder, since 108 is drawn empty; index 109 takes slot 1, the red
        // light.
        static const QColor kLights[] = {QColor(), QColor(215, 40, 30), QColor(240, 190, 20),
                                         QColor(40, 170, 60)};
        resultLight(painter, kLights[index - 108], index == 108);
    } else if (index == 112) {
        sentence(painter);
    } else {
        bookmark(painter, index);
    }
    painter.restore();
}

QIcon TImageList::Icon(int index) const
{
    if (!Has(index))
        return {};
    return QIcon(new ImageIconEngine(*this, index));
}
