#pragma once

#include <QString>
#include <QStringList>

namespace kivra {

// One level of a print job: the fields, sizes and headings of its columns (each joined by "|"),
// its statement, and its last entry (the main level: "Ja" or "Nein" for the sum line; the
// detail level: the main column whose value links a main row to its detail rows).
struct drucklisteLevel {
    QString printdef; // main level only: the printer definition's key as text
    QString fields;
    QString sizes;
    QString headings;
    QString statement; // detail level: with the placeholder "[KEY]"; empty without details
    QString last;
    // main level only: the fields that hold a number as text (number user fields), printed as
    // stored and summed by the number they read as
    QStringList textNumbers;
};

// The print job of a stored print list, as the run builds it and the list printer prints it.
struct drucklisteSpec {
    drucklisteLevel main;
    drucklisteLevel detail;
};

// The print job of the list with the key, built from its row of DRUCKLISTEN and the query
// blocks of RELATIONEN, and the list's name. False when there is nothing to print: no such row,
// a row without main table, or a filter dialog the user cancelled. A database error on the
// definition raises DrucklisteDefinitionError with the statement that failed.
bool makeDrucklisteSpec(const QString& category, qint32 lstkey, const QString& extraWhere, QString& name,
                        drucklisteSpec& job);

struct DrucklisteDefinitionError {
    QString statement;
};

} // namespace kivra
