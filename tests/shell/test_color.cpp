/*
 * Checks the colour helpers: conversion between RRGGBB texts and numbers that hold red in the
 * lowest byte, the gradient painter, and the colour dialog. The gradient tests paint into an image
 * and read single pixels back, so they need no visible window, and MakeGradient is checked through
 * the brush it leaves in the palette. The dialog test answers through a scripted callback while
 * the dialog is open.
 */
#include "common/comModal.h"
#include "shell_ui/comColor.h"
#include "shell_ui/comPictureHandling.h"
#include "support/ScriptedAnswerer.h"

#include <QColorDialog>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

using namespace kivra;

TEST(Colour, ConvertsBetweenTextsAndValues) {
    const struct {
        QString text;
        qint32 value;
    } fromHex[] = {
        {"F3F3EB", 0xEBF3F3}, {"", 0xFFFFFF},         {"zz", 0},
        {"ABC", 0xBCFAFF},    {"12F3F3EB", 0xEBF3F3}, {"e3dcc3", 0xC3DCE3},
    };
    for (const auto& c : fromHex)
        EXPECT_EQ(comColorFromHex(c.text), c.value) << c.text.toStdString();

    const struct {
        double value;
        QString text;
    } toHex[] = {{0xEBF3F3, "F3F3EB"}, {255, "FF0000"}, {-1, "FFFFFF"}, {0, "000000"}, {0x123456, "563412"}};
    for (const auto& c : toHex)
        EXPECT_EQ(comColorToHex(c.value), c.text) << c.value;

    EXPECT_EQ(comColorHexToBGR("e3dcc3"), "&HC3DCE3");
    EXPECT_EQ(comColorHexToBGR("F3F3EB"), "&HEBF3F3");
    EXPECT_EQ(comColorHexToBGR(""), "&HFFFFFF");
    EXPECT_EQ(comColorRed(0x123456), 0x56);
    EXPECT_EQ(comColorGreen(0x123456), 0x34);
    EXPECT_EQ(comColorBlue(0x123456), 0x12);
}

TEST(Gradient, BandCountFollowsTheDisplayDepth) {
    const struct {
        // Depths without a rule of their own, here 1 and 30, get 64 bands.
        int depth, bands;
    } cases[] = {{4, 64}, {8, 64}, {15, 32}, {16, 256}, {24, 256}, {32, 256}, {1, 64}, {30, 64}};
    for (const auto& c : cases)
        EXPECT_EQ(gradientBandsForDepth(c.depth), c.bands) << c.depth;
}

namespace {
QImage paint(int width, int height, qint32 first, qint32 second, int direction, int bands) {
    QImage image(width, height, QImage::Format_RGB32);
    // Magenta appears in none of the gradients, so a pixel the painter misses can be told from a
    // painted one.
    image.fill(Qt::magenta);
    drawGradientBands(image, width, height, first, second, direction, bands);
    return image;
}
// The largest difference in one channel: E3DCC3 and E4DCC1 differ by 1, 0 and 2, so the distance
// is 2.
int distance(QColor a, QColor b) {
    return qMax(qAbs(a.red() - b.red()), qMax(qAbs(a.green() - b.green()), qAbs(a.blue() - b.blue())));
}
} // namespace

TEST(Gradient, RunsFromTheSecondColourAtTheBottomToNearlyTheFirstAtTheTop) {
    const QImage image = paint(4, 256, comColorFromHex("F3F3EB"), comColorFromHex("E3DCC3"), 1, 256);
    // The visible bottom band already carries one step; the top reaches about the first colour.
    EXPECT_LE(distance(image.pixelColor(0, 255), QColor(0xE3, 0xDC, 0xC3)), 1);
    EXPECT_LE(distance(image.pixelColor(0, 0), QColor(0xF3, 0xF3, 0xEB)), 1);
    // Every row is painted, the bands rising steadily (row 0 is the strip above the last band).
    for (int y = 0; y < 256; ++y)
        EXPECT_NE(image.pixelColor(0, y), QColor(Qt::magenta)) << y;
    // Starts at 2 so that the lowest row compared is row 1; row 0 lies outside the rising order.
    for (int y = 2; y < 256; ++y)
        EXPECT_GE(image.pixelColor(0, y - 1).green(), image.pixelColor(0, y).green()) << y;
}

TEST(Gradient, EqualColoursAreFlatWith256BandsAndRiseOneUnitWithFewer) {
    const qint32 grey = 0x808080;
    const QImage flat = paint(3, 256, grey, grey, 1, 256);
    for (int y = 0; y < 256; ++y)
        ASSERT_EQ(flat.pixelColor(1, y), QColor(128, 128, 128)) << y;

    // 64 bands step one hundredth, 32 bands three; the top bands round up one unit while the
    // strip above the last band is rounded down.
    for (int bands : {64, 32}) {
        // The height equals the number of bands, so each band is one row. Row 1 has gathered 63
        // steps of 0.01, or 31 of 0.03: 128.63 and 128.93 both round to 129. The bottom row has
        // one step and stays 128.
        const QImage image = paint(3, bands, grey, grey, 1, bands);
        EXPECT_EQ(image.pixelColor(1, bands - 1), QColor(128, 128, 128)) << bands;
        EXPECT_EQ(image.pixelColor(1, 1), QColor(129, 129, 129)) << bands;
        EXPECT_EQ(image.pixelColor(1, 0), QColor(128, 128, 128)) << bands;
    }
    // Channels never leave 0 to 255: white stays white.
    const QImage white = paint(3, 64, 0xFFFFFF, 0xFFFFFF, 1, 64);
    // The same 0.63 on top of 255 would round to 256, which doesn't fit a channel.
    EXPECT_EQ(white.pixelColor(1, 1), QColor(255, 255, 255));
}

TEST(Gradient, OtherDirectionsRunFromLeftToRight) {
    // Here the first colour stands at the left and the second at the right, and a column has one
    // colour from top to bottom.
    const QImage image = paint(256, 2, 0x000000, 0xFFFFFF, 2, 256);
    EXPECT_GE(image.pixelColor(255, 0).red(), 250);
    EXPECT_LE(image.pixelColor(0, 0).red(), 5);
    EXPECT_EQ(image.pixelColor(100, 0), image.pixelColor(100, 1));
}

TEST(Gradient, BecomesTheWidgetsBackground) {
    QWidget widget;
    widget.resize(30, 120);
    MakeGradient(&widget, comColorFromHex("F3F3EB"), comColorFromHex("E3DCC3"), 1);
    EXPECT_TRUE(widget.autoFillBackground());
    const QImage painted = widget.palette().brush(QPalette::Window).texture().toImage();
    ASSERT_EQ(painted.size(), QSize(30, 120));
    // The tolerance is 2 because 120 rows can't show 256 separate bands, and the band count
    // depends on the display.
    EXPECT_LE(distance(painted.pixelColor(5, 119), QColor(0xE3, 0xDC, 0xC3)), 2);
    EXPECT_LE(distance(painted.pixelColor(5, 0), QColor(0xF3, 0xF3, 0xEB)), 2);
}

TEST(ColourDialog, PreselectsTheColourWithBlackCustomColoursAndAnswersTheChoice) {
    QWidget mainForm;
    setMainWindow(&mainForm);
    // The custom colours are shared by all QColorDialogs in the process. Setting one to red first
    // shows that ShowColorDlg blackens them itself.
    QColorDialog::setCustomColor(3, QColor(Qt::red));
    test::ScriptedAnswerer answers;
    answers.then([&mainForm](QDialog* dialog) {
        auto* colours = qobject_cast<QColorDialog*>(dialog);
        EXPECT_NE(colours, nullptr);
        // EXPECT doesn't end the callback, so a dialog of another type has to leave here before
        // the pointer is used.
        if (!colours) return int(QDialog::Rejected);
        EXPECT_EQ(dialog->parentWidget(), &mainForm);
        EXPECT_EQ(colours->currentColor(), QColor(0xE3, 0xDC, 0xC3));
        for (int i = 0; i < QColorDialog::customCount(); ++i)
            EXPECT_EQ(QColorDialog::customColor(i), QColor(Qt::black));
        colours->setCurrentColor(QColor(0x12, 0x34, 0x56));
        colours->accept();
        return int(QDialog::Accepted);
    });
    // The chosen red 12, green 34, blue 56 comes back with blue highest: 0x563412.
    EXPECT_EQ(ShowColorDlg(comColorFromHex("E3DCC3")), double(0x563412));

    QWidget owner;
    answers.then([&owner](QDialog* dialog) {
        EXPECT_EQ(dialog->parentWidget(), &owner);
        dialog->reject();
        return int(QDialog::Rejected);
    });
    // Cancelling gives -1, which no chosen colour can be. An owner that is passed in takes the
    // main window's place as parent.
    EXPECT_EQ(ShowColorDlg(0xFF, &owner), -1);
    // mainForm lives on this function's stack, so the global pointer must be cleared before it
    // goes.
    setMainWindow(nullptr);
}
