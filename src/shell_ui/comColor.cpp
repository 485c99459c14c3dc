#include "shell_ui/comColor.h"

#include "common/comLogFile.h"
#include "common/comSystemError.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace kivra {

namespace {

// Six hexadecimal digits: upper-cased, completed on the left with "F", the last six counting.
QString sixDigits(const QString& hexText) {
    const QString padded = QStringLiteral("FFFFFF") + hexText.toUpper();
    return padded.right(6);
}

// Windows-style rounding of a double to a whole number: halves to the even neighbour.
qint64 roundEven(double v) {
    return static_cast<qint64>(std::nearbyint(v));
}

int channel(double v) {
    return static_cast<int>(qBound(qint64(0), roundEven(v), qint64(255)));
}

QColor colourOf(int red, int green, int blue) {
    return QColor(red, green, blue);
}

// The display depth is read once per run; every later gradient uses the same band count.
int& bandsOfThisRun() {
    static int bands = 0;
    return bands;
}

} // namespace

QString comColorHexToBGR(const QString& hexText) {
    const QString rgb = sixDigits(hexText);
    return QStringLiteral("&H") + rgb.mid(4, 2) + rgb.mid(2, 2) + rgb.left(2);
}

qint32 comColorFromHex(const QString& hexText) {
    const QString bgr = comColorHexToBGR(hexText).mid(2);
    bool ok = false;
    const uint value = bgr.toUInt(&ok, 16);
    return ok ? static_cast<qint32>(value) : 0;
}

QString comColorToHex(double colour) {
    // Values beyond 32 bits have no colour meaning; only the low 32 bits are kept.
    const quint32 value = static_cast<quint32>(static_cast<quint64>(roundEven(colour)) & 0xFFFFFFFFu);
    const QString bgr = QString::number(value, 16).toUpper().rightJustified(6, QLatin1Char('0')).right(6);
    return bgr.mid(4, 2) + bgr.mid(2, 2) + bgr.left(2);
}

int comColorRed(qint32 colour) {
    return colour & 255;
}
int comColorGreen(qint32 colour) {
    return (colour / 256) & 255;
}
int comColorBlue(qint32 colour) {
    return (colour / 65536) & 255;
}

int gradientBandsForDepth(int depth) {
    switch (depth) {
    case 15:
        return 32;
    case 16:
    case 24:
    case 32:
        return 256;
    default:
        return 64; // 4 and 8 bits, and every depth we do not know, as 4
    }
}

void drawGradientBands(QPaintDevice& device, int width, int height, qint32 firstColour, qint32 secondColour,
                       int direction, int bands) {
    if (bands <= 0 || width <= 0 || height <= 0) return;
    const int first[3] = {comColorRed(firstColour), comColorGreen(firstColour), comColorBlue(firstColour)};
    const int second[3] = {comColorRed(secondColour), comColorGreen(secondColour),
                           comColorBlue(secondColour)};
    // Steps and accumulators in hundredths of a colour unit; the accumulators are 16 bits wide
    // as they always were, which the values (at most about 25,600) never exceed.
    int step[3];
    qint16 acc[3];
    for (int c = 0; c < 3; ++c) {
        step[c] = static_cast<int>(std::floor(static_cast<double>(first[c] - second[c] + 1) / bands * 100));
        acc[c] = static_cast<qint16>(second[c] * 100);
    }
    const bool vertical = direction == 1;
    const double extent = vertical ? height : width;
    const double bandSize = std::floor(extent / bands * 100);

    QPainter painter(&device);
    int left = 0, top = 0, right = width, bottom = height;
    for (int k = 0; k < bands; ++k) {
        const QColor colour =
            colourOf(channel(acc[0] / 100.0), channel(acc[1] / 100.0), channel(acc[2] / 100.0));
        const int edge = static_cast<int>(roundEven(extent - k * bandSize / 100));
        if (vertical) {
            top = edge;
            if (bottom > top) painter.fillRect(QRect(left, top, right - left, bottom - top), colour);
            bottom = top;
        } else {
            left = edge;
            if (right > left) painter.fillRect(QRect(left, top, right - left, bottom - top), colour);
            right = left;
        }
        if (k < bands - 1)
            for (int c = 0; c < 3; ++c)
                acc[c] = static_cast<qint16>(acc[c] + step[c]);
    }
    // What the bands left over at the far edge takes the last band's colour, rounded down.
    auto floorChannel = [](qint16 a) { return qBound(0, static_cast<int>(std::floor(a / 100.0)), 255); };
    const QColor rest = colourOf(floorChannel(acc[0]), floorChannel(acc[1]), floorChannel(acc[2]));
    if (vertical) {
        if (top > 0) painter.fillRect(QRect(0, 0, width, top), rest);
    } else {
        if (left > 0) painter.fillRect(QRect(0, 0, left, height), rest);
    }
}

void MakeGradient(QWidget* target, qint32 firstColour, qint32 secondColour, int direction) {
    if (!target) {
        writeTrace(errorLogLine(QStringLiteral("MakeGradient"), runtimeError(91)));
        return;
    }
    if (bandsOfThisRun() == 0) {
        QScreen* screen = target->screen() ? target->screen() : QGuiApplication::primaryScreen();
        bandsOfThisRun() = gradientBandsForDepth(screen ? screen->depth() : 4);
    }
    const QSize size = target->size();
    if (size.isEmpty()) return;
    QPixmap pixmap(size);
    drawGradientBands(pixmap, size.width(), size.height(), firstColour, secondColour, direction,
                      bandsOfThisRun());
    QPalette palette = target->palette();
    // The window's controls inherit its brush, and the style draws tab strips, frames and
    // outlines in the brush's colour: a bare picture brush is black to them. The brush keeps the
    // light colour of the gradient as its colour, the picture is what fills the background.
    palette.setBrush(QPalette::Window, QBrush(colourOf(comColorRed(firstColour), comColorGreen(firstColour),
                                                       comColorBlue(firstColour)),
                                              pixmap));
    target->setPalette(palette);
    target->setAutoFillBackground(true);
}

} // namespace kivra
