/*
 * Builds the database rows and the small person sheet that tests of the user-defined fields run
 * on. SetUp stores one person under KEY 1, and both the sheet and the row helpers address that row
 * by its fixed key. The helpers work through globalDatabase with SQL of their own, so a test can
 * prepare definitions and values, and read results back, without going through the sheet's
 * recordset.
 */
#include "UserFieldFixture.h"

#include "binding/comZusatzfelder.h"
#include "common/comDatabaseHandles.h"
#include "common/comForms.h"
#include "platform/dao/Dao.h"

#include <QStringList>

namespace kivra::test {

// The person with KEY 1 has to be stored before the sheet is built, since the recordset opened
// here is the one later refreshes load from.
kivPersonenEigenschaften::kivPersonenEigenschaften(qint16 fieldCount) {
    setObjectName(QStringLiteral("kivPersonenEigenschaften"));
    registerForm(this);
    resize(800, 500);
    for (int i = 0; i < 2; ++i) {
        tabControl[i] = new QWidget(this);
        tabControl[i]->setObjectName(QStringLiteral("tabControl"));
        // Both pages carry the same object name, so the Index property is what tells them apart.
        tabControl[i]->setProperty("Index", i);
        tabControl[i]->setGeometry(0, 0, 800, 500);
    }
    labNoFields = new QLabel(QStringLiteral("Es wurden noch keine Zusatzfelder definiert!"), tabControl[1]);
    labNoFields->setObjectName(QStringLiteral("labNoFields"));
    rs = globalDatabase->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN WHERE KEY=1"),
                                       dao::dbOpenDynaset);
    zusatz = new comZusatzfelderController(this);
    zusatz->initialize(this, QStringLiteral("tabControl"), 1, 0, fieldCount);
}

void kivPersonenEigenschaften::updateZusatzfelderPerson() {
    ++updates;
    // The fields are brought in line with the definitions first, then filled from the open person
    // row.
    zusatz->update(QStringLiteral("Person"));
    zusatz->initFieldsWithSrcRS(*rs);
}

void UserFieldTest::SetUp() {
    MainWindowFixture::SetUp();
    globalDatabase->Execute(
        QStringLiteral("INSERT INTO PERSONEN (KEY, SUCHCODE, NAME) VALUES (1, 'MEIER', 'Meier')"));
}

void UserFieldTest::TearDown() {
    MainWindowFixture::TearDown();
}

// Names, marks and values grow in the same pass, so each ? meets its own column; an empty map
// inserts ART alone.
void UserFieldTest::define(const QString& art, const QMap<QString, Variant>& columns) {
    QStringList names{QStringLiteral("ART")};
    QStringList marks{QStringLiteral("?")};
    dao::Params values{Variant(art)};
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        names << it.key();
        marks << QStringLiteral("?");
        values << it.value();
    }
    globalDatabase->Execute(QStringLiteral("INSERT INTO ZUSATZ (%1) VALUES (%2)")
                                .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                            values, dao::dbFailOnError);
}

void UserFieldTest::addChoice(const QString& list, const QString& text, int sort) {
    globalDatabase->Execute(QStringLiteral("INSERT INTO ZUSATZLISTEN (ART, INHALT, SORT) VALUES (?, ?, ?)"),
                            {list, text, sort}, dao::dbFailOnError);
}

void UserFieldTest::setPersonField(int number, const Variant& value) {
    globalDatabase->Execute(
        QStringLiteral("UPDATE PERSONEN SET FELD%1=? WHERE KEY=1").arg(zusatzfeldNumber(number)), {value},
        dao::dbFailOnError);
}

Variant UserFieldTest::personField(int number) {
    return globalDatabase
        ->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN WHERE KEY=1"), dao::dbOpenSnapshot)
        ->value(QStringLiteral("FELD") + zusatzfeldNumber(number));
}

// Gives a default Variant when the kind has no row, so a test can ask without defining it first.
Variant UserFieldTest::definition(const QString& art, const QString& column) {
    dao::RecordsetPtr rs = globalDatabase->OpenRecordset(QStringLiteral("SELECT * FROM ZUSATZ WHERE ART=?"),
                                                         {Variant(art)}, dao::dbOpenSnapshot);
    return rs->isEOF() ? Variant() : rs->value(column);
}

} // namespace kivra::test
