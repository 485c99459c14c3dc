/*
 * Gives the writers one spelling for values and one way to refuse them. exportValueText spells a
 * value, and valueNotWhole shortens that spelling into an error which it returns for its caller to
 * throw. refuseNul throws that error itself, while encodeWindows1252 only answers false and leaves
 * the refusal to its caller.
 */
#include "platform/isam/ExportText.h"

namespace kivra::isam {

namespace {

// The characters Windows-1252 puts at 0x80..0x9F (0 where it has none).
constexpr char16_t kHighControls[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

QString exportValueText(const Variant& value) {
    switch (value.type()) {
    case Variant::Type::String:
        return value.text();
    case Variant::Type::Integer:
    case Variant::Type::Long:
        // The cast picks the whole-number form of QString::number; passed as a double, 1234567
        // would come out as 1.23457e+06.
        return QString::number(static_cast<qint64>(value.number()));
    case Variant::Type::Double:
        return QString::number(value.number(), 'g', 15);
    case Variant::Type::Boolean:
        return value.number() != 0 ? QStringLiteral("-1") : QStringLiteral("0");
    case Variant::Type::Date: {
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        splitDate(value.number(), y, mo, d);
        splitTime(value.number(), h, mi, s);
        QString text = QStringLiteral("%1-%2-%3")
                           .arg(y, 4, 10, QLatin1Char('0'))
                           .arg(mo, 2, 10, QLatin1Char('0'))
                           .arg(d, 2, 10, QLatin1Char('0'));
        if (h || mi || s)
            text += QStringLiteral(" %1:%2:%3")
                        .arg(h, 2, 10, QLatin1Char('0'))
                        .arg(mi, 2, 10, QLatin1Char('0'))
                        .arg(s, 2, 10, QLatin1Char('0'));
        return text;
    }
    default:
        return QString();
    }
}

IsamError valueNotWhole(const QString& field, const Variant& value, const QString& why) {
    constexpr int kShown = 40;
    QString shown = exportValueText(value);
    if (shown.size() > kShown) shown = shown.left(kShown) + QStringLiteral("…");
    // One arg call fills the three places in a single pass, so a "%2" inside the shown value is
    // not taken for a place of its own.
    return IsamError(
        QStringLiteral("Der Wert '%1' im Feld '%2' kann nicht vollständig übertragen werden: %3.")
            .arg(shown, field, why));
}

void refuseNul(const QString& field, const Variant& value, const QString& text, const QString& format) {
    if (text.contains(QChar(0)))
        throw valueNotWhole(
            field, value,
            QStringLiteral("ein Nullzeichen, das eine %1-Datei nicht vollständig hält").arg(format));
}

bool encodeWindows1252(const QString& text, QByteArray& out) {
    out.clear();
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // These ranges have the same number in Unicode and in the code page. All else must be in
        // the table: U+20AC stands at index 0 and becomes 0x80, U+0178 at index 31 becomes 0x9F.
        // Half of a surrogate pair is not there and fails.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(static_cast<char>(u));
            continue;
        }
        int found = -1;
        for (int i = 0; i < 32; ++i)
            if (kHighControls[i] && kHighControls[i] == u) found = i;
        // On false, out still holds the bytes converted so far.
        if (found < 0) return false;
        out.append(static_cast<char>(0x80 + found));
    }
    return true;
}

} // namespace kivra::isam
