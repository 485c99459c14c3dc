#pragma once

// Persons whose user fields hold a date ("Taufe", FELD06), a number ("Anzahl", FELD04) and an
// amount ("Beitrag", FELD05) as the program writes them, beside what another tool may leave (an
// empty text, Null, a text that reads as nothing), and what a list that reads each field as its
// kind makes of them: the order, the persons a filter-bar text finds, the sum row's total.

#include "platform/dao/Dao.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace kivra::test {

struct UserFieldPerson {
    int key;
    const char* name;
    const char* taufe; // nullptr: Null
    const char* anzahl;
    const char* beitrag;
};

inline const std::vector<UserFieldPerson>& userFieldPersons() {
    static const std::vector<UserFieldPerson> persons{
        {101, "Anna", "01.01.1980", "10", "1250,505"},
        {102, "Bert", "01.03.1981", "-3", "0,1"},
        {103, "Cora", "12.03.1850", "100", "0,2"},
        {104, "Dirk", "12.03.1980", "2", "-0,001"},
        {105, "Erna", "", "9", nullptr},
        {106, "Fritz", nullptr, nullptr, "viel"},
        {107, "Gabi", "ca. 1850", "x", ""},
        {108, "Hans", nullptr, "12345678901234567890", "0,7"},
    };
    return persons;
}

// A column of a user field and the order of the persons whose value reads as its kind, ascending.
// Those whose value reads as nothing stand together before them (after them when descending).
struct UserFieldColumn {
    const char* field;
    const char* caption;
    const char* kind; // the column kind of the list settings
    QStringList ascending;
    QStringList unread;
    const char* sum; // the sum row's text; nullptr: a date has none
};

inline const std::vector<UserFieldColumn>& userFieldColumns() {
    static const std::vector<UserFieldColumn> columns{
        {"FELD06",
         "Taufe",
         "Datum",
         {"Cora", "Anna", "Dirk", "Bert"},
         {"Erna", "Fritz", "Gabi", "Hans"},
         nullptr},
        {"FELD04",
         "Anzahl",
         "Nummer",
         {"Bert", "Dirk", "Erna", "Anna", "Cora", "Hans"},
         {"Fritz", "Gabi"},
         "12.345.678.901.234.568.008,00"},
        {"FELD05",
         "Beitrag",
         "Betrag",
         {"Dirk", "Bert", "Cora", "Hans", "Anna"},
         {"Erna", "Fritz", "Gabi"},
         "1.251,504"},
    };
    return columns;
}

// What the filter bar of the date field's column finds: the days a text means, or the persons
// whose date begins with it.
struct UserFieldSearch {
    const char* typed;
    QStringList found;
};

inline const std::vector<UserFieldSearch>& userFieldDateSearches() {
    static const std::vector<UserFieldSearch> searches{
        {"1980", {"Anna", "Dirk"}}, {"3.1980", {"Dirk"}},       {"12.3.", {"Cora", "Dirk"}},
        {"120380", {"Dirk"}},       {"01.0", {"Anna", "Bert"}}, {"1850", {"Cora"}},
        {"ca", {"Gabi"}},           {"31.02.1980", {}},
    };
    return searches;
}

// The definitions of the three fields and the persons, stored in db.
inline void storeUserFieldPersons(const dao::DatabasePtr& db) {
    db->Execute(QStringLiteral("DELETE FROM ZUSATZ WHERE ART = 'Person'"));
    db->Execute(
        QStringLiteral("INSERT INTO ZUSATZ (ART, FELDNAME04, PIC04, FELDNAME05, PIC05, FELDNAME06, PIC06) "
                       "VALUES ('Person', 'Anzahl', 'ZAHL', 'Beitrag', 'BETRAG', 'Taufe', 'DATUM')"),
        dao::dbFailOnError);
    const auto value = [](const char* text) {
        return text ? Variant(QString::fromUtf8(text)) : Variant::null();
    };
    for (const UserFieldPerson& p : userFieldPersons())
        db->Execute(QStringLiteral("INSERT INTO PERSONEN ([KEY], SUCHCODE, NAME, FELD06, FELD04, FELD05) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"),
                    {Variant(p.key), Variant(QString::fromUtf8(p.name)), Variant(QString::fromUtf8(p.name)),
                     value(p.taufe), value(p.anzahl), value(p.beitrag)},
                    dao::dbFailOnError);
}

} // namespace kivra::test
