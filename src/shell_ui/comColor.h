#pragma once

#include <QString>
#include <QtGlobal>

class QPaintDevice;
class QWidget;

namespace kivra {

// Colours travel as texts of six hexadecimal digits, red, green, blue ("F3F3EB"), and are used
// as colour values with red in the lowest byte (hexadecimal 00BBGGRR), the form the old
// windows stored and the settings still hold.

// The colour value of a colour text; a text that is not hexadecimal gives 0 (black), an empty
// one white.
qint32 comColorFromHex(const QString& hexText);
// The colour text RRGGBB of a colour value; a negative value is read in its 32-bit form.
QString comColorToHex(double colour);
// "&H" followed by the blue, green and red pairs of a colour text, completed on the left
// with "F" to six digits ("e3dcc3" gives "&HC3DCE3").
QString comColorHexToBGR(const QString& hexText);

int comColorRed(qint32 colour);
int comColorGreen(qint32 colour);
int comColorBlue(qint32 colour);

// Paints a vertical (direction 1) or horizontal two-colour gradient as the widget's
// background: the first colour at the top (or left), the second at the bottom (or right). The
// bands are painted into a pixmap that becomes the widget's background brush, so the drawing
// survives repainting until the next call.
void MakeGradient(QWidget* target, qint32 firstColour, qint32 secondColour, int direction);

// The number of bands for a display colour depth: 64 for 4 and 8 bits, 32 for 15, 256 for 16,
// 24 and 32; any other depth counts as 4.
int gradientBandsForDepth(int depth);
// The band painting itself, on any paint device of the given size with a given band count.
void drawGradientBands(QPaintDevice& device, int width, int height, qint32 firstColour, qint32 secondColour,
                       int direction, int bands);

} // namespace kivra
