// One typed text, one reading: each value goes through the person sheet's date picker and the
// mass change (typed, copied from another field, and as the result of =ERSETZE), and what was
// stored is read back with a connection of its own, so no reading of the program's judges it.

#include "support/DbFixture.h"
#include "support/MassChangeSteps.h"
#include "support/ScriptedAnswerer.h"

#include "binding/comDAORSBindDTPicker.h"
#include "binding/comDAORSBindTextBox.h"
#include "common/comMessage.h"
#include "platform/controls/DatePicker.h"
#include "platform/dao/Recordset.h"
#include "selection/comUpdate.h"
#include "selection/comUpdateDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <sqlite3.h>

namespace kivra {
namespace {

using test::copyInMassChange;
using test::fillInMassChange;
using test::ScriptedAnswerer;

class TypedValues : public ::testing::Test {
protected:
    void SetUp() override {
        db = test::openFreshDatabase();
        path = test::dataFolder() + QStringLiteral("/kivra.mdb");
        test::makeTable(db, QStringLiteral("PERSONEN"),
                        {{"KEY", dao::dbLong},
                         {"GEBURTSTAG", dao::dbDate},
                         {"ANZAHL", dao::dbLong},
                         {"TIEFE", dao::dbInteger},
                         {"ZUSATZ", dao::dbText, 50},
                         {"QUELLE", dao::dbText, 200}},
                        {QStringLiteral("KEY")}, test::FirstIndex::Unique);
    }
    void TearDown() override { test::closeHandles(); }

    // Two persons with known values; QUELLE holds the text the copy and the function carry.
    void reset(const QString& source) {
        db->Execute(QStringLiteral("DELETE FROM PERSONEN"));
        for (const int key : {1, 2})
            db->Execute(QStringLiteral("INSERT INTO PERSONEN VALUES (?, #5/14/1920#, 7, 5, 'Alt', ?)"),
                        {Variant(key), Variant(source)}, dao::dbFailOnError);
    }

    // The stored value as sqlite3 itself gives it: a date as its calendar day and time, from the
    // day number counted from 30.12.1899: the whole day towards zero, the time forward from that
    // day's midnight (before 1899 on the number's absolute value).
    QString raw(int key, const char* field) {
        sqlite3* other = nullptr;
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &other, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        const QString column = QString::fromLatin1(field);
        const QString shown =
            column == QLatin1String("GEBURTSTAG")
                ? QStringLiteral("strftime('%d.%m.%Y', julianday('1899-12-30') + CAST(%1 AS INTEGER)) || ' ' "
                                 "|| time(round(abs(%1 - CAST(%1 AS INTEGER)) * 86400), 'unixepoch')")
                      .arg(column)
                : column;
        const QByteArray sql = (QStringLiteral("SELECT ") + shown +
                                QStringLiteral(" FROM PERSONEN WHERE KEY = ") + QString::number(key))
                                   .toUtf8();
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(other, sql.constData(), -1, &statement, nullptr);
        QString out = QStringLiteral("(keine Zeile)");
        if (sqlite3_step(statement) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        sqlite3_close(other);
        return out;
    }

    dao::DatabasePtr db;
    QString path;
};

enum class Path { Typed, Copied, Function };

// The value as typed into the sheet's date picker (Ctrl+A, the keys, then Tab away), stored
// through the picker's binder as the sheet stores it. A picker of a column without value (a new
// person) is ticked first and starts at today. A typing that does not read is said when Tab
// ends it, the focus stays in the picker, and the binder stores nothing: the result is then the
// words said.
QString typedIntoPicker(const dao::DatabasePtr& db, const QString& typed, bool refused) {
    DatePicker picker;
    picker.setCheckBox(true);
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN WHERE KEY = 1"), dao::dbOpenDynaset);
    rs->Edit();
    comDAORSBindDTPicker binder;
    binder.Init(&picker, rs, QStringLiteral("GEBURTSTAG"));
    binder.initFieldWithSrcRS();
    picker.show();
    picker.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&picker));
    if (picker.isNull()) picker.checkBoxControl()->click();
    picker.editor()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), typed);
    ScriptedAnswerer answers;
    if (refused) answers.answer(ansOK);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    const QStringList said = answers.texts();
    if (!said.isEmpty()) {
        EXPECT_EQ(picker.window()->focusWidget(), picker.editor());
        EXPECT_TRUE(binder.isCtrlChanged());
    }
    binder.fillFieldToSrcRS();
    rs->Update();
    return said.isEmpty() ? picker.date().toString(QStringLiteral("dd.MM.yyyy"))
                          : said.join(QLatin1Char('|'));
}

TEST_F(TypedValues, EachTextReadsAsOneValueOnEveryPathOrIsRefusedBeforeAnythingIsWritten) {
    const QString sixtyOne(61, QLatin1Char('x'));
    // An emoji (two UTF-16 units) on the 50th and 51st place, and one that ends on the 50th.
    const QString emojiAtCut = QString(49, QLatin1Char('y')) + QStringLiteral("😀");
    const QString emojiFits = QString(48, QLatin1Char('y')) + QStringLiteral("😀");
    struct Case {
        const char* field;
        QString text;
        const char* stored; // as sqlite3 gives it; nullptr: refused, the field keeps its value
        const char* picked; // what the picker shows and stores; nullptr: not typed into it; "":
                            // refused where it was typed, in the mass change's words
    };
    const char* kept = "14.05.1920 00:00:00";
    const Case cases[] = {
        {"GEBURTSTAG", "12.3.", nullptr, nullptr},
        {"GEBURTSTAG", "123", nullptr, nullptr},
        {"GEBURTSTAG", "3.12", nullptr, nullptr},
        {"GEBURTSTAG", "2.5", nullptr, nullptr},
        {"GEBURTSTAG", "1.5.", nullptr, nullptr},
        {"GEBURTSTAG", "7", nullptr, nullptr},
        {"GEBURTSTAG", "-3", nullptr, nullptr},
        {"GEBURTSTAG", "99", nullptr, nullptr},
        {"GEBURTSTAG", "1.250", nullptr, nullptr},
        {"GEBURTSTAG", "12.03.50", "12.03.1950 00:00:00", "12.03.1950"},
        {"GEBURTSTAG", "12.3.50", "12.03.1950 00:00:00", "12.03.1950"},
        {"GEBURTSTAG", "120350", "12.03.1950 00:00:00", "12.03.1950"},
        {"GEBURTSTAG", "31.02.2000", nullptr, ""},
        {"GEBURTSTAG", "31.06.1950", nullptr, ""},
        {"GEBURTSTAG", "31.04.1980", nullptr, ""},
        {"GEBURTSTAG", "29.02.1951", nullptr, ""},
        {"GEBURTSTAG", "12.13.1950", nullptr, ""},
        {"GEBURTSTAG", "00.03.1950", nullptr, ""},
        {"GEBURTSTAG", "12.03.195", nullptr, ""},
        {"GEBURTSTAG", "29.02.1952", "29.02.1952 00:00:00", "29.02.1952"},
        {"GEBURTSTAG", "16.02.1700", "16.02.1700 00:00:00", "16.02.1700"},
        {"GEBURTSTAG", "11.03.1850", "11.03.1850 00:00:00", "11.03.1850"},
        {"GEBURTSTAG", "31.12.1899", "31.12.1899 00:00:00", "31.12.1899"},
        {"GEBURTSTAG", "1850", "01.01.1850 00:00:00", nullptr},
        {"GEBURTSTAG", "12.03.1950 14:30", "12.03.1950 14:30:00", nullptr},
        {"GEBURTSTAG", "12.03.1850 14:30", "12.03.1850 14:30:00", nullptr},
        {"GEBURTSTAG", "29.12.1899 06:00", "29.12.1899 06:00:00", nullptr},
        {"ANZAHL", "2,5", nullptr, nullptr},
        {"TIEFE", "2,5", nullptr, nullptr},
        {"ANZAHL", "1.250", "1250", nullptr},
        {"ZUSATZ", sixtyOne, nullptr, nullptr},
        {"ZUSATZ", emojiAtCut, nullptr, nullptr},
        {"ZUSATZ", emojiFits, "", nullptr},
    };
    const QMap<QString, QString> before = {
        {"GEBURTSTAG", kept}, {"ANZAHL", "7"}, {"TIEFE", "5"}, {"ZUSATZ", "Alt"}};
    for (const Case& c : cases) {
        const QString field = QString::fromLatin1(c.field);
        const QString stored = c.stored == nullptr              ? before[field]
                               : QByteArray(c.stored).isEmpty() ? c.text
                                                                : QString::fromUtf8(c.stored);
        if (c.picked) {
            const QString refusal = QStringLiteral(
                "Der Wert '%1' ist für das Datumsfeld 'GEBURTSTAG' nicht lesbar. Bitte ein Datum "
                "in der Form TT.MM.JJJJ eingeben.");
            // A person with a birthday, and a new one whose picker starts at today.
            for (const bool withDay : {true, false}) {
                SCOPED_TRACE(
                    ("picker <- '" + c.text + (withDay ? "' over 14.05.1920" : "' over none")).toStdString());
                reset(QStringLiteral("-"));
                if (!withDay) db->Execute(QStringLiteral("UPDATE PERSONEN SET GEBURTSTAG = Null"));
                const QString picked = typedIntoPicker(db, c.text, !*c.picked);
                if (*c.picked) {
                    EXPECT_EQ(picked, QString::fromLatin1(c.picked));
                    EXPECT_EQ(raw(1, "GEBURTSTAG"),
                              QString::fromLatin1(c.picked) + QStringLiteral(" 00:00:00"));
                } else {
                    EXPECT_EQ(picked, refusal.arg(c.text));
                    EXPECT_EQ(raw(1, "GEBURTSTAG"), withDay ? QString::fromLatin1(kept) : QString());
                }
            }
        }
        for (const Path path : {Path::Typed, Path::Copied, Path::Function}) {
            const char* name = path == Path::Typed ? "typed" : path == Path::Copied ? "copied" : "=ERSETZE";
            SCOPED_TRACE((field + " <- '" + c.text + "' " + name).toStdString());
            reset(c.text);
            ScriptedAnswerer answers;
            if (path == Path::Copied) {
                answers.then(copyInMassChange(field, QStringLiteral("QUELLE"))).answer(ansYes).answer(ansOK);
            } else if (path == Path::Function) {
                answers.then(fillInMassChange(field, QStringLiteral("=ERSETZE,QUELLE,#,#")))
                    .answer(ansYes)
                    .answer(ansOK);
            } else if (!c.stored) {
                // A typed text the field refuses keeps the dialog open, its word shown.
                answers
                    .then([&](QDialog* dialog) {
                        fillInMassChange(field, c.text)(dialog);
                        EXPECT_TRUE(dialog->isVisible());
                        static_cast<comUpdateDialog*>(dialog)->cmdCancel->click();
                        return dialog->result();
                    })
                    .answer(ansOK);
            } else {
                answers.then(fillInMassChange(field, c.text)).answer(ansYes).answer(ansOK);
            }
            comUpdateField(QStringLiteral("PERSONEN"), QStringLiteral("KEY"), {1, 2}, true);
            EXPECT_EQ(answers.pending(), 0);
            const QString word = answers.texts().isEmpty() ? QString() : answers.texts().last();
            if (c.stored) {
                EXPECT_EQ(
                    word,
                    QStringLiteral("Die Massenänderung des Feldes '%1' wurde durchgeführt!").arg(field));
            } else {
                // The word names the field; never the unexpected fault. A date the picker refuses
                // is refused in the same words.
                EXPECT_TRUE(word.contains(QLatin1Char('\'') + field + QLatin1Char('\'')))
                    << word.toStdString();
                if (c.picked && !*c.picked)
                    EXPECT_TRUE(
                        word.contains(QStringLiteral("Der Wert '%1' ist für das Datumsfeld 'GEBURTSTAG' "
                                                     "nicht lesbar.")
                                          .arg(c.text)))
                        << word.toStdString();
                EXPECT_FALSE(word.contains(QStringLiteral("unerwarteter Fehler"))) << word.toStdString();
                if (field == QLatin1String("ZUSATZ")) {
                    EXPECT_TRUE(word.contains(QStringLiteral("höchstens 50 Zeichen"))) << word.toStdString();
                }
            }
            EXPECT_EQ(raw(1, c.field), stored);
            EXPECT_EQ(raw(2, c.field), stored);
        }
    }
}

// The sheet's number box (the depth of a person's tree page) reads what is typed by the same
// reader: "2.5" is no 25 and "abc" no silent 0; each is refused with a word and the value stays.
TEST_F(TypedValues, ANumberBoxOfTheSheetRefusesWhatItCannotReadAndKeepsTheValue) {
    struct Case {
        const char* typed;
        const char* stored;
        bool refused;
    };
    const Case cases[] = {
        {"2.5", "5", true},  {"abc", "5", true},       {"2,5", "5", true},
        {"12", "12", false}, {"1.000", "1000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        reset(QStringLiteral("-"));
        QWidget sheet;
        auto* label = new QLabel(QStringLiteral("Mindestanzahl Generationen"), &sheet);
        auto* box = new QLineEdit(&sheet);
        label->setBuddy(box);
        auto rs =
            db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN WHERE KEY = 1"), dao::dbOpenDynaset);
        rs->Edit();
        comDAORSBindTextBox binder;
        binder.Init(box, rs, QStringLiteral("TIEFE"));
        binder.initFieldWithSrcRS();
        box->setText(QString::fromLatin1(c.typed));
        ScriptedAnswerer answers;
        if (c.refused) answers.answer(ansOK);
        binder.fillFieldToSrcRS();
        rs->Update();
        EXPECT_EQ(answers.pending(), 0);
        if (c.refused) {
            ASSERT_EQ(answers.texts().size(), 1);
            EXPECT_TRUE(answers.texts().first().contains(QStringLiteral("'Mindestanzahl Generationen'")));
            EXPECT_TRUE(answers.texts().first().contains(QLatin1Char('\'') + QLatin1String(c.typed) +
                                                         QLatin1Char('\'')));
        }
        EXPECT_EQ(raw(1, "TIEFE"), QString::fromLatin1(c.stored));
    }
}

} // namespace
} // namespace kivra
