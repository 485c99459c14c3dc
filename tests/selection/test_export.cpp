// The export: target names, the file writers read back, the run through its dialogs into each
// kind of target, the remembered field choice, the export definitions and their prompts.

#include "support/DbFixture.h"
#include "support/ExportAnswers.h"
#include "support/KilledWriter.h"
#include "support/LogCapture.h"
#include "support/ReadBack.h"
#include "support/RunningTicks.h"
#include "support/ScriptedAnswerer.h"
#include "support/SlowQuery.h"
#include "support/StickMount.h"
#include "support/TestEnv.h"
#include "support/TurnLedger.h"
#include "support/Widgets.h"

#include "common/comBusyCancelScope.h"
#include "common/comInputBox.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comProgramInfo.h"
#include "common/comRegistry.h"
#include "common/comTickCount.h"
#include "platform/dao/Recordset.h"
#include "platform/grid/KivGridView.h"
#include "platform/isam/DbfWriter.h"
#include "platform/isam/ExportText.h"
#include "platform/isam/ExportWriter.h"
#include "platform/isam/XlsxWriter.h"
#include "platform/variant/comTempFiles.h"
#include "platform/zip/ZipArchive.h"
#include "selection/comExport.h"
#include "selection/comExportFelderUndZiel.h"
#include "selection/comExportQuelle.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <csignal>
#include <iostream>
#include <mutex>
#include <optional>
#include <shapefil.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kivra {
namespace {

using test::chooseFields;
using test::choosePath;
using test::ScriptedAnswerer;
using test::type;

const QString kOK = QStringLiteral("Export erfolgreich abgeschlossen!");

QString readText(const QString& path) {
    return QString::fromUtf8(test::readFileBytes(path));
}

// The sheet of an .xlsx file as XML text.
QString sheetXml(const QString& path) {
    const QString folder = test::dataFolder() + QStringLiteral("/xlsx-") + QFileInfo(path).baseName();
    QDir(folder).removeRecursively();
    const zip::UnpackResult r = zip::unpack(path, folder, {});
    EXPECT_TRUE(r.opened) << r.error.toStdString();
    return readText(folder + QStringLiteral("/xl/worksheets/sheet1.xml"));
}

// The rows of an exported file as field name -> text (see below).
using FileRows = QList<QMap<QString, QString>>;
FileRows readDbfFile(const QString& path);

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = test::openFreshDatabase();
        test::makeTable(db, QStringLiteral("PERSONEN"),
                        {{"KEY", dao::dbLong},
                         {"NAME", dao::dbText, 20},
                         {"VORNAME", dao::dbText, 20},
                         {"GEBURTSTAG", dao::dbDate},
                         {"NOTIZ", dao::dbMemo},
                         {"_INTERN", dao::dbLong}},
                        {QStringLiteral("KEY")}, test::FirstIndex::Unique);
        test::makeTable(db, QStringLiteral("EXPDEFS"),
                        {{"NAME", dao::dbText, 50},
                         {"FELDER", dao::dbMemo},
                         {"MANDDB", dao::dbBoolean},
                         {"SQLSTMT", dao::dbMemo}});
        addPerson(1, QStringLiteral("Abel"), QStringLiteral("Anna"), dateSerial(1950, 3, 1),
                  QStringLiteral("a \"b\", c"));
        addPerson(2, QStringLiteral("Brandt"), QStringLiteral("Bernd"), dateSerial(1960, 12, 24), QString());
        addPerson(3, QStringLiteral("O'Brien"), QString(), 0, QStringLiteral("<b>&</b>"));
        addPerson(4, QStringLiteral("Dörr"), QStringLiteral("Dana"), dateSerial(1999, 1, 2),
                  QStringLiteral("€"));
        folder = test::dataFolder() + QStringLiteral("/out/");
        QDir().mkpath(folder);
    }
    void TearDown() override { test::closeHandles(); }

    void addPerson(int key, const QString& name, const QString& vorname, double born, const QString& notiz) {
        db->Execute(QStringLiteral("INSERT INTO PERSONEN (KEY, NAME, VORNAME, GEBURTSTAG, NOTIZ, _INTERN) "
                                   "VALUES (?, ?, ?, ?, ?, 7)"),
                    {Variant(key), Variant(name), vorname.isNull() ? Variant::null() : Variant(vorname),
                     born ? Variant::fromDate(born) : Variant::null(),
                     notiz.isNull() ? Variant::null() : Variant(notiz)},
                    dao::dbFailOnError);
    }
    dao::RecordsetPtr persons() {
        return db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN ORDER BY KEY"), dao::dbOpenDynaset);
    }
    Variant lookUp(const QString& sql) {
        auto rs = db->OpenRecordset(sql, dao::dbOpenSnapshot);
        return rs->isEOF() ? Variant::missing() : rs->Fields(0).Value();
    }

    dao::DatabasePtr db;
    QString folder;
};

// ---- names --------------------------------------------------------------------------------

TEST(ExportNames, ADBaseFileCutsNamesToEightOtherFormatsKeepThemWholeAndAllMakeThemUnique) {
    const struct {
        const char* format;
        QStringList fields;
        QStringList expected;
    } cases[] = {
        {"dBase IV", {"VORNAME1", "VORNAME12"}, {"VORNAME1", "VORNAME2"}},
        {"dBase IV", {"P.NAME", "Q.NAME"}, {"NAME_P", "NAME_Q"}},
        {"dBase IV", {"PERSONEN.VORNAME", "KINDER.VORNAME"}, {"VORNAME_", "VORNAME1"}},
        {"FoxPro 2.6", {"GEBURTSTAG", "GEBURTSTAGSORT", "GEBURTSTAGX"}, {"GEBURTST", "GEBURTS1", "GEBURTS2"}},
        {"dBase III", {"a", "A"}, {"a", "A1"}},
        {"Excel 8.0", {"GEBURTSTAG", "PERSONEN.VORNAME"}, {"GEBURTSTAG", "VORNAME_PERSONEN"}},
        {"Excel 8.0", {"P.NAME", "NAME_P"}, {"NAME_P", "NAME_P1"}},
        {"HTML Export", {"GEBURTSTAGSORT"}, {"GEBURTSTAGSORT"}},
        {"Text", {"STERBEDATUM"}, {"STERBEDATUM"}},
        {"Access 2000", {"STERBEDATUM", "sterbedatum"}, {"STERBEDATUM", "sterbedatum1"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(comExportTargetNames(c.fields, QString::fromLatin1(c.format)), c.expected)
            << c.format << ": " << c.fields.join(QLatin1Char(',')).toStdString();
}

TEST(ExportNames, PatternAndExtensionFollowTheFirstWord) {
    EXPECT_EQ(exportFormatOf(QStringLiteral("dBase IV")).extension, QStringLiteral(".DBF"));
    EXPECT_EQ(exportFormatOf(QStringLiteral("Excel 8.0")).pattern, QStringLiteral("*.xlsx"));
    EXPECT_EQ(exportFormatOf(QStringLiteral("HTML Export")).pattern, QStringLiteral("*.html"));
    EXPECT_EQ(exportFormatOf(QStringLiteral("Outlook 9.0")).pattern, QStringLiteral("*.*"));
    EXPECT_TRUE(exportFormatWritable(QStringLiteral("FoxPro 2.6")));
    EXPECT_FALSE(exportFormatWritable(QStringLiteral("Lotus WK4")));
    EXPECT_FALSE(exportFormatWritable(QStringLiteral("Exchange 4.0")));
}

// ---- writers ------------------------------------------------------------------------------

std::vector<isam::ExportField> sampleFields() {
    return {{"NAME", dao::dbText, 10},
            {"ZAHL", dao::dbDouble, 8},
            {"TAG", dao::dbDate, 8},
            {"JA", dao::dbBoolean, 1},
            {"NOTIZ", dao::dbMemo, 0}};
}

void writeSample(isam::ExportFormat format, const QString& path, const QString& table,
                 const std::vector<std::vector<Variant>>& rows, bool finish = true) {
    auto w = isam::createExportWriter(format);
    w->begin(path, table);
    for (const auto& f : sampleFields())
        w->field(f);
    for (const auto& r : rows)
        w->row(r);
    if (finish) w->finish();
}

// Built on use: day numbers need the program's date base, which is set up at start.
std::vector<std::vector<Variant>> sampleRows() {
    return {
        {Variant("Müller \"M\""), Variant(1.5), Variant::fromDate(dateSerial(2001, 2, 3)), Variant(true),
         Variant(QString(254, QLatin1Char('x')))},
        {Variant::null(), Variant::null(), Variant::null(), Variant(false), Variant("<a & 'b'>")},
    };
}

TEST(ExportWriters, TextFileIsUtf8WithQuotedTextsAndCrLf) {
    const QString path = test::dataFolder() + QStringLiteral("/t.txt");
    writeSample(isam::ExportFormat::Text, path, QStringLiteral("t.txt"), {sampleRows()[1]});
    EXPECT_EQ(readText(path), QStringLiteral("\"NAME\",\"ZAHL\",\"TAG\",\"JA\",\"NOTIZ\"\r\n"
                                             ",,,0,\"<a & 'b'>\"\r\n"));
    writeSample(isam::ExportFormat::Text, path, QStringLiteral("t.txt"), {sampleRows()[0]});
    EXPECT_TRUE(readText(path).contains(QStringLiteral("\"Müller \"\"M\"\"\",1.5,\"2001-02-03\",-1,\"xxx")));
}

TEST(ExportWriters, HtmlEscapesEveryValue) {
    const QString path = test::dataFolder() + QStringLiteral("/t.html");
    writeSample(isam::ExportFormat::Html, path, QStringLiteral("<Liste>"), sampleRows());
    const QString page = readText(path);
    EXPECT_TRUE(page.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    EXPECT_TRUE(page.contains(QStringLiteral("<title>&lt;Liste&gt;</title>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<th>NAME</th><th>ZAHL</th>")));
    EXPECT_TRUE(
        page.contains(QStringLiteral("<td>Müller &quot;M&quot;</td><td>1.5</td><td>2001-02-03</td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<td>&lt;a &amp; &#39;b&#39;&gt;</td>")));
    EXPECT_FALSE(page.contains(QStringLiteral("<a &")));
}

TEST(ExportWriters, DbfReadsBackWithItsTypesAndCodePage) {
    const QString path = test::dataFolder() + QStringLiteral("/liste.DBF");
    writeSample(isam::ExportFormat::DBase, path, QStringLiteral("liste"), sampleRows());
    DBFHandle h = DBFOpen(QFile::encodeName(path).constData(), "rb");
    ASSERT_TRUE(h);
    EXPECT_EQ(DBFGetRecordCount(h), 2);
    EXPECT_EQ(DBFGetFieldCount(h), 5);
    EXPECT_STREQ(DBFGetCodePage(h), "LDID/87");
    char name[12];
    int width = 0, decimals = 0;
    EXPECT_EQ(DBFGetFieldInfo(h, 0, name, &width, &decimals), FTString);
    EXPECT_STREQ(name, "NAME");
    EXPECT_EQ(width, 10);
    DBFGetFieldInfo(h, 4, name, &width, &decimals);
    EXPECT_EQ(width, 10); // a memo field holds the number of the memo's block in liste.dbt
    EXPECT_EQ(DBFGetNativeFieldType(h, 4), 'M');
    EXPECT_EQ(DBFGetNativeFieldType(h, 2), 'D');
    EXPECT_EQ(DBFGetNativeFieldType(h, 3), 'L');
    // "Müller "M"" fills the field's 10 characters, in Windows-1252.
    EXPECT_EQ(QByteArray(DBFReadStringAttribute(h, 0, 0)), QByteArray("M\xfcller \"M\""));
    EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(h, 0, 1), 1.5);
    EXPECT_STREQ(DBFReadStringAttribute(h, 0, 2), "20010203");
    EXPECT_STREQ(DBFReadLogicalAttribute(h, 0, 3), "T");
    EXPECT_TRUE(DBFIsAttributeNULL(h, 1, 0));
    EXPECT_TRUE(DBFIsAttributeNULL(h, 1, 1));
    DBFClose(h);
    const FileRows rows = readDbfFile(path);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value(QStringLiteral("NOTIZ")), QString(254, QLatin1Char('x')));
    EXPECT_EQ(rows[1].value(QStringLiteral("NOTIZ")), QStringLiteral("<a & 'b'>"));
    const QByteArray bytes = test::readFileBytes(path);
    EXPECT_EQ(bytes.at(0), '\x83'); // dBase III with a memo file
    int y = 0, m = 0, d = 0;
    splitDate(todayAsDate(), y, m, d);
    const char header[3] = {static_cast<char>(y - 1900), static_cast<char>(m), static_cast<char>(d)};
    EXPECT_EQ(bytes.mid(1, 3), QByteArray(header, 3));
}

TEST(ExportWriters, DbfRefusesARowWithACharacterOutsideTheCodePage) {
    const QString path = test::dataFolder() + QStringLiteral("/cp.dbf");
    auto w = isam::createExportWriter(isam::ExportFormat::DBase);
    w->begin(path, QStringLiteral("cp"));
    w->field({QStringLiteral("NAME"), dao::dbText, 20});
    EXPECT_THROW(w->row({Variant(QStringLiteral("Łódź"))}), isam::IsamError);
    w->row({Variant(QStringLiteral("Köln €"))});
    w->finish();
    DBFHandle h = DBFOpen(QFile::encodeName(path).constData(), "rb");
    ASSERT_TRUE(h);
    EXPECT_EQ(DBFGetRecordCount(h), 1);
    EXPECT_EQ(QByteArray(DBFReadStringAttribute(h, 0, 0)), QByteArray("K\xf6ln \x80"));
    DBFClose(h);
}

TEST(ExportWriters, XlsxHasOneSheetNamedByTheTableAndAHeaderRow) {
    const QString path = test::dataFolder() + QStringLiteral("/liste.xlsx");
    writeSample(isam::ExportFormat::Excel, path, QStringLiteral("liste"), sampleRows());
    const QString sheet = sheetXml(path);
    EXPECT_TRUE(sheet.contains(QStringLiteral("<t>NAME</t>"))) << sheet.left(400).toStdString();
    EXPECT_TRUE(sheet.contains(QStringLiteral("Müller &quot;M&quot;")) ||
                sheet.contains(QStringLiteral("Müller \"M\"")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("<v>1.5</v>")));
    EXPECT_TRUE(sheet.contains(QString::number(dateSerial(2001, 2, 3))));
    const QString folder = test::dataFolder() + QStringLiteral("/xlsx-liste");
    EXPECT_TRUE(
        readText(folder + QStringLiteral("/xl/workbook.xml")).contains(QStringLiteral("name=\"liste\"")));
    EXPECT_EQ(isam::excelSheetName(QStringLiteral("a/b:c*?[d]")), QStringLiteral("a_b_c___d_"));
    EXPECT_EQ(isam::excelSheetName(QString(40, QLatin1Char('x'))).size(), 31);
    // What the workbook's XML cannot carry, and no character cut in two at the length.
    EXPECT_EQ(isam::excelSheetName(QStringLiteral("a") + QChar(0xFFFF) + QChar(1) + QStringLiteral("b")),
              QStringLiteral("a__b"));
    EXPECT_EQ(isam::excelSheetName(QString(30, QLatin1Char('x')) + QStringLiteral("😀")),
              QString(30, QLatin1Char('x')));
}

TEST(ExportWriters, AnUnfinishedExportLeavesTheOldFileAndNoTraces) {
    const struct {
        isam::ExportFormat format;
        const char* file;
        const char* memo; // the memo file a dBase table of the sample's memo column has beside it
    } cases[] = {{isam::ExportFormat::Text, "alt.txt", nullptr},
                 {isam::ExportFormat::Html, "alt.html", nullptr},
                 {isam::ExportFormat::DBase, "alt.dbf", "alt.dbt"},
                 {isam::ExportFormat::DBaseIV, "alt.DBF", "alt.dbt"},
                 {isam::ExportFormat::FoxPro, "alt.dbf", "alt.fpt"},
                 {isam::ExportFormat::Excel, "alt.xlsx", nullptr}};
    for (const auto& c : cases) {
        const QString dir = test::dataFolder() + QStringLiteral("/keep-") + QString::fromLatin1(c.file) +
                            QString::fromLatin1(c.memo ? c.memo : "");
        QDir().mkpath(dir);
        const QString path = dir + QLatin1Char('/') + QString::fromLatin1(c.file);
        const QString memo = c.memo ? dir + QLatin1Char('/') + QString::fromLatin1(c.memo) : QString();
        const int files = c.memo ? 2 : 1;
        test::writeFileBytes(path, "old content");
        if (c.memo) test::writeFileBytes(memo, "old memo");
        writeSample(c.format, path, QStringLiteral("alt"), sampleRows(), /*finish=*/false);
        EXPECT_EQ(test::readFileBytes(path), QByteArray("old content")) << c.file;
        if (c.memo) EXPECT_EQ(test::readFileBytes(memo), QByteArray("old memo")) << c.memo;
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), files) << c.file;
        writeSample(c.format, path, QStringLiteral("alt"), sampleRows());
        EXPECT_NE(test::readFileBytes(path), QByteArray("old content")) << c.file;
        if (c.memo) EXPECT_NE(test::readFileBytes(memo), QByteArray("old memo")) << c.memo;
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), files) << c.file;
    }
}

TEST(ExportWriters, ExcelRefusesATextLongerThanACell) {
    const QString path = test::dataFolder() + QStringLiteral("/lang.xlsx");
    auto w = isam::createExportWriter(isam::ExportFormat::Excel);
    w->begin(path, QStringLiteral("lang"));
    w->field({QStringLiteral("A"), dao::dbText, 10});
    w->field({QStringLiteral("NOTIZ"), dao::dbMemo, 0});
    EXPECT_THROW(w->row({Variant("erste"), Variant(QString(32768, QLatin1Char('m')))}), isam::IsamError);
    w->row({Variant("zweite"), Variant("kurz")});
    w->finish();
    const QString sheet = sheetXml(path);
    EXPECT_FALSE(sheet.contains(QStringLiteral("erste")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("zweite")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("<row r=\"2\"")));
    EXPECT_FALSE(sheet.contains(QStringLiteral("<row r=\"3\"")));
}

// Every check comes before a row's first cell, counting a text as the file writes it: a row
// refused only once escaped (a NUL and each "_" that begins a "_xHHHH_" sequence written as 7
// characters) leaves no cell, the next row takes the next sheet row, and the refusal is German.
// Whatever is written reads back as it was, read from the left as Excel reads the escapes.
TEST(ExportWriters, AnExcelRowIsCheckedAsWrittenAndEveryTextReadsBackAsItWas) {
    const int limit = 32767;
    const QString nul(QChar(0));
    const struct {
        QString text;
        bool whole;
    } cases[] = {
        {QString(limit - 7, QLatin1Char('a')) + QStringLiteral("_x0041_"), false},
        {QString(limit - 1, QLatin1Char('a')) + nul, false},
        {QString(limit - 13, QLatin1Char('a')) + QStringLiteral("_x0041_x0042_"), false},
        {QString(limit - 7, QLatin1Char('a')) + QStringLiteral("\t\x01\r\n_x_"), true},
        {QStringLiteral("_x0041_"), true},
        {QStringLiteral("_x0041_x0042_"), true},
        {QStringLiteral("__x0041__x004a_x"), true},
        {QStringLiteral("_x0041") + nul + QStringLiteral("x0042_"), true},
        {QStringLiteral("_x0041\x01_x0042\x1f"), true},
        {QStringLiteral("A") + nul + QStringLiteral("b"), true},
        {QStringLiteral("Łódź 😀"), true},
        // Units XML 1.0 forbids, as another tool may store them: written as Excel's escapes, the
        // "_" before one kept literal as before a control character.
        {QStringLiteral("A") + QChar(0xFFFF) + QStringLiteral("B") + QChar(0xFFFE), true},
        {QStringLiteral("_x0041") + QChar(0xFFFF) + QStringLiteral("_x0042") + QChar(0xFFFE), true},
        {QString(limit - 7, QLatin1Char('a')) + QChar(0xFFFF), true},
        {QString(limit - 6, QLatin1Char('a')) + QChar(0xFFFF), false},
    };
    const QString path = test::dataFolder() + QStringLiteral("/escape.xlsx");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        auto w = isam::createExportWriter(isam::ExportFormat::Excel);
        w->begin(path, QStringLiteral("liste"));
        w->field({QStringLiteral("NAME"), dao::dbText, 20});
        w->field({QStringLiteral("NOTIZ"), dao::dbMemo, 0});
        w->row({Variant("Eins"), Variant("erste")});
        QString refusal;
        try {
            w->row({Variant("Zwei"), Variant(c.text)});
        } catch (const isam::IsamError& e) {
            refusal = e.description();
        }
        // The next person without a name: no cell of the refused row may stand beside it.
        w->row({Variant::null(), Variant("dritte")});
        w->finish();
        EXPECT_EQ(refusal.isEmpty(), c.whole) << refusal.toStdString();
        if (!c.whole)
            EXPECT_TRUE(
                refusal.startsWith(QStringLiteral("Der Wert '%1…' im Feld 'NOTIZ' kann nicht "
                                                  "vollständig übertragen werden: länger als die 32767 "
                                                  "Zeichen einer Excel-Zelle")
                                       .arg(c.text.left(40))))
                << refusal.toStdString();
        const test::ReadBack file = test::readBack(QStringLiteral("xlsx"), path);
        ASSERT_TRUE(file.error.isEmpty()) << file.error.toStdString();
        QList<QStringList> expected{{"NAME", "NOTIZ"}, {"Eins", "erste"}};
        if (c.whole) expected.append({QStringLiteral("Zwei"), c.text});
        expected.append({QString(), QStringLiteral("dritte")});
        ASSERT_EQ(file.rows.size(), expected.size());
        for (int r = 0; r < expected.size(); ++r) {
            EXPECT_EQ(file.rows[r].value(0), expected[r].value(0)) << r;
            EXPECT_EQ(file.rows[r].value(1).size(), expected[r].value(1).size()) << r;
            EXPECT_EQ(file.rows[r].value(1).toUcs4(), expected[r].value(1).toUcs4()) << r;
        }
    }
}

using test::FileSizeLimit;

const struct {
    isam::ExportFormat format;
    const char* suffix;
} kFileFormats[] = {{isam::ExportFormat::Text, "txt"},
                    {isam::ExportFormat::Html, "html"},
                    {isam::ExportFormat::DBase, "dbf"},
                    {isam::ExportFormat::Excel, "xlsx"}};

// Rows enough for some tens of kilobytes in every format, as the run writes them: a row that
// fails is counted and the next one follows; true when the file was put in place.
bool writeManyRows(isam::ExportFormat format, const QString& path, int* failedRows = nullptr) {
    auto w = isam::createExportWriter(format);
    w->begin(path, QStringLiteral("voll"));
    for (const auto& f : sampleFields())
        w->field(f);
    int failed = 0;
    for (int i = 0; i < 300; ++i) {
        try {
            w->row({Variant(QStringLiteral("Zeile %1").arg(i)), Variant(i + 0.25),
                    Variant::fromDate(dateSerial(2000, 1, 1) + i), Variant(i % 2 == 0),
                    Variant(QStringLiteral("Notiz %1 ").arg(i).repeated(20))});
        } catch (const isam::IsamError&) {
            ++failed;
        }
    }
    if (failedRows) *failedRows = failed;
    try {
        w->finish();
        return true;
    } catch (const isam::IsamError&) {
        return false;
    }
}

TEST(ExportWriters, AFullDiskKeepsTheOldFileAndFails) {
    // The limits cut the file early, late in the rows, and (the workbook's packed file being
    // small) only in the library's own temporary files.
    for (const rlim_t limit : {rlim_t{1000}, rlim_t{20000}, rlim_t{60000}}) {
        for (const auto& c : kFileFormats) {
            const QString dir = test::dataFolder() + QStringLiteral("/voll-%1-%2").arg(c.suffix).arg(limit);
            QDir().mkpath(dir);
            const QString path = dir + QStringLiteral("/liste.") + QString::fromLatin1(c.suffix);
            test::writeFileBytes(path, "old content");
            bool written = true;
            {
                FileSizeLimit full(limit);
                written = writeManyRows(c.format, path);
            }
            EXPECT_FALSE(written) << c.suffix << " " << limit;
            EXPECT_EQ(test::readFileBytes(path), QByteArray("old content")) << c.suffix << " " << limit;
            EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden),
                      QStringList{"liste." + QString::fromLatin1(c.suffix)})
                << c.suffix << " " << limit;
        }
    }
    // The same rows fit without the limit: the failures above were the disk's.
    for (const auto& c : kFileFormats) {
        int failed = -1;
        EXPECT_TRUE(writeManyRows(
            c.format, test::dataFolder() + QStringLiteral("/frei.") + QString::fromLatin1(c.suffix),
            &failed));
        EXPECT_EQ(failed, 0) << c.suffix;
    }
}

TEST(ExportWriters, ALinkIsFollowedAndAWriteProtectedFileIsRefused) {
    enum Kind { Plain, Link, Protected, LinkToProtected };
    const struct {
        Kind kind;
        const char* name;
    } targets[] = {
        {Plain, "plain"}, {Link, "link"}, {Protected, "protected"}, {LinkToProtected, "link-protected"}};
    for (const auto& c : kFileFormats) {
        for (const auto& t : targets) {
            const QString root = test::dataFolder() + QStringLiteral("/%1-%2").arg(t.name, c.suffix);
            const QString file = QStringLiteral("liste.") + QString::fromLatin1(c.suffix);
            QDir().mkpath(root + QStringLiteral("/ziel"));
            QDir().mkpath(root + QStringLiteral("/echt"));
            const QString real = root + QStringLiteral("/echt/") + file;
            test::writeFileBytes(real, "old content");
            const bool linked = t.kind == Link || t.kind == LinkToProtected;
            const bool locked = t.kind == Protected || t.kind == LinkToProtected;
            QString target = real;
            if (linked) {
                target = root + QStringLiteral("/ziel/") + file;
                ASSERT_TRUE(QFile::link(QStringLiteral("../echt/") + file, target));
            }
            // Rights the user sees: read-only for all, or the owner's read and write only.
            ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), locked ? 0444 : 0640), 0);
            const std::string label = std::string(t.name) + " " + c.suffix;
            try {
                writeSample(c.format, target, QStringLiteral("liste"), sampleRows());
                EXPECT_FALSE(locked) << label;
            } catch (const isam::IsamError& e) {
                EXPECT_TRUE(locked) << label << ": " << e.description().toStdString();
                EXPECT_EQ(e.description(),
                          QStringLiteral("Die Datei '%1' ist schreibgeschützt und wird nicht überschrieben.")
                              .arg(target));
            }
            if (locked)
                EXPECT_EQ(test::readFileBytes(real), QByteArray("old content")) << label;
            else
                EXPECT_NE(test::readFileBytes(real), QByteArray("old content")) << label;
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, locked ? 0444u : 0640u) << label;
            if (linked) {
                EXPECT_TRUE(QFileInfo(target).isSymLink()) << label;
                EXPECT_EQ(QFileInfo(target).canonicalFilePath(), QFileInfo(real).canonicalFilePath())
                    << label;
            }
            // A dBase table's memo file stands beside the name the user chose.
            const QStringList memo = c.format == isam::ExportFormat::DBase && !locked
                                         ? QStringList{QStringLiteral("liste.dbt")}
                                         : QStringList();
            EXPECT_EQ(
                QDir(root + QStringLiteral("/echt")).entryList(QDir::Files | QDir::Hidden | QDir::System),
                QStringList{file} + (linked ? QStringList() : memo))
                << label;
            EXPECT_EQ(
                QDir(root + QStringLiteral("/ziel")).entryList(QDir::Files | QDir::Hidden | QDir::System),
                linked ? QStringList{file} + memo : QStringList())
                << label;
        }
    }
}

// A folder (or a link to one) named as the target is refused when the writer starts, before a row
// is written; nothing is left beside it.
// What another account may plant at the chosen name or swap in while the export is written: a
// link of its own at the name, a link renamed over the temporary. Nothing of the user's outside
// the folder (the diary) is read or changed, the chosen file keeps what it held, and the user
// is told. Another account's link is made as root and handed over; without root that case is
// skipped.
TEST(ExportWriters, NothingAnotherAccountPlantsOrSwapsSendsTheExportElsewhere) {
    const bool asRoot = ::geteuid() == 0;
    enum Attack { ForeignLinkAtName, LinkOverTemporary };
    const struct {
        Attack attack;
        const char* name;
        bool needsRoot;
        const char* told;
    } attacks[] = {
        {ForeignLinkAtName, "fremder-verweis", true, "ist eine Verknüpfung eines anderen Kontos"},
        {LinkOverTemporary, "getauscht", false, "wurde während des Schreibens ausgetauscht"},
    };
    for (const auto& c : kFileFormats) {
        for (const auto& a : attacks) {
            if (a.needsRoot && !asRoot) continue;
            const std::string label = std::string(a.name) + " " + c.suffix;
            const QString root = test::dataFolder() + QStringLiteral("/%1-%2").arg(a.name, c.suffix);
            const QString folder = root + QStringLiteral("/geteilt");
            const QString diary = root + QStringLiteral("/privat/tagebuch.") + QString::fromLatin1(c.suffix);
            QDir().mkpath(folder);
            QDir().mkpath(root + QStringLiteral("/privat"));
            test::writeFileBytes(diary, "Tagebuch");
            ::chmod(QFile::encodeName(diary).constData(), 0600);
            const QString target = folder + QStringLiteral("/liste.") + QString::fromLatin1(c.suffix);
            if (a.attack == ForeignLinkAtName) {
                ASSERT_TRUE(QFile::link(diary, target));
                ASSERT_EQ(::lchown(QFile::encodeName(target).constData(), 1001, 1001), 0);
            } else {
                test::writeFileBytes(target, "old content");
            }
            QString told;
            try {
                auto w = isam::createExportWriter(c.format);
                w->begin(target, QStringLiteral("liste"));
                if (a.attack == LinkOverTemporary) {
                    const QStringList temporaries = QDir(folder).entryList(
                        {QStringLiteral(".liste.*kivtmp-*")}, QDir::Files | QDir::Hidden);
                    ASSERT_EQ(temporaries.size(), 1) << label;
                    const QString swap = folder + QStringLiteral("/.tausch");
                    ASSERT_TRUE(QFile::link(diary, swap));
                    ASSERT_EQ(
                        ::rename(
                            QFile::encodeName(swap).constData(),
                            QFile::encodeName(folder + QLatin1Char('/') + temporaries.first()).constData()),
                        0);
                }
                for (const auto& f : sampleFields())
                    w->field(f);
                for (const auto& r : sampleRows())
                    w->row(r);
                w->finish();
            } catch (const isam::IsamError& e) {
                told = e.description();
            }
            EXPECT_TRUE(told.contains(QString::fromUtf8(a.told))) << label << ": " << told.toStdString();
            EXPECT_EQ(test::readFileBytes(diary), QByteArray("Tagebuch")) << label;
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(diary).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u) << label;
            if (a.attack == ForeignLinkAtName)
                EXPECT_TRUE(QFileInfo(target).isSymLink()) << label;
            else
                EXPECT_EQ(test::readFileBytes(target), QByteArray("old content")) << label;
            EXPECT_FALSE(QFileInfo(target).isSymLink() && a.attack == LinkOverTemporary) << label;
        }
    }
}

TEST(ExportWriters, AFolderAsTargetIsRefusedBeforeWriting) {
    for (const auto& c : kFileFormats) {
        const QString root = test::dataFolder() + QStringLiteral("/ordner-%1").arg(c.suffix);
        const QString folder = root + QStringLiteral("/liste.") + QString::fromLatin1(c.suffix);
        QDir().mkpath(folder);
        const QString link = root + QStringLiteral("/verweis.") + QString::fromLatin1(c.suffix);
        ASSERT_TRUE(QFile::link(folder, link));
        for (const QString& target : {folder, link}) {
            auto w = isam::createExportWriter(c.format);
            try {
                w->begin(target, QStringLiteral("liste"));
                ADD_FAILURE() << target.toStdString();
            } catch (const isam::IsamError& e) {
                EXPECT_EQ(e.description(),
                          QStringLiteral("'%1' ist ein Ordner und keine Datei.").arg(target));
            }
        }
        EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList({"liste." + QString::fromLatin1(c.suffix),
                               "verweis." + QString::fromLatin1(c.suffix)}));
    }
}

TEST(ExportWriters, NumbersInFilesKeepTheirPointWhateverTheUsersLocale) {
    // The suite runs a second time under a German locale; then that locale must be there.
    if (qgetenv("LC_ALL").startsWith("de_DE")) {
        EXPECT_STRNE(std::setlocale(LC_CTYPE, nullptr), "C") << "the German locale is not installed";
    }
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    EXPECT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
    EXPECT_EQ(QLocale().toString(1234.5, 'f', 1), QStringLiteral("1.234,5"));

    const double evening = dateSerial(2026, 12, 14) + 0.75;
    const std::vector<Variant> row = {Variant("x"), Variant(1234.5), Variant::fromDate(evening),
                                      Variant(true), Variant::null()};
    const QString xlsx = test::dataFolder() + QStringLiteral("/zahlen.xlsx");
    writeSample(isam::ExportFormat::Excel, xlsx, QStringLiteral("zahlen"), {row});
    const QString sheet = sheetXml(xlsx);
    EXPECT_TRUE(sheet.contains(QStringLiteral("<v>1234.5</v>"))) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(QStringLiteral("<v>%1.75</v>").arg(dateSerial(2026, 12, 14))))
        << sheet.toStdString();

    const QString dbf = test::dataFolder() + QStringLiteral("/zahlen.dbf");
    // A dBase date holds the day alone.
    std::vector<Variant> day = row;
    day[2] = Variant::fromDate(dateSerial(2026, 12, 14));
    writeSample(isam::ExportFormat::DBase, dbf, QStringLiteral("zahlen"), {day});
    DBFHandle h = DBFOpen(QFile::encodeName(dbf).constData(), "rb");
    ASSERT_TRUE(h);
    EXPECT_EQ(QByteArray(DBFReadStringAttribute(h, 0, 1)).trimmed(), QByteArray("1234.500000"));
    EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(h, 0, 1), 1234.5);
    DBFClose(h);
}

// ---- the field and target dialog -------------------------------------------------------------

TEST_F(ExportTest, FirstExportRemembersAllThenTheChoiceIsPreselected) {
    const QString name = QStringLiteral("Kategorie: Person (Liste)");
    auto rs = persons();
    {
        comExportFelderUndZiel dialog;
        dialog.constructor(rs, name);
        QStringList listed;
        for (int i = 0; i < dialog.listFelder->count(); ++i) {
            listed << dialog.listFelder->item(i)->text();
            EXPECT_TRUE(dialog.listFelder->item(i)->isSelected());
        }
        EXPECT_EQ(listed, (QStringList{"KEY", "NAME", "VORNAME", "GEBURTSTAG", "NOTIZ"}));
        EXPECT_EQ(dialog.cmbDBFormat->currentText(), QStringLiteral("Access 2000"));
        EXPECT_EQ(lookUp(QStringLiteral("SELECT FELDER & '|' & MANDDB FROM EXPDEFS WHERE NAME = '") +
                         QStringLiteral("Kategorie: Person (Liste)'")),
                  Variant(QStringLiteral("*|-1")));
        dialog.listFelder->clearSelection();
        ScriptedAnswerer answers;
        answers.answer(ansOK);
        dialog.cmdOK->click(); // nothing chosen: the message, the dialog stays
        EXPECT_TRUE(dialog.wasCanceled());
        EXPECT_EQ(answers.texts().value(0).left(38),
                  QStringLiteral("Sie haben noch keine Felder ausgewählt"));
        dialog.listFelder->item(2)->setSelected(true);
        dialog.listFelder->item(1)->setSelected(true);
        dialog.cmbDBFormat->setCurrentIndex(dialog.cmbDBFormat->findText(QStringLiteral("Text")));
        dialog.cmdOK->click();
        EXPECT_FALSE(dialog.wasCanceled());
        QStringList fields;
        dialog.fillFields(fields);
        EXPECT_EQ(fields, (QStringList{"NAME", "VORNAME"}));
        EXPECT_EQ(dialog.getDBFormat(), QStringLiteral("Text"));
    }
    EXPECT_EQ(lookUp(QStringLiteral("SELECT FELDER FROM EXPDEFS")), Variant(QStringLiteral("NAME,VORNAME,")));
    EXPECT_EQ(lookUp(QStringLiteral("SELECT COUNT(*) FROM EXPDEFS")).toLong(), 1);

    // "VORNAME," alone preselects NAME too: a plain substring test.
    db->Execute(QStringLiteral("UPDATE EXPDEFS SET FELDER = 'VORNAME,'"));
    comExportFelderUndZiel again;
    again.constructor(rs, name);
    QStringList selected;
    for (int i = 0; i < again.listFelder->count(); ++i)
        if (again.listFelder->item(i)->isSelected()) selected << again.listFelder->item(i)->text();
    EXPECT_EQ(selected, (QStringList{"NAME", "VORNAME"}));
    again.cmdCancel->click();
    EXPECT_EQ(lookUp(QStringLiteral("SELECT FELDER FROM EXPDEFS")), Variant(QStringLiteral("VORNAME,")));
}

TEST_F(ExportTest, FormatListSkipsFormatsSwitchedOffAndMarksTheProbed) {
    SaveSettingBool(QStringLiteral("Kivra"), QStringLiteral("Exportziel"), QStringLiteral("dBase IV"), false);
    test::LogCapture log;
    comExportFelderUndZiel dialog;
    dialog.constructor(persons(), QStringLiteral("x"));
    QStringList formats;
    for (int i = 0; i < dialog.cmbDBFormat->count(); ++i)
        formats << dialog.cmbDBFormat->itemText(i);
    EXPECT_EQ(formats, (QStringList{"Access 2000", "Access 97", "dBase 5.0", "dBase III", "Excel 8.0",
                                    "Excel 5.0", "Excel 4.0", "Excel 3.0", "FoxPro 3.0", "FoxPro 2.6",
                                    "FoxPro 2.5", "FoxPro 2.0", "HTML Export", "Text"}));
    const auto setting = [](const char* key) {
        return GetSetting(QStringLiteral("Kivra"), QStringLiteral("Exportziel"), QString::fromLatin1(key));
    };
    EXPECT_EQ(setting("dBase IV"), QStringLiteral("Nein"));
    EXPECT_EQ(setting("dBase III"), QStringLiteral("Ja"));
    EXPECT_EQ(setting("Lotus WK4"), QStringLiteral("Ja")); // probed, failed, probed again next time
    EXPECT_FALSE(log.trace().filter(QStringLiteral("internalCheckAndAdd(Lotus WK4) - Fehler")).isEmpty());
    EXPECT_FALSE(log.trace().filter(QStringLiteral("comExportFelderUndZiel:constructor(x)")).isEmpty());
}

// ---- the run --------------------------------------------------------------------------------

TEST_F(ExportTest, BookmarksExportExactlyThoseRowsInTheirOrder) {
    auto rs = persons();
    QList<dao::Bookmark> marks;
    for (int key : {3, 1, 4}) {
        rs->FindFirst(QStringLiteral("KEY = ") + QString::number(key));
        marks << rs->Bookmark();
    }
    const QString path = folder + QStringLiteral("liste.txt");
    test::LogCapture log;
    ScriptedAnswerer answers;
    answers.then(chooseFields(QStringLiteral("Text"), {"KEY", "NAME"}))
        .then(choosePath(path))
        .answer(ansYes) // create the new file
        .answer(ansOK);
    comExportDoExport(rs, &marks, QStringLiteral("Kategorie: Person (Liste)"));
    EXPECT_EQ(answers.texts().last(), kOK);
    EXPECT_EQ(readText(path),
              QStringLiteral("\"KEY\",\"NAME\"\r\n3,\"O'Brien\"\r\n1,\"Abel\"\r\n4,\"Dörr\"\r\n"));
    EXPECT_FALSE(
        log.trace().filter(QStringLiteral("comExportDoExport: Kategorie: Person (Liste)")).isEmpty());
}

TEST_F(ExportTest, AllRowsStartAtTheFirstEvenPastTheEnd) {
    auto rs = persons();
    while (!rs->isEOF())
        rs->MoveNext();
    const QString path = folder + QStringLiteral("alle.html");
    ScriptedAnswerer answers;
    answers.then(chooseFields(QStringLiteral("HTML Export"), {"NAME"}))
        .then(choosePath(path))
        .answer(ansYes)
        .answer(ansOK);
    comExportDoExport(rs, nullptr, QString());
    const QString page = readText(path);
    EXPECT_EQ(page.count(QStringLiteral("<tr>")), 5);
    EXPECT_TRUE(page.contains(QStringLiteral("<td>O&#39;Brien</td>")));
}

TEST_F(ExportTest, DbaseTargetIsTheChosenFileAndCancelEndsSilently) {
    const QString path = folder + QStringLiteral("liste.DBF");
    {
        ScriptedAnswerer answers;
        answers.then(chooseFields(QStringLiteral("dBase IV")))
            .then(choosePath(path))
            .answer(ansYes)
            .answer(ansOK);
        comExportDoExport(persons(), nullptr, QStringLiteral("d"));
        EXPECT_EQ(answers.texts().last(), kOK);
    }
    DBFHandle h = DBFOpen(QFile::encodeName(path).constData(), "rb");
    ASSERT_TRUE(h);
    EXPECT_EQ(DBFGetRecordCount(h), 4);
    char name[12];
    DBFGetFieldInfo(h, 3, name, nullptr, nullptr);
    EXPECT_STREQ(name, "GEBURTST");
    EXPECT_STREQ(DBFReadStringAttribute(h, 3, 1), "D\xf6rr");
    DBFClose(h);

    ScriptedAnswerer answers;
    answers.then(chooseFields(QStringLiteral("Text"))).reject();
    comExportDoExport(persons(), nullptr, QStringLiteral("d"));
    EXPECT_EQ(answers.seen().size(), 2);
}

TEST_F(ExportTest, AnExcelRowThatCannotBeWrittenIsReportedNotCounted) {
    db->Execute(QStringLiteral("UPDATE PERSONEN SET NOTIZ = ? WHERE KEY = 2"),
                {Variant(QString(40000, QLatin1Char('n')))});
    const QString path = folder + QStringLiteral("liste.xlsx");
    ScriptedAnswerer answers;
    answers.then(chooseFields(QStringLiteral("Excel 8.0")))
        .then(choosePath(path))
        .answer(ansYes)
        .answer(ansOK);
    comExportDoExport(persons(), nullptr, QStringLiteral("x"));
    ASSERT_EQ(answers.seen().size(), 4);
    EXPECT_TRUE(answers.texts().last().startsWith(QStringLiteral(
        "Der Export ist unvollständig: 1 von 4 Datensätzen wurden nicht übertragen.\r\nFehler '")))
        << answers.texts().last().toStdString();
    EXPECT_EQ(answers.seen().last().icon, static_cast<int>(QMessageBox::Critical));
    const QString sheet = sheetXml(path);
    EXPECT_TRUE(sheet.contains(QStringLiteral("Abel")));
    EXPECT_FALSE(sheet.contains(QStringLiteral("Brandt")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("<row r=\"4\"")));
    EXPECT_FALSE(sheet.contains(QStringLiteral("<row r=\"5\"")));
}

// A workbook's sheet holds a fixed number of rows (the field names' row among them): a selection
// of more is refused before the file is begun, with both numbers, and the old file stays; one
// that fills the sheet exactly is written. The limit is lowered so that four persons show it.
TEST_F(ExportTest, AnExcelExportOfMoreRowsThanASheetHoldsIsRefusedBeforeItBegins) {
    const QString path = folder + QStringLiteral("voll.xlsx");
    for (const qint64 limit : {4, 5}) {
        SCOPED_TRACE(limit);
        test::writeFileBytes(path, "alte Datei");
        formatRowLimitForTests() = limit;
        ScriptedAnswerer answers;
        answers.then(chooseFields(QStringLiteral("Excel 8.0")))
            .then(choosePath(path))
            .answer(ansYes)
            .answer(ansOK);
        comExportDoExport(persons(), nullptr, QStringLiteral("x"));
        formatRowLimitForTests() = 0;
        const QString refusal = QStringLiteral("Die Datei '%1' hätte 5 Zeilen, eine Tabelle im Format Excel "
                                               "(.xlsx) fasst aber höchstens 4 Zeilen. Die Datei wurde nicht "
                                               "erstellt.")
                                    .arg(path);
        if (limit == 4) {
            EXPECT_EQ(answers.texts().filter(QStringLiteral("Zeilen")), QStringList{refusal});
            EXPECT_EQ(test::readFileBytes(path), QByteArray("alte Datei"));
        } else {
            EXPECT_FALSE(answers.texts().contains(refusal));
            EXPECT_TRUE(sheetXml(path).contains(QStringLiteral("<row r=\"5\"")));
        }
    }
}

// ---- values a target cannot hold whole ---------------------------------------------------

// The rows of an exported file as field name -> text, read by plain means of each format
// (no writer library): the answer to what another program finds in the file.
using FileRows = QList<QMap<QString, QString>>;

QMap<QString, QString> rowOf(const QStringList& names, const QStringList& cells) {
    QMap<QString, QString> row;
    for (int i = 0; i < names.size(); ++i)
        row[names[i]] = cells.value(i);
    return row;
}

FileRows readTextFile(const QString& path) {
    QStringList lines = readText(path).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const auto cells = [](const QString& line) {
        QStringList out = line.split(QLatin1Char(','));
        for (QString& c : out)
            if (c.startsWith(QLatin1Char('"'))) c = c.mid(1, c.size() - 2);
        return out;
    };
    FileRows rows;
    const QStringList names = cells(lines.takeFirst());
    for (const QString& line : lines)
        rows << rowOf(names, cells(line));
    return rows;
}

FileRows readHtmlFile(const QString& path) {
    static const QRegularExpression cell(QStringLiteral("<t[hd]>(.*?)</t[hd]>"));
    const QString page = readText(path);
    FileRows rows;
    QStringList names;
    for (const QString& tr : page.split(QStringLiteral("<tr>")).mid(1)) {
        QStringList cells;
        for (auto it = cell.globalMatch(tr); it.hasNext();) {
            QString text = it.next().captured(1);
            text.replace(QStringLiteral("&#39;"), QStringLiteral("'"))
                .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
                .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
                .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            cells << text;
        }
        if (names.isEmpty())
            names = cells;
        else
            rows << rowOf(names, cells);
    }
    return rows;
}

FileRows readXlsxFile(const QString& path) {
    const QString folder = test::dataFolder() + QStringLiteral("/xlsx-") + QFileInfo(path).baseName();
    sheetXml(path);
    // Texts stand in the cells or, by number, in the shared strings.
    QStringList shared;
    QXmlStreamReader strings(test::readFileBytes(folder + QStringLiteral("/xl/sharedStrings.xml")));
    while (!strings.atEnd())
        if (strings.readNext() == QXmlStreamReader::StartElement && strings.name() == QLatin1String("t"))
            shared << strings.readElementText();
    QList<QStringList> table;
    QXmlStreamReader sheet(test::readFileBytes(folder + QStringLiteral("/xl/worksheets/sheet1.xml")));
    bool isShared = false;
    while (!sheet.atEnd()) {
        if (sheet.readNext() != QXmlStreamReader::StartElement) continue;
        if (sheet.name() == QLatin1String("row")) table.append(QStringList());
        if (sheet.name() == QLatin1String("c")) {
            isShared = sheet.attributes().value(QStringLiteral("t")) == QLatin1String("s");
            const QString ref = sheet.attributes().value(QStringLiteral("r")).toString();
            const int column = ref.at(0).unicode() - 'A';
            while (table.last().size() <= column)
                table.last() << QString();
        }
        if (sheet.name() == QLatin1String("v")) {
            const QString v = sheet.readElementText();
            table.last().last() = isShared ? shared.value(v.toInt()) : v;
        }
        if (sheet.name() == QLatin1String("t")) table.last().last() = sheet.readElementText();
    }
    FileRows rows;
    for (int i = 1; i < table.size(); ++i)
        rows << rowOf(table.first(), table[i]);
    return rows;
}

// dBase by its bytes: the header's counts and lengths, the field descriptors, fixed-width records;
// a memo field's text from the memo file its version byte declares (dBase III's .dbt: to the
// first 1A; dBase IV's .dbt: the length its block's head gives, the head counted; FoxPro's .fpt:
// big-endian block size and length).
FileRows readDbfFile(const QString& path) {
    const QByteArray b = test::readFileBytes(path);
    const auto u16 = [&b](int at) { return quint8(b[at]) | quint8(b[at + 1]) << 8; };
    const int records = u16(4) | u16(6) << 16, headerLength = u16(8), recordLength = u16(10);
    const quint8 version = quint8(b[0]);
    const QString stem = path.left(path.size() - 3);
    const QString memoExt = version == 0xF5 ? QStringLiteral("fpt") : QStringLiteral("dbt");
    const QByteArray memo = version & 0x80 ? test::readFileBytes(stem + memoExt) : QByteArray();
    const auto le = [&memo](qint64 at) {
        return quint32(quint8(memo[at])) | quint32(quint8(memo[at + 1])) << 8 |
               quint32(quint8(memo[at + 2])) << 16 | quint32(quint8(memo[at + 3])) << 24;
    };
    const auto be = [&memo](qint64 at, int n) {
        quint32 v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | quint8(memo[at + i]);
        return v;
    };
    const auto memoText = [&](const QByteArray& cell) -> QByteArray {
        const qint64 block = cell.trimmed().toLongLong();
        if (block <= 0) return {};
        if (version == 0x83) {
            const qint64 at = block * 512;
            return memo.mid(at, memo.indexOf('\x1a', at) - at);
        }
        if (version == 0x8B) {
            const qint64 at = block * 512;
            if (memo.mid(at, 4) != QByteArray("\xff\xff\x08\x00", 4)) return "<kein Memokopf>";
            return memo.mid(at + 8, le(at + 4) - 8);
        }
        const qint64 at = block * be(6, 2);
        if (be(at, 4) != 1) return "<kein Text>";
        return memo.mid(at + 8, be(at + 4, 4));
    };
    QStringList names;
    QList<int> widths;
    QList<char> types;
    for (int at = 32; b[at] != '\x0d'; at += 32) {
        names << QString::fromLatin1(b.mid(at, 11).constData());
        types << b[at + 11];
        widths << quint8(b[at + 16]);
    }
    FileRows rows;
    for (int r = 0; r < records; ++r) {
        int at = headerLength + r * recordLength + 1;
        QStringList cells;
        for (int i = 0; i < widths.size(); ++i) {
            const QByteArray cell = b.mid(at, widths[i]);
            cells << (types[i] == 'M' ? QString::fromLatin1(memoText(cell))
                                      : QString::fromLatin1(cell).trimmed());
            at += widths[i];
        }
        rows << rowOf(names, cells);
    }
    return rows;
}

FileRows readAccessFile(const QString& path) {
    sqlite3* plain = nullptr;
    FileRows rows;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &plain, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        return rows;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(plain, "SELECT * FROM Export", -1, &stmt, nullptr);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        QMap<QString, QString> row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i)
            row[QString::fromUtf8(sqlite3_column_name(stmt, i))] =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
        rows << row;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(plain);
    return rows;
}

// Each dBase field takes a value only whole: what it cannot hold refuses the row, naming the
// field, where the file had it cut, rounded or turned into no.
TEST(ExportWriters, ADbaseFieldTakesAValueWholeOrRefusesItsRow) {
    const double day = dateSerial(2001, 2, 3);
    const struct {
        isam::ExportField field;
        Variant value;
        const char* cell; // as the file holds it; nullptr when the row is refused
    } cases[] = {
        {{"VKEY", dao::dbLong, 4}, Variant(2.5), nullptr},
        {{"VKEY", dao::dbLong, 4}, Variant(3.0), "3"},
        {{"VKEY", dao::dbLong, 4}, Variant(QStringLiteral("3x")), nullptr},
        {{"ZAHL", dao::dbDouble, 8}, Variant(0.1234567), nullptr},
        {{"ZAHL", dao::dbDouble, 8}, Variant(0.1 + 0.2), "0.300000"},
        {{"BETRAG", dao::dbCurrency, 8}, Variant(1.23456), nullptr},
        {{"BETRAG", dao::dbCurrency, 8}, Variant(1.2345), "1.2345"},
        {{"TAG", dao::dbDate, 8}, Variant::fromDate(day + 0.5), nullptr},
        {{"TAG", dao::dbDate, 8}, Variant::fromDate(day), "20010203"},
        // A column that holds times goes as text with them, every value alike.
        {{"TAG", dao::dbDate, 8, true}, Variant::fromDate(day + 0.5), "03.02.2001 12:00:00"},
        {{"TAG", dao::dbDate, 8, true}, Variant::fromDate(day), "03.02.2001 00:00:00"},
        {{"TAG", dao::dbDate, 8, true}, Variant::fromDate(-73000.25), "16.02.1700 06:00:00"},
        // Every reader ends a text at a NUL and trims a field's blanks (which the last word names).
        {{"NAME", dao::dbText, 10}, Variant(QStringLiteral("Rand ")), "Rand"},
        {{"NAME", dao::dbText, 10}, Variant(QStringLiteral("A") + QChar(0) + QStringLiteral("b")), nullptr},
        {{"JA", dao::dbBoolean, 1}, Variant(QStringLiteral("vielleicht")), nullptr},
        {{"JA", dao::dbBoolean, 1}, Variant(QStringLiteral("Nein")), "F"},
        {{"NAME", dao::dbText, 10}, Variant(QStringLiteral("Elf Zeichen")), nullptr},
        {{"NAME", dao::dbText, 10}, Variant(QStringLiteral("Zehn Zeich")), "Zehn Zeich"},
        {{"NOTIZ", dao::dbMemo, 0}, Variant(QString(255, QLatin1Char('m'))), "255"},
        {{"NOTIZ", dao::dbMemo, 0}, Variant(QString(254, QLatin1Char('m'))), "254"},
    };
    const QString path = test::dataFolder() + QStringLiteral("/ganz.dbf");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toString().left(20).toStdString());
        auto w = isam::createExportWriter(isam::ExportFormat::DBase);
        w->begin(path, QStringLiteral("ganz"));
        w->field(c.field);
        w->field({QStringLiteral("NR"), dao::dbLong, 4});
        QString refusal;
        try {
            w->row({c.value, Variant(1)});
        } catch (const isam::IsamError& e) {
            refusal = e.description();
        }
        w->row({Variant::null(), Variant(2)});
        w->finish();
        const FileRows rows = readDbfFile(path);
        if (!c.cell) {
            EXPECT_TRUE(
                refusal.contains(QStringLiteral("im Feld '%1' kann nicht vollständig").arg(c.field.name)))
                << refusal.toStdString();
            ASSERT_EQ(rows.size(), 1);
            EXPECT_EQ(rows[0].value(QStringLiteral("NR")), QStringLiteral("2"));
            continue;
        }
        EXPECT_EQ(refusal, QString());
        EXPECT_EQ(!w->shortfall().isEmpty(), c.value.toString().endsWith(QLatin1Char(' ')));
        ASSERT_EQ(rows.size(), 2);
        const QString cell = rows[0].value(c.field.name);
        EXPECT_EQ(c.field.type == dao::dbMemo ? QString::number(cell.size()) : cell,
                  QString::fromUtf8(c.cell));
    }
}

// A memo, and a text field declared longer than a dBase text field holds, go whole into the memo
// file of each dBase kind, with the version byte that declares it; what the memo file cannot hold
// whole (a character outside the code page, a NUL, the character its readers end a text at)
// refuses its row alone.
TEST(ExportWriters, AMemoGoesWholeIntoTheMemoFileOfEachDbaseKind) {
    const QString m300 = QString(299, QLatin1Char('m')) + QStringLiteral("!");
    const QString f255 = QString(254, QLatin1Char('f')) + QStringLiteral("!");
    const QString ae1000(1000, QChar(0xE4));
    const struct {
        isam::ExportFormat format;
        const char* file;
        const char* memoFile;
        char version;
        int blockSize;
        char end; // the character that ends a text in the memo file, or none
    } kinds[] = {
        {isam::ExportFormat::DBase, "m3.dbf", "m3.dbt", '\x83', 512, '\x1a'},
        {isam::ExportFormat::DBaseIV, "M4.DBF", "M4.dbt", '\x8b', 512, '\x1f'},
        {isam::ExportFormat::FoxPro, "mf.dbf", "mf.fpt", '\xf5', 64, 0},
    };
    const struct {
        QString memo;
        QString text;
        bool whole;
    } cases[] = {
        {m300, f255, true},
        {QStringLiteral("_x0041_x0042_"), QStringLiteral("kurz"), true},
        {QStringLiteral("Rand  "), QString(), true},
        {QStringLiteral("Zeile 1\r\nZeile 2"), QStringLiteral("Köln €"), true},
        {ae1000, ae1000.left(300), true},
        {QStringLiteral("Łódź"), QString(), false},
        {QString(), QStringLiteral("Łódź") + f255, false},
        {QStringLiteral("A") + QChar(0) + QStringLiteral("b"), QString(), false},
        {QStringLiteral("Ende"), QString(), true}, // with the kind's end character added below
        {QString(), QString(), true},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.file);
        const QString dir = test::dataFolder() + QStringLiteral("/memo-") + QString::fromLatin1(k.file);
        QDir().mkpath(dir);
        const QString path = dir + QLatin1Char('/') + QString::fromLatin1(k.file);
        auto w = isam::createExportWriter(k.format);
        w->begin(path, QStringLiteral("memo"));
        w->field({QStringLiteral("NR"), dao::dbLong, 4});
        w->field({QStringLiteral("NOTIZ"), dao::dbMemo, 0});
        w->field({QStringLiteral("FELD01"), dao::dbText, 255});
        QMap<int, QPair<QString, QString>> written;
        for (int i = 0; i < int(std::size(cases)); ++i) {
            const auto& c = cases[i];
            QString memo = c.memo;
            const bool withEnd = memo == QLatin1String("Ende");
            if (withEnd) memo += QChar(k.end ? k.end : '\x1a') + QStringLiteral("danach");
            const bool whole = withEnd ? !k.end : c.whole;
            SCOPED_TRACE(memo.left(20).toStdString());
            const auto value = [](const QString& t) { return t.isEmpty() ? Variant::null() : Variant(t); };
            try {
                w->row({Variant(i), value(memo), value(c.text)});
                EXPECT_TRUE(whole);
                written[i] = {memo, c.text};
            } catch (const isam::IsamError& e) {
                EXPECT_FALSE(whole) << e.description().toStdString();
                EXPECT_TRUE(e.description().contains(QStringLiteral("kann nicht vollständig")))
                    << e.description().toStdString();
            }
        }
        w->finish();
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden),
                  QStringList({QString::fromLatin1(k.file), QString::fromLatin1(k.memoFile)}));
        const QByteArray table = test::readFileBytes(path);
        EXPECT_EQ(table.at(0), k.version);
        const QByteArray memoFile =
            test::readFileBytes(dir + QLatin1Char('/') + QString::fromLatin1(k.memoFile));
        // The head's next free block lies just past the file's last block.
        quint32 next = 0;
        for (int i = 0; i < 4; ++i)
            next |= quint32(quint8(memoFile[k.version == '\xf5' ? 3 - i : i])) << (8 * i);
        EXPECT_EQ(qint64(next) * k.blockSize, memoFile.size());
        const FileRows rows = readDbfFile(path);
        ASSERT_EQ(rows.size(), written.size());
        int r = 0;
        for (auto it = written.cbegin(); it != written.cend(); ++it, ++r) {
            EXPECT_EQ(rows[r].value(QStringLiteral("NR")), QString::number(it.key()));
            QByteArray memo, text;
            isam::encodeWindows1252(it.value().first, memo);
            isam::encodeWindows1252(it.value().second, text);
            EXPECT_EQ(rows[r].value(QStringLiteral("NOTIZ")), QString::fromLatin1(memo)) << it.key();
            EXPECT_EQ(rows[r].value(QStringLiteral("FELD01")), QString::fromLatin1(text)) << it.key();
        }
    }
}

// Stored as another tool would: a memo over dBase's 254 characters, a fraction as a key, a memo
// over an Excel cell's 32767 characters. Every target writes each value whole or leaves its row
// out, and its last word counts what it left and names the first.
TEST_F(ExportTest, AValueATargetCannotHoldWholeLeavesItsRowOutAndIsNamed) {
    addPerson(5, QStringLiteral("Ende"), QStringLiteral("Eva"), 0, QStringLiteral("kurz"));
    db->Execute(QStringLiteral("UPDATE PERSONEN SET NOTIZ = '") + QString(300, QLatin1Char('n')) +
                QStringLiteral("' WHERE KEY = 1"));
    db->Execute(QStringLiteral("UPDATE PERSONEN SET KEY = 2.5 WHERE KEY = 2"));
    db->Execute(QStringLiteral("UPDATE PERSONEN SET NOTIZ = '") + QString(40000, QLatin1Char('m')) +
                QStringLiteral("' WHERE KEY = 3"));

    using Reader = FileRows (*)(const QString&);
    const struct {
        const char* format;
        const char* file;
        Reader read;
        QList<double> written;
        const char* firstNamed; // the field the word names; none when all went whole
    } cases[] = {
        {"Text", "t.txt", readTextFile, {1, 2.5, 3, 4, 5}, nullptr},
        {"HTML Export", "t.html", readHtmlFile, {1, 2.5, 3, 4, 5}, nullptr},
        {"Excel 8.0", "t.xlsx", readXlsxFile, {1, 2.5, 4, 5}, "NOTIZ"},
        {"dBase III", "t3.dbf", readDbfFile, {1, 3, 4, 5}, "KEY"},
        {"dBase IV", "t4.dbf", readDbfFile, {1, 3, 4, 5}, "KEY"},
        {"dBase 5.0", "t5.dbf", readDbfFile, {1, 3, 4, 5}, "KEY"},
        {"FoxPro 2.6", "tf.dbf", readDbfFile, {1, 3, 4, 5}, "KEY"},
        {"Access 2000", "t.mdb", readAccessFile, {1, 3, 4, 5}, "KEY"},
    };
    const QStringList fields = {"KEY", "NAME", "NOTIZ"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const QString path = folder + QString::fromUtf8(c.file);
        ScriptedAnswerer answers;
        answers.then(chooseFields(QString::fromUtf8(c.format), fields)).then(choosePath(path)).answer(ansYes);
        if (QString::fromUtf8(c.format).startsWith(QLatin1String("Access")))
            answers.then(type(QStringLiteral("Export")));
        answers.answer(ansOK);
        comExportDoExport(persons(), nullptr, QStringLiteral("w"));
        ASSERT_FALSE(answers.texts().isEmpty());
        const QString word = answers.texts().last();
        if (!c.firstNamed) {
            EXPECT_EQ(word, kOK);
        } else {
            EXPECT_TRUE(word.startsWith(msgText(QStringLiteral("Der Export ist unvollständig: $0 von 5 "
                                                               "Datensätzen wurden nicht übertragen."),
                                                {Variant(static_cast<qint32>(5 - c.written.size()))})))
                << word.toStdString();
            EXPECT_TRUE(word.contains(QStringLiteral("im Feld '%1'").arg(QString::fromUtf8(c.firstNamed))))
                << word.toStdString();
        }
        // What the file holds is the stored values, whole, for exactly the rows written.
        const FileRows rows = c.read(path);
        QList<double> keys;
        for (const auto& row : rows) {
            const double key = row.value(QStringLiteral("KEY")).toDouble();
            keys << key;
            const QString where = QStringLiteral("[KEY]=") + QString::number(key);
            EXPECT_EQ(row.value(QStringLiteral("NAME")),
                      lookUp(QStringLiteral("SELECT NAME FROM PERSONEN WHERE ") + where).toString())
                << key;
            EXPECT_EQ(row.value(QStringLiteral("NOTIZ")).size(),
                      lookUp(QStringLiteral("SELECT NOTIZ FROM PERSONEN WHERE ") + where).toString().size())
                << key;
        }
        EXPECT_EQ(keys, c.written);
    }
}

TEST_F(ExportTest, AccessTargetIsCreatedAndItsTableReplaced) {
    const QString path = folder + QStringLiteral("ziel.mdb");
    QString title, label;
    {
        ScriptedAnswerer answers;
        answers.then(chooseFields(QStringLiteral("Access 97"), {"KEY", "NAME", "NOTIZ"}))
            .then(choosePath(path))
            .answer(ansNo) // not created: the dialog again
            .then(choosePath(path))
            .answer(ansYes)
            .then(type(QStringLiteral("Export"), &title, &label))
            .answer(ansOK);
        comExportDoExport(persons(), nullptr, QStringLiteral("a"));
        EXPECT_EQ(answers.texts().value(2),
                  QStringLiteral("Die Datenbankdatei existiert noch nicht! Jetzt anlegen?"))
            << answers.texts().join(QLatin1String(" / ")).toStdString();
        EXPECT_EQ(answers.texts().last(), kOK);
    }
    EXPECT_EQ(title, productName);
    EXPECT_EQ(label, QStringLiteral("Geben Sie bitte den Tabellennamen an:"));
    {
        auto target = dao::jetWorkspace.OpenDatabase(path);
        auto rs =
            target->OpenRecordset(QStringLiteral("SELECT * FROM [Export] ORDER BY KEY"), dao::dbOpenSnapshot);
        EXPECT_EQ(rs->fieldNames(), (QStringList{"KEY", "NAME", "NOTIZ"}));
        EXPECT_EQ(rs->RecordCount(), 4);
        EXPECT_EQ(rs->value(QStringLiteral("NOTIZ")), Variant(QStringLiteral("a \"b\", c")));
        target->Close();
    }
    // The second export into the same table replaces it unasked.
    ScriptedAnswerer answers;
    answers.then(chooseFields(QStringLiteral("Access 2000"), {"NAME"}))
        .then(choosePath(path))
        .then(type(QStringLiteral("Export")))
        .answer(ansOK);
    comExportDoExport(persons(), nullptr, QStringLiteral("a"));
    EXPECT_EQ(answers.texts().last(), kOK);
    auto target = dao::jetWorkspace.OpenDatabase(path);
    auto rs = target->OpenRecordset(QStringLiteral("SELECT * FROM [Export]"), dao::dbOpenSnapshot);
    EXPECT_EQ(rs->fieldNames(), QStringList{"NAME"});
    target->Close();
}

TEST_F(ExportTest, AComputedTextLongerThanItsTargetFieldLeavesItsRowOutAndNullStaysNull) {
    db->Execute(QStringLiteral("UPDATE PERSONEN SET NOTIZ = ? WHERE KEY = 1"),
                {Variant(QString(300, QLatin1Char('n')))});
    const QString path = folder + QStringLiteral("rechnung.mdb");
    ScriptedAnswerer answers;
    answers.then(chooseFields(QStringLiteral("Access 2000")))
        .then(choosePath(path))
        .answer(ansYes)
        .then(type(QStringLiteral("Export")))
        .answer(ansOK);
    comExportDoExport(
        db->OpenRecordset(QStringLiteral("SELECT KEY, VORNAME & NOTIZ AS LANG, VORNAME FROM PERSONEN "
                                         "ORDER BY KEY"),
                          dao::dbOpenDynaset),
        nullptr, QStringLiteral("r"));
    // The first value set the column's size: the text of 304 characters is not cut into it.
    EXPECT_EQ(answers.texts().last(),
              QStringLiteral("Der Export ist unvollständig: 1 von 4 Datensätzen wurden nicht übertragen.\r\n"
                             "Fehler 'Der Wert 'Anna") +
                  QString(36, QLatin1Char('n')) +
                  QStringLiteral("…' im Feld 'LANG' kann nicht vollständig übertragen werden: länger als "
                                 "die 255 Zeichen des Felds.'"));
    auto target = dao::jetWorkspace.OpenDatabase(path);
    auto rs =
        target->OpenRecordset(QStringLiteral("SELECT * FROM [Export] ORDER BY KEY"), dao::dbOpenSnapshot);
    EXPECT_EQ(rs->RecordCount(), 3);
    EXPECT_EQ(rs->value(QStringLiteral("KEY")), Variant(2));
    rs->setAbsolutePosition(1);
    EXPECT_TRUE(rs->value(QStringLiteral("VORNAME")).isNull());
    target->Close();
}

// An Access target that already holds the table "Liste" with one row, 'bleibt'.
void makeOldList(const QString& path) {
    auto target = dao::jetWorkspace.CreateDatabase(path);
    test::makeTable(target, QStringLiteral("Liste"), {{"ALT", dao::dbText, 10}});
    target->Execute(QStringLiteral("INSERT INTO Liste (ALT) VALUES ('bleibt')"));
    target->Close();
}

TEST_F(ExportTest, AccessTableThatCannotBeMadeKeepsTheOldOne) {
    const QString path = folder + QStringLiteral("alt.mdb");
    makeOldList(path);
    // A source written by another program, whose text column is wider than a table of ours may
    // be: the new table fails only after the old one was dropped.
    const QString sourcePath = folder + QStringLiteral("fremd.mdb");
    dao::jetWorkspace.CreateDatabase(sourcePath)->Close();
    ASSERT_EQ(QProcess::execute(QStringLiteral("sqlite3"),
                                {sourcePath, QStringLiteral("CREATE TABLE FREMD (LANG VARCHAR(300)); "
                                                            "INSERT INTO FREMD VALUES ('x');")}),
              0);
    auto source = dao::jetWorkspace.OpenDatabase(sourcePath);
    ScriptedAnswerer answers;
    answers.then(chooseFields(QStringLiteral("Access 2000")))
        .then(choosePath(path))
        .then(type(QStringLiteral("Liste")))
        .answer(ansOK)          // the error
        .then(type(QString())); // asked again: empty ends silently
    comExportDoExport(source->OpenRecordset(QStringLiteral("SELECT * FROM FREMD"), dao::dbOpenDynaset),
                      nullptr, QStringLiteral("a"));
    source->Close();
    ASSERT_EQ(answers.seen().size(), 5);
    EXPECT_TRUE(answers.texts().value(3).startsWith(
        QStringLiteral("Es ist ein Fehler beim Anlegen der Tabelle aufgetreten: \r\nFehler '")));
    auto target = dao::jetWorkspace.OpenDatabase(path);
    auto rs = target->OpenRecordset(QStringLiteral("SELECT ALT FROM Liste"), dao::dbOpenSnapshot);
    ASSERT_FALSE(rs->isEOF());
    EXPECT_EQ(rs->Fields(0).Value(), Variant(QStringLiteral("bleibt")));
    target->Close();
}

TEST_F(ExportTest, AFileTargetThatCannotBeWrittenAsksAgain) {
    const QString locked = folder + QStringLiteral("gesperrt");
    QDir().mkpath(locked);
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    test::RightsEnforced rights;
    if (!rights.enforced()) GTEST_SKIP() << "root keeps its file rights here";
    for (const char* format : {"Text", "dBase IV", "Excel 8.0"}) {
        ScriptedAnswerer answers;
        answers.then(chooseFields(QString::fromLatin1(format)))
            .then(choosePath(locked + QStringLiteral("/liste.") +
                             exportFormatOf(QString::fromLatin1(format)).pattern.mid(2)))
            .answer(ansYes)
            .answer(ansOK)
            .reject();
        comExportDoExport(persons(), nullptr, QStringLiteral("f"));
        const QStringList texts = answers.texts();
        ASSERT_EQ(texts.size(), 5) << texts.join(QLatin1String(" / ")).toStdString();
        EXPECT_TRUE(
            texts[3].startsWith(QStringLiteral("Es ist ein Fehler beim Anlegen der Tabelle aufgetreten")))
            << texts[3].toStdString();
        EXPECT_EQ(answers.seen()[4].className, QStringLiteral("QFileDialog")); // the dialog again, cancelled
    }
    EXPECT_TRUE(QDir(locked).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ExportTest, AFullDiskEndsTheRunWithTheErrorAndKeepsTheOldFile) {
    // A small export whose bytes all wait in the writer's buffer until the file is completed:
    // only that last write meets the full disk. The disk fills once the target is chosen.
    db->Execute(QStringLiteral("UPDATE PERSONEN SET NOTIZ = ?"), {Variant(QString(1000, QLatin1Char('n')))});
    const QString path = folder + QStringLiteral("voll.txt");
    test::writeFileBytes(path, "old content");
    std::optional<FileSizeLimit> full;
    ScriptedAnswerer answers;
    answers.then(chooseFields(QStringLiteral("Text")))
        .then([&](QDialog* d) {
            full.emplace(2000);
            return choosePath(path)(d);
        })
        .answer(ansYes)
        .answer(ansOK);
    comExportDoExport(persons(), nullptr, QStringLiteral("v"));
    full.reset();
    ASSERT_EQ(answers.seen().size(), 4) << answers.texts().join(QLatin1String(" / ")).toStdString();
    EXPECT_TRUE(answers.texts().last().startsWith(
        QStringLiteral("Es ist ein Fehler beim Anlegen der Tabelle aufgetreten: \r\nFehler 'Die Datei '")))
        << answers.texts().last().toStdString();
    EXPECT_EQ(answers.seen().last().icon, static_cast<int>(QMessageBox::Critical));
    EXPECT_EQ(test::readFileBytes(path), QByteArray("old content"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"voll.txt"});
}

TEST_F(ExportTest, AWriteProtectedTargetIsRefusedAndTheDialogOpensAgain) {
    for (const char* format : {"Text", "HTML Export", "dBase IV", "Excel 8.0"}) {
        const QString path =
            folder + QStringLiteral("alt.") + exportFormatOf(QString::fromLatin1(format)).pattern.mid(2);
        test::writeFileBytes(path, "old content");
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        ScriptedAnswerer answers;
        answers.then(chooseFields(QString::fromLatin1(format)))
            .then(choosePath(path))
            .answer(ansYes) // replace the file
            .answer(ansOK)
            .reject();
        comExportDoExport(persons(), nullptr, QStringLiteral("w"));
        const QStringList texts = answers.texts();
        ASSERT_EQ(texts.size(), 5) << texts.join(QLatin1String(" / ")).toStdString();
        EXPECT_EQ(texts[3],
                  QStringLiteral("Es ist ein Fehler beim Anlegen der Tabelle aufgetreten: \r\nFehler "
                                 "'Die Datei '%1' ist schreibgeschützt und wird nicht überschrieben.'")
                      .arg(path));
        EXPECT_EQ(answers.seen()[4].className, QStringLiteral("QFileDialog"));
        EXPECT_EQ(test::readFileBytes(path), QByteArray("old content")) << format;
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

// A stopped export's unfinished file (gigabytes after a late stop) is thrown away beside the
// window in every file format; the file that was there stays, and no part is left beside it.
TEST_F(ExportTest, AStoppedFileExportThrowsItsPartAwayBesideTheWindow) {
    test::createEndlessView(db);
    QDialog behind;
    behind.show();
    for (const char* format : {"Text", "HTML Export", "dBase IV", "Excel 8.0"}) {
        SCOPED_TRACE(format);
        const QString path =
            folder + QStringLiteral("alt.") + exportFormatOf(QString::fromLatin1(format)).pattern.mid(2);
        test::writeFileBytes(path, "old content");
        ScriptedAnswerer answers;
        answers.then(chooseFields(QString::fromLatin1(format)))
            .then(choosePath(path))
            .then([&behind](QDialog*) {
                // Replace the file, then Escape: the first turn of the copy takes it.
                QCoreApplication::postEvent(&behind,
                                            new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                return int(ansYes);
            })
            .answer(ansOK);
        // The first person is written at once, the second waits for its column.
        const dao::RecordsetPtr rows = db->OpenRecordset(
            QStringLiteral("SELECT NAME, IIf([KEY] > 1, (SELECT C FROM ENDLOS), 0) AS ZAHL FROM PERSONEN"),
            dao::dbOpenDynaset, dao::dbReadOnly);
        test::TurnLedger ledger;
        {
            test::RunningTicks ticks(comBusyCancelScope::escapeAfterMs);
            comExportDoExport(rows, nullptr, QStringLiteral("s"));
        }
        EXPECT_EQ(
            answers.texts().value(3),
            QStringLiteral("Der Export wurde abgebrochen. Die Datei '%1' bleibt, wie sie war.").arg(path));
        EXPECT_EQ(answers.pending(), 0);
        EXPECT_EQ(ledger.runs().size(), 1u);
        EXPECT_EQ(ledger.runsWithoutTurns(), 0);
        EXPECT_EQ(test::readFileBytes(path), QByteArray("old content"));
        QFile::remove(path);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

// One stray-key wait a command: an Escape in an export's first two seconds is a key meant for the
// window behind and is dropped, in whichever step it lands; later it stops each step before the
// point of no return (the old table's drop too, whose rollback puts the table back), and the old
// target stays. From the commit or the file's end on, nothing stops, and the last word says that
// the stop came too late, however early it came. The key is placed at the start of each step
// through the export's step watch, on the stepped clock; a late key comes once the command's first
// step has taken longer than the wait, so that a step which began its own wait anew would drop it
// (an Escape just after a long drop of the old table, or after a dBase export's look for times).
// The status bar's word of the running command stays from one step to the next.
TEST_F(ExportTest, AnEscapeInEachStepStopsOrIsSaidTooLate) {
    test::StatusMainWindow window;
    QDialog behind;
    behind.show();
    const struct {
        const char* format;
        const char* file;
    } targets[] = {
        {"Access 2000", "ziel.mdb"}, {"Text", "alt.txt"}, {"dBase IV", "alt.dbf"}, {"Excel 8.0", "alt.xlsx"}};
    const struct {
        ExportStep step;
        bool late; // the first step outlasted the wait for a stray key
        bool stops;
        bool tooLate;
    } cases[] = {
        {ExportStep::DropOldTable, false, false, false}, {ExportStep::DropOldTable, true, true, false},
        {ExportStep::LookForTimes, false, false, false}, {ExportStep::LookForTimes, true, true, false},
        {ExportStep::CopyRows, false, false, false},     {ExportStep::CopyRows, true, true, false},
        {ExportStep::PastStopping, false, false, true},  {ExportStep::PastStopping, true, false, true},
    };
    for (const auto& t : targets) {
        const bool access = QByteArray(t.format).startsWith("Access");
        const QString path = folder + QString::fromLatin1(t.file);
        for (const auto& c : cases) {
            const bool dbase = QByteArray(t.format).startsWith("dBase");
            if (c.step == ExportStep::DropOldTable && !access) continue;
            if (c.step == ExportStep::LookForTimes && !dbase) continue;
            SCOPED_TRACE(std::string(t.format) + " step " + std::to_string(int(c.step)) +
                         (c.late ? " late" : " early"));
            QFile::remove(path);
            if (access) {
                auto target = dao::jetWorkspace.CreateDatabase(path);
                test::makeTable(target, QStringLiteral("Liste"), {{"ALT", dao::dbText, 10}});
                target->Execute(QStringLiteral("INSERT INTO Liste (ALT) VALUES ('bleibt')"));
                target->Close();
            } else {
                test::writeFileBytes(path, "old content");
            }
            SteppedTickSource ticks(1000);
            bool placed = false;
            bool begun = false;
            window.status->clear();
            QString wordBefore;
            exportStepWatch() = [&](ExportStep step) {
                if (c.late && !begun) {
                    ticks.advance(comBusyCancelScope::escapeAfterMs + 1);
                    // The first step's turn past the wait says that Escape stops the command.
                    comBusyCancelScope::letEventsRun();
                }
                begun = true;
                if (step != c.step || placed) return;
                wordBefore = window.status->text();
                placed = true;
                QCoreApplication::postEvent(&behind,
                                            new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                // The step's first turn takes it.
                comBusyCancelScope::letEventsRun();
            };
            ScriptedAnswerer answers;
            // A dBase export with a date field first looks for times in it.
            answers
                .then(chooseFields(QString::fromLatin1(t.format),
                                   dbase ? QStringList{"KEY", "NAME", "GEBURTSTAG"}
                                         : QStringList{"KEY", "NAME"}))
                .then(choosePath(path));
            if (access)
                answers.then(type(QStringLiteral("Liste")));
            else
                answers.answer(ansYes);
            answers.answer(ansOK);
            comExportDoExport(persons(), nullptr, QStringLiteral("s"));
            exportStepWatch() = {};
            EXPECT_TRUE(placed);
            if (c.late && c.stops)
                EXPECT_EQ(wordBefore,
                          QStringLiteral("Der Befehl läuft noch. Mit Esc kann er abgebrochen werden."));
            const QString kept =
                access ? QStringLiteral("Die Tabelle 'Liste' in der Datenbank '%1' bleibt, wie sie war.")
                             .arg(path)
                       : QStringLiteral("Die Datei '%1' bleibt, wie sie war.").arg(path);
            const QString said =
                c.stops
                    ? QStringLiteral("Der Export wurde abgebrochen. ") + kept
                    : (c.tooLate
                           ? QStringLiteral("Der Abbruch kam zu spät: '%1' wurde bereits geschrieben.\r\n")
                                 .arg(path)
                           : QString()) +
                          kOK;
            EXPECT_EQ(answers.texts().value(3), said)
                << answers.texts().join(QLatin1String(" / ")).toStdString();
            EXPECT_EQ(answers.pending(), 0);
            if (access) {
                auto target = dao::jetWorkspace.OpenDatabase(path);
                auto rs = target->OpenRecordset(QStringLiteral("SELECT * FROM Liste"), dao::dbOpenSnapshot);
                EXPECT_EQ(rs->fieldNames(), c.stops ? QStringList{"ALT"} : (QStringList{"KEY", "NAME"}));
                EXPECT_EQ(rs->RecordCount(), c.stops ? 1 : 4);
                rs->Close();
                target->Close();
            } else {
                EXPECT_EQ(test::readFileBytes(path) == "old content", c.stops);
            }
        }
    }
}

// The engine gives up on the target's transaction when the disk fills: the box carries its reason,
// the file is as it was, and no journal is left beside it.
TEST_F(ExportTest, AnAccessTargetOnAFullDiskStaysAsItWasWithoutAJournal) {
    const QString path = folder + QStringLiteral("voll.mdb");
    makeOldList(path);
    const QByteArray before = test::readFileBytes(path);
    {
        dao::WriteTransaction many;
        for (int key = 10; key < 3000; ++key)
            addPerson(key, QStringLiteral("Name %1").arg(key), QString(), 0, QString(1000, QLatin1Char('n')));
        many.commit();
    }
    std::optional<FileSizeLimit> full;
    ScriptedAnswerer answers;
    answers.then(chooseFields(QStringLiteral("Access 2000")))
        .then([&](QDialog* d) {
            full.emplace(before.size() + 64 * 1024);
            return choosePath(path)(d);
        })
        .then(type(QStringLiteral("Liste")))
        .answer(ansOK);
    {
        test::TurnLedger ledger;
        comExportDoExport(persons(), nullptr, QStringLiteral("v"));
        // The rollback of the target's transaction ran beside the window.
        EXPECT_FALSE(ledger.runs().empty());
        EXPECT_EQ(ledger.runsWithoutTurns(), 0);
    }
    full.reset();
    ASSERT_EQ(answers.seen().size(), 4) << answers.texts().join(QLatin1String(" / ")).toStdString();
    const QString shown = answers.texts().last();
    EXPECT_TRUE(shown.startsWith(
        QStringLiteral("Es ist ein Fehler beim Anlegen der Tabelle aufgetreten: \r\nFehler '")))
        << shown.toStdString();
    EXPECT_FALSE(shown.endsWith(QStringLiteral("Fehler ''"))) << shown.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-journal")));
    EXPECT_EQ(QFileInfo(path).size(), before.size());
    auto target = dao::jetWorkspace.OpenDatabase(path);
    auto rs = target->OpenRecordset(QStringLiteral("SELECT ALT FROM Liste"), dao::dbOpenSnapshot);
    ASSERT_FALSE(rs->isEOF());
    EXPECT_EQ(rs->Fields(0).Value(), Variant(QStringLiteral("bleibt")));
    target->Close();
}

// Which threads wrote a database file while alive: each row stored and each end of a transaction
// of the connections the program opens on that file, told by the engine itself.
class FileWrites {
public:
    enum Kind { Row, Commit, Rollback };
    struct Write {
        Kind kind;
        bool onWindowThread;
    };
    explicit FileWrites(const QString& path) : m_path(QFileInfo(path).canonicalFilePath().toUtf8()) {
        active() = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&FileWrites::opened));
    }
    ~FileWrites() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&FileWrites::opened));
        active() = nullptr;
    }
    FileWrites(const FileWrites&) = delete;
    FileWrites& operator=(const FileWrites&) = delete;

    std::vector<Write> writes() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_writes;
    }
    int count(Kind kind, bool onWindowThread) const {
        const std::vector<Write> all = writes();
        return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const Write& w) {
            return w.kind == kind && w.onWindowThread == onWindowThread;
        }));
    }

private:
    static FileWrites*& active() {
        static FileWrites* watch = nullptr;
        return watch;
    }
    static int opened(sqlite3* db, const char**, const sqlite3_api_routines*) {
        FileWrites* self = active();
        const char* name = sqlite3_db_filename(db, "main");
        if (!self || !name || QFileInfo(QString::fromUtf8(name)).canonicalFilePath().toUtf8() != self->m_path)
            return SQLITE_OK;
        sqlite3_update_hook(
            db,
            [](void* w, int op, const char*, const char*, sqlite3_int64) {
                if (op == SQLITE_INSERT) static_cast<FileWrites*>(w)->note(Row);
            },
            self);
        sqlite3_commit_hook(
            db,
            [](void* w) {
                static_cast<FileWrites*>(w)->note(Commit);
                return 0;
            },
            self);
        sqlite3_rollback_hook(
            db, [](void* w) { static_cast<FileWrites*>(w)->note(Rollback); }, self);
        return SQLITE_OK;
    }
    void note(Kind kind) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_writes.push_back({kind, std::this_thread::get_id() == m_window});
    }

    QByteArray m_path;
    std::thread::id m_window = std::this_thread::get_id();
    mutable std::mutex m_mutex;
    std::vector<Write> m_writes;
};

// Storing the rows of an Access export waits on the disk (the engine spills a large transaction's
// pages to the file, its journal synced first) and so does its commit: the rows go in beside the
// window, a block at a time, and the transaction ends there too. Stopped once rows were stored,
// the export leaves the old table as it was and says so.
TEST_F(ExportTest, AnAccessExportStoresItsRowsAndEndsItsTransactionBesideTheWindow) {
    {
        dao::WriteTransaction many;
        for (int key = 10; key < 5000; ++key)
            addPerson(key, QStringLiteral("Name %1").arg(key), QString(), 0, QString());
        many.commit();
    }
    test::createEndlessView(db);
    const QString path = folder + QStringLiteral("ziel.mdb");
    makeOldList(path);
    QDialog behind;
    behind.show();
    const struct {
        const char* name;
        // The source's rows from this key on wait for their column, until stopped; 0: none wait.
        int waitFrom;
        QString said;
    } cases[] = {
        {"stopped", 4990,
         QStringLiteral("Der Export wurde abgebrochen. Die Tabelle 'Liste' in der Datenbank '%1' bleibt, "
                        "wie sie war.")
             .arg(path)},
        {"to its end", 0, kOK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedAnswerer answers;
        answers.then(chooseFields(QStringLiteral("Access 2000")))
            .then(choosePath(path))
            .then(type(QStringLiteral("Liste")))
            .answer(ansOK);
        const dao::RecordsetPtr rows = db->OpenRecordset(
            QStringLiteral("SELECT KEY, NAME, IIf([KEY] >= %1 And %1 > 0, (SELECT C FROM ENDLOS), 0) AS ZAHL "
                           "FROM PERSONEN ORDER BY KEY")
                .arg(c.waitFrom),
            dao::dbOpenDynaset, dao::dbReadOnly);
        FileWrites writes(path);
        // Escape once the first rows are stored: the copy then waits on the source's slow column.
        QTimer escape;
        escape.setInterval(1);
        QObject::connect(&escape, &QTimer::timeout, [&] {
            if (writes.writes().empty()) return;
            escape.stop();
            QCoreApplication::postEvent(&behind,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        });
        if (c.waitFrom > 0) escape.start();
        test::TurnLedger ledger;
        {
            test::RunningTicks ticks(comBusyCancelScope::escapeAfterMs);
            comExportDoExport(rows, nullptr, QStringLiteral("z"));
        }
        EXPECT_EQ(answers.texts().value(3), c.said)
            << answers.texts().join(QLatin1String(" / ")).toStdString();
        EXPECT_EQ(answers.pending(), 0);
        EXPECT_GT(writes.count(FileWrites::Row, false), 0);
        EXPECT_EQ(writes.count(FileWrites::Row, true), 0);
        const FileWrites::Kind end = c.waitFrom > 0 ? FileWrites::Rollback : FileWrites::Commit;
        EXPECT_EQ(writes.count(end, false), 1);
        EXPECT_EQ(writes.count(end, true), 0);
        EXPECT_EQ(ledger.runsWithoutTurns(), 0);
        auto target = dao::jetWorkspace.OpenDatabase(path);
        if (c.waitFrom > 0) {
            auto rs = target->OpenRecordset(QStringLiteral("SELECT * FROM Liste"), dao::dbOpenSnapshot);
            EXPECT_EQ(rs->fieldNames(), QStringList{"ALT"});
            EXPECT_EQ(rs->RecordCount(), 1);
        } else {
            EXPECT_EQ(target
                          ->OpenRecordset(QStringLiteral("SELECT Count(*) FROM Liste WHERE ZAHL = 0"),
                                          dao::dbOpenSnapshot)
                          ->Fields(0)
                          .Value(),
                      Variant(4994));
        }
        target->Close();
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-journal")));
    }
}

// A disk that fails the writes into one database file while armed, through the engine's own
// system call, as a failing stick fails them: the rollback of a transaction whose pages reached
// the file then cannot put them back, and its journal stays beside the file.
class FailingWrites {
public:
    explicit FailingWrites(const QString& path) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0) file() = {st.st_dev, st.st_ino};
        engineFiles()->xSetSystemCall(engineFiles(), "pwrite64",
                                      reinterpret_cast<sqlite3_syscall_ptr>(&failing));
    }
    ~FailingWrites() {
        engineFiles()->xSetSystemCall(engineFiles(), "pwrite64", nullptr);
        armed().store(false);
    }
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;
    static std::atomic<bool>& armed() {
        static std::atomic<bool> on{false};
        return on;
    }

private:
    static sqlite3_vfs* engineFiles() { return sqlite3_vfs_find("unix"); }
    static std::pair<dev_t, ino_t>& file() {
        static std::pair<dev_t, ino_t> id;
        return id;
    }
    static ssize_t failing(int fd, const void* data, size_t size, off_t at) {
        struct stat st {};
        if (armed().load() && ::fstat(fd, &st) == 0 && std::pair(st.st_dev, st.st_ino) == file()) {
            errno = EIO;
            return -1;
        }
        return ::pwrite(fd, data, size, at);
    }
};

// A file export killed on the way leaves its hidden temporary beside the target; the folder stays
// named in the settings, as it is while every export runs, and the next start sweeps it: the
// temporary of the killed run goes, the temporary a running program holds, a file of the user's
// named alike, the target and a folder no export named stay, and so does all of a folder put in the
// named one's place since.
TEST_F(ExportTest, TheStartSweepsAKilledExportsTemporaryAndNothingElse) {
    const QString path = folder + QStringLiteral("alt.dbf");
    test::writeFileBytes(path, "old content");
    QString named;
    exportStepWatch() = [&named](ExportStep step) {
        if (step == ExportStep::CopyRows)
            named =
                GetSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), QStringLiteral("ExportLaeuft"));
    };
    ScriptedAnswerer answers;
    answers.then(chooseFields(QStringLiteral("dBase IV"), {"KEY", "NAME"}))
        .then(choosePath(path))
        .answer(ansYes)
        .answer(ansOK);
    comExportDoExport(persons(), nullptr, QStringLiteral("s"));
    exportStepWatch() = {};
    ASSERT_FALSE(named.isEmpty());
    EXPECT_EQ(GetSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), QStringLiteral("ExportLaeuft")),
              QString());
    const QByteArray exported = test::readFileBytes(path);

    // What a temporary of the export's looks like after its program is gone: unlocked.
    const auto leftover = [](const QString& target) {
        QByteArray name;
        const int fd = createLockedTemporary(QFile::encodeName(target), &name);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, "part", 4), 4);
        ::close(fd);
        return QFile::decodeName(name);
    };
    const QString otherFolder = test::dataFolder() + QStringLiteral("/anderswo/");
    QDir().mkpath(otherFolder);
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "the folder replaced since" : "the folder the export wrote into");
        if (replaced) {
            ASSERT_TRUE(QDir().rename(folder, test::dataFolder() + QStringLiteral("/alt-out")));
            ASSERT_TRUE(QDir().mkpath(folder));
        }
        // The killed run: its folder still named.
        SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), QStringLiteral("ExportLaeuft"), named);
        const QString killed = leftover(path);
        QByteArray heldName;
        const int held =
            createLockedTemporary(QFile::encodeName(folder + QStringLiteral("neu.dbf")), &heldName);
        ASSERT_GE(held, 0);
        const QString alike = folder + QStringLiteral(".alt.dbf.kivtmp-Notiz.txt~");
        test::writeFileBytes(alike, "mine");
        const QString elsewhere = leftover(otherFolder + QStringLiteral("x.dbf"));
        comExportSweepAbandonedTemporaries();
        EXPECT_EQ(QFileInfo::exists(killed), replaced);
        EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(heldName)));
        EXPECT_EQ(test::readFileBytes(alike), QByteArray("mine"));
        EXPECT_TRUE(QFileInfo::exists(elsewhere));
        if (!replaced) EXPECT_EQ(test::readFileBytes(path), exported);
        // The folder where another program still writes stays named until that one is gone.
        EXPECT_EQ(
            GetSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), QStringLiteral("ExportLaeuft")),
            replaced ? QString() : named);
        ::close(held);
        comExportSweepAbandonedTemporaries();
        EXPECT_EQ(
            GetSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), QStringLiteral("ExportLaeuft")),
            QString());
    }
}

// The folder mark the export keeps in the settings, as a run into folder writes it.
QString exportFolderMark(const QString& folder, qint64 deviceShift = 0, qint64 inodeShift = 0) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    return QStringLiteral("%1-%2:")
               .arg(quint64(st.st_dev) + deviceShift)
               .arg(quint64(st.st_ino) + inodeShift) +
           QString::fromLatin1(QFileInfo(folder).canonicalFilePath().toUtf8().toPercentEncoding());
}

// An export's temporary whose program is gone (unlocked), or held while held is given.
QString exportLeftover(const QString& target, int* held = nullptr) {
    QByteArray name;
    const int fd = createLockedTemporary(QFile::encodeName(target), &name);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "part", 4), 4);
    if (held)
        *held = fd;
    else
        ::close(fd);
    return QFile::decodeName(name);
}

QString exportsRunning() {
    return GetSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), QStringLiteral("ExportLaeuft"));
}

// A killed export's temporary is swept by a later start however its folder comes back: a second
// start while the export still ran leaves its folder named (the run is killed after it), and a
// folder on another device at the named path (a stick plugged in again, its inodes numbered anew)
// is the folder the path names.
TEST_F(ExportTest, AKilledExportsTemporaryIsSweptAfterASecondStartAndOnAnotherDevice) {
    const QString target = folder + QStringLiteral("liste.dbf");
    {
        SCOPED_TRACE("a second start while the export runs, then the export killed");
        SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), QStringLiteral("ExportLaeuft"),
                    exportFolderMark(folder));
        int held = -1;
        const QString running = exportLeftover(target, &held);
        comExportSweepAbandonedTemporaries();
        EXPECT_TRUE(QFileInfo::exists(running));
        EXPECT_FALSE(exportsRunning().isEmpty());
        ::close(held);
        comExportSweepAbandonedTemporaries();
        EXPECT_FALSE(QFileInfo::exists(running));
        EXPECT_EQ(exportsRunning(), QString());
    }
    {
        SCOPED_TRACE("the folder back on another device");
        SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), QStringLiteral("ExportLaeuft"),
                    exportFolderMark(folder, 1));
        const QString killed = exportLeftover(target);
        comExportSweepAbandonedTemporaries();
        EXPECT_FALSE(QFileInfo::exists(killed));
        EXPECT_EQ(exportsRunning(), QString());
    }
    test::StickMount stick(test::StickMount::ExfatStick);
    if (!stick.available()) {
        std::cout << "[ SKIPPED  ] the exFAT stick mounted again: " << stick.skipReason().toStdString()
                  << "\n";
        return;
    }
    SCOPED_TRACE("an exFAT stick mounted again");
    const QString onStick = stick.path() + QStringLiteral("/Exports/");
    ASSERT_TRUE(QDir().mkpath(onStick));
    SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), QStringLiteral("ExportLaeuft"),
                exportFolderMark(onStick));
    const QString killed = exportLeftover(onStick + QStringLiteral("liste.dbf"));
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(onStick).constData(), &before), 0);
    ASSERT_TRUE(stick.remount());
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(onStick).constData(), &after), 0);
    ASSERT_NE(before.st_dev, after.st_dev);
    comExportSweepAbandonedTemporaries();
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_EQ(exportsRunning(), QString());
    // A FUSE mount's device number is handed out again once free: the stick back under the number
    // it had, its folder numbered anew. Its inode number tells nothing there; the path does.
    SCOPED_TRACE("an exFAT stick mounted again under the device number it had");
    SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), QStringLiteral("ExportLaeuft"),
                exportFolderMark(onStick, 0, 1));
    const QString again = exportLeftover(onStick + QStringLiteral("liste.dbf"));
    comExportSweepAbandonedTemporaries();
    EXPECT_FALSE(QFileInfo::exists(again));
    EXPECT_EQ(exportsRunning(), QString());
}

// A dBase export with memos killed between its memo file's move and its table's: the new memo file
// stands beside the old table. The next start puts the new table, whole and synced beside its
// target, in place too; where that table is gone by then, it says which pair does not fit.
TEST_F(ExportTest, AKilledDbaseExportBetweenItsMovesIsMadeWholeOrNamedAtTheStart) {
    const QString path = folder + QStringLiteral("liste.dbf");
    const QString memo = folder + QStringLiteral("liste.dbt");
    const auto exportOnce = [this](const QString& target) {
        ScriptedAnswerer answers;
        answers.then(chooseFields(QStringLiteral("dBase IV"), {"KEY", "NAME", "NOTIZ"}))
            .then(choosePath(target));
        if (QFileInfo::exists(target)) answers.answer(ansYes);
        answers.answer(ansOK);
        comExportDoExport(persons(), nullptr, QStringLiteral("s"));
    };
    // A file there already: the dialog's question is the one about replacing it, in any order of tests.
    const QString reference = folder + QStringLiteral("neu.dbf");
    test::writeFileBytes(reference, "x");
    exportOnce(reference);
    const QByteArray newTable = test::readFileBytes(reference);
    for (const bool tableLost : {false, true}) {
        SCOPED_TRACE(tableLost ? "the new table gone by the start" : "the new table beside its target");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        test::writeFileBytes(path, "old table");
        test::writeFileBytes(memo, "old memo");
        // What a kill between the moves leaves: the table's temporary unlocked under its name.
        QString temporary;
        isam::DbfWriter::betweenMovesForTests() = [&temporary, this] {
            const QStringList names =
                QDir(folder).entryList({QStringLiteral(".liste.dbf.kivtmp-*")}, QDir::Files | QDir::Hidden);
            ASSERT_EQ(names.size(), 1);
            temporary = folder + names.first();
            ASSERT_EQ(::link(QFile::encodeName(temporary).constData(),
                             QFile::encodeName(temporary + QStringLiteral("~")).constData()),
                      0);
            throw isam::IsamError(QStringLiteral("getötet"));
        };
        {
            ScriptedAnswerer answers;
            answers.then(chooseFields(QStringLiteral("dBase IV"), {"KEY", "NAME", "NOTIZ"}))
                .then(choosePath(path))
                .answer(ansYes)
                .answer(ansOK);
            comExportDoExport(persons(), nullptr, QStringLiteral("s"));
        }
        isam::DbfWriter::betweenMovesForTests() = {};
        ASSERT_FALSE(temporary.isEmpty());
        ASSERT_EQ(::rename(QFile::encodeName(temporary + QStringLiteral("~")).constData(),
                           QFile::encodeName(temporary).constData()),
                  0);
        ASSERT_EQ(test::readFileBytes(path), QByteArray("old table"));
        ASSERT_NE(test::readFileBytes(memo), QByteArray("old memo"));
        if (tableLost) QFile::remove(temporary);
        ScriptedAnswerer answers;
        answers.answer(ansOK);
        comExportSweepAbandonedTemporaries();
        ASSERT_EQ(answers.texts().size(), 1);
        const QString said = answers.texts().first();
        EXPECT_TRUE(said.contains(path) && said.contains(memo)) << said.toStdString();
        if (tableLost) {
            EXPECT_TRUE(said.contains(QStringLiteral("passen nicht zusammen"))) << said.toStdString();
            EXPECT_EQ(test::readFileBytes(path), QByteArray("old table"));
        } else {
            // The same bytes but for the tag that tells each run's table from any other.
            const auto untagged = [](QByteArray bytes) { return bytes.remove(20, 8); };
            EXPECT_EQ(untagged(test::readFileBytes(path)), untagged(newTable));
            const test::ReadBack file = test::readBack(QStringLiteral("dbf"), path);
            ASSERT_TRUE(file.error.isEmpty()) << file.error.toStdString();
            // The names, the types, then the persons: each reads its own memo.
            ASSERT_EQ(file.rows.size(), 6);
            EXPECT_EQ(file.rows[2].value(2), QStringLiteral("a \"b\", c"));
            EXPECT_EQ(file.rows[4].value(2), QStringLiteral("<b>&</b>"));
            EXPECT_EQ(file.rows[5].value(2), QStringLiteral("€"));
        }
        EXPECT_FALSE(QFileInfo::exists(temporary));
        EXPECT_EQ(GetSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), QStringLiteral("ExportPaar")),
                  QString());
    }
}

// The same kill between the moves, then what a user's next days bring: the stick away at the start
// (back at its path later, or followed by an export into its folder), the stick under another
// mount point, the new table swept by another program. The old table has the new one's size (as
// many rows), so only what it carries tells it from the new one. At the end the pair is whole
// (each person reads his own memo, by dbfread) or the start named it; while the stick is away
// the record stays, and is told of once.
TEST_F(ExportTest, AKilledDbaseExportsPairIsWholeOrNamedWhateverCameBeforeTheStart) {
    enum class Then { AwayThenBack, AwayThenExport, OtherMountPoint, SweptByAnother };
    const struct {
        const char* name;
        Then then;
        bool onStick;
    } rows[] = {
        {"the stick away at the start, then back at its path", Then::AwayThenBack, true},
        {"the stick away at the start, then an export into its folder", Then::AwayThenExport, true},
        {"the stick under another mount point, later back at its own", Then::OtherMountPoint, true},
        {"the new table swept by another program", Then::SweptByAnother, false},
    };
    // Long enough to take two blocks of the memo file: every later memo moves on by one.
    const QString longNote = QString(700, QLatin1Char('x'));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<test::StickMount> stick;
        if (row.onStick) {
            stick.emplace(test::StickMount::ExfatStick);
            if (!stick->available()) {
                std::cout << "[ SKIPPED  ] " << row.name << ": " << stick->skipReason().toStdString() << "\n";
                continue;
            }
        }
        const auto where = [&] {
            return row.onStick ? stick->path() + QStringLiteral("/Exports/")
                               : folder + QStringLiteral("paar/");
        };
        const QString dir = where();
        QDir(dir).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString path = dir + QStringLiteral("liste.dbf");
        const QString memo = dir + QStringLiteral("liste.dbt");
        db->Execute(QStringLiteral("UPDATE PERSONEN SET NOTIZ = 'a \"b\", c' WHERE KEY = 1"), {},
                    dao::dbFailOnError);
        const auto exportTo = [this](const QString& target, int boxes) {
            ScriptedAnswerer answers;
            // The dialog's question: to replace the file, or to make it.
            answers.then(chooseFields(QStringLiteral("dBase IV"), {"KEY", "NAME", "NOTIZ"}))
                .then(choosePath(target))
                .answer(ansYes);
            for (int i = 0; i < boxes; ++i)
                answers.answer(ansOK);
            comExportDoExport(persons(), nullptr, QStringLiteral("s"));
            return answers.texts();
        };
        // The old pair, then the memo that changes where every later memo lies.
        exportTo(path, 1);
        const qint64 oldSize = QFileInfo(path).size();
        db->Execute(QStringLiteral("UPDATE PERSONEN SET NOTIZ = ? WHERE KEY = 1"), {Variant(longNote)},
                    dao::dbFailOnError);
        // What a kill between the moves leaves: the table's temporary unlocked under its name
        // (put aside while the killed writer would remove it), the record in the settings.
        QString temporary;
        isam::DbfWriter::betweenMovesForTests() = [&temporary, &dir] {
            const QStringList names =
                QDir(dir).entryList({QStringLiteral(".liste.dbf.kivtmp-*")}, QDir::Files | QDir::Hidden);
            ASSERT_EQ(names.size(), 1);
            temporary = dir + names.first();
            ASSERT_TRUE(QFile::rename(temporary, temporary + QStringLiteral("~")));
            throw isam::IsamError(QStringLiteral("getötet"));
        };
        exportTo(path, 1);
        isam::DbfWriter::betweenMovesForTests() = {};
        ASSERT_FALSE(temporary.isEmpty());
        ASSERT_TRUE(QFile::rename(temporary + QStringLiteral("~"), temporary));
        ASSERT_EQ(QFileInfo(temporary).size(), oldSize);
        const QString record =
            GetSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), QStringLiteral("ExportPaar"));
        ASSERT_FALSE(record.isEmpty());

        // One start, told to expect the boxes given: what it said.
        const auto start = [](int boxes = 1) {
            ScriptedAnswerer answers;
            for (int i = 0; i < boxes; ++i)
                answers.answer(ansOK);
            comExportSweepAbandonedTemporaries();
            return answers.texts();
        };
        const auto names = [&](const QStringList& said) {
            return said.size() == 1 && said.first().contains(path) && said.first().contains(memo);
        };
        QStringList said;
        bool named = false;
        switch (row.then) {
        case Then::AwayThenBack:
        case Then::AwayThenExport:
            stick->unmount();
            said = start();
            EXPECT_TRUE(names(said)) << said.join(QLatin1Char('\n')).toStdString();
            EXPECT_FALSE(
                GetSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), QStringLiteral("ExportPaar"))
                    .isEmpty());
            // Told once: a second start without the stick says nothing more.
            EXPECT_EQ(start(0), QStringList());
            ASSERT_TRUE(stick->remount());
            if (row.then == Then::AwayThenBack) {
                said = start();
            } else {
                said = exportTo(dir + QStringLiteral("andere.dbf"), 2);
                said = said.filter(QStringLiteral("dBase-Datei '") + path);
            }
            EXPECT_TRUE(names(said)) << said.join(QLatin1Char('\n')).toStdString();
            break;
        case Then::OtherMountPoint: {
            ASSERT_TRUE(stick->remount(QStringLiteral("stick1")));
            said = start();
            // The pair at the new path is not whole yet, and the start named it.
            named = names(said);
            EXPECT_TRUE(named) << said.join(QLatin1Char('\n')).toStdString();
            ASSERT_TRUE(stick->remount(QStringLiteral("stick")));
            ASSERT_EQ(where(), dir);
            said = start();
            EXPECT_TRUE(names(said)) << said.join(QLatin1Char('\n')).toStdString();
            break;
        }
        case Then::SweptByAnother:
            ASSERT_TRUE(QFile::remove(temporary));
            said = start();
            named = names(said) && said.first().contains(QStringLiteral("passen nicht zusammen"));
            EXPECT_TRUE(named) << said.join(QLatin1Char('\n')).toStdString();
            break;
        }
        EXPECT_EQ(GetSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), QStringLiteral("ExportPaar")),
                  QString());
        const test::ReadBack file = test::readBack(QStringLiteral("dbf"), path);
        // The names, the types, then the persons (the second has no memo).
        bool whole = file.error.isEmpty() && file.rows.size() == 6;
        const QList<std::pair<int, QString>> notes = {
            {2, longNote}, {4, QStringLiteral("<b>&</b>")}, {5, QStringLiteral("€")}};
        for (const auto& [at, note] : notes)
            whole = whole && file.rows[at].value(2) == note;
        if (row.then == Then::SweptByAnother) {
            EXPECT_TRUE(named);
        } else {
            EXPECT_TRUE(whole) << file.error.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(temporary));
    }
    db->Execute(QStringLiteral("UPDATE PERSONEN SET NOTIZ = 'a \"b\", c' WHERE KEY = 1"), {},
                dao::dbFailOnError);
}

// A hot journal beside the chosen target that cannot be played back: the export says at once that
// the file cannot be used until it is, names both, asks for another target and leaves the file and
// the journal as they were. Another account's journal (never played back) is its owner's to
// settle; the user's own, whose play-back the disk refused, must stay (removed, it would leave the
// file malformed): the words say what failed and what to do instead.
TEST_F(ExportTest, AnAccessTargetWhoseJournalCannotBePlayedBackIsSaidUnusableAtOnce) {
    for (const bool another : {false, true}) {
        SCOPED_TRACE(another ? "another account's journal" : "the user's own journal, the disk failing");
        if (another && ::geteuid() != 0) {
            std::cout << "[ SKIPPED  ] another account's journal: needs root to leave one\n";
            continue;
        }
        const QString path = folder + QStringLiteral("fremd.mdb");
        const QString journal = path + QStringLiteral("-journal");
        QFile::remove(path);
        QFile::remove(journal);
        makeOldList(path);
        // A change larger than the engine's cache: its pages reach the file, the journal is hot.
        const QString hot = test::hotJournalOfKilledWriter(path, [](dao::Database& d) {
            d.Execute(QStringLiteral("CREATE TABLE Gross (T MEMO)"));
            const QString text(1000, QLatin1Char('g'));
            for (int i = 0; i < 4000; ++i)
                d.Execute(QStringLiteral("INSERT INTO Gross (T) VALUES ('%1')").arg(text));
        });
        ASSERT_EQ(hot, journal);
        if (another) ASSERT_EQ(::chown(QFile::encodeName(journal).constData(), 1001, 1001), 0);
        const QByteArray before = test::readFileBytes(path);
        const QByteArray journalBefore = test::readFileBytes(journal);

        FailingWrites disk(path);
        FailingWrites::armed().store(!another);
        ScriptedAnswerer answers;
        answers.then(chooseFields(QStringLiteral("Access 2000")))
            .then(choosePath(path))
            .answer(ansOK)
            .reject();
        comExportDoExport(persons(), nullptr, QStringLiteral("j"));
        FailingWrites::armed().store(false);
        const QStringList texts = answers.texts();
        ASSERT_EQ(texts.size(), 4) << texts.join(QLatin1String(" / ")).toStdString();
        const QString unusable =
            QStringLiteral(
                "Die Datenbank '%1' kann nicht verwendet werden, bis ihr Journal '%2' zurückgespielt ")
                .arg(path, QFileInfo(path).canonicalFilePath() + QStringLiteral("-journal"));
        EXPECT_TRUE(texts[2].contains(unusable)) << texts[2].toStdString();
        EXPECT_EQ(texts[2].contains(QStringLiteral("von seinem Besitzer entfernt")), another)
            << texts[2].toStdString();
        EXPECT_EQ(texts[2].contains(QStringLiteral("Entfernen Sie das Journal nicht")), !another)
            << texts[2].toStdString();
        if (another) EXPECT_TRUE(texts[2].contains(QStringLiteral("Sie gehört"))) << texts[2].toStdString();
        EXPECT_EQ(answers.seen()[3].className, QStringLiteral("QFileDialog")); // another target, cancelled
        // The failed play-back may have written a part of it; the journal keeps the way back whole.
        if (another) EXPECT_EQ(test::readFileBytes(path), before);
        EXPECT_EQ(test::readFileBytes(journal), journalBefore);
        // The user's own journal is played back by the next export into the file, as the words say.
        if (!another) {
            ScriptedAnswerer again;
            again.then(chooseFields(QStringLiteral("Access 2000")))
                .then(choosePath(path))
                .then(type(QStringLiteral("Neu")))
                .answer(ansOK);
            comExportDoExport(persons(), nullptr, QStringLiteral("j"));
            EXPECT_EQ(again.texts().value(3), kOK) << again.texts().join(QLatin1String(" / ")).toStdString();
            EXPECT_FALSE(QFileInfo::exists(journal));
            auto target = dao::jetWorkspace.OpenDatabase(path);
            auto rs =
                target->OpenRecordset(QStringLiteral("SELECT Count(*) FROM Liste"), dao::dbOpenSnapshot);
            EXPECT_EQ(rs->Fields(0).Value(), Variant(1));
            rs->Close();
            target->Close();
        }
    }
}

// A stopped export over a large old table whose rollback the disk refused leaves the target grown
// and its journal beside it: the journal is played back beside the window, past stopping (an
// Escape meanwhile changes nothing), through a connection the window's workspace never sees. The
// old table is whole for another reader afterwards, and no journal is left.
TEST_F(ExportTest, AStoppedAccessExportPlaysItsJournalBackBesideTheWindow) {
    {
        dao::WriteTransaction many;
        for (int key = 10; key < 4000; ++key)
            addPerson(key, QStringLiteral("Name %1").arg(key), QString(), 0, QString(1000, QLatin1Char('n')));
        many.commit();
    }
    test::createEndlessView(db);
    db->Execute(
        QStringLiteral("CREATE VIEW LANGSAM AS SELECT Count(*) AS C FROM BIG AS A, BIG AS B, BIG AS C, "
                       "BIG AS D WHERE D.N < 40"));
    const QString path = folder + QStringLiteral("ziel.mdb");
    const QString old = QStringLiteral("bleibt ") + QString(200, QLatin1Char('x'));
    QDialog behind;
    behind.show();
    for (const bool escapeDuringPlayBack : {false, true}) {
        SCOPED_TRACE(escapeDuringPlayBack ? "Escape during the play-back" : "plain");
        // The old table, as another tool made it.
        QFile::remove(path);
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &other,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "unix"),
                  SQLITE_OK);
        const QByteArray make = "CREATE TABLE Liste (ALT TEXT); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                "SELECT i + 1 FROM n WHERE i < 4096) INSERT INTO Liste SELECT '" +
                                old.toUtf8() + "' FROM n";
        EXPECT_EQ(sqlite3_exec(other, make.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
        ScriptedAnswerer answers;
        answers.then(chooseFields(QStringLiteral("Access 2000")))
            .then(choosePath(path))
            .then(type(QStringLiteral("Liste")))
            .answer(ansOK);
        const dao::RecordsetPtr rows = db->OpenRecordset(
            QStringLiteral("SELECT KEY, NOTIZ, IIf([KEY] = 3989, (SELECT C FROM LANGSAM), IIf([KEY] >= 3990, "
                           "(SELECT C FROM ENDLOS), 0)) AS ZAHL FROM PERSONEN ORDER BY KEY"),
            dao::dbOpenDynaset, dao::dbReadOnly);
        FailingWrites disk(path);
        std::vector<std::thread::id> playedBackOn;
        dao::setJournalPlayBackWatch([&](const QString&) {
            playedBackOn.push_back(std::this_thread::get_id());
            FailingWrites::armed().store(false);
            if (!escapeDuringPlayBack) return;
            QCoreApplication::postEvent(&behind,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            std::this_thread::sleep_for(std::chrono::milliseconds(3 * turnMs));
        });
        // The row before the endless ones takes long enough to hand its block on: once the copy
        // waits for the endless rows, megabytes of its pages are in the file. The disk fails, and
        // Escape (late, should the rows never all arrive: the test then fails instead of hanging).
        FileWrites writes(path);
        QTimer escape;
        escape.setInterval(5);
        QElapsedTimer since;
        since.start();
        QObject::connect(&escape, &QTimer::timeout, [&] {
            if (writes.count(FileWrites::Row, false) < 3980 && since.elapsed() < 30000) return;
            escape.stop();
            FailingWrites::armed().store(true);
            QCoreApplication::postEvent(&behind,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        });
        escape.start();
        test::TurnLedger ledger;
        {
            test::RunningTicks ticks(comBusyCancelScope::escapeAfterMs);
            comExportDoExport(rows, nullptr, QStringLiteral("z"));
        }
        dao::setJournalPlayBackWatch({});
        EXPECT_EQ(answers.texts().value(3),
                  QStringLiteral("Der Export wurde abgebrochen. Die Tabelle 'Liste' in der Datenbank '%1' "
                                 "bleibt, wie sie war.")
                      .arg(path))
            << answers.texts().join(QLatin1String(" / ")).toStdString();
        ASSERT_EQ(playedBackOn.size(), 1u);
        EXPECT_NE(playedBackOn.front(), std::this_thread::get_id());
        EXPECT_EQ(ledger.runsWithoutTurns(), 0);
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-journal")));
        sqlite3* reader = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &reader, SQLITE_OPEN_READONLY, "unix"),
                  SQLITE_OK);
        sqlite3_stmt* read = nullptr;
        ASSERT_EQ(
            sqlite3_prepare_v2(reader,
                               "SELECT (SELECT group_concat(integrity_check) FROM pragma_integrity_check), "
                               "count(*), count(DISTINCT ALT), min(ALT) FROM Liste",
                               -1, &read, nullptr),
            SQLITE_OK);
        ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(read, 0)), "ok");
        EXPECT_EQ(sqlite3_column_int(read, 1), 4096);
        EXPECT_EQ(sqlite3_column_int(read, 2), 1);
        EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(read, 3))), old);
        sqlite3_finalize(read);
        sqlite3_close(reader);
    }
}

// The program's own database is no export target in any format, under none of its names (a link,
// a hard link), and neither is its log: the file stays the database, its tables as they were.
TEST_F(ExportTest, TheFilesOfTheRunningProgramAreRefusedAsTargetOfEveryFormat) {
    const QString name = db->Name();
    const QString link = folder + QStringLiteral("verweis.mdb");
    const QString hard = folder + QStringLiteral("zweitname.mdb");
    ASSERT_TRUE(QFile::link(name, link));
    ASSERT_EQ(::link(QFile::encodeName(name).constData(), QFile::encodeName(hard).constData()), 0);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &before), 0);
    test::LogCapture logs;
    QStringList targets{name, link, hard};
    if (generalLog) targets << generalLog->filename();
    for (const char* format : {"Access 2000", "Access 97", "Text", "HTML Export", "dBase IV", "Excel 8.0"}) {
        const bool access = QByteArray(format).startsWith("Access");
        for (const QString& path : targets) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(QString::fromLatin1(format), path).toStdString());
            ScriptedAnswerer answers;
            answers.then(chooseFields(QString::fromLatin1(format), {"KEY", "GEBURTSTAG"}))
                .then(choosePath(path));
            if (!access) answers.answer(ansYes); // replace the file
            answers.answer(ansOK).reject();
            comExportDoExport(persons(), nullptr, QStringLiteral("o"));
            const QStringList texts = answers.texts();
            ASSERT_EQ(texts.size(), access ? 4 : 5) << texts.join(QLatin1String(" / ")).toStdString();
            EXPECT_TRUE(texts[access ? 2 : 3].contains(
                QStringLiteral("wird vom laufenden Programm benutzt (Datenbank, Log- oder Einstellungsdatei) "
                               "und kann nicht ersetzt werden.")))
                << texts[access ? 2 : 3].toStdString();
            EXPECT_EQ(answers.seen().last().className, QStringLiteral("QFileDialog"));
        }
    }
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN"), dao::dbOpenSnapshot);
    EXPECT_EQ(rs->fieldNames(), (QStringList{"KEY", "NAME", "VORNAME", "GEBURTSTAG", "NOTIZ", "_INTERN"}));
}

TEST_F(ExportTest, AnAccessExportSortsInAPlainSqliteReader) {
    const QString path = folder + QStringLiteral("fremd.mdb");
    ScriptedAnswerer answers;
    answers.then(chooseFields(QStringLiteral("Access 2000"), {"KEY", "NAME"}))
        .then(choosePath(path))
        .answer(ansYes)
        .then(type(QStringLiteral("Export")))
        .answer(ansOK);
    comExportDoExport(persons(), nullptr, QStringLiteral("s"));
    ASSERT_EQ(answers.texts().last(), kOK);
    // Opened as any other program opens it: the sqlite3 library alone, none of our functions.
    sqlite3* plain = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &plain, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(plain, "SELECT NAME FROM Export ORDER BY NAME", -1, &stmt, nullptr);
    EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(plain);
    QStringList names;
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(plain);
    EXPECT_EQ(names, (QStringList{"Abel", "Brandt", "Dörr", "O'Brien"}));
    // The program's own tables keep their German order.
    ASSERT_EQ(
        sqlite3_open_v2(QFile::encodeName(db->Name()).constData(), &plain, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_prepare_v2(plain, "SELECT sql FROM sqlite_master WHERE name = 'PERSONEN'", -1, &stmt,
                                 nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_TRUE(
        QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))).contains("COLLATE GERMAN"));
    sqlite3_finalize(stmt);
    sqlite3_close(plain);
}

// ---- definitions and prompts -----------------------------------------------------------------

TEST_F(ExportTest, PromptsAreAskedInOrderAndAnswersStayValues) {
    const struct {
        QString statement;
        QStringList answers;
        QString expected;
        QString message;
    } cases[] = {
        {"SELECT * FROM PERSONEN", {}, "SELECT * FROM PERSONEN", ""},
        {"NAME = '[?Name?]'", {"O'Brien"}, "NAME = 'O''Brien'", ""},
        {"A = '[?Eins?]' AND B = '[?Zwei?]'", {"[?x?]", "2"}, "A = '[?x?]' AND B = '2'", ""},
        {"A = '[?Eins?]'", {""}, "", ""},
        {"NAME = [?Name?]", {"x' OR 'a'='a"}, "NAME = 'x'' OR ''a''=''a'", ""},
        {"KEY = [?Key?] OR NAME = \"[?Name?]\"", {"42", "a\"b"}, "KEY = 42 OR NAME = \"a\"\"b\"", ""},
        {"KEY = [?Key?]", {"1; DELETE FROM PERSONEN"}, "KEY = '1; DELETE FROM PERSONEN'", ""},
        {"A = '[?Eins'",
         {},
         "",
         "Beginnendes '[?' ohne endendes '?]' gefunden! Bitte überprüfen Sie die Definition!"},
        {"A = '?] [?Eins'", {}, "", "Fehler mit '[?' und '?]' Paaren! Bitte überprüfen Sie die Definition!"},
    };
    for (const auto& c : cases) {
        ScriptedAnswerer answers;
        QStringList prompts;
        for (const QString& a : c.answers)
            answers.then([a, &prompts](QDialog* d) {
                auto* input = qobject_cast<QInputDialog*>(d);
                prompts << input->labelText();
                EXPECT_EQ(input->windowTitle(), productName);
                EXPECT_TRUE(input->textValue().isEmpty());
                input->setTextValue(a);
                input->accept();
                return static_cast<int>(QDialog::Accepted);
            });
        if (!c.message.isEmpty()) answers.answer(ansOK);
        EXPECT_EQ(comExportAskParameters(c.statement), c.expected) << c.statement.toStdString();
        if (!c.message.isEmpty()) {
            EXPECT_EQ(answers.texts().value(0), c.message);
        }
        if (c.answers.size() == 2 && c.statement.startsWith(QLatin1Char('A'))) {
            EXPECT_EQ(prompts, (QStringList{"Eins", "Zwei"}));
        }
        EXPECT_EQ(answers.pending(), 0) << c.statement.toStdString();
    }
}

TEST_F(ExportTest, DefinitionListOffersOnlyStoredQueries) {
    comExportQuelle empty;
    ScriptedAnswerer none;
    none.answer(ansOK);
    empty.show();
    empty.cmdOK->click();
    EXPECT_EQ(
        none.texts().value(0),
        QStringLiteral("Sie haben noch keine Datenquelle angewählt! Bitte wählen Sie eine Datenquelle an!"));
    EXPECT_TRUE(empty.retVal.isEmpty());
    empty.close();

    db->Execute(
        QStringLiteral("INSERT INTO EXPDEFS (NAME, FELDER, SQLSTMT) VALUES ('Kategorie: X', '*', '')"));
    db->Execute(QStringLiteral("INSERT INTO EXPDEFS (NAME, FELDER, SQLSTMT) VALUES ('Ohne', '*', NULL)"));
    db->Execute(
        QStringLiteral("INSERT INTO EXPDEFS (NAME, FELDER, SQLSTMT) VALUES ('B Abfrage', '*', 'SELECT 1')"));
    db->Execute(
        QStringLiteral("INSERT INTO EXPDEFS (NAME, FELDER, SQLSTMT) VALUES ('A Abfrage', '*', 'SELECT 2')"));
    comExportQuelle dialog;
    dialog.show();
    EXPECT_EQ(dialog.dbgListe->model()->rowCount(), 2);
    EXPECT_FALSE(dialog.cmdNeu->isEnabled());
    EXPECT_FALSE(dialog.cmdAendern->isEnabled());
    EXPECT_FALSE(dialog.cmdLoeschen->isEnabled());
    dialog.dbgListe->setCurrentIndex(dialog.dbgListe->model()->index(1, 0));
    dialog.cmdOK->click();
    EXPECT_EQ(dialog.retVal, QStringLiteral("B Abfrage"));
}

TEST_F(ExportTest, DefinitionRunsItsQueryWithTheAnswerAndExports) {
    db->Execute(QStringLiteral("INSERT INTO EXPDEFS (NAME, FELDER, SQLSTMT) VALUES ('Kaputt', '*', "
                               "'SELECT * FROM GIBTESNICHT')"));
    db->Execute(
        QStringLiteral("INSERT INTO EXPDEFS (NAME, FELDER, SQLSTMT) VALUES ('Nach Name', 'NAME,', "
                       "'SELECT * FROM PERSONEN WHERE NAME LIKE ''[?Name beginnt mit?]*'' ORDER BY NAME')"));
    const QString path = folder + QStringLiteral("def.txt");
    const auto pick = [](int row) {
        return [row](QDialog* d) {
            auto* dialog = qobject_cast<comExportQuelle*>(d);
            EXPECT_TRUE(dialog);
            dialog->dbgListe->setCurrentIndex(dialog->dbgListe->model()->index(row, 0));
            dialog->cmdOK->click();
            return dialog->result();
        };
    };
    ScriptedAnswerer answers;
    answers
        .then(pick(0)) // "Kaputt": the error, then the list again
        .answer(ansOK)
        .then(pick(1))
        .then(type(QStringLiteral("O'B")))
        .then(chooseFields(QStringLiteral("Text"), {"NAME"}))
        .then(choosePath(path))
        .answer(ansYes)
        .answer(ansOK);
    comExportFromDefinition();
    EXPECT_TRUE(answers.texts().value(1).startsWith(
        QStringLiteral("Fehler beim Öffnen der Datenquelle! \r\nFehler '")));
    EXPECT_EQ(answers.texts().last(), kOK);
    EXPECT_EQ(readText(path), QStringLiteral("\"NAME\"\r\n\"O'Brien\"\r\n"));
}

TEST_F(ExportTest, AStoredStatementThatIsNoQueryIsRefused) {
    db->Execute(QStringLiteral("INSERT INTO EXPDEFS (NAME, FELDER, SQLSTMT) VALUES ('Boese', '*', "
                               "'DELETE FROM PERSONEN')"));
    ScriptedAnswerer answers;
    answers
        .then([](QDialog* d) {
            auto* dialog = qobject_cast<comExportQuelle*>(d);
            dialog->cmdOK->click();
            return dialog->result();
        })
        .answer(ansOK)
        .reject();
    comExportFromDefinition();
    EXPECT_TRUE(answers.texts().value(1).startsWith(QStringLiteral("Fehler beim Öffnen der Datenquelle!")));
    EXPECT_EQ(lookUp(QStringLiteral("SELECT COUNT(*) FROM PERSONEN")).toLong(), 4);
}

TEST(InputBoxTests, CancelAndEmptyGiveNothing) {
    ScriptedAnswerer answers;
    QString title;
    answers.then(type(QStringLiteral("Wert"), &title)).reject().then(type(QString()));
    EXPECT_EQ(InputBox(QStringLiteral("Frage"), QStringLiteral("Titel"), QStringLiteral("x")),
              QStringLiteral("Wert"));
    EXPECT_EQ(title, QStringLiteral("Titel"));
    EXPECT_EQ(InputBox(QStringLiteral("Frage")), QString());
    EXPECT_EQ(InputBox(QStringLiteral("Frage")), QString());
}

} // namespace
} // namespace kivra
