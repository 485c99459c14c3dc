/*
 * Converts between QString and Windows-1252 bytes. Both directions share the table for 0x80 to
 * 0x9F; outside that range byte and code point have the same number. Encoding runs through
 * appendWindows1252, which toWindows1252 calls with an empty buffer, and encodeOne decides for it
 * and for fitsWindows1252 what the code page holds.
 */
#include "platform/variant/comCodepage.h"

#include <QList>
#include <array>

namespace kivra {

namespace {
// 0x80..0x9F; 0 marks the five unassigned bytes, read as the C1 control of the same value.
constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

int encodeOne(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    for (int i = 0; i < 32; ++i) {
        const char16_t m = kHigh[static_cast<size_t>(i)];
        // An unassigned slot matches only its own control character, so byte 0x81 decodes to
        // U+0081 and encodes back to 0x81, while U+0080 has no byte because 0x80 is the euro sign.
        if (m == 0 ? c == static_cast<char32_t>(0x80 + i) : c == m) return 0x80 + i;
    }
    return -1;
}
} // namespace

QString fromWindows1252(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b <= 0x9F) {
            const char16_t m = kHigh[b - 0x80];
            out.append(QChar(m ? m : b));
        } else {
            out.append(QChar(b));
        }
    }
    return out;
}

QByteArray toWindows1252(const QString& text, Unmappable mode, bool* ok) {
    QByteArray out;
    const qsizetype unmappable = appendWindows1252(out, text, mode);
    // With HtmlReference a character outside the code page still stands in the result as a
    // reference, so this mode reports success.
    if (ok) *ok = unmappable == 0 || mode == Unmappable::HtmlReference;
    return out;
}

qsizetype appendWindows1252(QByteArray& out, QStringView text, Unmappable mode) {
    // Written in place: pages of many kilobytes go through here, nearly all of them ASCII.
    qsizetype used = out.size();
    const qsizetype n = text.size();
    out.resize(used + n);
    char* to = out.data();
    const QChar* from = text.data();
    qsizetype unmappable = 0;
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = from[i].unicode();
        if (c < 0x80) {
            to[used++] = static_cast<char>(c);
            continue;
        }
        // A surrogate pair is one character: U+1F600 becomes a single "&#128512;" or "?" and
        // counts once.
        if (QChar::isHighSurrogate(c) && i + 1 < n && from[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(static_cast<char16_t>(c), from[++i].unicode());
        const int b = encodeOne(c);
        if (b >= 0) {
            to[used++] = static_cast<char>(b);
            continue;
        }
        ++unmappable;
        // The unused tail must go before the append, or the replacement would land after it.
        out.truncate(used);
        if (mode == Unmappable::HtmlReference)
            out.append("&#" + QByteArray::number(static_cast<uint>(c)) + ';');
        else
            out.append('?');
        // The rest needs at most one byte for each code unit left.
        used = out.size();
        // The append may have moved the buffer, so the write pointer is fetched again after the
        // resize.
        out.resize(used + (n - i - 1));
        to = out.data();
    }
    out.truncate(used);
    return unmappable;
}

bool fitsWindows1252(const QString& text) {
    for (const char32_t c : text.toUcs4())
        if (encodeOne(c) < 0) return false;
    return true;
}

} // namespace kivra
