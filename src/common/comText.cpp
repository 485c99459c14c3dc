/*
 * Offers text helpers for splitting, replacing, filling placeholders and transliterating, together
 * with the date and amount functions that are chosen by a keyword. Table replacements and variable
 * placeholders run through the one replace loop, while field placeholders are found in a single
 * pass that asks a lookup for each name. Amounts are computed as exact decimals, with an empty
 * result meaning that a number did not fit. The functions share no state; a caller passes in the
 * variables, the record or the arguments each time.
 */
#include "common/comText.h"

#include "common/comBusyCancelScope.h"
#include "common/comConvert.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Recordset.h"
#include "platform/variant/comClock.h"
#include "platform/variant/comCodepage.h"
#include "platform/variant/comTypedText.h"

#include <QDate>
#include <QThread>
#include <QTime>
#include <cmath>
#include <random>

namespace kivra {

namespace {

// The pairs run in order, each over the result of the ones before. A longer search text must
// therefore stand before a shorter one it contains, and a replacement must not hold a later search
// text unless that is wanted.
QString applyTable(QString text, std::initializer_list<std::pair<const char16_t*, const char16_t*>> table) {
    for (const auto& [from, to] : table)
        text = replace(text, QString::fromUtf16(from), QString::fromUtf16(to));
    return text;
}

bool isAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

// Names ignoring case mean both names in capitals. For plain ASCII names (nearly all of them)
// Qt's case-insensitive compare gives the same answer without building two upper-case copies,
// which matters for the engine's lookups in every row of a long report.
bool sameNameIgnoringCase(const QString& a, const QString& b) {
    if (isAscii(a) && isAscii(b)) return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
    // Capitals can change the length of a name ("ß" becomes "SS"), so the sizes may be compared
    // only in the ASCII case above.
    return a.toUpper() == b.toUpper();
}

} // namespace

bool containsAnyChar(const QString& text, const QString& chars) {
    for (const QChar c : chars)
        if (text.contains(c)) return true;
    return false;
}

// The caller sizes the list beforehand; slot 0 is left alone and slots 1 to the end are filled.
// Pieces cut at a delimiter are trimmed, the remainder is not. "a ; b; c" split at ";" into a list
// of size 3 gives "a" and "b" and returns " c"; with size 5 slot 3 gets " c", slot 4 is empty and
// "" is returned.
QString splitText(const QString& text, QList<QString>& parts, const QString& delimiter) {
    // An empty delimiter would be found at position 0 every time and cut nothing off, so the slots
    // are emptied and the whole text is returned as the remainder.
    if (delimiter.isEmpty()) {
        for (qsizetype i = 1; i < parts.size(); ++i)
            parts[i].clear();
        return text;
    }
    QString rest = text;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const qsizetype at = rest.indexOf(delimiter);
        if (at >= 0) {
            parts[i] = rest.left(at).trimmed();
            rest = rest.mid(at + delimiter.size());
        } else {
            parts[i] = rest;
            rest.clear();
        }
    }
    return rest;
}

QString replace(const QString& text, const QString& find, const QString& with) {
    // An empty search text is found at every position, so the loop below would never end.
    if (find.isEmpty()) return text;
    QString result = text;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = result.indexOf(find, from);
        if (at < 0) break;
        result = result.left(at) + with + result.mid(at + find.size());
        // Continues behind the inserted text, so a replacement that contains the search text is
        // not replaced again: "a" by "aa" ends after one step for each "a".
        from = at + with.size();
    }
    return result;
}

// Names must match in case here, unlike in getVariantVariable. Each row works on the result of the
// earlier rows, so a value that itself holds "<Name>" is filled in when the row Name comes later
// in the list, and stays as it is when that row came earlier.
QString replacePlaceholders(const QString& text, const QList<TemplateVariable>& variables) {
    if (!text.contains(QLatin1Char('<'))) return text;
    QString result = text;
    for (const TemplateVariable& row : variables) {
        result = replace(result, QLatin1Char('<') + row.name + QLatin1Char('>'), row.value);
        if (!result.contains(QLatin1Char('<'))) break;
    }
    return result;
}

// Reads only the original text and appends to a separate result, so a field value that contains
// "<...>" is not expanded again. An empty lookup function returns the text unchanged.
QString replaceFieldPlaceholders(const QString& text, const FieldLookup& record, const QString& prefix) {
    if (!record) return text;
    const QString open = QLatin1Char('<') + prefix;
    QString result;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype at = text.indexOf(open, pos);
        if (at < 0) break;
        const qsizetype nameStart = at + open.size();
        const qsizetype close = text.indexOf(QLatin1Char('>'), nameStart);
        // Without a closing ">" no further placeholder can follow; the remainder is copied after
        // the loop.
        if (close < 0) break;
        const QString name = text.mid(nameStart, close - nameStart);
        std::optional<Variant> value;
        // A "<" inside the name means that the first one was ordinary text. In "a < b <Ort>" with
        // no prefix, the name found first is " b <Ort"; it is not looked up, and the search goes
        // on to find "<Ort>".
        if (!name.isEmpty() && !name.contains(QLatin1Char('<'))) value = record(name);
        if (value) {
            result += QStringView(text).mid(pos, at - pos);
            result += CStrErrorless(*value);
            pos = close + 1;
        } else {
            // Not a field: keep the "<" and look for the next placeholder right after it.
            result += QStringView(text).mid(pos, at + 1 - pos);
            pos = at + 1;
        }
    }
    result += QStringView(text).mid(pos);
    return result;
}

QString replaceFieldPlaceholders(const QString& text, dao::Recordset& record, const QString& prefix) {
    return replaceFieldPlaceholders(
        text,
        [&record](const QString& name) -> std::optional<Variant> {
            // A DaoError while the field is fetched or read means "not a field", so the
            // placeholder stays visible in the text instead of ending the whole replacement.
            try {
                return record.Fields(name).Value();
            } catch (const dao::DaoError&) {
                return std::nullopt;
            }
        },
        prefix);
}

// A capital umlaut gives a capital and a small letter whatever follows it: "ÄRGER" becomes
// "AeRGER".
QString transliterateText(const QString& text) {
    return applyTable(text, {
                                {u"ä", u"ae"}, {u"ö", u"oe"}, {u"ü", u"ue"}, {u"Ä", u"Ae"}, {u"Ö", u"Oe"},
                                {u"Ü", u"Ue"}, {u"ß", u"ss"}, {u"á", u"a"},  {u"à", u"a"},  {u"â", u"a"},
                                {u"é", u"e"},  {u"è", u"e"},  {u"ê", u"e"},  {u"ó", u"o"},  {u"ò", u"o"},
                                {u"ô", u"o"},  {u"ø", u"o"},  {u"ú", u"u"},  {u"ù", u"u"},  {u"û", u"u"},
                                {u"Á", u"A"},  {u"À", u"A"},  {u"Â", u"A"},  {u"É", u"E"},  {u"È", u"E"},
                                {u"Ê", u"E"},  {u"Ó", u"O"},  {u"Ò", u"O"},  {u"Ô", u"O"},  {u"Ú", u"U"},
                                {u"Ù", u"U"},  {u"Û", u"U"},
                            });
}

QString transliteratePrintText(const QString& text) {
    // "m²" has to come before "²": "20 m²" becomes "20 qm", while with the order reversed it would
    // end as "20 m2".
    return applyTable(transliterateText(text), {{u"€", u"EUR"}, {u"m²", u"qm"}, {u"²", u"2"}});
}

// Repairs text whose OEM bytes were read as Windows-1252. It cannot tell such a character from a
// genuine one, so a real "á" becomes "ß"; apply it only to text known to come from that source.
QString oemToAnsiUmlauts(const QString& text) {
    return applyTable(text, {
                                {u"\u201E", u"ä"},
                                {u"\u201D", u"ö"},
                                {u"\u0081", u"ü"},
                                {u"\u017D", u"Ä"},
                                {u"\u2122", u"Ö"},
                                {u"\u0161", u"Ü"},
                                {u"\u00E1", u"ß"},
                            });
}

// An unknown keyword gives the date back unchanged, as does a date that cannot be turned into a
// calendar day. "Alter" is the exception among the keywords: it returns a number of years, not a
// date.
double dateKeywordFunction(const QString& keyword, double date) {
    if (keyword == QLatin1String("Alter")) {
        if (date <= 0) return date;
        int y, m, d;
        splitDate(date, y, m, d);
        // Counts calendar years and ignores day and month: any date in 2000 gives 24 throughout
        // 2024.
        return currentDate().year() - y;
    }
    const QDate day = dateToQDate(date);
    if (!day.isValid()) return date;
    // The stepping keywords keep the time of day.
    const double time = timeOfDate(date);
    const auto stepped = [&](const QDate& to) { return joinDayAndTime(dateFromQDate(to), time); };
    // The whole-number division finds the quarter: August gives (8 - 1) / 3 = 2, and 2 * 3 + 1 = 7
    // is July. This keyword and "Halbjahr" return the bare day without the time.
    if (keyword == QLatin1String("Quartalsbeginn"))
        return dateFromQDate(QDate(day.year(), (day.month() - 1) / 3 * 3 + 1, 1));
    if (keyword == QLatin1String("Halbjahr"))
        return dateFromQDate(QDate(day.year(), day.month() <= 6 ? 1 : 7, 1));
    if (keyword == QLatin1String("Jahresanfang")) return stepped(QDate(day.year(), 1, 1));
    if (keyword == QLatin1String("Jahresende")) return stepped(QDate(day.year(), 12, 31));
    if (keyword == QLatin1String("Monatsanfang")) return stepped(QDate(day.year(), day.month(), 1));
    if (keyword == QLatin1String("Monatsende"))
        return stepped(QDate(day.year(), day.month(), day.daysInMonth()));
    return date;
}

namespace {

// An amount argument as the exact number it means: a text by the number reader, its digits kept;
// a double by the digits it shows. None for a number of more digits than a decimal holds.
std::optional<ExactDecimal> amountOf(const Variant& value) {
    if (value.isString() && decimalTextFromTypedText(value.text()))
        return ExactDecimal::fromTypedText(value.text());
    return ExactDecimal::fromDouble(CDblErrorless(value));
}

} // namespace

// Sums and products take up to four arguments, 0 to 3. The percentage keywords take up to three
// pairs of amount and rate in 0 to 5 and the number of decimal places in 6. An unknown keyword or
// a missing first argument or pair gives zero; no value at all means that a number or result did
// not fit.
std::optional<ExactDecimal> amountKeywordFunction(const QString& keyword, const QList<Variant>& args) {
    const auto given = [&args](int i) { return i < args.size() && !args[i].isMissing(); };
    const bool sum = keyword == QLatin1String("Summe") || keyword == QLatin1String("Addiere");
    if (sum || keyword == QLatin1String("Produkt") || keyword == QLatin1String("Multipliziere")) {
        if (!given(0)) return ExactDecimal();
        std::optional<ExactDecimal> result = amountOf(args[0]);
        // Stops at the first gap: when argument 1 is missing, arguments 2 and 3 are not looked at.
        for (int i = 1; i < 4 && given(i) && result; ++i) {
            const std::optional<ExactDecimal> next = amountOf(args[i]);
            result = !next ? std::nullopt : sum ? result->plus(*next) : result->times(*next);
        }
        return result;
    }
    const ExactDecimal hundred = ExactDecimal::fromWhole(100);
    // Each pair as amount a and rate r; none where the exact result does not fit, and a pair whose
    // rate divides by zero (-100 for the net amount) counts nothing.
    std::function<std::optional<ExactDecimal>(const ExactDecimal&, const ExactDecimal&, int)> pair;
    if (keyword == QLatin1String("Steuer") || keyword == QLatin1String("MwSt") ||
        keyword == QLatin1String("Prozent"))
        pair = [&](const ExactDecimal& a, const ExactDecimal& r, int places) -> std::optional<ExactDecimal> {
            // Multiplies first and divides last, here and in the other formulas, so decimal places
            // are given up only once, in the final division.
            const std::optional<ExactDecimal> product = a.times(r);
            return product ? product->dividedBy(hundred, places) : std::nullopt;
        };
    else if (keyword == QLatin1String("Bruttobetrag") || keyword == QLatin1String("Brutto") ||
             keyword == QLatin1String("Bruttoumsatz"))
        pair = [&](const ExactDecimal& a, const ExactDecimal& r, int places) -> std::optional<ExactDecimal> {
            // The gross amount is a * (100 + r) / 100: 200 at 19 gives 200 * 119 / 100 = 238.
            const std::optional<ExactDecimal> rate = hundred.plus(r);
            const std::optional<ExactDecimal> product = rate ? a.times(*rate) : std::nullopt;
            return product ? product->dividedBy(hundred, places) : std::nullopt;
        };
    else if (keyword == QLatin1String("Nettobetrag") || keyword == QLatin1String("Netto") ||
             keyword == QLatin1String("Nettoumsatz"))
        pair = [&](const ExactDecimal& a, const ExactDecimal& r, int places) -> std::optional<ExactDecimal> {
            // The net amount is a * 100 / (100 + r): 238 at 19 gives 23800 / 119 = 200.
            const std::optional<ExactDecimal> rate = hundred.plus(r);
            if (rate && rate->isZero()) return ExactDecimal();
            const std::optional<ExactDecimal> product = rate ? a.times(hundred) : std::nullopt;
            return product ? product->dividedBy(*rate, places) : std::nullopt;
        };
    else if (keyword == QLatin1String("MwStBetrag"))
        pair = [&](const ExactDecimal& a, const ExactDecimal& r, int places) -> std::optional<ExactDecimal> {
            // The tax contained in a gross amount is a * r / (100 + r): 238 at 19 gives 4522 / 119
            // = 38.
            const std::optional<ExactDecimal> rate = hundred.plus(r);
            if (r.isZero() || (rate && rate->isZero())) return ExactDecimal();
            const std::optional<ExactDecimal> product = rate ? a.times(r) : std::nullopt;
            return product ? product->dividedBy(*rate, places) : std::nullopt;
        };
    else
        return ExactDecimal();
    if (!given(0) || !given(1)) return ExactDecimal();
    const int places = given(6) ? static_cast<qint16>(CLngErrorless(args[6])) : 2;
    if (places < 0 || places > ExactDecimal::mostDigits) return std::nullopt;
    std::optional<ExactDecimal> total = ExactDecimal();
    for (int p = 0; p < 3 && total; ++p) {
        // A later pair counts only when its rate is given. A gap skips just that pair, so the
        // third still counts without the second.
        if (p > 0 && !given(2 * p + 1)) continue;
        const std::optional<ExactDecimal> a = amountOf(args[2 * p]);
        const std::optional<ExactDecimal> r = amountOf(args[2 * p + 1]);
        const std::optional<ExactDecimal> v = a && r ? pair(*a, *r, places) : std::nullopt;
        // Each pair already has its final number of places when it is added, so the total is the
        // sum of the single amounts as they would be shown. One pair that does not fit makes the
        // whole total empty and ends the loop.
        total = v ? total->plus(*v) : std::nullopt;
    }
    return total;
}

// Writes two bytes for each Windows-1252 byte c: k ^ r and r ^ c, with r drawn at random and k
// being the first byte of the previous pair (0 at the start). Reading back takes r as k ^ first
// byte and c as r ^ second byte. With c = 65 and r = 19 the pair is 19, 82, and k becomes 19. The
// same text gives a different result on each draw.
QString scrambleText(const QString& text) {
    std::mt19937 rng(static_cast<std::mt19937::result_type>(QTime::currentTime().msecsSinceStartOfDay()) ^
                     std::random_device{}());
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const QByteArray codes = toWindows1252(text);
    QByteArray out;
    out.reserve(codes.size() * 2);
    int k = 0;
    for (const char ch : codes) {
        // Taken as unsigned, so c lies in 0 to 255 like r. A negative value would never equal r,
        // and the test below would miss a zero byte.
        const int c = static_cast<unsigned char>(ch);
        int r = 0;
        do {
            r = static_cast<int>(std::nearbyint(unit(rng) * 255));
        } while ((k ^ r) == 0 || (r ^ c) == 0);
        out.append(static_cast<char>(k ^ r));
        out.append(static_cast<char>(r ^ c));
        k ^= r;
    }
    return fromWindows1252(out);
}

// The windows keep painting while the program waits, through the running command's one turn.
void Wait(qint32 milliseconds) {
    if (milliseconds <= 0) return;
    if (milliseconds <= 100) {
        QThread::msleep(static_cast<unsigned long>(milliseconds));
        comBusyCancelScope::letEventsRun();
        return;
    }
    // Longer waits are rounded to whole slices of 100 ms, with halves going to the even count in
    // the default rounding mode: 260 waits three slices, 250 only two. Events get a turn after
    // each slice, and the time they take adds to the wait.
    const auto slices = static_cast<qint64>(std::nearbyint(milliseconds / 100.0));
    for (qint64 i = 0; i < slices; ++i) {
        QThread::msleep(100);
        comBusyCancelScope::letEventsRun();
    }
}

qsizetype findVariableIgnoringCase(const QList<TemplateVariable>& variables, const QString& name) {
    for (qsizetype i = 0; i < variables.size(); ++i)
        if (sameNameIgnoringCase(variables[i].name, name)) return i;
    return -1;
}

// A missing variable and one with an empty value both read as ""; findVariableIgnoringCase tells
// them apart with -1.
QString getVariantVariable(const QList<TemplateVariable>& variables, const QString& name) {
    const qsizetype i = findVariableIgnoringCase(variables, name);
    return i >= 0 ? variables[i].value : QString();
}

// Compares names exactly, with case. 0 is the answer both for the first row and for a missing
// name, so a caller that must know the difference has to compare the name of row 0 itself.
qint16 findVariableIndex(const QList<TemplateVariable>& variables, const QString& name) {
    // A table holds at most 32,767 rows; a name found only beyond that reads as missing.
    const qsizetype last = qMin<qsizetype>(variables.size(), 32767);
    for (qsizetype i = 0; i < last; ++i)
        if (variables[i].name == name) return static_cast<qint16>(i);
    return 0;
}

} // namespace kivra
