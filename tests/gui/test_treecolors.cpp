// SPDX-License-Identifier: MIT
// The tree's colours on light and dark palettes: readable texts on every level band, the view
// drawn in the palette's colours, and printing that keeps its white page.
#include "support/formchildren.h"
#include "support/planfixtures.h"

#include "document/treeroles.h"
#include "gui/coursebuildertree.h"
#include "gui/coursebuildertreedelegate.h"
#include "gui/korvatadesignerform.h"
#include "gui/plantreemodel.h"
#include "gui/printactions.h"
#include "gui/treecolors.h"

#include <QApplication>
#include <QImage>
#include <QPdfWriter>
#include <QProcess>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using namespace apptest;

namespace {
QPalette palette(QRgb base, QRgb text)
{
    QPalette p;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Base, QColor::fromRgb(base));
        p.setColor(group, QPalette::Window, QColor::fromRgb(base));
        p.setColor(group, QPalette::Text, QColor::fromRgb(text));
        p.setColor(group, QPalette::WindowText, QColor::fromRgb(text));
    }
    return p;
}

struct NamedPalette
{
    const char *name;
    QPalette palette;
    bool dark;
    bool roomForHues; // text and base far enough apart for the marking colours to stay
};

std::vector<NamedPalette> palettes()
{
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return {
        {"white", palette(0xFFFFFFFF, 0xFF000000), false, true},
        {"Fusion", fusion->standardPalette(), false, true},
        {"grey text on cream", palette(0xFFFCFAF2, 0xFF555555), false, false},
        {"dark", palette(0xFF2B2B2B, 0xFFE6E6E6), true, true},
        {"black", palette(0xFF000000, 0xFFFFFFFF), true, true},
        {"dim", palette(0xFF3C3F41, 0xFFBBBBBB), true, false},
    };
}

QColor scheme(int entry)
{
    return TCourseBuilderTreeDelegate::Scheme(entry);
}

// The text colours the delegate takes from scheme entries: plain text, tests not done, word
// folders.
constexpr int kTextEntries[] = {-1, 85, 86, 110};
} // namespace

TEST(TreeColors, EveryTextReadsOnEveryBandAndTheLevelsStayApartOnLightAndDarkPalettes)
{
    for (const NamedPalette &p : palettes()) {
        SCOPED_TRACE(p.name);
        const TTreeColors colors(p.palette);
        const QColor base = p.palette.color(QPalette::Base);
        const QColor text = p.palette.color(QPalette::Text);
        EXPECT_EQ(colors.Text(-1), text);
        for (int entry : TTreeColors::BandEntries()) {
            const QColor band = colors.Band(entry);
            // Darker than a light base, lighter than a dark one.
            if (scheme(entry) != QColor(Qt::white))
                EXPECT_EQ(TTreeColors::Luminance(band) > TTreeColors::Luminance(base), p.dark)
                    << "band " << entry;
            for (int textEntry : kTextEntries)
                EXPECT_GE(TTreeColors::Contrast(colors.Text(textEntry), band), 4.5)
                    << "text " << textEntry << " on band " << entry;
        }
        for (int textEntry : kTextEntries)
            EXPECT_GE(TTreeColors::Contrast(colors.Text(textEntry), base), 4.5) << textEntry;
        // The four depths of inner nodes keep four different bands.
        for (int a : {8, 6, 5, 4})
            for (int b : {8, 6, 5, 4})
                if (a < b)
                    EXPECT_NE(colors.Band(a), colors.Band(b)) << a << " " << b;
        // The marking colours keep their own hue where the contrast allows it.
        if (p.roomForHues)
            EXPECT_NE(colors.Text(110), text);
        EXPECT_GE(TTreeColors::Contrast(colors.Line(85), base), 3.0);
    }
    // On white the bands are the scheme's own colours.
    const TTreeColors white(palette(0xFFFFFFFF, 0xFF000000));
    for (int entry : TTreeColors::BandEntries())
        EXPECT_EQ(white.Band(entry), scheme(entry)) << entry;
}

TEST(TreeColors, RisesAndFallsReadOnTheBaseAndStayPlainlyGreenAndRed)
{
    for (const NamedPalette &p : palettes()) {
        SCOPED_TRACE(p.name);
        const TTreeColors colors(p.palette);
        const QColor text = p.palette.color(QPalette::Text);
        EXPECT_EQ(colors.Change(0), text);
        for (int sign : {1, -1}) {
            const QColor change = colors.Change(sign);
            // Drawn on the base (cells of changes have no band); marks read on every band.
            EXPECT_GE(TTreeColors::Contrast(change, colors.Base()), 4.5) << sign;
            for (int entry : TTreeColors::BandEntries())
                EXPECT_GE(TTreeColors::Contrast(colors.ChangeOnBands(sign), colors.Band(entry)),
                          4.5)
                    << sign << " on band " << entry;
            // Where the palette leaves room, a rise is plainly green and a fall plainly red, not
            // a tint of the text.
            if (p.roomForHues) {
                EXPECT_GE(change.hslSaturationF(), 0.5) << sign;
                const int chroma = std::max({change.red(), change.green(), change.blue()}) -
                                   std::min({change.red(), change.green(), change.blue()});
                EXPECT_GE(chroma, 100) << sign;
                const int hue = change.hslHue();
                if (sign > 0)
                    EXPECT_TRUE(hue >= 100 && hue <= 160) << hue;
                else
                    EXPECT_TRUE(hue <= 15 || hue >= 345) << hue;
            }
        }
    }
}

TEST(TreeColors, ContrastIsTheWcagRatio)
{
    struct Case
    {
        QRgb a, b;
        double ratio;
    };
    const Case cases[] = {
        {0xFF000000, 0xFFFFFFFF, 21.0},
        {0xFFFFFFFF, 0xFFFFFFFF, 1.0},
        {0xFF777777, 0xFFFFFFFF, 4.48},
        {0xFF0000FF, 0xFFFFFFFF, 8.59},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(TTreeColors::Contrast(QColor::fromRgb(c.a), QColor::fromRgb(c.b)), c.ratio,
                    0.01);
}

namespace {
// The window on a small archive under the application palette given, restored afterwards.
class DarkWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = QApplication::palette();
        QApplication::setPalette(dark);
        zip = dir.filePath(QStringLiteral("plans.zip"));
        WriteZip(zip, TwoFrenchLearners());
        form.OpenCommandFiles({zip});
        form.resize(900, 500);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        tree = TreeOf(form);
        tree->expandAll();
    }
    void TearDown() override { QApplication::setPalette(m_previous); }

    const QPalette dark = palette(0xFF2B2B2B, 0xFFE6E6E6);
    QTemporaryDir dir;
    QString zip;
    TKorvataDesignerForm form;
    TCourseBuilderTree *tree = nullptr;

private:
    QPalette m_previous;
};

double shareOf(const QImage &image, const QColor &colour)
{
    qint64 hits = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            hits += image.pixelColor(x, y).rgb() == colour.rgb();
    return double(hits) / double(image.width() * image.height());
}
} // namespace

TEST_F(DarkWindow, TreeDrawsOnThePalettesBaseWithBandsAndTextsThatRead)
{
    const QColor base = dark.color(QPalette::Base);
    EXPECT_EQ(tree->palette().color(QPalette::Base), base);
    tree->selectionModel()->clearSelection();
    tree->setCurrentIndex({});
    QCoreApplication::processEvents();
    const QImage shot = tree->viewport()->grab().toImage();
    // Below the last row the viewport shows the palette's base.
    EXPECT_EQ(shot.pixelColor(shot.width() - 2, shot.height() - 2), base);

    const TTreeColors &colors = tree->Delegate()->Colors(tree->palette());
    const QAbstractItemModel *model = tree->model();
    const QModelIndex exercise = model->index(0, 0, model->index(0, 0, model->index(0, 0)));
    ASSERT_TRUE(exercise.isValid());
    for (int column : {0, 4}) {
        const QModelIndex cell = exercise.siblingAtColumn(column);
        const QRect rect = tree->visualRect(cell);
        const QImage image = shot.copy(rect.adjusted(1, 1, -2, -2));
        const QColor band = colors.Band(cell.data(TreeRole::BackgroundSchemeColor).toInt());
        EXPECT_GT(shareOf(image, band), 0.5) << column;
        EXPECT_GE(TTreeColors::Contrast(band, dark.color(QPalette::Text)), 4.5);
        // The text is drawn in light ink: some pixels stand out from the band as the text
        // colour does.
        bool ink = false;
        for (int y = 0; y < image.height() && !ink; ++y)
            for (int x = 0; x < image.width() && !ink; ++x)
                ink = image.pixelColor(x, y).lightness() > band.lightness() &&
                      TTreeColors::Contrast(image.pixelColor(x, y), band) >= 3.0;
        EXPECT_TRUE(ink) << column;
    }
}

TEST_F(DarkWindow, PrintingKeepsAWhitePageWithDarkText)
{
    const QString pdf = dir.filePath(QStringLiteral("dark.pdf"));
    form.findChild<TPrintActions *>()->ExportPdf(pdf);
    QProcess raster;
    raster.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-png"),
                  QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("page"))});
    ASSERT_TRUE(raster.waitForFinished(60000));
    const QImage page(dir.filePath(QStringLiteral("page.png")));
    ASSERT_FALSE(page.isNull());
    // No area in the window's dark base or light text (a few smoothed text edges may match).
    EXPECT_GT(shareOf(page, Qt::white), 0.8);
    EXPECT_LT(shareOf(page, dark.color(QPalette::Base)), 0.0005);
    EXPECT_LT(shareOf(page, dark.color(QPalette::Text)), 0.0005);
    // Dark text: pixels darker than mid-grey are there.
    qint64 darkPixels = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            darkPixels += qGray(page.pixel(x, y)) < 80;
    EXPECT_GT(darkPixels, 100);
}
