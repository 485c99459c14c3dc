#pragma once

#include "platform/dao/DaoTypes.h"

#include "platform/variant/Variant.h"

#include <QMap>
#include <QString>
#include <functional>
#include <optional>

namespace kivra {

// User-defined fields: per record kind one row of ZUSATZ holds the captions (FELDNAME01..30), the
// types (PIC01..30) and four column positions (TAB1..TAB4); ZUSATZLISTEN holds the choices of list
// fields; the values are text in the record's columns FELD01 and following.

// A field's type as its type column states it: "type;option;ignored", both pieces trimmed, the
// type compared in upper case, the option keeping its case.
struct ZusatzfeldTyp {
    QString type;       // the type piece in upper case
    QString option;     // the option piece as typed, trimmed
    QString tagType;    // "TEXT", "LISTE", "DATUM" or "JN"
    QString format;     // the display format of a TEXT field ("" for none)
    QString lengthText; // the text the length rule of a text box reads
    int length = 0;     // the length it gives, rounded (0: none given)
};
ZusatzfeldTyp zusatzfeldTyp(const QString& pic);

// A defined user field: its type and the caption the user knows it by (its column name when it
// has none).
struct ZusatzfeldDefinition {
    ZusatzfeldTyp typ;
    QString caption;
};
// The definition of the user field in column ("FELD07") of the kind; none when the kind defines
// no such field, or when the field is a text or list without a length of its own, which takes
// any text its column holds. A definition that cannot be read is an error to the caller.
std::optional<ZusatzfeldDefinition> zusatzfeldDeclared(const QString& art, const QString& column);

// How a list reads the column of a user field when it sorts, searches and sums it: a date field
// (kept as "dd.MM.yyyy") by its day, a number field (ZAHL, BETRAG, kept in the regional form) by
// its number, every other field as its text. What reads as no day or number (nothing, an empty
// text, another tool's "ca. 1850") reads as Null: such rows sort together, before the others in
// ascending order, and no range finds them.
struct ZusatzfeldReading {
    enum class Kind { Text, Day, Number };
    Kind kind = Kind::Text;
    // The SQL function that reads the stored text as the kind ("kivra_text_day"); empty for a text.
    QString sqlReader() const;
    // The SQL that reads field (SQL as the caller writes it, "[FELD06]") as the kind: a day
    // number, a number, or the field itself for a text.
    QString sqlValue(const QString& field) const;
};
// The reading of column ("FELD06") of the kind's user fields (art "Person"); text for any column
// that is no defined date or number field, and when the definitions cannot be read.
ZusatzfeldReading zusatzfeldReading(const QString& art, const QString& column);
// The kind whose user fields the table's records hold ("PERSONEN": "Person"); empty for a table
// without user fields.
QString zusatzfeldArtOfTable(const QString& table);

// The one rule for what a user field holds, whichever way the value comes: the sheet's controls,
// the mass change (typed, copied, a field function), and how the sheet shows it.
//
// The most characters the field's text may have: its own length, within the column's size
// (columnSize 0: no limit of the column).
int zusatzfeldMaxLength(const ZusatzfeldTyp& typ, int columnSize);
// Whether the field holds a number (ZAHL, BETRAG) or a yes/no value (JA/NEIN, JN).
bool zusatzfeldHoldsNumber(const ZusatzfeldTyp& typ);
bool zusatzfeldHoldsYesNo(const ZusatzfeldTyp& typ);
// The forms a user field writes: a yes/no value as "J" or "N", a date as "dd.MM.yyyy", a number
// in the user's regional form with every decimal it has and no thousands marks ("1250,505").
QString zusatzfeldYesNoText(bool yes);
QString zusatzfeldDateText(double day);
QString zusatzfeldNumberText(double number);
// A stored yes/no text read in any form (yesNoFromText): "J", "Ja", "Wahr", "-1" are yes.
bool zusatzfeldReadsYes(const Variant& stored);
// The text the field stores for a value, or the words that refuse it (field names the field):
// a text longer than the field's length; in a number field a text numberFromTypedText does not
// read, or a value that is no number; in a date field a value that is no date of the calendar,
// or one with a time of day; in a yes/no field anything that is no yes/no value. A text is kept
// as written; a number (typed or not), a date or a yes/no value is written in the field's form,
// and a number field's length counts that form ("37.417,00" typed is "37417", five characters).
// Nothing (Null, a blank text) is Null in a number, date or yes/no field.
struct ZusatzfeldWert {
    Variant stored;
    QString refusal;
};
// readDate reads a date from a text as the program's date fields read a typed one.
ZusatzfeldWert zusatzfeldValue(const ZusatzfeldTyp& typ, const QString& field, int columnSize,
                               const Variant& value,
                               const std::function<std::optional<double>(const QString&)>& readDate);

// "Zusatzfeld;07;TEXT;#0", "Zusatzfeld;03;LISTE", "Zusatzfeld;05;DATUM", "Zusatzfeld;01;JN".
QString zusatzfeldTag(int number, const ZusatzfeldTyp& typ);
// The two-digit number of a field ("07").
QString zusatzfeldNumber(int number);
// The list of a LISTE field: the option, else the field's caption, else "Liste".
QString zusatzListName(const QString& option, const QString& caption);
// A field's text as a TEXT field with the display format shows it: a number pattern (only "#",
// "0", "," and ".") shows a text that numberFromTypedText reads, with at least the decimals the
// number has, so that what is shown reads back as the same number ("2,5" under "#0" is "2,5",
// "1250,505" under "#,##0.00" is "1.250,505"); every other text, and every other format, shows
// unchanged.
QString zusatzfeldDisplayText(const QString& text, const QString& format);

// The definition dialog of the kind, modal over the main window; true when the user stored the
// definitions with OK.
bool showZusatzfelderDialog(const QString& art, const QString& description, int fieldCount, bool copy);

// The captions of the kind's user fields that have one, by column ("FELD01" -> "Taufdatum"), for
// the fields 1 to fieldCount; empty when the definitions cannot be read.
QMap<QString, QString> zusatzfeldCaptions(const QString& art, int fieldCount);

// Lets the user choose another kind's definitions and copies them, all but ART, into the
// definition row rs (in edit mode); nothing is stored here.
void copyZusatzfelderDefinition(const dao::RecordsetPtr& rs);

} // namespace kivra
