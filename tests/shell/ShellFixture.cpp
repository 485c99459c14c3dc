/*
 * Gives each test a database with three empty tables and takes it down again, windows first, so
 * that none of them outlives the open database. The print list helpers write through
 * globalDatabase and therefore work only between SetUp and TearDown, while stored() looks into the
 * settings file itself.
 */
#include "ShellFixture.h"

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/Workspace.h"

#include <QApplication>
#include <QFile>
#include <QWidget>

namespace kivra::test {

namespace {

void addTable(const dao::DatabasePtr& db, const QString& name, const QList<std::pair<QString, int>>& fields) {
    dao::TableDef def = db->CreateTableDef(name);
    for (const auto& [field, type] : fields) {
        // Only text fields take a length; for the other types the size follows from the type, so 0
        // is passed.
        dao::Field f = def.CreateField(field, type, type == dao::dbText ? 255 : 0);
        // A DAO text field refuses an empty string unless this is set, and it has to be set before
        // the field is appended.
        if (type == dao::dbText) f.setAllowZeroLength(true);
        def.AppendField(f);
    }
    db->AppendTableDef(def);
}

} // namespace

void ShellFixture::SetUp() {
    dbPath = dataFolder() + QStringLiteral("/kivra.mdb");
    dao::DatabasePtr db = dao::jetWorkspace.CreateDatabase(dbPath);
    addTable(db, QStringLiteral("DRUCKLISTEN"),
             {{QStringLiteral("LSTKEY"), dao::dbLong},
              {QStringLiteral("NAME"), dao::dbText},
              {QStringLiteral("CATEGORY"), dao::dbText}});
    addTable(db, QStringLiteral("REPORTS"),
             {{QStringLiteral("REPKEY"), dao::dbLong},
              {QStringLiteral("NAME"), dao::dbText},
              {QStringLiteral("CATEGORY"), dao::dbText}});
    addTable(db, QStringLiteral("OPTIONEN"),
             {{QStringLiteral("TAG"), dao::dbText}, {QStringLiteral("VALUE"), dao::dbText}});
    // Both handles share one database object, so a row written through one is seen through the
    // other and a single Close serves both.
    globalDatabase = db;
    mandantDatabase = db;
}

void ShellFixture::TearDown() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        w->hide();
        w->deleteLater();
    }
    QApplication::processEvents();
    // Outside an event loop deleteLater waits for one; the next test must not find these windows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The handle is still null if SetUp failed before assigning it.
    if (globalDatabase) globalDatabase->Close();
    globalDatabase.reset();
    mandantDatabase.reset();
}

// The values are bound to the placeholders, so a name with an apostrophe needs no escaping.
void ShellFixture::addPrintList(int key, const QString& name, const QString& category) {
    globalDatabase->Execute(
        QStringLiteral("INSERT INTO DRUCKLISTEN (LSTKEY, NAME, CATEGORY) VALUES (?, ?, ?)"),
        {key, name, category});
}

void ShellFixture::removePrintLists() {
    globalDatabase->Execute(QStringLiteral("DELETE FROM DRUCKLISTEN"));
}

bool ShellFixture::stored(const QString& section, const QString& key) {
    QSettings settings(settingsFilePath(QStringLiteral("Kivra")), QSettings::IniFormat);
    settings.beginGroup(section);
    // Looks for the key's presence, not its value, and ignores case, so "job" finds "Job"; a
    // missing section has no keys and gives false.
    for (const QString& k : settings.childKeys())
        if (k.compare(key, Qt::CaseInsensitive) == 0) return true;
    return false;
}

} // namespace kivra::test
