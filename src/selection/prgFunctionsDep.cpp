#include "selection/prgFunctionsDep.h"

#include "binding/comDAORSBindTextBox.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comFileHandling.h"
#include "common/comFolders.h"
#include "common/comFunctions.h"
#include "common/comHooks.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comText.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"
#include "platform/variant/comRegionalSettings.h"

#include <QList>
#include <cmath>

namespace kivra {

namespace {

const QString standardFunction = QStringLiteral("=funktion()");
// The engine's type code of a time column, which our layer never creates but a definition may name.
constexpr int dbTimeType = 22;
// The runtime error a refusal carries: the type mismatch.
constexpr int fieldRefusalNumber = 13;

bool isTextType(int type) {
    return type == dao::dbText || type == dao::dbChar || type == dao::dbMemo;
}

// The recordset's field named like text (compared in upper case), its value as text; nothing when
// the recordset has no such field.
std::optional<QString> fieldText(const dao::RecordsetPtr& rs, const QString& name) {
    if (name.isEmpty() || !RecordsetHasField(rs, name)) return std::nullopt;
    return CStrErrorless(rs->value(name));
}

// The search-term proposal from name and first name; a blank one, or one that cannot be built
// (a table without those columns), leaves the field as it was.
void proposeSearchTerm(const dao::RecordsetPtr& rs, const QString& field) {
    try {
        const Variant vorname = rs->value(QStringLiteral("vorname"));
        QString proposal = CStrErrorless(rs->value(QStringLiteral("name"))).trimmed();
        if (!IsEmptyOrNull(vorname)) proposal += QStringLiteral(", ") + CStrErrorless(vorname).trimmed();
        const int size = rs->Fields(QStringLiteral("suchcode")).Size();
        proposal = leftWhole(proposal, size);
        if (!IsEmptyOrNull(Variant(proposal))) rs->setValue(field, Variant(proposal));
    } catch (const std::exception&) {
    }
}

// The document's file looked up again in the program's folders; stored in placeholder form, or
// marked "[???]" when it is nowhere. Files are only tested for, never opened or moved.
void findFileAgain(const dao::RecordsetPtr& rs, const QString& field) {
    QString path = CStrErrorless(rs->value(field));
    if (path.startsWith(QLatin1Char('['))) path = expandPlaceholders(path);
    if (!FileExists(path)) {
        const QString bare = GetFileName(path);
        path = bare;
        if (!bare.isEmpty()) {
            for (const char* folder :
                 {"[Kartei]\\", "[Briefordner]\\", "[Berichtordner]\\", "[Dokumente]\\"}) {
                const QString candidate = expandPlaceholders(QString::fromLatin1(folder) + bare);
                if (FileExists(candidate)) {
                    path = candidate;
                    break;
                }
            }
        }
    }
    if (FileExists(path))
        rs->setValue(field, Variant(toFolderPlaceholder(path, QStringLiteral("[Briefordner]"))));
    else
        rs->setValue(field, Variant(QStringLiteral("[???]\\") + path));
}

bool applyStandardFunction(const dao::RecordsetPtr& rs, const QString& field) {
    const QString name = field.toUpper();
    if (name == QLatin1String("SUCHBEGRIFF") || name == QLatin1String("SUCHCODE")) {
        proposeSearchTerm(rs, field);
        return true;
    }
    if (name == QLatin1String("BLZ")) return true;
    if (name == QLatin1String("DATEINAME") || name == QLatin1String("DATEI") ||
        name == QLatin1String("FILENAME")) {
        findFileAgain(rs, field);
        return true;
    }
    return false;
}

// The keywords amountKeywordFunction calculates, compared exactly as written; any other gives 0.
bool isAmountKeyword(const QString& keyword) {
    for (const char* known :
         {"Summe", "Addiere", "Produkt", "Multipliziere", "Steuer", "MwSt", "Prozent", "Bruttobetrag",
          "Brutto", "Bruttoumsatz", "Nettobetrag", "Netto", "Nettoumsatz", "MwStBetrag"})
        if (keyword == QLatin1String(known)) return true;
    return false;
}

// The value as a refusal names it.
QString shownValue(const Variant& value) {
    return value.isNull() ? QStringLiteral("(leer)") : value.toString();
}

[[noreturn]] void refuse(const QString& text, const QList<Variant>& arguments) {
    RuntimeError error = runtimeError(fieldRefusalNumber);
    error.description = msgText(text, arguments);
    throw RuntimeException(error);
}

[[noreturn]] void refuseValue(const QString& text, const Variant& value, const dao::Field& f) {
    refuse(text, {Variant(shownValue(value)), Variant(f.Name())});
}

// A field that holds the key of a person: a fraction put into it would name another person.
bool namesAPerson(const dao::Field& f) {
    const QString name = f.Name().toUpper();
    return name == QLatin1String("VKEY") || name == QLatin1String("MKEY");
}

Variant wholeNumberForField(const dao::Field& f, const Variant& value) {
    std::optional<double> number;
    if (value.isString())
        number = numberFromTypedText(value.text());
    else if (value.isNumeric() && !value.isDate() && !value.isBoolean())
        number = value.number();
    if (!number)
        refuseValue(QStringLiteral("Der Wert '$0' ist für das Zahlenfeld '$1' nicht lesbar."), value, f);
    // A fraction rounded into the field would store a number nobody typed (another person's key,
    // in VKEY and MKEY).
    if (*number != std::trunc(*number)) {
        if (namesAPerson(f))
            refuseValue(QStringLiteral("Der Wert '$0' ist keine ganze Zahl: das Feld '$1' nimmt nur den "
                                       "Schlüssel einer Person auf."),
                        value, f);
        refuseValue(QStringLiteral("Der Wert '$0' ist keine ganze Zahl: das Feld '$1' nimmt nur ganze "
                                   "Zahlen auf."),
                    value, f);
    }
    const double whole = *number;
    const int type = f.Type();
    const QString beyond = outsideRangeRefusal(shownValue(value), f.Name(), whole, wholeNumberRange(type));
    if (!beyond.isEmpty()) refuse(QStringLiteral("$0"), {Variant(beyond)});
    if (type == dao::dbLong) return Variant::fromLong(static_cast<qint32>(whole));
    return Variant::fromInteger(static_cast<qint16>(whole));
}

Variant numberForField(const dao::Field& f, const Variant& value) {
    std::optional<double> number;
    if (value.isString())
        number = numberFromTypedText(QString(value.text()).replace(QLatin1Char('O'), QLatin1Char('0')));
    else if (value.isNumeric() && !value.isDate() && !value.isBoolean())
        number = value.number();
    if (!number)
        refuseValue(QStringLiteral("Der Wert '$0' ist für das Zahlenfeld '$1' nicht lesbar."), value, f);
    return Variant(*number);
}

Variant dateForField(const dao::Field& f, const Variant& value) {
    std::optional<double> day;
    if (value.isString())
        day = dateFromTypedText(value.text());
    else if (value.isDate() && dateInCalendar(value.number()))
        day = value.number();
    if (!day) {
        RuntimeError error = runtimeError(fieldRefusalNumber);
        error.description = unreadDateWords(shownValue(value), f.Name());
        throw RuntimeException(error);
    }
    return Variant::fromDate(*day);
}

// A typed text, a copied value or a field function's result stored by the field's type, a user
// field's by its declared one.
void storeText(const dao::RecordsetPtr& rs, const QString& field, const Variant& value,
               const ZusatzfeldDefinition* declared) {
    const dao::Field f = rs->Fields(field);
    f.setValue(declared ? valueForUserField(f, *declared, value) : valueForField(f, value));
}

// An argument of BERECHNE as the number its text reads as: a blank one counts 0, any other text
// must be one.
Variant amountArgument(const QString& text) {
    if (IsEmptyOrNull(Variant(text))) return Variant(ExactDecimal().typedText());
    if (!decimalTextFromTypedText(text))
        refuse(QStringLiteral("Der Wert '$0' ist für die Funktion BERECHNE keine Zahl."), {Variant(text)});
    return Variant(text);
}

} // namespace

std::optional<bool> yesNoOfValue(const Variant& value) {
    if (value.isBoolean()) return value.number() != 0;
    if (value.isDate()) return std::nullopt;
    if (value.isNumeric()) return value.number() != 0;
    if (!value.isString()) return std::nullopt;
    // The words as a yes/no column shows them; a number only as the number readers read one, so
    // that "0.0" is no "Nein" and "2.5" no "Ja".
    const std::optional<double> number = numberFromTypedText(value.text());
    if (number) return *number != 0;
    const std::optional<bool> word = yesNoFromText(value.text());
    double read = 0;
    if (word && !textToNumber(value.text(), read)) return word;
    return std::nullopt;
}

Variant valueForUserField(const dao::Field& f, const ZusatzfeldDefinition& declared, const Variant& value) {
    const ZusatzfeldWert read =
        zusatzfeldValue(declared.typ, declared.caption, f.Size(), value, dateFromTypedText);
    if (!read.refusal.isEmpty()) refuse(read.refusal, {});
    return read.stored;
}

Variant valueForField(const dao::Field& f, const Variant& value) {
    switch (f.Type()) {
    case dao::dbText:
    case dao::dbChar: {
        const QString text = CStrErrorless(value);
        if (!textFitsSize(text, f.Size()))
            refuse(QStringLiteral("Der Text '$0' ist zu lang für das Feld '$1': es nimmt höchstens $2 "
                                  "Zeichen auf."),
                   {Variant(text), Variant(f.Name()), Variant(f.Size())});
        return Variant(text);
    }
    case dao::dbMemo:
        return Variant(CStrErrorless(value));
    case dao::dbBoolean: {
        const std::optional<bool> yes = yesNoOfValue(value);
        if (!yes)
            refuseValue(QStringLiteral("Der Wert '$0' ist für das Ja/Nein-Feld '$1' nicht lesbar."), value,
                        f);
        return Variant(*yes);
    }
    default:
        break;
    }
    // Nothing in a number or date field is Null, not 0 and not date 0.
    if (IsEmptyOrNull(value)) return Variant::null();
    switch (f.Type()) {
    case dao::dbByte:
    case dao::dbInteger:
    case dao::dbLong:
        return wholeNumberForField(f, value);
    case dao::dbSingle:
    case dao::dbDouble:
    case dao::dbCurrency:
    case dao::dbBigInt:
        return numberForField(f, value);
    case dao::dbDate:
    case dbTimeType:
        return dateForField(f, value);
    default:
        return value;
    }
}

bool isFieldRefusal(const RuntimeError& error) {
    return error.number == fieldRefusalNumber && !error.description.isEmpty();
}

bool applyFieldFunction(const dao::RecordsetPtr& rs, const QString& field, QString& functionText,
                        const ZusatzfeldDefinition* declared) {
    const QString text = functionText;
    QList<QString> parts(11);
    splitText(text, parts, QStringLiteral(","));
    if (text.contains(QLatin1Char(','))) functionText = parts[1];
    const QString name = parts[1].toUpper();

    if (name == QLatin1String("ERSETZE") || name == QLatin1String("REPLACE")) {
        const QString source = fieldText(rs, parts[2]).value_or(parts[2]);
        const QString search = IsEmptyOrNull(Variant(parts[3])) ? QStringLiteral(" ") : parts[3];
        storeText(rs, field, Variant(replace(source, search, parts[4])), declared);
        return true;
    }
    if (name == QLatin1String("KLEIN") || name == QLatin1String("LCASE")) {
        storeText(rs, field, Variant(CStrErrorless(rs->value(field)).toLower()), declared);
        return true;
    }
    if (name == QLatin1String("GROSS") || name == QLatin1String("UCASE")) {
        storeText(rs, field, Variant(CStrErrorless(rs->value(field)).toUpper()), declared);
        return true;
    }
    if (name == QLatin1String("BLZ") || name == QLatin1String("NAME")) return true;
    if (name == QLatin1String("BERECHNE")) {
        // A keyword that names no calculation would give every record 0.
        if (!isAmountKeyword(parts[2]))
            refuse(QStringLiteral("Die Rechenart '$0' der Funktion BERECHNE gibt es nicht."),
                   {Variant(parts[2])});
        const QString a = fieldText(rs, parts[3]).value_or(parts[3]);
        const QString b = fieldText(rs, parts[4]).value_or(parts[4]);
        const std::optional<ExactDecimal> result =
            amountKeywordFunction(parts[2], {amountArgument(a), amountArgument(b)});
        // A result rounded into a double would store other digits than the calculation means.
        if (!result)
            refuse(QStringLiteral("Die Funktion BERECHNE kann '$0' und '$1' nicht genau rechnen: das "
                                  "Ergebnis hätte mehr als $2 Stellen."),
                   {Variant(a), Variant(b), Variant::fromLong(ExactDecimal::mostDigits)});
        // As text in the user's form, so that every field reads it as its own typed value.
        storeText(rs, field, Variant(result->typedText()), declared);
        return true;
    }
    if (name == standardFunction.toUpper() || name == QLatin1String("STANDARD"))
        return applyStandardFunction(rs, field);
    return callHook(hooks().fieldFunction, "fieldFunction", false, *rs, field, text);
}

bool fillFieldWithString(const dao::RecordsetPtr& rs, const QString& field, const QString& content,
                         std::optional<RuntimeError>* failure, const ZusatzfeldDefinition* declared) {
    bool result = true;
    try {
        const QString lower = content.toLower();
        if (content == QLatin1String("_DELETE_")) {
            rs->setValue(field, Variant::null());
        } else if (lower == standardFunction || lower == QLatin1String("=standard")) {
            QString functionText = standardFunction;
            if (!applyFieldFunction(rs, field, functionText, declared)) {
                showMessage(
                    msgText(QStringLiteral(
                                "Für das Feld '$0' gibt es leider keine Standardfunktion für Massenupdates!"),
                            {field.toUpper()}),
                    msgInformation);
                result = false;
            }
        } else if (content.startsWith(QLatin1Char('='))) {
            QString functionText = content.mid(1);
            if (lower.startsWith(QLatin1String("=funktion("))) {
                // The closing bracket is taken as typed: the last character, whatever it is.
                functionText = content.mid(10);
                functionText.chop(1);
            }
            if (!applyFieldFunction(rs, field, functionText, declared)) {
                showMessage(msgText(QStringLiteral("Die Funktion '$0' gibt es leider nicht!"),
                                    {functionText.toUpper()}),
                            msgInformation);
                result = false;
            }
        } else if (content.startsWith(QLatin1String("_FIELD_"))) {
            // The field reads the copied value itself, not its text: a yes/no value or a number
            // copied stays what it was, and a date is no number.
            storeText(rs, field, rs->value(content.mid(7)), declared);
        } else {
            storeText(rs, field, Variant(content), declared);
        }
    } catch (const std::exception& e) {
        const RuntimeError error = failureOf(e);
        writeTrace(errorLogLine(QStringLiteral("fillFieldWithString"), error));
        if (failure) *failure = error;
    }
    return result;
}

} // namespace kivra
