/*
 * Turns the type text of a user-defined field into a ZusatzfeldTyp and applies that type wherever
 * such a field's text is checked, written, shown or looked up. zusatzfeldTyp parses first; the
 * tag, the length limit, the number and yes/no tests and zusatzfeldValue go by its result.
 * zusatzfeldValue leads from an entered value to the stored text or to the words of a refusal, and
 * zusatzfeldDisplayText leads back from the stored text to the shown one. The lookups open the
 * kind's row of ZUSATZ through globalDatabase anew instead of keeping it, so a changed definition
 * counts from the next call on.
 */
#include "binding/comZusatzfelder.h"

#include "binding/comZusatzfelderEigenschaften.h"
#include "binding/comZusatzfelderListe.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "platform/dao/Database.h"
#include "platform/dao/JetFunctions.h"
#include "platform/dao/Recordset.h"
#include "platform/variant/VariantFormat.h"
#include "platform/variant/comExactDecimal.h"
#include "platform/variant/comRegionalSettings.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace kivra {

// Missing pieces read as empty, so an empty text gives a TEXT field with neither format nor
// length. "TEXT;30" gives length 30 and no format, "TEXT;#0.0" the format and no length, "ZAHL;5"
// the format "#0" and length 5. tagType folds the types into four, so a ZAHL or BETRAG field is
// told from plain text by type alone.
ZusatzfeldTyp zusatzfeldTyp(const QString& pic) {
    const QStringList pieces = pic.split(QLatin1Char(';'));
    ZusatzfeldTyp t;
    t.type = pieces.value(0).trimmed().toUpper();
    t.option = pieces.value(1).trimmed();
    if (t.type == QLatin1String("DATUM")) {
        t.tagType = QStringLiteral("DATUM");
    } else if (t.type == QLatin1String("JA/NEIN") || t.type == QLatin1String("JN")) {
        t.tagType = QStringLiteral("JN");
    } else if (t.type == QLatin1String("LISTE")) {
        t.tagType = QStringLiteral("LISTE");
    } else {
        t.tagType = QStringLiteral("TEXT");
        if (t.type == QLatin1String("TEXT")) {
            // A positive number limits the length; any other option is the display format.
            if (Val(t.option) > 0) {
                t.lengthText = t.option;
            } else {
                t.format = t.option;
                t.lengthText = t.type;
            }
        } else if (t.type == QLatin1String("ZAHL") || t.type == QLatin1String("BETRAG")) {
            // For the number types the option states the length; the display pattern is fixed by
            // the type.
            t.format = t.type == QLatin1String("ZAHL") ? QStringLiteral("#0") : QStringLiteral("#,##0.00");
            t.lengthText = t.option;
        } else {
            // A type of another name may itself be the length: "20;#0" gives the format "#0" and
            // length 20.
            t.format = t.option;
            t.lengthText = t.type;
        }
        // Halves go to the even neighbour under the default rounding mode, so "12.5" gives 12. A
        // number that rounds to 0 leaves the field without a limit, like no number.
        const double length = Val(t.lengthText);
        if (length > 0) t.length = static_cast<int>(std::nearbyint(length));
    }
    return t;
}

// The padding has to match the column names built from it: 7 gives "07" for FELD07, FELDNAME07 and
// PIC07.
QString zusatzfeldNumber(int number) {
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

// The format cannot hold a semicolon, as zusatzfeldTyp cut it out between two, so a reader of the
// tag may split at the semicolons again.
QString zusatzfeldTag(int number, const ZusatzfeldTyp& typ) {
    QString tag = QStringLiteral("Zusatzfeld;") + zusatzfeldNumber(number) + QLatin1Char(';') + typ.tagType;
    if (typ.tagType == QLatin1String("TEXT")) tag += QLatin1Char(';') + typ.format;
    return tag;
}

// The result is looked up as ART in ZUSATZLISTEN, so a field without an option is tied to its
// caption: renaming the field then points it at another list.
QString zusatzListName(const QString& option, const QString& caption) {
    if (!IsEmptyOrNull(option)) return option;
    if (!IsEmptyOrNull(caption)) return caption;
    return QStringLiteral("Liste");
}

namespace {

// The decimal places a number needs to be written so that it reads back as the same number:
// the shortest digits that give it again, as many as that takes.
int decimalsOf(double number) {
    // Infinity and NaN have no decimal point to count from.
    if (!std::isfinite(number)) return 0;
    // The 'f' form has no exponent, so the places can be counted after the point: 1250.505 gives
    // 3, 40 has no point and gives 0.
    QString plain = QString::number(std::fabs(number), 'f', QLocale::FloatingPointShortest);
    if (!plain.contains(QLatin1Char('.'))) return 0;
    while (plain.endsWith(QLatin1Char('0')))
        plain.chop(1);
    return static_cast<int>(plain.size() - plain.indexOf(QLatin1Char('.')) - 1);
}

// The number pattern with at least places decimals.
QString withDecimals(const QString& pattern, int places) {
    // The pattern is lengthened, never shortened: "#,##0.00" with 3 places becomes "#,##0.000",
    // "#0" with 1 becomes "#0.0", and "#,##0.00" with 1 stays as it is.
    const qsizetype point = pattern.indexOf(QLatin1Char('.'));
    const int shown = point < 0 ? 0 : static_cast<int>(pattern.size() - point - 1);
    if (places <= shown) return pattern;
    return pattern + (point < 0 ? QStringLiteral(".") : QString()) +
           QString(places - shown, QLatin1Char('0'));
}

QString refusal(const QString& text, const QList<Variant>& arguments) {
    return msgText(text, arguments);
}

QString shownValue(const Variant& value) {
    return value.isNull() ? QStringLiteral("(leer)") : CStrErrorless(value);
}

} // namespace

// The text is read as exact digits, formatted through a double, and the result read again. If the
// digits differ, the number is put together by hand from its digits. Both ways keep the rule that
// the shown text reads back as the stored number, which matters because a user may edit what the
// box shows.
QString zusatzfeldDisplayText(const QString& text, const QString& format) {
    if (format.isEmpty()) return text;
    // One character outside the four is enough to leave the text alone, so a format of another
    // sort is not applied by mistake.
    for (const QChar c : format)
        if (!QStringLiteral("#0,.").contains(c)) return text;
    // The digits as stored, every one of them: a double would keep only about fifteen.
    const std::optional<QString> exact = decimalTextFromTypedText(text);
    if (!exact) return text;
    // The sign is taken off here, so that the grouping below counts digits alone, and is put back
    // at the end.
    const QString whole = exact->section(QLatin1Char('.'), 0, 0).remove(QLatin1Char('-'));
    QString fraction = exact->section(QLatin1Char('.'), 1);
    const int places = static_cast<int>(fraction.size());
    const QString shown = shownText(Variant(exact->toDouble()), withDecimals(format, places));
    if (decimalTextFromTypedText(shown) == exact) return shown;
    // More digits than the format engine writes: the number written out whole, grouped as the
    // pattern groups, so that it still reads back as the same digits.
    const RegionalSettings settings = regionalSettings();
    // The decimals the pattern asks for at least: 2 for "#,##0.00", 0 for "#0". Shorter fractions
    // are filled with zeros, longer ones stay whole.
    const int least = format.contains(QLatin1Char('.'))
                          ? static_cast<int>(format.size() - format.indexOf(QLatin1Char('.')) - 1)
                          : 0;
    if (fraction.size() < least) fraction += QString(least - fraction.size(), QLatin1Char('0'));
    // The marks go in from the right, so an insertion does not shift the places still to come:
    // "1234567" takes one at 4, then one at 1, and becomes 1.234.567 where the mark is a point.
    // Stopping above 0 keeps a mark from leading a number of three or six digits.
    QString grouped = whole;
    if (format.contains(QLatin1Char(',')))
        for (qsizetype at = grouped.size() - 3; at > 0; at -= 3)
            grouped.insert(at, settings.thousandsSeparator);
    return (exact->startsWith(QLatin1Char('-')) ? QStringLiteral("-") : QString()) + grouped +
           (fraction.isEmpty() ? QString() : settings.decimalSeparator + fraction);
}

// The smaller limit wins: a length of 30 in a column of 20 gives 20. A result of 0 means that
// neither sets a limit, and callers must test for it before comparing.
int zusatzfeldMaxLength(const ZusatzfeldTyp& typ, int columnSize) {
    if (typ.tagType != QLatin1String("TEXT") || typ.length <= 0) return columnSize;
    return columnSize > 0 ? std::min(typ.length, columnSize) : typ.length;
}

// Asks type and not tagType, because number fields carry the tagType "TEXT".
bool zusatzfeldHoldsNumber(const ZusatzfeldTyp& typ) {
    return typ.type == QLatin1String("ZAHL") || typ.type == QLatin1String("BETRAG");
}

// Asks tagType, because both spellings of the type end in "JN" there.
bool zusatzfeldHoldsYesNo(const ZusatzfeldTyp& typ) {
    return typ.tagType == QLatin1String("JN");
}

QString zusatzfeldYesNoText(bool yes) {
    return yes ? QStringLiteral("J") : QStringLiteral("N");
}

QString zusatzfeldDateText(double day) {
    return dateToQDate(day).toString(QStringLiteral("dd.MM.yyyy"));
}

QString zusatzfeldNumberText(double number) {
    // The digits the double shows, not its binary fraction: a sum of 0.1 and 0.2 another part
    // computed as a double is 0,3, never 0,30000000000000004.
    if (const std::optional<ExactDecimal> shown = ExactDecimal::fromDouble(number)) return shown->typedText();
    // Reached when ExactDecimal has no form for the number; it is then written with just the
    // places decimalsOf counts.
    QString plain = QString::number(number, 'f', decimalsOf(number));
    // A negative zero prints with its sign, which is no form a field should hold.
    if (plain == QLatin1String("-0")) plain = QStringLiteral("0");
    return plain.replace(QLatin1Char('.'), regionalSettings().decimalSeparator);
}

// A text that reads as neither yes nor no counts as no, as an empty one does; the caller cannot
// tell the three apart from the answer.
bool zusatzfeldReadsYes(const Variant& stored) {
    if (IsEmptyOrNull(stored)) return false;
    return yesNoFromText(CStrErrorless(stored)).value_or(false);
}

// An empty refusal means the value is accepted, even when stored is Null; with a refusal, stored
// is to be ignored. Blank values are settled first, then dates and yes/no values, which return
// early. Numbers and texts go on to the common length check at the end. Without a readDate
// function a text is refused in a date field.
ZusatzfeldWert zusatzfeldValue(const ZusatzfeldTyp& typ, const QString& field, int columnSize,
                               const Variant& value,
                               const std::function<std::optional<double>(const QString&)>& readDate) {
    const bool number = zusatzfeldHoldsNumber(typ);
    const bool date = typ.tagType == QLatin1String("DATUM");
    const bool yesNo = zusatzfeldHoldsYesNo(typ);
    // TEXT and LISTE fields are left out, so a blank text stays as written there instead of
    // turning into Null.
    if ((number || date || yesNo) && IsEmptyOrNull(value)) return {Variant::null(), QString()};
    if (date) {
        // A plain number is not taken for a day: it fills neither branch and is refused below.
        std::optional<double> day;
        if (value.isString())
            day = readDate ? readDate(value.text().trimmed()) : std::nullopt;
        else if (value.isDate() && dateInCalendar(value.number()))
            day = value.number();
        if (!day) return {Variant(), unreadDateWords(shownValue(value), field)};
        // The field holds a day, as its picker does: a time would be dropped without a word.
        if (*day != std::floor(*day))
            return {
                Variant(),
                refusal(QStringLiteral("Der Wert '$0' enthält eine Uhrzeit: das Datumsfeld '$1' nimmt nur "
                                       "ein Datum auf."),
                        {shownValue(value), field})};
        return {Variant(zusatzfeldDateText(*day)), QString()};
    }
    if (yesNo) {
        // A number is yes unless it is 0, so -1 and 2 both give "J". A date is shut out, since it
        // would pass as a nonzero number.
        std::optional<bool> yes;
        if (value.isString())
            yes = yesNoFromText(value.text());
        else if (value.isBoolean() || (value.isNumeric() && !value.isDate()))
            yes = value.number() != 0;
        if (!yes)
            return {Variant(),
                    refusal(QStringLiteral("Der Wert '$0' ist für das Ja/Nein-Feld '$1' nicht lesbar."),
                            {shownValue(value), field})};
        return {Variant(zusatzfeldYesNoText(*yes)), QString()};
    }
    QString text;
    if (number) {
        // A number is stored in the field's own form, so that its length counts the number and
        // not the thousands marks or blanks it was typed or shown with ("37.417,00" is 37417).
        if (value.isString()) {
            // Read as digits, not through a double: a member number of twenty digits keeps them.
            const std::optional<QString> read = decimalTextFromTypedText(value.text());
            if (!read)
                return {Variant(),
                        refusal(QStringLiteral("Der Wert '$0' ist für das Zahlenfeld '$1' nicht lesbar."),
                                {shownValue(value), field})};
            text = QString(*read).replace(QLatin1Char('.'), regionalSettings().decimalSeparator);
        } else if (value.isNumeric() && !value.isDate() && !value.isBoolean()) {
            // Dates and booleans do not get here, or their underlying number would be stored as if
            // it had been entered.
            text = zusatzfeldNumberText(value.number());
        } else {
            return {Variant(),
                    refusal(QStringLiteral("Der Wert '$0' ist für das Zahlenfeld '$1' nicht lesbar."),
                            {shownValue(value), field})};
        }
    } else {
        text = CStrErrorless(value);
    }
    // Measured on the text as it will be stored, after a number was rewritten. A text of exactly
    // the limit passes. For a LISTE field the limit is the column's size.
    const int most = zusatzfeldMaxLength(typ, columnSize);
    if (most > 0 && text.size() > most)
        return {
            Variant(),
            refusal(QStringLiteral("Der Text für das Feld '$0' ist $1 Zeichen lang: das Feld nimmt höchstens "
                                   "$2 Zeichen auf."),
                    {field, Variant::fromLong(static_cast<qint32>(text.size())), Variant::fromLong(most)})};
    return {Variant(text), QString()};
}

// The name must be FELD and exactly two digits, in either case: "feld07" leads to PIC07 and
// FELDNAME07, while "FELD7" or another column gives none without a query. A failing query throws
// to the caller.
std::optional<ZusatzfeldDefinition> zusatzfeldDeclared(const QString& art, const QString& column) {
    static const QRegularExpression userColumn(QStringLiteral("^FELD([0-9]{2})$"),
                                               QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = userColumn.match(column);
    if (!match.hasMatch() || !globalDatabase) return std::nullopt;
    const QString nn = match.captured(1);
    dao::RecordsetPtr def = globalDatabase->OpenRecordset(
        QStringLiteral("SELECT * FROM ZUSATZ WHERE [ART]=?"), {Variant(art)}, dao::dbOpenSnapshot);
    std::optional<ZusatzfeldDefinition> found;
    const QString picColumn = QStringLiteral("PIC") + nn;
    const QString captionColumn = QStringLiteral("FELDNAME") + nn;
    // A number beyond the fields ZUSATZ has columns for gives no definition here, where reading
    // the missing column would fail.
    if (!def->isEOF() && RecordsetHasField(def, picColumn) && RecordsetHasField(def, captionColumn)) {
        const QString caption = CStrErrorless(def->value(captionColumn));
        const QString pic = CStrErrorless(def->value(picColumn));
        const ZusatzfeldTyp typ = zusatzfeldTyp(pic);
        // Plain fields have no rule a caller could apply: "TEXT" is plain, "TEXT;30" is not. A
        // ZAHL field without a length still counts, because its text must be a number.
        const bool plain =
            (typ.tagType == QLatin1String("TEXT") && !zusatzfeldHoldsNumber(typ) && typ.length <= 0) ||
            typ.tagType == QLatin1String("LISTE");
        if (!(caption + pic).trimmed().isEmpty() && !plain)
            found =
                ZusatzfeldDefinition{typ, caption.trimmed().isEmpty() ? column.toUpper() : caption.trimmed()};
    }
    def->Close();
    return found;
}

QString ZusatzfeldReading::sqlReader() const {
    switch (kind) {
    case Kind::Day:
        return dao::kTextDayFunction;
    case Kind::Number:
        return dao::kTextNumberFunction;
    case Kind::Text:
        break;
    }
    return QString();
}

// field goes into the SQL as it stands, so brackets and any qualifier are the caller's to add.
QString ZusatzfeldReading::sqlValue(const QString& field) const {
    return kind == Kind::Text ? field : sqlReader() + QLatin1Char('(') + field + QLatin1Char(')');
}

// Starts as Text and changes kind only for a declared date or number field, so each failure on the
// way ends in the reading that works on any content. An empty art, as zusatzfeldArtOfTable gives
// it, is answered without a query.
ZusatzfeldReading zusatzfeldReading(const QString& art, const QString& column) {
    ZusatzfeldReading reading;
    if (art.isEmpty()) return reading;
    try {
        if (const std::optional<ZusatzfeldDefinition> declared = zusatzfeldDeclared(art, column)) {
            if (declared->typ.tagType == QLatin1String("DATUM"))
                reading.kind = ZusatzfeldReading::Kind::Day;
            else if (zusatzfeldHoldsNumber(declared->typ))
                reading.kind = ZusatzfeldReading::Kind::Number;
        }
    } catch (...) {
        // Without the definitions the column is read as the text it holds.
    }
    return reading;
}

QString zusatzfeldArtOfTable(const QString& table) {
    return table.compare(QLatin1String("PERSONEN"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Person")
                                                                              : QString();
}

// The dialog must be given its kind before it is run, and is asked for the outcome after execModal
// returns, while it still exists.
bool showZusatzfelderDialog(const QString& art, const QString& description, int fieldCount, bool copy) {
    comZusatzfelderEigenschaften dialog;
    dialog.constructor(art, description, fieldCount, copy);
    execModal(&dialog);
    return dialog.wasChanged();
}

// The answer is all or nothing: if reading fails halfway, the captions gathered so far are
// dropped, so that a list does not mix captions and column names by chance.
QMap<QString, QString> zusatzfeldCaptions(const QString& art, int fieldCount) {
    QMap<QString, QString> captions;
    if (!globalDatabase) return captions;
    try {
        dao::RecordsetPtr def = globalDatabase->OpenRecordset(
            QStringLiteral("SELECT * FROM ZUSATZ WHERE [ART]=?"), {Variant(art)}, dao::dbOpenSnapshot);
        if (!def->isEOF()) {
            for (int n = 1; n <= fieldCount; ++n) {
                const QString column = QStringLiteral("FELDNAME") + zusatzfeldNumber(n);
                // fieldCount may be larger than the number of caption columns; the surplus is
                // skipped.
                if (!RecordsetHasField(def, column)) continue;
                const QString caption = CStrErrorless(def->value(column)).trimmed();
                if (!caption.isEmpty())
                    captions.insert(QStringLiteral("FELD") + zusatzfeldNumber(n), caption);
            }
        }
        def->Close();
    } catch (...) {
        // Without the definitions the fields keep their column names.
        captions.clear();
    }
    return captions;
}

// rs is left untouched when no kind was chosen or when the chosen kind has no row. Errors from the
// database go to the caller.
void copyZusatzfelderDefinition(const dao::RecordsetPtr& rs) {
    QString art;
    {
        // The block ends the dialog's life before the definitions are read; only the chosen name
        // outlives it.
        comZusatzfelderListe chooser;
        execModal(&chooser);
        art = chooser.chosenArt();
    }
    if (IsEmptyOrNull(art)) return;
    dao::RecordsetPtr source = globalDatabase->OpenRecordset(
        QStringLiteral("SELECT * FROM ZUSATZ WHERE [ART]=?"), {Variant(art)}, dao::dbOpenDynaset);
    // ART is excluded because it names the kind rs belongs to; copying it would turn the row into
    // one of the chosen kind.
    if (!source->isEOF()) copyFieldsByName(source, rs, QStringLiteral("ART"), false);
    source->Close();
}

} // namespace kivra
