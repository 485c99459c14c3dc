#pragma once

// Conversions the engine applies when a value changes its type (text to number or date and
// back), with the German regional rules the program runs under.

#include <QString>

namespace kivra::dao::convert {

// "1.234,5", "-3", "1,5E3"; blanks around are allowed.
bool textToNumber(const QString& text, double& out);
// "12.03.2005", "12.3.05", "12.03.2005 10:30[:15]", "2005-03-12[ 10:30[:15]]", "10:30[:15]".
bool textToDate(const QString& text, double& out);
// A number in German form without grouping ("1,5", "-3").
QString numberToText(double v);
// Rounds half to even, as the engine's integer conversions do.
double roundEven(double v);

} // namespace kivra::dao::convert
