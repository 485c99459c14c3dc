/*
 * Hands a condition with "[?" markers to a modal dialog and holds the text routines for such
 * markers. A statement is first flattened to one line, then cut into marker texts, and each text
 * is taken apart into label, type, default, template and else text. Separate routines work out
 * which kind of SQL literal a position lies in and write a value to suit that place. No state is
 * kept between calls; only the year words in a default depend on the current date.
 */
#include "selection/prgKomfortfilter.h"

#include "common/comModal.h"
#include "common/comText.h"
#include "platform/dao/DaoTypes.h"
#include "platform/variant/comClock.h"
#include "selection/comKomfortfilterDialog.h"

#include <QDate>

namespace kivra {

QString prgKomfortfilterTranslate(const QString& statement, QWidget* ownerForm) {
    // Only the opening "[?" is looked for, so a statement whose marker is never closed still goes
    // to the dialog.
    if (!statement.contains(QLatin1String("[?"))) return statement;
    comKomfortfilterDialog dialog(ownerForm);
    dialog.constructor(statement);
    execModal(&dialog);
    // The dialog is a local object, so its result can still be read once the modal call has
    // returned.
    return dialog.getTranslatedStatement();
}

// Reads character by character and lets only the current literal's own closing sign end it, so the
// "[" in '[x' opens nothing. The result can be passed as start for the next piece of the same
// statement. From Outside, the piece = 'O''B goes in, out and in again at its three quotes and
// ends SingleQuoted.
SqlLiteralContext sqlLiteralContextAfter(const QString& text, SqlLiteralContext start) {
    SqlLiteralContext context = start;
    for (const QChar c : text) {
        switch (context) {
        case SqlLiteralContext::Outside:
            if (c == QLatin1Char('\''))
                context = SqlLiteralContext::SingleQuoted;
            else if (c == QLatin1Char('"'))
                context = SqlLiteralContext::DoubleQuoted;
            else if (c == QLatin1Char('['))
                context = SqlLiteralContext::Bracketed;
            break;
        case SqlLiteralContext::SingleQuoted:
            if (c == QLatin1Char('\'')) context = SqlLiteralContext::Outside;
            break;
        case SqlLiteralContext::DoubleQuoted:
            if (c == QLatin1Char('"')) context = SqlLiteralContext::Outside;
            break;
        case SqlLiteralContext::Bracketed:
            if (c == QLatin1Char(']')) context = SqlLiteralContext::Outside;
            break;
        }
    }
    return context;
}

namespace {

// Accepts "-12", "+.5" and "5."; refuses "1,5", "1e3" and " 5". The comparison with '0' to '9'
// keeps out the digits of other scripts, which would not be numbers in SQL.
bool isPlainNumber(const QString& value) {
    int i = 0;
    if (i < value.size() && (value[i] == QLatin1Char('-') || value[i] == QLatin1Char('+'))) ++i;
    bool digits = false, point = false;
    for (; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits = true;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // An empty text, a sign alone or a point alone gets this far without a digit and is no number.
    return digits;
}

} // namespace

QString sqlValueInContext(const QString& value, SqlLiteralContext context, bool plainNumbers) {
    switch (context) {
    case SqlLiteralContext::SingleQuoted:
        return QString(value).replace(QLatin1Char('\''), QStringLiteral("''"));
    case SqlLiteralContext::DoubleQuoted:
        return QString(value).replace(QLatin1Char('"'), QStringLiteral("\"\""));
    case SqlLiteralContext::Bracketed:
        // A name has no escape for its closing bracket; the value stays inside the name.
        return QString(value).remove(QLatin1Char(']'));
    case SqlLiteralContext::Outside:
        break;
    }
    // With plainNumbers set, -3.5 goes in bare, while 3,5 is no plain number and becomes a quoted
    // text.
    if (plainNumbers && isPlainNumber(value)) return value;
    return dao::sqlQuote(value);
}

QString normaliseKomfortfilterStatement(const QString& statement) {
    QString text = statement;
    // The pair goes before the single characters, so one line break gives one blank. Replaced
    // singly, a blank followed by "\r\n" would become three blanks, and the single pass below
    // would leave two of them.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    // Our own text boxes keep single line feeds; they break lines all the same.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return replace(text, QStringLiteral("  "), QStringLiteral(" "));
}

// For "x [?A?] y" open is 2 and close is 5, so the text is the 1 character from position 4 and the
// scan goes on at 7. A second "[?" before the closing "?]" is part of the marker text, not a
// nested marker. On false, markers still holds the texts found before the unclosed one.
bool findKomfortfilterMarkers(const QString& normalised, QStringList& markers) {
    markers.clear();
    qsizetype scan = 0;
    for (;;) {
        const qsizetype open = normalised.indexOf(QLatin1String("[?"), scan);
        if (open < 0) return true;
        const qsizetype close = normalised.indexOf(QLatin1String("?]"), open + 2);
        if (close < 0) return false;
        markers << normalised.mid(open + 2, close - open - 2);
        scan = close + 2;
    }
}

namespace {

struct TypeWord {
    const char* word;
    KomfortfilterType type;
};

constexpr TypeWord typeWords[] = {
    {"TEXT", KomfortfilterType::Text},         {"CTEXT", KomfortfilterType::CText},
    {"INT", KomfortfilterType::Int},           {"CINT", KomfortfilterType::CInt},
    {"DOUBLE", KomfortfilterType::Double},     {"CDOUBLE", KomfortfilterType::CDouble},
    {"CHECKBOX", KomfortfilterType::CheckBox}, {"CHECKBOXX", KomfortfilterType::CheckBoxX},
    {"JANEIN", KomfortfilterType::JaNein},     {"DATE", KomfortfilterType::Date},
    {"CDATE", KomfortfilterType::CDate},       {"DATESTR", KomfortfilterType::DateStr},
    {"CDATESTR", KomfortfilterType::CDateStr}, {"TIME", KomfortfilterType::Time},
    {"CTIME", KomfortfilterType::CTime},       {"KEY", KomfortfilterType::Key},
    {"CKEY", KomfortfilterType::CKey},
};

// Gives exactly ten characters, so type words compare at a fixed width: "INT" becomes
// "INT_______", and whatever follows the tenth character is cut off.
QString padded(const QString& text) {
    return text.size() >= 10 ? text.left(10) : text + QString(10 - text.size(), QLatin1Char('_'));
}

// The word must be the whole default, in any case: in 2024 "$jahresanfang$" gives "01.01.2024",
// while a text that merely contains it is returned unchanged.
QString resolveDefault(const QString& text) {
    const QString upper = text.toUpper();
    const QString year = QString::number(currentDate().year());
    if (upper == QLatin1String("$JAHR$")) return year;
    if (upper == QLatin1String("$JAHRESANFANG$")) return QStringLiteral("01.01.") + year;
    if (upper == QLatin1String("$JAHRESENDE$")) return QStringLiteral("31.12.") + year;
    return text;
}

} // namespace

KomfortfilterMarker parseKomfortfilterMarker(const QString& markerText) {
    KomfortfilterMarker m;
    const QStringList parts = markerText.split(QLatin1Char('|'));
    // value() gives an empty string for a missing part, so a marker with only a label still
    // parses; its empty type field matches no word and leaves the type at Text.
    m.label = parts.value(0);
    m.typeField = parts.value(1);
    m.hasTemplate = parts.size() > 2;
    m.templateText = parts.value(2);
    // The else text is everything behind the third "|", further bars included.
    m.elseText = parts.size() > 3 ? parts.mid(3).join(QLatin1Char('|')) : QString();

    // Only the first ";" separates, so the default may contain further ones.
    const qsizetype semicolon = m.typeField.indexOf(QLatin1Char(';'));
    const QString typePart = semicolon < 0 ? m.typeField : m.typeField.left(semicolon);
    if (semicolon >= 0) m.defaultText = resolveDefault(m.typeField.mid(semicolon + 1));
    m.typeName = padded(typePart);

    // The type alone cannot tell an unknown word from "TEXT", since both end as Text; this flag
    // does, and only a known word gets its number read. The comparison minds case, and a number
    // must not touch a short word: "INT5" is unknown, "INT_______5" is Int with number 5.
    bool known = false;
    for (const TypeWord& w : typeWords) {
        if (padded(QString::fromLatin1(w.word)) == m.typeName) {
            m.type = w.type;
            known = true;
            break;
        }
    }
    if (known) {
        bool ok = false;
        // Read from the uncut type part, because typeName ends after ten characters.
        const int n = typePart.mid(10).trimmed().toInt(&ok);
        m.number = ok ? n : 0;
    }
    return m;
}

bool isOptionalKomfortfilterType(KomfortfilterType type) {
    switch (type) {
    case KomfortfilterType::Text:
    case KomfortfilterType::Int:
    case KomfortfilterType::Double:
    case KomfortfilterType::Date:
    case KomfortfilterType::DateStr:
    case KomfortfilterType::Time:
    case KomfortfilterType::Key:
        return false;
    // A type added to the enum counts as optional until it is listed above.
    default:
        return true;
    }
}

} // namespace kivra
