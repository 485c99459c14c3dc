/*
 * Seeds a small family into the database that the person tests run against and gives them short
 * SQL helpers to add, look up and count rows. The base window set-up runs first, because the
 * layout copy needs the start folder and the later statements and helpers share the
 * mandantDatabase handle. Apart from that, a listener widget registers itself as a form and
 * records the keys broadcast to it.
 */
#include "PersonFixture.h"

#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comFolders.h"
#include "common/comForms.h"
#include "platform/dao/Dao.h"

#include <stdexcept>

namespace kivra::test {

KeyListener::KeyListener(const QString& name, bool failing) : m_failing(failing) {
    setObjectName(name);
    registerForm(this);
}

void KeyListener::updateKEY(qint32 key) {
    // A failing listener throws before recording, so its heard list stays empty.
    if (m_failing) throw std::runtime_error("kaputt");
    heard.append(key);
}

void PersonFixture::SetUp() {
    MainWindowFixture::SetUp();
    // The program folder holds the delivered list layouts, as the installed program's does.
    test::writeFileBytes(
        getStartFolder() + QStringLiteral("/Listen.def"),
        test::readFileBytes(QStringLiteral(KIVRA_SOURCE_DIR "/resources/program/Listen.def")));
    addPerson(1, QStringLiteral("Vater"));
    addPerson(4, QStringLiteral("Mutter"));
    addPerson(2, QStringLiteral("Kind"), 1, 4);
    addPerson(3, QStringLiteral("Kind2"), 1);
    addPerson(5, QStringLiteral("Muster"));
    addPerson(6, QStringLiteral("Ohne"));
    // The birthday is bound as a date value, so no date text has to be parsed; 12.03.1980 is day
    // number 29292.
    mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET NAME='Muster', VORNAME='Hans', "
                                            "STRASSE='Hauptstr. 1', PLZ='80331', WOHNORT='München', "
                                            "GEBURTSTAG=? WHERE [KEY]=5"),
                             {Variant::fromDate(dateSerial(1980, 3, 12))}, dao::dbFailOnError);
    mandantDatabase->Execute(
        QStringLiteral("UPDATE PERSONEN SET PLZ='80331', WOHNORT='München' WHERE [KEY]=6"),
        dao::dbFailOnError);
    mandantDatabase->Execute(QStringLiteral("INSERT INTO DOKUMENTE (DKEY, FILENAME, KEYTYPE, [KEY]) "
                                            "VALUES (1, 'brief.odt', 'KEY', 5)"),
                             dao::dbFailOnError);
}

// A parent of 0 means none and is stored as Null, so key 0 can't be given as a parent.
void PersonFixture::addPerson(int key, const QString& searchTerm, int father, int mother) {
    mandantDatabase->Execute(
        QStringLiteral("INSERT INTO PERSONEN ([KEY], SUCHCODE, VKEY, MKEY) VALUES (?, ?, ?, ?)"),
        {Variant(key), Variant(searchTerm), father ? Variant(father) : Variant::null(),
         mother ? Variant(mother) : Variant::null()},
        dao::dbFailOnError);
}

bool PersonFixture::exists(int key) {
    // Exactly one row must match: a key held by two persons gives false, just like a missing one.
    return count(QStringLiteral("SELECT [KEY] FROM PERSONEN WHERE [KEY]=") + QString::number(key)) == 1;
}

QString PersonFixture::parents(int key) {
    dao::RecordsetPtr rs = mandantDatabase->OpenRecordset(
        QStringLiteral("SELECT VKEY, MKEY FROM PERSONEN WHERE [KEY]=") + QString::number(key),
        dao::dbOpenSnapshot);
    // "-" marks a missing person, while one without parents gives "/" and Kind2 (father 1, no
    // mother) gives "1/".
    if (rs->isEOF()) return QStringLiteral("-");
    return rs->Fields(0).Value().toString() + QLatin1Char('/') + rs->Fields(1).Value().toString();
}

int PersonFixture::count(const QString& statement) {
    return DCount(statement, mandantDatabase);
}

} // namespace kivra::test
