/*
 * Gives each derived test a PERSONEN table of three rows and its own state of the hooks, then runs
 * templates through the report engine by way of files in the data folder. SetUp saves the whole
 * hooks struct before it clears three of its entries, and TearDown puts that copy back, so a test
 * may install hooks of its own. run() reads databases and variables when it is called, so a test
 * can change either of them between SetUp and run().
 */
#include "ReportTestSupport.h"

#include "reports/comTemplateEngine.h"
#include "support/DbFixture.h"
#include "support/TestEnv.h"

#include <QFile>

namespace kivra::test {

void ReportTest::SetUp() {
    m_savedHooks = hooks();
    hooks().templateSetFunction = nullptr;
    hooks().templateRecordFunction = nullptr;
    hooks().templateFunction = nullptr;
    db = createTestDatabase();
    makeTable(db, QStringLiteral("PERSONEN"),
              {{"KEY", dao::dbLong},
               {"NAME", dao::dbText, 30},
               {"VORNAME", dao::dbText, 30},
               {"GESCHLECHT", dao::dbText, 1},
               {"BETRAG", dao::dbDouble},
               {"GEBURTSTAG", dao::dbDate},
               {"NOTIZ", dao::dbMemo}},
              {QStringLiteral("KEY")}, FirstIndex::Unique);
    addPerson(1, QStringLiteral("Abel"), QStringLiteral("Anna"), QStringLiteral("W"), Variant(1.5));
    addPerson(2, QStringLiteral("Berg"), QStringLiteral("Bernd"), QStringLiteral("M"), Variant(2.0));
    addPerson(3, QStringLiteral("Cramer"), QStringLiteral("Clara"), QStringLiteral("W"), Variant::null());
    databases = {db};
    // One default-built entry, so the list that run() passes on is not empty and a test can fill
    // index 0.
    variables = {TemplateVariable{}};
}

void ReportTest::TearDown() {
    // TearDown also runs after a SetUp that failed, when db may still be null.
    if (db) db->Close();
    hooks() = m_savedHooks;
}

void ReportTest::addPerson(int key, const QString& name, const QString& vorname, const QString& geschlecht,
                           const Variant& betrag, const Variant& notiz) {
    // GEBURTSTAG is not among the columns, so a test that needs a birthday has to set it itself.
    db->Execute(QStringLiteral("INSERT INTO PERSONEN (KEY, NAME, VORNAME, GESCHLECHT, BETRAG, NOTIZ) "
                               "VALUES (?, ?, ?, ?, ?, ?)"),
                {Variant(key), Variant(name), Variant(vorname), Variant(geschlecht), betrag, notiz},
                dao::dbFailOnError);
}

QString ReportTest::templatePath(const QString& extension) const {
    return dataFolder() + QStringLiteral("/vorlage") + extension;
}

QString ReportTest::outputPath() const {
    return dataFolder() + QStringLiteral("/bericht.html");
}

QString ReportTest::run(const QByteArray& templ, QByteArray* out, const QString& extension,
                        bool transliterate) {
    writeFileBytes(templatePath(extension), templ);
    // Removed first, so the bytes read back can't come from an earlier run in the same test.
    QFile::remove(outputPath());
    const QString answer =
        generateReportFile(templatePath(extension), outputPath(), databases, variables, transliterate, false);
    if (out) *out = readFileBytes(outputPath());
    return answer;
}

} // namespace kivra::test
