#pragma once

#include "platform/dao/DaoTypes.h"

#include <QMap>
#include <QString>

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
};
ZusatzfeldTyp zusatzfeldTyp(const QString& pic);

// "Zusatzfeld;07;TEXT;#0", "Zusatzfeld;03;LISTE", "Zusatzfeld;05;DATUM", "Zusatzfeld;01;JN".
QString zusatzfeldTag(int number, const ZusatzfeldTyp& typ);
// The two-digit number of a field ("07").
QString zusatzfeldNumber(int number);
// The list of a LISTE field: the option, else the field's caption, else "Liste".
QString zusatzListName(const QString& option, const QString& caption);
// A field's text as a TEXT field with the display format shows it: a number pattern (only "#",
// "0", "," and ".") shows a text that reads as a number in the user's form; every other text,
// and every other format, shows unchanged.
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
