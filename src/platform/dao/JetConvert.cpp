#include "platform/dao/JetConvert.h"

#include "common/Variant.h"

#include <QRegularExpression>
#include <cmath>

namespace kivra::dao::convert {

bool textToNumber(const QString& text, double& out) {
    QString t = text.trimmed();
    if (t.isEmpty()) return false;
    t.remove(QLatin1Char('.'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    out = t.toDouble(&ok);
    return ok && std::isfinite(out);
}

bool textToDate(const QString& text, double& out) {
    static const QRegularExpression german(QStringLiteral(
        R"(^\s*(\d{1,2})\.(\d{1,2})\.(\d{2}|\d{4})(?:[ T]+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$)"));
    static const QRegularExpression iso(
        QStringLiteral(R"(^\s*(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T]+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$)"));
    static const QRegularExpression timeOnly(QStringLiteral(R"(^\s*(\d{1,2}):(\d{2})(?::(\d{2}))?\s*$)"));
    auto timePart = [](const QRegularExpressionMatch& m, int first, double& t) {
        t = 0;
        if (m.captured(first).isEmpty()) return true;
        const int h = m.captured(first).toInt(), mi = m.captured(first + 1).toInt();
        const int s = m.captured(first + 2).isEmpty() ? 0 : m.captured(first + 2).toInt();
        if (h > 23 || mi > 59 || s > 59) return false;
        t = timeSerial(h, mi, s);
        return true;
    };
    auto datePart = [](int y, int mo, int d, double& day) {
        if (mo < 1 || mo > 12 || d < 1 || d > 31) return false;
        day = dateSerial(y, mo, d);
        int yy, mm, dd;
        splitDate(day, yy, mm, dd);
        return mm == mo; // 31.02. is no date
    };
    double day = 0, t = 0;
    auto m = german.match(text);
    if (m.hasMatch()) {
        int y = m.captured(3).toInt();
        if (m.captured(3).size() == 2) y += y < 30 ? 2000 : 1900;
        if (!datePart(y, m.captured(2).toInt(), m.captured(1).toInt(), day) || !timePart(m, 4, t))
            return false;
        out = day + t;
        return true;
    }
    m = iso.match(text);
    if (m.hasMatch()) {
        if (!datePart(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), day) ||
            !timePart(m, 4, t))
            return false;
        out = day + t;
        return true;
    }
    m = timeOnly.match(text);
    if (m.hasMatch()) {
        if (!timePart(m, 1, t)) return false;
        out = t;
        return true;
    }
    return false;
}

QString numberToText(double v) {
    return Variant(v).toString();
}

double roundEven(double v) {
    return std::nearbyint(v);
}

} // namespace kivra::dao::convert
