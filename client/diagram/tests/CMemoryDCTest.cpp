/*
 * Tests CMemoryDC as an owner of pixels: sizes and their lower limit, pictures copied in and out,
 * bitmaps attached from outside, and colours stored as 0x00BBGGRR. Surfaces are often put in an
 * inner block, so that what outlives them can be checked afterwards.
 */
#include "client/diagram/CMemoryDC.h"
#include "client/colors/SystemColor.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

namespace {

// The odd pixel in the last corner shows up swapped axes and sizes that are off by one.
QImage testPicture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    image.setPixelColor(w - 1, h - 1, QColor(200, 100, 50));
    return image;
}

TEST(CMemoryDC, StartsAtOneByOneAndIgnoresSizesBelowOne)
{
    CMemoryDC dc;
    EXPECT_EQ(dc.Width(), 1);
    EXPECT_EQ(dc.Height(), 1);
    const QImage* before = dc.hDC();
    dc.setHeight(0);
    // The same pointer means that the refused size did not even make a new bitmap.
    EXPECT_EQ(dc.hDC(), before);
    EXPECT_EQ(dc.Height(), 1);
    dc.setWidth(-5);
    EXPECT_EQ(dc.Width(), 1);
    dc.setHeight(1);
    dc.setWidth(20);
    EXPECT_EQ(dc.Width(), 20);
    EXPECT_EQ(dc.Height(), 1);
    dc.setHeight(13);
    EXPECT_EQ(dc.Height(), 13);
    EXPECT_EQ(dc.BitsPerPixel(), 32);
    // A row holds at least 20 pixels of 4 bytes, 80 in all; greater values leave room for padding.
    EXPECT_GE(dc.WidthBytes(), 20 * 4);
    EXPECT_NE(dc.Bits(), nullptr);
    EXPECT_FALSE(dc.BitmapAttached());
}

TEST(CMemoryDC, PictureInAndOut)
{
    QImage copy;
    {
        CMemoryDC dc;
        const QImage source = testPicture(20, 13);
        dc.setPicture(source);
        EXPECT_EQ(dc.Width(), 20);
        EXPECT_EQ(dc.Height(), 13);
        // Red sits in the lowest byte: 30, 20, 10 for blue, green, red gives 1E 14 0A.
        EXPECT_EQ(dc.PixelColor(0, 0), 0x1E140Au);
        EXPECT_EQ(dc.PixelColor(19, 12), 0x3264C8u);   // x = Row, y = Col
        // The first column past the right edge; reading there gives this marker, not a colour.
        EXPECT_EQ(dc.PixelColor(20, 0), 0xFFFFFFFFu);
        copy = dc.Picture();
        // Later drawing on the surface does not reach the copy, nor the source picture.
        QPainter painter(dc.hDC());
        painter.fillRect(0, 0, 20, 13, Qt::red);
        painter.end();
        EXPECT_EQ(dc.PixelColor(0, 0), 0x0000FFu);
        EXPECT_EQ(source.pixelColor(0, 0), QColor(10, 20, 30));
    }
    // The surface is gone by now, so the copy must hold pixels of its own.
    ASSERT_EQ(copy.size(), QSize(20, 13));
    EXPECT_EQ(copy.pixelColor(19, 12), QColor(200, 100, 50));
    EXPECT_EQ(copy.pixelColor(0, 0), QColor(10, 20, 30));
}

TEST(CMemoryDC, InvalidBitmapHandleIsRefused)
{
    CMemoryDC dc;
    dc.setWidth(7);
    const BitmapHandle before = dc.hBitmap();
    // Two ways to be invalid: no image at all, and an existing image object that is null.
    for (const BitmapHandle& bad : {BitmapHandle(), std::make_shared<QImage>()}) {
        const auto error = dc.setHBitmap(bad);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->number, qint32(0x80040001u));
        EXPECT_EQ(error->source, QStringLiteral("CMemoryDC.hBitmap"));
        EXPECT_EQ(error->description, QStringLiteral("Invalid handle."));
        EXPECT_EQ(dc.hBitmap(), before);
        EXPECT_EQ(dc.Width(), 7);
    }
}

TEST(CMemoryDC, AttachedBitmapLivesOrEndsWithTheSurface)
{
    for (const bool kills : {false, true}) {
        const auto outside = std::make_shared<QImage>(testPicture(5, 4).convertToFormat(CMemoryDC::kFormat));
        {
            CMemoryDC dc;
            EXPECT_FALSE(dc.setHBitmap(outside).has_value());
            EXPECT_TRUE(dc.BitmapAttached());
            EXPECT_EQ(dc.Width(), 5);
            EXPECT_EQ(dc.Height(), 4);
            dc.setPixelColor(0, 0, 0x00FF00u);   // drawing goes into the outside bitmap
            EXPECT_EQ(outside->pixelColor(0, 0), QColor(0, 255, 0));
            dc.setTerminateKillsBitmap(kills);
        }
        // The shared pointer here still holds the image object, so an ended bitmap shows as a null
        // image and not as a dangling one.
        EXPECT_EQ(outside->isNull(), kills) << kills;
    }
    // Replacing an attached bitmap never ends it.
    const auto outside = std::make_shared<QImage>(testPicture(5, 4));
    CMemoryDC dc;
    ASSERT_FALSE(dc.setHBitmap(outside).has_value());
    // Setting a width makes the surface drop the attached bitmap for one of its own.
    dc.setWidth(9);
    EXPECT_FALSE(dc.BitmapAttached());
    EXPECT_FALSE(outside->isNull());
}

TEST(CMemoryDC, SystemColoursAreResolvedWhenSet)
{
    CMemoryDC dc;
    dc.setWidth(2);
    dc.setPixelColor(1, 0, kColorButtonFace);
    // The system colour number is not stored: reading back gives the plain colour it stood for.
    EXPECT_EQ(dc.PixelColor(1, 0), fromQColor(QGuiApplication::palette().color(QPalette::Button)));
    EXPECT_EQ(ResolveColor(0x123456u), 0x123456u);
    EXPECT_EQ(toQColor(0x3264C8u), QColor(200, 100, 50));
}

} // namespace
