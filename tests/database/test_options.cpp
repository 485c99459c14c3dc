/*
 * Checks how options are stored and read back, both in the OPTIONEN table and in the properties
 * behind setProperty and getProperty. The fixture builds the tables anew for each test, so a read
 * that comes before a write shows the default. Several comOpt functions work both ways: -1 or a
 * null QString asks for the value, another argument stores it. Results are often checked by SQL or
 * getProperty instead, so that a wrong write cannot hide behind an equally wrong read.
 */
#include "common/comDBFunctions.h"
#include "common/comOptionen.h"
#include "common/comRegistry.h"
#include "common/comSetting.h"
#include "shell_ui/comOptionenDialog.h"
#include "support/DbFixture.h"
#include "support/ScriptedAnswerer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace kivra;
using namespace kivra::test;

namespace {

class Options : public testing::Test {
protected:
    void SetUp() override {
        db = openFreshDatabase();
        makeTable(db, QStringLiteral("OPTIONEN"), {{"TAG", dao::dbText, 50}, {"VALUE", dao::dbText, 255}},
                  {QStringLiteral("TAG")});
        makeTable(db, QStringLiteral("STDWERTE"),
                  {{"KEY", dao::dbText, 50},
                   {"FIELD", dao::dbText, 50},
                   {"Type", dao::dbInteger},
                   {"VALTEXT", dao::dbText, 50}});
        makeTable(db, QStringLiteral("EURO"), {{"CURRENCY", dao::dbText, 50}, {"EUROFAKTOR", dao::dbDouble}});
        makeTable(db, QStringLiteral("COMBOBOXSRC"),
                  {{"CATEGORY", dao::dbText, 50},
                   {"KEY", dao::dbText, 50},
                   {"VALUE", dao::dbText, 50},
                   {"SORT", dao::dbInteger}});
        // The country test expects this row to be changed in place: VALTEXT goes from DE to A, and
        // the table still counts one row.
        db->Execute(
            QStringLiteral("INSERT INTO STDWERTE (KEY, FIELD, VALTEXT) VALUES ('NeuePerson', 'LAND', 'DE')"));
        // Key, sort value and position agree (0, 1, 2), so the dialog test can compare a stored
        // StartWindow of 2 with combo box index 2.
        for (int i = 0; i < 3; ++i)
            db->Execute(
                QStringLiteral(
                    "INSERT INTO COMBOBOXSRC (CATEGORY, KEY, VALUE, SORT) VALUES ('Startfenster', ?, ?, ?)"),
                dao::Params{QString::number(i), QStringLiteral("Fenster %1").arg(i),
                            Variant::fromInteger(i)});
    }
    void TearDown() override { closeHandles(); }
    // Reads past the option functions. The fallback text keeps a missing row apart from a row that
    // holds an empty value.
    QString option(const QString& tag) {
        return DLookUp(QStringLiteral("VALUE"), QStringLiteral("SELECT [VALUE] FROM OPTIONEN WHERE TAG=?"),
                       db, QStringLiteral("<keine>"), dao::Params{tag})
            .toString();
    }

    dao::DatabasePtr db;
};

} // namespace

TEST_F(Options, ScaleFactorReadsAndWritesPercent) {
    // Stored text is a percentage: 125 reads as 1.25. Zero and text that is no number read as 1.0,
    // so a bad setting cannot scale the display to nothing.
    const struct {
        const char* stored;
        double factor;
    } reads[] = {{"125", 1.25}, {"0", 1.0}, {"abc", 1.0}, {"", 1.0}};
    for (const auto& r : reads) {
        setProperty(QStringLiteral("ScaleFactor"), QString::fromLatin1(r.stored));
        EXPECT_DOUBLE_EQ(comOptScaleFactor(-1), r.factor) << r.stored;
    }
    comOptScaleFactor(1.5);
    EXPECT_EQ(getProperty(QStringLiteral("ScaleFactor"), QString()), QStringLiteral("150"));
    // 1.1 has no exact binary form, yet the stored percentage must be the whole number 110.
    comOptScaleFactor(1.1);
    EXPECT_EQ(getProperty(QStringLiteral("ScaleFactor"), QString()), QStringLiteral("110"));
}

TEST_F(Options, CountryCodeSetsFormatBLZAndTheNewPersonDefault) {
    EXPECT_EQ(comOptLandeskennzeichen(QString()), QStringLiteral("DE"));
    comOptLandeskennzeichen(QStringLiteral("A"));
    EXPECT_EQ(option(QStringLiteral("Landeskennzeichen")), QStringLiteral("A"));
    // FormatBLZ follows the country in the same call: 0 for A here, 1 for D below.
    EXPECT_EQ(option(QStringLiteral("FormatBLZ")), QStringLiteral("0"));
    EXPECT_EQ(DLookUp(QStringLiteral("VALTEXT"),
                      QStringLiteral("SELECT VALTEXT FROM STDWERTE WHERE KEY='NeuePerson'"), db, QString())
                  .toString(),
              QStringLiteral("A"));
    comOptLandeskennzeichen(QStringLiteral("D"));
    EXPECT_EQ(option(QStringLiteral("FormatBLZ")), QStringLiteral("1"));
    // The apostrophe would end an SQL literal early if the value were pasted into the statement.
    comOptLandeskennzeichen(QStringLiteral("O'L"));
    EXPECT_EQ(comOptLandeskennzeichen(QString()), QStringLiteral("O'L"));
    // Three countries were stored by now, and each write must replace the row rather than add
    // another.
    EXPECT_EQ(DCount(QStringLiteral("SELECT * FROM OPTIONEN WHERE TAG='Landeskennzeichen'"), db), 1);
    EXPECT_EQ(DCount(QStringLiteral("SELECT * FROM STDWERTE"), db), 1);
}

TEST_F(Options, CurrencyFallsBackToEuroTableThenEUR) {
    EXPECT_EQ(comOptStandardwaehrung(QString()), QStringLiteral("EUR"));
    db->Execute(QStringLiteral("INSERT INTO EURO (CURRENCY, EUROFAKTOR) VALUES ('DM', 1.95583)"));
    db->Execute(QStringLiteral("INSERT INTO EURO (CURRENCY, EUROFAKTOR) VALUES ('EURO', 1)"));
    // DM was inserted first, so taking simply the first row of EURO would fail here.
    EXPECT_EQ(comOptStandardwaehrung(QString()), QStringLiteral("EURO"));
    comOptStandardwaehrung(QStringLiteral("CHF"));
    EXPECT_EQ(comOptStandardwaehrung(QString()), QStringLiteral("CHF"));
}

TEST_F(Options, AutoReferenzOutsideItsIndexesStoresNothing) {
    EXPECT_TRUE(comOptAutoReferenz(1, -1));
    EXPECT_FALSE(comOptAutoReferenz(2, -1));
    // Index 5 has no option behind it. The count of 0 also shows that the two reads above stored
    // none of their defaults.
    comOptAutoReferenz(5, 1);
    EXPECT_EQ(DCount(QStringLiteral("SELECT * FROM OPTIONEN"), db), 0);
    comOptAutoReferenz(2, 1);
    EXPECT_TRUE(comOptAutoReferenz(2, -1));
}

TEST_F(Options, RefusedWriteRollsBackAndReachesTheCaller) {
    db->Execute(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON OPTIONEN BEGIN SELECT RAISE(ABORT, 'nein'); END"));
    EXPECT_THROW(comOptWriteValue(QStringLiteral("1"), QStringLiteral("AutoBeruf")), dao::DaoError);
    // A transaction left open by the failed write would keep the depth above 0, and later writes
    // on this shared workspace would land inside it.
    EXPECT_EQ(dao::jetWorkspace.transactionDepth(), 0);
}

TEST_F(Options, DialogLoadsAndStoresInOrder) {
    setProperty(QStringLiteral("ScaleFactor"), QStringLiteral("120"));
    setProperty(QStringLiteral("StartWindow"), QStringLiteral("2"));
    setProperty(QStringLiteral("Fensterposition"), QStringLiteral("2"));
    comOptionenDialog dialog;
    // The stored 120 appears as 100%, and OK later stores 100 although the test never touches this
    // box.
    EXPECT_EQ(dialog.cbSkalierung->currentText(), QStringLiteral("100%"));
    EXPECT_EQ(dialog.cbStartfenster->currentIndex(), 2);
    EXPECT_TRUE(dialog.optFensterPos[2]->isChecked());
    EXPECT_EQ(dialog.cbLand->currentText(), QStringLiteral("DE"));
    EXPECT_TRUE(dialog.chkAutoRef[0]->isChecked());
    dialog.cbStartfenster->setCurrentIndex(1);
    dialog.optFensterPos[1]->setChecked(true);
    // This tick must reach both the AutoNotiz row and the running program's autoNotizActive flag,
    // which are checked after OK.
    dialog.chkAutoRef[1]->setChecked(true);
    dialog.OKButton->click();
    EXPECT_EQ(getProperty(QStringLiteral("ScaleFactor"), QString()), QStringLiteral("100"));
    EXPECT_EQ(getProperty(QStringLiteral("StartWindow"), QString()), QStringLiteral("1"));
    EXPECT_EQ(getProperty(QStringLiteral("Fensterposition"), QString()), QStringLiteral("1"));
    EXPECT_TRUE(centreWindows);
    EXPECT_TRUE(autoNotizActive);
    EXPECT_EQ(option(QStringLiteral("AutoNotiz")), QStringLiteral("1"));
}

TEST_F(Options, DialogCancelStoresNothing) {
    comOptionenDialog dialog;
    dialog.cbStartfenster->setCurrentIndex(2);
    dialog.CancelButton->click();
    // The fallback would show up if the property had no value. It reads 0, not the 2 picked before
    // Cancel.
    EXPECT_EQ(getProperty(QStringLiteral("StartWindow"), QStringLiteral("_NOINIT_")), QStringLiteral("0"));
    EXPECT_EQ(DCount(QStringLiteral("SELECT * FROM OPTIONEN"), db), 0);
}
