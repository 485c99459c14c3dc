/*
 * Reads texts as numbers or dates, with the program's regional readers going first, and turns
 * numbers into text or rounds them.
 */
#include "platform/dao/JetConvert.h"

#include "platform/variant/Variant.h"

#include <QRegularExpression>
#include <cmath>

namespace kivra::dao::convert {

// The program's own conversions after the regional settings, and the ISO form the engine also
// read.
bool textToNumber(const QString& text, double& out) {
    return kivra::textToNumber(text, out) && std::isfinite(out);
}

bool textToDate(const QString& text, double& out) {
    if (kivra::textToDate(text, out)) return true;
    static const QRegularExpression iso(
        QStringLiteral(R"(^\s*(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T]+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$)"));
    const auto m = iso.match(text);
    if (!m.hasMatch()) return false;
    const int y = m.captured(1).toInt(), mo = m.captured(2).toInt(), d = m.captured(3).toInt();
    if (mo < 1 || mo > 12 || d < 1 || d > 31) return false;
    // Day 31 passes the range check in every month, so the date is built and split again:
    // 2005-04-31 comes back with month 5 instead of 4.
    const double day = dateSerial(y, mo, d);
    int yy, mm, dd;
    splitDate(day, yy, mm, dd);
    if (mm != mo) return false; // 2005-02-31 is no date
    double time = 0;
    if (!m.captured(4).isEmpty()) {
        const int h = m.captured(4).toInt(), mi = m.captured(5).toInt();
        const int se = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
        if (h > 23 || mi > 59 || se > 59) return false;
        time = timeSerial(h, mi, se);
    }
    // A plain sum would count the time backwards for days before 30.12.1899.
    out = joinDayAndTime(day, time);
    return true;
}

QString numberToText(double v) {
    return Variant(v).toString();
}

double roundEven(double v) {
    // The default rounding mode takes a half to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(v);
}

} // namespace kivra::dao::convert
