// SPDX-License-Identifier: MIT
#include "images/imagelist.h"
#include "support/guienvironment.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Starts from a fully transparent image, so an index without a picture leaves it untouched and
// blank() can tell.
QImage render(const TImageList &list, int index, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    list.Draw(painter, QRectF(0, 0, size, size), index);
    return image;
}

bool blank(const QImage &image)
{
    // One pixel with any opacity at all is enough to count as drawn; the colour does not matter.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

} // namespace

TEST(ImageList, EveryIndexTheTreeUsesHasItsOwnPicture)
{
    const TImageList nodes(TImageList::Node);
    std::vector<int> used = {0, 13, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 124};
    // The exercise types take consecutive indexes from kFirstExerciseImage on, so a new type is
    // tested here as soon as the count grows.
    for (int t = 0; t < TImageList::kExerciseTypeCount; ++t)
        used.push_back(TImageList::kFirstExerciseImage + t);
    std::vector<QImage> pictures;
    for (int index : used) {
        ASSERT_TRUE(nodes.Has(index)) << index;
        const QImage picture = render(nodes, index, 16);
        EXPECT_FALSE(blank(picture)) << index;
        // Compares with each earlier picture. pictures[k] belongs to used[k] only because both are
        // filled in the same order, and an ASSERT ends the test before they could get out of step.
        for (size_t k = 0; k < pictures.size(); ++k)
            EXPECT_NE(picture, pictures[k]) << index << " looks like " << used[k];
        pictures.push_back(picture);
    }
    // Negative numbers, gaps and indexes past the last picture draw nothing.
    for (int index : {-1, 1, 104, 116, 125, 200})
        EXPECT_TRUE(blank(render(nodes, index, 16))) << index;

    const TImageList states(TImageList::State);
    EXPECT_FALSE(blank(render(states, 20, 16)));
    EXPECT_TRUE(blank(render(states, 0, 16)));

    const TImageList header(TImageList::Header);
    std::vector<QImage> glyphs;
    for (int index = 0; index <= 5; ++index) {
        const QImage glyph = render(header, index, 16);
        EXPECT_FALSE(blank(glyph)) << index;
        for (const QImage &other : glyphs)
            EXPECT_NE(glyph, other) << index;
        glyphs.push_back(glyph);
    }
}

TEST(ImageList, IconsRenderSharpAtHighPixelRatios)
{
    const TImageList nodes(TImageList::Node);
    const QIcon icon = nodes.Icon(111);
    ASSERT_FALSE(icon.isNull());
    const QPixmap pm = icon.pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(pm.devicePixelRatio(), 2.0);
    EXPECT_EQ(pm.size(), QSize(32, 32));
    // Drawn at the doubled size, not scaled up: the picture matches a direct 32 pixel drawing.
    QImage drawn = pm.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    drawn.setDevicePixelRatio(1.0);
    EXPECT_EQ(drawn, render(nodes, 111, 32));
    EXPECT_TRUE(nodes.Icon(1).isNull());
}
