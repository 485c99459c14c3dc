// The engine's functions and text rules, registered on every connection: the stored conditions
// of users and the program's own statements call them by their old names.

#include "platform/dao/JetFunctions.h"
#include "platform/dao/DaoTypes.h"
#include "platform/dao/JetConvert.h"
#include "platform/dao/JetText.h"

#include "platform/variant/Variant.h"
#include "platform/variant/VariantFormat.h"
#include "platform/variant/comTypedText.h"

#include <QDate>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <sqlite3.h>

namespace kivra::dao {

namespace {

using convert::numberToText;
using convert::roundEven;

bool isNull(sqlite3_value* v) {
    return sqlite3_value_type(v) == SQLITE_NULL;
}

// Marks the registrations on a connection whose file keeps its texts as UTF-8 (sqlite3_user_data).
const char kUtf8File = 1;

// The UTF-8 bytes of a value, without a terminating zero. A text of a UTF-8 file is read in
// place: asking for a terminated copy costs more than the functions' own work on a list's rows.
const unsigned char* utf8Of(sqlite3_context* ctx, sqlite3_value* v, int& bytes) {
    static const unsigned char empty = 0;
    const unsigned char* p = nullptr;
    if (sqlite3_user_data(ctx) == &kUtf8File && sqlite3_value_type(v) == SQLITE_TEXT)
        p = static_cast<const unsigned char*>(sqlite3_value_blob(v));
    else
        p = sqlite3_value_text(v);
    bytes = sqlite3_value_bytes(v);
    return p ? p : &empty;
}

QString textOf(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return QString::number(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return numberToText(sqlite3_value_double(v));
    case SQLITE_NULL:
        return QString();
    default:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                 sqlite3_value_bytes(v));
    }
}

bool numberOf(sqlite3_value* v, double& out) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        out = static_cast<double>(sqlite3_value_int64(v));
        return true;
    case SQLITE_FLOAT:
        out = sqlite3_value_double(v);
        return true;
    case SQLITE_TEXT: {
        const QString t = textOf(v);
        if (convert::textToNumber(t, out)) return true;
        return convert::textToDate(t, out);
    }
    default:
        return false;
    }
}

bool dateOf(sqlite3_value* v, double& out) {
    if (sqlite3_value_type(v) == SQLITE_TEXT) {
        const QString t = textOf(v);
        if (convert::textToDate(t, out)) return true;
        return convert::textToNumber(t, out);
    }
    return numberOf(v, out);
}

void resultText(sqlite3_context* ctx, const QString& s) {
    const QByteArray u = s.toUtf8();
    sqlite3_result_text(ctx, u.constData(), u.size(), SQLITE_TRANSIENT);
}

void resultNumber(sqlite3_context* ctx, double v) {
    if (v == std::floor(v) && std::fabs(v) < 9e15)
        sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(v));
    else
        sqlite3_result_double(ctx, v);
}

void typeMismatch(sqlite3_context* ctx) {
    sqlite3_result_error(ctx, "Datentypen unverträglich", -1);
}
void invalidCall(sqlite3_context* ctx) {
    sqlite3_result_error(ctx, "Ungültiger Prozeduraufruf oder ungültiges Argument", -1);
}

void overflow(sqlite3_context* ctx) {
    sqlite3_result_error(ctx, "Überlauf", -1);
}

// The ranges a number is narrowed to: Long, and the 64-bit integers (kept symmetric, so that a
// negation or a division by -1 stays inside).
constexpr double kLongMin = -2147483648.0, kLongMax = 2147483647.0;
constexpr double kInt64Max = 9223372036854774784.0; // the largest double below 2^63

// Every narrowing of a number goes through here: a value outside [lo, hi], NaN included, is the
// engine's overflow error instead of a cast without meaning.
bool fits(sqlite3_context* ctx, double v, double lo, double hi) {
    if (v >= lo && v <= hi) return true;
    overflow(ctx);
    return false;
}

// Most functions give Null for a Null argument.
bool anyNull(int argc, sqlite3_value** argv, sqlite3_context* ctx) {
    for (int i = 0; i < argc; ++i)
        if (isNull(argv[i])) {
            sqlite3_result_null(ctx);
            return true;
        }
    return false;
}

bool argNumber(sqlite3_context* ctx, sqlite3_value* v, double& out) {
    if (!numberOf(v, out)) {
        typeMismatch(ctx);
        return false;
    }
    return true;
}

// ---- operators the translation turns into calls ----

// True when the bytes pass through QString unchanged: well-formed UTF-8 without the byte order
// mark that the conversion drops at the start.
bool plainUtf8(const unsigned char* p, int n) {
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return false;
    for (int i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        unsigned char lo = 0x80, hi = 0xBF; // the allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (i + more >= n) return false;
        if (p[i + 1] < lo || p[i + 1] > hi) return false;
        for (int k = 2; k <= more; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        i += more + 1;
    }
    return true;
}

void fnConcat(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNull(argv[0]) && isNull(argv[1])) return sqlite3_result_null(ctx);
    // Texts and Nulls join byte by byte (the list's computed columns run this on every row); only
    // numbers and texts the conversion would change take the way through QString.
    const unsigned char* part[2] = {nullptr, nullptr};
    int bytes[2] = {0, 0};
    bool plain = true;
    for (int i = 0; i < 2 && plain; ++i) {
        const int type = sqlite3_value_type(argv[i]);
        if (type == SQLITE_NULL) continue;
        if (type != SQLITE_TEXT) {
            plain = false;
            break;
        }
        part[i] = utf8Of(ctx, argv[i], bytes[i]);
        plain = plainUtf8(part[i], bytes[i]);
    }
    if (!plain) return resultText(ctx, textOf(argv[0]) + textOf(argv[1]));
    const qint64 total = qint64(bytes[0]) + bytes[1];
    // Short results are copied by SQLite into the statement's own memory, which is cheaper than
    // a buffer of ours handed over.
    char local[256];
    char* out = local;
    if (total > qint64(sizeof local)) {
        out = static_cast<char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(total)));
        if (!out) return sqlite3_result_error_nomem(ctx);
    }
    if (bytes[0]) std::memcpy(out, part[0], static_cast<size_t>(bytes[0]));
    if (bytes[1]) std::memcpy(out + bytes[0], part[1], static_cast<size_t>(bytes[1]));
    sqlite3_result_text64(ctx, out, static_cast<sqlite3_uint64>(total),
                          out == local ? SQLITE_TRANSIENT : sqlite3_free, SQLITE_UTF8);
}

void fnMod(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv, ctx)) return;
    double a, b;
    if (!argNumber(ctx, argv[0], a) || !argNumber(ctx, argv[1], b)) return;
    a = roundEven(a);
    b = roundEven(b);
    if (!fits(ctx, a, -kInt64Max, kInt64Max) || !fits(ctx, b, -kInt64Max, kInt64Max)) return;
    const qint64 x = static_cast<qint64>(a), y = static_cast<qint64>(b);
    if (y == 0) return sqlite3_result_error(ctx, "Division durch Null", -1);
    sqlite3_result_int64(ctx, x % y);
}

void fnIDiv(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv, ctx)) return;
    double a, b;
    if (!argNumber(ctx, argv[0], a) || !argNumber(ctx, argv[1], b)) return;
    a = roundEven(a);
    b = roundEven(b);
    if (!fits(ctx, a, -kInt64Max, kInt64Max) || !fits(ctx, b, -kInt64Max, kInt64Max)) return;
    const qint64 x = static_cast<qint64>(a), y = static_cast<qint64>(b);
    if (y == 0) return sqlite3_result_error(ctx, "Division durch Null", -1);
    sqlite3_result_int64(ctx, x / y);
}

void fnPow(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv, ctx)) return;
    double a, b;
    if (!argNumber(ctx, argv[0], a) || !argNumber(ctx, argv[1], b)) return;
    resultNumber(ctx, std::pow(a, b));
}

void fnLike(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // like(pattern, text): the pattern is compiled once per statement.
    if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(ctx);
    auto* p = static_cast<text::LikePattern*>(sqlite3_get_auxdata(ctx, 0));
    std::unique_ptr<text::LikePattern> local;
    if (!p) {
        const auto* pt = sqlite3_value_text(argv[0]);
        local = std::make_unique<text::LikePattern>(pt, sqlite3_value_bytes(argv[0]));
        p = local.get();
        // Kept for the next rows when SQLite accepts it; the pattern is constant in a statement.
        sqlite3_set_auxdata(ctx, 0, new text::LikePattern(*p),
                            [](void* x) { delete static_cast<text::LikePattern*>(x); });
    }
    int bytes = 0;
    const unsigned char* t = utf8Of(ctx, argv[1], bytes);
    sqlite3_result_int(ctx, p->matches(t, bytes) ? 1 : 0);
}

const char kKeySetType[] = "kivra_keys";

void fnKeyIn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto* set = static_cast<const KeySet*>(sqlite3_value_pointer(argv[0], kKeySetType));
    if (!set || isNull(argv[1])) return sqlite3_result_null(ctx);
    sqlite3_result_int(ctx, set->contains(sqlite3_value_int64(argv[1])) ? 1 : 0);
}

int collateGerman(void*, int na, const void* a, int nb, const void* b) {
    return text::compareGermanUtf8(static_cast<const unsigned char*>(a), na,
                                   static_cast<const unsigned char*>(b), nb);
}

// ---- Null and type tests, conversions ----

void fnNz(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (!isNull(argv[0])) return sqlite3_result_value(ctx, argv[0]);
    if (argc > 1) return sqlite3_result_value(ctx, argv[1]);
    sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
}

void fnIsNull(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_result_int(ctx, isNull(argv[0]) ? -1 : 0);
}

void fnCStr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv, ctx)) return;
    resultText(ctx, textOf(argv[0]));
}

void fnCDbl(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv, ctx)) return;
    double v;
    if (!argNumber(ctx, argv[0], v)) return;
    sqlite3_result_double(ctx, v);
}

void fnCLngImpl(sqlite3_context* ctx, sqlite3_value* v, double lo, double hi) {
    double d;
    if (!argNumber(ctx, v, d)) return;
    d = roundEven(d);
    if (fits(ctx, d, lo, hi)) sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(d));
}
void fnCLng(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (!anyNull(argc, argv, ctx)) fnCLngImpl(ctx, argv[0], kLongMin, kLongMax);
}
void fnCInt(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (!anyNull(argc, argv, ctx)) fnCLngImpl(ctx, argv[0], -32768.0, 32767.0);
}

void fnInt(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv, ctx)) return;
    double v;
    if (!argNumber(ctx, argv[0], v)) return;
    resultNumber(ctx, std::floor(v));
}

void fnFix(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv, ctx)) return;
    double v;
    if (!argNumber(ctx, argv[0], v)) return;
    resultNumber(ctx, std::trunc(v));
}

// Val reads the leading number of a text with "." as decimal point and ignores blanks.
void fnVal(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER || sqlite3_value_type(argv[0]) == SQLITE_FLOAT)
        return sqlite3_result_value(ctx, argv[0]);
    QString t = textOf(argv[0]);
    t.remove(QLatin1Char(' '));
    t.remove(QLatin1Char('\t'));
    t.remove(QLatin1Char('\n'));
    t.remove(QLatin1Char('\r'));
    if (t.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
        int i = 2;
        while (i < t.size() && QStringLiteral("0123456789abcdefABCDEF").contains(t[i]))
            ++i;
        bool ok;
        const qint64 v = t.mid(2, i - 2).toLongLong(&ok, 16);
        return sqlite3_result_int64(ctx, ok ? v : 0);
    }
    int i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) ++i;
    while (i < t.size() && t[i].isDigit())
        ++i;
    if (i < t.size() && t[i] == QLatin1Char('.')) {
        ++i;
        while (i < t.size() && t[i].isDigit())
            ++i;
    }
    if (i < t.size() && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E') || t[i] == QLatin1Char('d') ||
                         t[i] == QLatin1Char('D'))) {
        int j = i + 1;
        if (j < t.size() && (t[j] == QLatin1Char('-') || t[j] == QLatin1Char('+'))) ++j;
        if (j < t.size() && t[j].isDigit()) {
            while (j < t.size() && t[j].isDigit())
                ++j;
            t[i] = QLatin1Char('e');
            i = j;
        }
    }
    bool ok;
    const double v = t.left(i).toDouble(&ok);
    resultNumber(ctx, ok ? v : 0.0);
}

// Str: the number with "." as decimal point and a leading blank unless negative.
void fnStr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv, ctx)) return;
    double v;
    if (!argNumber(ctx, argv[0], v)) return;
    QString s = numberToText(v);
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    resultText(ctx, v < 0 ? s : QLatin1Char(' ') + s);
}

// ---- text ----

void fnUCase(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (!anyNull(argc, argv, ctx)) resultText(ctx, textOf(argv[0]).toUpper());
}
void fnLCase(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (!anyNull(argc, argv, ctx)) resultText(ctx, textOf(argv[0]).toLower());
}

bool lengthArg(sqlite3_context* ctx, sqlite3_value* v, qint64& n) {
    double d;
    if (!argNumber(ctx, v, d)) return false;
    d = roundEven(d);
    if (!fits(ctx, d, kLongMin, kLongMax)) return false;
    n = static_cast<qint64>(d);
    if (n < 0) {
        invalidCall(ctx);
        return false;
    }
    return true;
}

void fnLeft(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv, ctx)) return;
    qint64 n;
    if (lengthArg(ctx, argv[1], n))
        resultText(ctx, textOf(argv[0]).left(static_cast<int>(qMin<qint64>(n, INT_MAX))));
}
void fnRight(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv, ctx)) return;
    qint64 n;
    if (lengthArg(ctx, argv[1], n))
        resultText(ctx, textOf(argv[0]).right(static_cast<int>(qMin<qint64>(n, INT_MAX))));
}
void fnMid(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    qint64 start, len = -1;
    if (!lengthArg(ctx, argv[1], start)) return;
    if (start < 1) return invalidCall(ctx);
    if (argc > 2 && !isNull(argv[2]) && !lengthArg(ctx, argv[2], len)) return;
    const QString s = textOf(argv[0]);
    resultText(ctx, s.mid(static_cast<int>(qMin<qint64>(start - 1, INT_MAX)),
                          len < 0 ? -1 : static_cast<int>(qMin<qint64>(len, INT_MAX))));
}
void fnLen(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (!anyNull(argc, argv, ctx)) sqlite3_result_int(ctx, textOf(argv[0]).size());
}

void trimImpl(sqlite3_context* ctx, sqlite3_value* v, bool left, bool right) {
    if (isNull(v)) return sqlite3_result_null(ctx);
    const QString s = textOf(v);
    int b = 0, e = s.size();
    if (left)
        while (b < e && s[b] == QLatin1Char(' '))
            ++b;
    if (right)
        while (e > b && s[e - 1] == QLatin1Char(' '))
            --e;
    resultText(ctx, s.mid(b, e - b));
}
void fnTrim(sqlite3_context* ctx, int, sqlite3_value** argv) {
    trimImpl(ctx, argv[0], true, true);
}
void fnLTrim(sqlite3_context* ctx, int, sqlite3_value** argv) {
    trimImpl(ctx, argv[0], true, false);
}
void fnRTrim(sqlite3_context* ctx, int, sqlite3_value** argv) {
    trimImpl(ctx, argv[0], false, true);
}

// InStr([start,] text, search [, compare]): 1-based position, 0 when absent; compares
// case-insensitively unless compare is 0.
void fnInStr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    int first = 0;
    qint64 start = 1;
    if (argc >= 3) {
        if (isNull(argv[0])) return invalidCall(ctx);
        if (!lengthArg(ctx, argv[0], start)) return;
        if (start < 1) return invalidCall(ctx);
        first = 1;
    }
    if (isNull(argv[first]) || isNull(argv[first + 1])) return sqlite3_result_null(ctx);
    Qt::CaseSensitivity cs = Qt::CaseInsensitive;
    if (argc == 4) {
        double c;
        if (!argNumber(ctx, argv[3], c)) return;
        if (c == 0) cs = Qt::CaseSensitive;
    }
    const QString s = textOf(argv[first]);
    const QString f = textOf(argv[first + 1]);
    if (start > s.size()) return sqlite3_result_int(ctx, 0);
    if (f.isEmpty()) return sqlite3_result_int64(ctx, start);
    sqlite3_result_int(ctx, s.indexOf(f, static_cast<int>(start - 1), cs) + 1);
}

void fnSpace(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv, ctx)) return;
    qint64 n;
    if (lengthArg(ctx, argv[0], n))
        resultText(ctx, QString(static_cast<int>(qMin<qint64>(n, 65535)), QLatin1Char(' ')));
}

// ---- dates ----

// A day number a date function gives or takes: outside the calendar it is the overflow error.
bool dateResult(sqlite3_context* ctx, double d) {
    if (dateInCalendar(d)) return true;
    overflow(ctx);
    return false;
}

// A date argument: a day number inside the calendar, or the overflow error.
bool dateArg(sqlite3_context* ctx, sqlite3_value* v, double& d) {
    if (!dateOf(v, d)) {
        typeMismatch(ctx);
        return false;
    }
    return dateResult(ctx, d);
}

void fnCDate(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv, ctx)) return;
    double d;
    if (dateArg(ctx, argv[0], d)) sqlite3_result_double(ctx, d);
}

template <int Part> void fnDatePart(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv, ctx)) return;
    double d;
    if (!dateArg(ctx, argv[0], d)) return;
    int y, m, dd, h, mi, s;
    splitDate(d, y, m, dd);
    splitTime(d, h, mi, s);
    const int parts[] = {y, m, dd, h, mi, s};
    sqlite3_result_int(ctx, parts[Part]);
}

int weekdayOf(double d, int firstDay) {
    // Day 0 (30.12.1899) was a Saturday: 7 when Sunday is day 1.
    const qint64 day = static_cast<qint64>(dayOfDate(d));
    const int sundayBased = static_cast<int>(((day + 6) % 7 + 7) % 7) + 1; // 1 = Sunday
    return (sundayBased - firstDay + 7) % 7 + 1;
}

void fnWeekday(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    double d, first = 1;
    if (!dateArg(ctx, argv[0], d)) return;
    if (argc > 1 && !isNull(argv[1]) && !argNumber(ctx, argv[1], first)) return;
    if (!(first >= 1 && first <= 7)) first = 1;
    sqlite3_result_int(ctx, weekdayOf(d, static_cast<int>(first)));
}

void fnDateSerial(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv, ctx)) return;
    double y, m, d;
    if (!argNumber(ctx, argv[0], y) || !argNumber(ctx, argv[1], m) || !argNumber(ctx, argv[2], d)) return;
    y = roundEven(y);
    m = roundEven(m);
    d = roundEven(d);
    if (!fits(ctx, y, kLongMin, kLongMax) || !fits(ctx, m, kLongMin, kLongMax) ||
        !fits(ctx, d, kLongMin, kLongMax))
        return;
    int year = static_cast<int>(y);
    if (year >= 0 && year < 30)
        year += 2000;
    else if (year >= 30 && year < 100)
        year += 1900;
    const double r = dateSerial(year, static_cast<int>(m), static_cast<int>(d));
    if (dateResult(ctx, r)) sqlite3_result_double(ctx, r);
}

void fnTimeSerial(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv, ctx)) return;
    double h, m, s;
    if (!argNumber(ctx, argv[0], h) || !argNumber(ctx, argv[1], m) || !argNumber(ctx, argv[2], s)) return;
    h = std::trunc(h);
    m = std::trunc(m);
    s = std::trunc(s);
    if (!fits(ctx, h, kLongMin, kLongMax) || !fits(ctx, m, kLongMin, kLongMax) ||
        !fits(ctx, s, kLongMin, kLongMax))
        return;
    const double r = (h * 3600.0 + m * 60.0 + s) / 86400.0;
    if (dateResult(ctx, r)) sqlite3_result_double(ctx, r);
}

// The months are at most a Long times 12; a step beyond the calendar's span gives no date.
double addMonths(double d, qint64 months) {
    if (std::llabs(months) > 12 * 10000) return std::numeric_limits<double>::quiet_NaN();
    int y, m, dd;
    splitDate(d, y, m, dd);
    QDate q = QDate(y, m, 1).addMonths(static_cast<int>(months));
    q = QDate(q.year(), q.month(), qMin(dd, q.daysInMonth()));
    return joinDayAndTime(QDate(1899, 12, 30).daysTo(q), timeOfDate(d));
}

// A point of elapsed time (days) on its nearest whole second.
double wholeSecondsOf(double elapsed) {
    return std::round(elapsed * 86400.0) / 86400.0;
}

void fnDateAdd(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv, ctx)) return;
    const QString iv = textOf(argv[0]).toLower();
    double n, d;
    if (!argNumber(ctx, argv[1], n) || !dateArg(ctx, argv[2], d)) return;
    n = std::trunc(n);
    if (!fits(ctx, n, kLongMin, kLongMax)) return;
    const qint64 k = static_cast<qint64>(n);
    double r;
    if (iv == QLatin1String("yyyy"))
        r = addMonths(d, 12 * k);
    else if (iv == QLatin1String("q"))
        r = addMonths(d, 3 * k);
    else if (iv == QLatin1String("m"))
        r = addMonths(d, k);
    // Days step the day and keep the time of day: a plain sum over 30.12.1899 would count the
    // time of a day before it backwards. Hours, minutes and seconds step the line of elapsed
    // time, rounded to the whole second before it is split into day and time, so that a step
    // onto midnight lands on it and not a hair before (the day before at 23:59:59).
    else if (iv == QLatin1String("d") || iv == QLatin1String("y") || iv == QLatin1String("w"))
        r = joinDayAndTime(dayOfDate(d) + k, timeOfDate(d));
    else if (iv == QLatin1String("ww"))
        r = joinDayAndTime(dayOfDate(d) + 7.0 * k, timeOfDate(d));
    else if (iv == QLatin1String("h"))
        r = dateOfElapsed(wholeSecondsOf(elapsedOfDate(d) + k / 24.0));
    else if (iv == QLatin1String("n"))
        r = dateOfElapsed(wholeSecondsOf(elapsedOfDate(d) + k / 1440.0));
    else if (iv == QLatin1String("s"))
        r = dateOfElapsed(wholeSecondsOf(elapsedOfDate(d) + k / 86400.0));
    else
        return invalidCall(ctx);
    if (dateResult(ctx, r)) sqlite3_result_double(ctx, r);
}

void fnDateDiff(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (isNull(argv[1]) || isNull(argv[2])) return sqlite3_result_null(ctx);
    const QString iv = textOf(argv[0]).toLower();
    double a, b, first = 1;
    if (!dateArg(ctx, argv[1], a) || !dateArg(ctx, argv[2], b)) return;
    if (argc > 3 && !isNull(argv[3]) && !argNumber(ctx, argv[3], first)) return;
    int ya, ma, da, yb, mb, db;
    splitDate(a, ya, ma, da);
    splitDate(b, yb, mb, db);
    const double dayA = dayOfDate(a), dayB = dayOfDate(b);
    // Hours, minutes and seconds are counted on the straight line of elapsed time.
    const double lineA = elapsedOfDate(a), lineB = elapsedOfDate(b);
    qint64 r;
    if (iv == QLatin1String("yyyy"))
        r = yb - ya;
    else if (iv == QLatin1String("q"))
        r = (yb * 4 + (mb - 1) / 3) - (ya * 4 + (ma - 1) / 3);
    else if (iv == QLatin1String("m"))
        r = (yb * 12 + mb) - (ya * 12 + ma);
    else if (iv == QLatin1String("d") || iv == QLatin1String("y"))
        r = static_cast<qint64>(dayB - dayA);
    else if (iv == QLatin1String("w"))
        r = static_cast<qint64>(dayB - dayA) / 7;
    else if (iv == QLatin1String("ww")) {
        // Calendar weeks: the number of week starts between the two days.
        const int f = first >= 1 && first <= 7 ? static_cast<int>(first) : 1;
        const double startA = dayA - (weekdayOf(dayA, f) - 1);
        const double startB = dayB - (weekdayOf(dayB, f) - 1);
        r = static_cast<qint64>(std::llround((startB - startA) / 7));
    } else if (iv == QLatin1String("h"))
        r = std::llround(std::floor(lineB * 24 + 1e-9) - std::floor(lineA * 24 + 1e-9));
    else if (iv == QLatin1String("n"))
        r = std::llround(std::floor(lineB * 1440 + 1e-7) - std::floor(lineA * 1440 + 1e-7));
    else if (iv == QLatin1String("s"))
        r = std::llround(lineB * 86400) - std::llround(lineA * 86400);
    else
        return invalidCall(ctx);
    sqlite3_result_int64(ctx, r);
}

void fnDate(sqlite3_context* ctx, int, sqlite3_value**) {
    sqlite3_result_double(ctx, todayAsDate());
}
void fnNow(sqlite3_context* ctx, int, sqlite3_value**) {
    sqlite3_result_double(ctx, nowAsDate());
}
void fnTime(sqlite3_context* ctx, int, sqlite3_value**) {
    const double n = nowAsDate();
    sqlite3_result_double(ctx, n - std::floor(n));
}

void fnFormat(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    const QString fmt = argc > 1 ? textOf(argv[1]) : QString();
    const int t = sqlite3_value_type(argv[0]);
    // A day number outside the calendar has no date to show.
    const auto formatted = [&](double v) {
        if (!dateInCalendar(v) && patternShowsDate(fmt)) return overflow(ctx);
        resultText(ctx, jetFormat(v, fmt));
    };
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) return formatted(sqlite3_value_double(argv[0]));
    const QString s = textOf(argv[0]);
    double d;
    if (!fmt.isEmpty() && (convert::textToDate(s, d) || convert::textToNumber(s, d))) return formatted(d);
    resultText(ctx, jetFormatText(s, fmt));
}

// A stored value as a recordset of a field of the DAO type reads it (columnValue): a number of a
// date field is a date, of a yes/no field true or false; text stays text in any field.
Variant storedAs(sqlite3_value* v, int type) {
    const int storage = sqlite3_value_type(v);
    const bool number = storage == SQLITE_INTEGER || storage == SQLITE_FLOAT;
    if (type == dbBoolean) return Variant(sqlite3_value_double(v) != 0);
    if (number && type == dbDate) return Variant::fromDate(sqlite3_value_double(v));
    if (storage == SQLITE_INTEGER) {
        const sqlite3_int64 i = sqlite3_value_int64(v);
        return i >= INT_MIN && i <= INT_MAX ? Variant::fromLong(static_cast<qint32>(i))
                                            : Variant(static_cast<double>(i));
    }
    if (storage == SQLITE_FLOAT) return Variant(sqlite3_value_double(v));
    if (storage == SQLITE_BLOB)
        return Variant(
            QString::fromLatin1(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
    return Variant(textOf(v));
}

// kivra_shown(value, type, format): what a list column of the format shows of a field of the
// DAO type (shownText), for the filter bar and the search to compare with. Null for Null, and
// for a day number outside the calendar shown as a date: no typed text finds it.
void fnShown(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    const Variant value = storedAs(argv[0], sqlite3_value_int(argv[1]));
    const QString format = textOf(argv[2]);
    if (shownAsDateOutsideCalendar(value, format)) return sqlite3_result_null(ctx);
    resultText(ctx, shownText(value, format));
}

// kivra_text_day(value) and kivra_text_number(value): a value kept as text for a field of
// another kind (a user field's "12.03.1850" or "1250,505") read as that kind, by the readers the
// field's own sheet reads it with: a day number, a number. Null for Null and for what reads as
// none (an empty text, another tool's "ca. 1850"), so that all of these sort together and no
// range of days or numbers finds them. A number stored as such stays that number; a date field
// holds no bare number, so a number there is no day.
void fnTextDay(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) return sqlite3_result_null(ctx);
    const std::optional<double> day = dateFromTypedText(textOf(argv[0]));
    if (!day) return sqlite3_result_null(ctx);
    resultNumber(ctx, *day);
}

void fnTextNumber(sqlite3_context* ctx, int, sqlite3_value** argv) {
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_result_value(ctx, argv[0]);
    case SQLITE_TEXT:
        if (const std::optional<double> n = numberFromTypedText(textOf(argv[0])))
            return resultNumber(ctx, *n);
        [[fallthrough]];
    default:
        return sqlite3_result_null(ctx);
    }
}

struct Def {
    const char* name;
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
    bool deterministic;
};

const Def kFunctions[] = {
    {"jet_concat", 2, fnConcat, true},
    {"jet_mod", 2, fnMod, true},
    {"jet_idiv", 2, fnIDiv, true},
    {"jet_pow", 2, fnPow, true},
    {"like", 2, fnLike, true},
    {"nz", 1, fnNz, true},
    {"nz", 2, fnNz, true},
    {"jet_isnull", 1, fnIsNull, true},
    {"cstr", 1, fnCStr, true},
    {"cdbl", 1, fnCDbl, true},
    {"clng", 1, fnCLng, true},
    {"cint", 1, fnCInt, true},
    {"cdate", 1, fnCDate, true},
    {"int", 1, fnInt, true},
    {"fix", 1, fnFix, true},
    {"val", 1, fnVal, true},
    {"str", 1, fnStr, true},
    {"ucase", 1, fnUCase, true},
    {"lcase", 1, fnLCase, true},
    {"jet_left", 2, fnLeft, true},
    {"jet_right", 2, fnRight, true},
    {"mid", 2, fnMid, true},
    {"mid", 3, fnMid, true},
    {"len", 1, fnLen, true},
    {"trim", 1, fnTrim, true},
    {"ltrim", 1, fnLTrim, true},
    {"rtrim", 1, fnRTrim, true},
    {"instr", 2, fnInStr, true},
    {"instr", 3, fnInStr, true},
    {"instr", 4, fnInStr, true},
    {"space", 1, fnSpace, true},
    {"year", 1, fnDatePart<0>, true},
    {"month", 1, fnDatePart<1>, true},
    {"day", 1, fnDatePart<2>, true},
    {"hour", 1, fnDatePart<3>, true},
    {"minute", 1, fnDatePart<4>, true},
    {"second", 1, fnDatePart<5>, true},
    {"weekday", 1, fnWeekday, true},
    {"weekday", 2, fnWeekday, true},
    {"dateserial", 3, fnDateSerial, true},
    {"timeserial", 3, fnTimeSerial, true},
    {"dateadd", 3, fnDateAdd, true},
    {"datediff", 3, fnDateDiff, true},
    {"datediff", 4, fnDateDiff, true},
    {"date", 0, fnDate, false},
    {"now", 0, fnNow, false},
    {"time", 0, fnTime, false},
    {"format", 1, fnFormat, true},
    {"format", 2, fnFormat, true},
    {"kivra_key_in", 2, fnKeyIn, true},
    {"kivra_shown", 3, fnShown, true},
    // The readers follow the regional settings, which a run may change.
    {"kivra_text_day", 1, fnTextDay, false},
    {"kivra_text_number", 1, fnTextNumber, false},
};

} // namespace

KeySet::KeySet(const std::vector<qint64>& keys) {
    if (keys.empty()) return;
    const auto [lo, hi] = std::minmax_element(keys.begin(), keys.end());
    // A bitmap while it stays within some megabytes; rowids far apart go into a hash.
    if (static_cast<quint64>(*hi - *lo) < (quint64(1) << 26)) {
        m_first = *lo;
        m_bits.assign(static_cast<size_t>((*hi - *lo) / 64 + 1), 0);
        for (const qint64 k : keys)
            m_bits[static_cast<size_t>((k - m_first) / 64)] |= quint64(1) << ((k - m_first) % 64);
    } else {
        m_scattered.insert(keys.begin(), keys.end());
    }
}

bool KeySet::contains(qint64 key) const {
    if (!m_bits.empty()) {
        if (key < m_first) return false;
        const quint64 off = static_cast<quint64>(key - m_first);
        if (off / 64 >= m_bits.size()) return false;
        return (m_bits[static_cast<size_t>(off / 64)] >> (off % 64)) & 1;
    }
    return m_scattered.count(key) != 0;
}

void KeySet::bind(sqlite3_stmt* s, int index) const {
    sqlite3_bind_pointer(s, index, const_cast<KeySet*>(this), kKeySetType, nullptr);
}

int registerJetFunctions(sqlite3* db, bool utf8File) {
    int rc = sqlite3_create_collation_v2(db, "GERMAN", SQLITE_UTF8, nullptr, collateGerman, nullptr);
    void* data = utf8File ? const_cast<char*>(&kUtf8File) : nullptr;
    for (const Def& d : kFunctions) {
        if (rc != SQLITE_OK) break;
        const int flags = SQLITE_UTF8 | (d.deterministic ? SQLITE_DETERMINISTIC : 0);
        rc = sqlite3_create_function_v2(db, d.name, d.args, flags, data, d.fn, nullptr, nullptr, nullptr);
    }
    return rc;
}

} // namespace kivra::dao
