// Recordsets on a small real file: navigation, bookmarks, clones, finding, seeking and editing.

#include "platform/dao/CancelToken.h"
#include "platform/dao/JetSql.h"
#include "platform/dao/RowSource.h"
#include "support/DbFixture.h"
#include "support/FuzzSupport.h"
#include "support/SlowQuery.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <functional>
#include <numeric>
#include <sqlite3.h>

using namespace kivra;
using kivra::test::daoErrorOf;
using kivra::test::DaoTest;

namespace {

class RecordsetTest : public DaoTest {
protected:
    void SetUp() override {
        DaoTest::SetUp();
        addPerson(1, QStringLiteral("Meier"), QStringLiteral("Anna"));
        addPerson(2, QStringLiteral("Abel"), QStringLiteral("Kain"));
        addPerson(3, QStringLiteral("Zander"));
        addPerson(4, QStringLiteral("Müller"), QStringLiteral("Otto"));
    }

    static QStringList names(const dao::RecordsetPtr& rs) {
        QStringList out;
        if (rs->RecordCount() == 0) return out;
        rs->MoveFirst();
        for (; !rs->isEOF(); rs->MoveNext())
            out << rs->value(QStringLiteral("NAME")).toString();
        return out;
    }
};

} // namespace

TEST_F(RecordsetTest, NavigatesAndCountsLikeTheEngine) {
    for (int type : {dao::dbOpenDynaset, dao::dbOpenSnapshot}) {
        SCOPED_TRACE(type);
        auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN ORDER BY NAME"), type);
        EXPECT_FALSE(rs->isBOF());
        EXPECT_EQ(rs->value(QStringLiteral("name")).toString(), QStringLiteral("Abel")); // names ignore case
        rs->MoveLast();
        EXPECT_EQ(rs->RecordCount(), 4);
        EXPECT_EQ(rs->AbsolutePosition(), 3);
        rs->MoveNext();
        EXPECT_TRUE(rs->isEOF());
        EXPECT_EQ(daoErrorOf([&] { rs->MoveNext(); }), dao::err::NoCurrentRecord);
        EXPECT_EQ(daoErrorOf([&] { rs->value(QStringLiteral("NAME")); }), dao::err::NoCurrentRecord);
        rs->MovePrevious();
        EXPECT_EQ(rs->value(QStringLiteral("NAME")).toString(), QStringLiteral("Zander"));
        rs->Move(-2);
        EXPECT_EQ(rs->value(QStringLiteral("NAME")).toString(), QStringLiteral("Meier"));
        rs->Move(-5);
        EXPECT_TRUE(rs->isBOF());
        rs->setAbsolutePosition(2);
        EXPECT_EQ(rs->value(QStringLiteral("NAME")).toString(), QStringLiteral("Müller"));
        EXPECT_EQ(daoErrorOf([&] { rs->setAbsolutePosition(4); }), dao::err::InvalidArgument);
        EXPECT_EQ(daoErrorOf([&] { rs->value(QStringLiteral("NOPE")); }), dao::err::NotInCollection);
        EXPECT_EQ(rs->Fields(1).Name(), QStringLiteral("NAME"));
        EXPECT_EQ(rs->Fields(QStringLiteral("NAME")).Type(), dao::dbText);
        EXPECT_EQ(rs->Fields(QStringLiteral("NAME")).Size(), 20);
        EXPECT_EQ(rs->Fields(QStringLiteral("GEBURTSTAG")).Type(), dao::dbDate);
        EXPECT_EQ(rs->Fields(QStringLiteral("NOTIZ")).Type(), dao::dbMemo);
        EXPECT_EQ(rs->Fields(QStringLiteral("KIVRAUM")).Type(), dao::dbBoolean);
    }
    // Orders without an index and with a limit.
    EXPECT_EQ(names(db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN ORDER BY VORNAME DESC, KEY"))),
              QStringList({"Müller", "Abel", "Meier", "Zander"}));
    EXPECT_EQ(names(db->OpenRecordset(QStringLiteral("SELECT TOP 2 * FROM PERSONEN ORDER BY NAME DESC"))),
              QStringList({"Zander", "Müller"}));
    auto empty = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN WHERE KEY > 99"));
    EXPECT_TRUE(empty->isBOF());
    EXPECT_TRUE(empty->isEOF());
    EXPECT_EQ(empty->RecordCount(), 0);
    EXPECT_EQ(daoErrorOf([&] { empty->MoveFirst(); }), dao::err::NoCurrentRecord);
}

TEST_F(RecordsetTest, BookmarksAndClonesShareRowsButNotPosition) {
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN ORDER BY NAME"));
    rs->MoveLast();
    const dao::Bookmark last = rs->Bookmark();
    auto clone = rs->Clone();
    EXPECT_EQ(daoErrorOf([&] { clone->value(QStringLiteral("NAME")); }), dao::err::NoCurrentRecord);
    clone->setBookmark(last);
    EXPECT_EQ(clone->value(QStringLiteral("NAME")).toString(), QStringLiteral("Zander"));
    EXPECT_EQ(clone->AbsolutePosition(), 3);
    clone->setAbsolutePosition(1);
    const dao::Bookmark second = clone->Bookmark();
    EXPECT_EQ(rs->AbsolutePosition(), 3); // the original did not move
    rs->setBookmark(second);
    EXPECT_EQ(rs->value(QStringLiteral("NAME")).toString(), QStringLiteral("Meier"));
    EXPECT_EQ(daoErrorOf([&] { rs->setBookmark(99); }), dao::err::InvalidBookmark);
    // A row added through one is seen by the other.
    rs->AddNew();
    rs->setValue(QStringLiteral("KEY"), 5);
    rs->setValue(QStringLiteral("NAME"), Variant("Neu"));
    rs->Update();
    EXPECT_EQ(clone->RecordCount(), 5);
    clone->setBookmark(rs->LastModified());
    EXPECT_EQ(clone->value(QStringLiteral("NAME")).toString(), QStringLiteral("Neu"));
}

// The values at many bookmarks come in the bookmarks' order whatever order the rows are read in,
// for rows read by key, copied rows and a computed field alike: none for a bookmark the
// recordset never gave and for a row gone meanwhile; a step before each row, which can end the
// reads; the current row stays.
TEST_F(RecordsetTest, ValuesAtBookmarksComeInTheirOrder) {
    const struct {
        const char* source;
        int type;
        const char* field;
        QStringList expected; // at rows 3, 0, 3 and Abel's, in the order NAME gives
    } cases[] = {
        {"SELECT * FROM PERSONEN ORDER BY NAME", dao::dbOpenDynaset, "KEY", {"3", "2", "3", "2"}},
        {"SELECT * FROM PERSONEN ORDER BY NAME", dao::dbOpenSnapshot, "VORNAME", {"", "Kain", "", "Kain"}},
        {"SELECT NAME & '!' AS LAUT FROM PERSONEN ORDER BY NAME",
         dao::dbOpenDynaset,
         "LAUT",
         {"Zander!", "Abel!", "Zander!", "Abel!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        auto rs = db->OpenRecordset(QString::fromLatin1(c.source), c.type);
        rs->MoveFirst();
        const dao::Bookmark abel = rs->Bookmark();
        rs->setAbsolutePosition(3);
        const dao::Bookmark zander = rs->Bookmark();
        rs->setAbsolutePosition(1);
        const dao::Bookmark meier = rs->Bookmark();
        rs->setAbsolutePosition(2);
        int steps = 0;
        const QList<dao::Bookmark> marks{zander, abel, zander, 99, abel};
        const std::vector<std::optional<Variant>> values = rs->valuesAt(marks, QLatin1String(c.field), [&] {
            ++steps;
            return false;
        });
        ASSERT_EQ(values.size(), 5u);
        QStringList got;
        for (const std::optional<Variant>& v : values)
            got << (v ? v->toString() : QStringLiteral("-"));
        EXPECT_EQ(got, (QStringList{c.expected[0], c.expected[1], c.expected[2], "-", c.expected[3]}));
        EXPECT_GE(steps, 4);
        EXPECT_EQ(rs->AbsolutePosition(), 2);
        steps = 2;
        EXPECT_EQ(rs->valuesAt(marks, QLatin1String(c.field), [&] { return --steps < 0; }).size(), 0u)
            << "ended by its step";
        if (c.type != dao::dbOpenDynaset) continue;
        // A row deleted by another statement meanwhile has no value.
        db->Execute(QStringLiteral("DELETE FROM PERSONEN WHERE NAME = 'Meier'"));
        const auto gone = rs->valuesAt({meier, abel}, QLatin1String(c.field), {});
        ASSERT_EQ(gone.size(), 2u);
        EXPECT_FALSE(gone[0].has_value());
        EXPECT_TRUE(gone[1].has_value());
        addPerson(1, QStringLiteral("Meier"), QStringLiteral("Anna"));
    }
}

TEST_F(RecordsetTest, FindWalksInTheRecordsetsOrder) {
    for (int type : {dao::dbOpenDynaset, dao::dbOpenSnapshot}) {
        SCOPED_TRACE(type);
        auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN ORDER BY NAME"), type);
        rs->FindFirst(QStringLiteral("[NAME] LIKE 'm*'"));
        ASSERT_FALSE(rs->NoMatch());
        EXPECT_EQ(rs->value(QStringLiteral("NAME")).toString(), QStringLiteral("Meier"));
        rs->FindNext(QStringLiteral("[NAME] LIKE 'm*'"));
        EXPECT_EQ(rs->value(QStringLiteral("NAME")).toString(), QStringLiteral("Müller"));
        rs->FindNext(QStringLiteral("[NAME] LIKE 'm*'"));
        EXPECT_TRUE(rs->NoMatch());
        EXPECT_EQ(rs->value(QStringLiteral("NAME")).toString(), QStringLiteral("Müller")); // stays
        rs->FindLast(QStringLiteral("KEY < 3"));
        EXPECT_EQ(rs->value(QStringLiteral("NAME")).toString(), QStringLiteral("Meier"));
        rs->FindPrevious(QStringLiteral("VORNAME = 'KAIN'"));
        EXPECT_EQ(rs->value(QStringLiteral("NAME")).toString(), QStringLiteral("Abel"));
        EXPECT_EQ(daoErrorOf([&] { rs->FindFirst(QStringLiteral("[NAMEX] LIKE 'a*'")); }),
                  dao::err::UnknownField);
    }
    // Criteria on a computed field of the recordset.
    auto rs = db->OpenRecordset(
        QStringLiteral("SELECT KEY, NAME & ', ' & VORNAME AS VOLL FROM PERSONEN ORDER BY KEY"));
    rs->FindFirst(QStringLiteral("VOLL = 'Müller, Otto'"));
    ASSERT_FALSE(rs->NoMatch());
    EXPECT_EQ(rs->value(QStringLiteral("KEY")).toLong(), 4);
    // Qualified with the table's name, and mixed with a stored field.
    rs->FindFirst(QStringLiteral("PERSONEN.VOLL LIKE 'mei*' AND KEY > 0"));
    ASSERT_FALSE(rs->NoMatch());
    EXPECT_EQ(rs->value(QStringLiteral("KEY")).toLong(), 1);
    rs->FindNext(QStringLiteral("VOLL LIKE 'mei*'"));
    EXPECT_TRUE(rs->NoMatch());
}

TEST_F(RecordsetTest, TableRecordsetsKeepStoredOrderAndSeekOnAnIndex) {
    auto t = db->OpenRecordset(QStringLiteral("PERSONEN"));
    EXPECT_EQ(t->Type(), dao::dbOpenTable);
    EXPECT_EQ(names(t), QStringList({"Meier", "Abel", "Zander", "Müller"}));
    EXPECT_EQ(daoErrorOf([&] { t->Seek(QStringLiteral("="), {Variant(2)}); }), dao::err::NoIndex);
    EXPECT_EQ(daoErrorOf([&] { t->setIndex(QStringLiteral("VORNAME")); }), dao::err::NotAnIndex);
    t->setIndex(QStringLiteral("name"));
    EXPECT_EQ(names(t), QStringList({"Abel", "Meier", "Müller", "Zander"}));
    t->Seek(QStringLiteral("="), {Variant("MÜLLER")});
    ASSERT_FALSE(t->NoMatch());
    EXPECT_EQ(t->value(QStringLiteral("KEY")).toLong(), 4);
    t->Seek(QStringLiteral(">="), {Variant("N")});
    EXPECT_EQ(t->value(QStringLiteral("NAME")).toString(), QStringLiteral("Zander"));
    t->Seek(QStringLiteral("<"), {Variant("N")});
    EXPECT_EQ(t->value(QStringLiteral("NAME")).toString(), QStringLiteral("Müller"));
    t->Seek(QStringLiteral("="), {Variant("Nobody")});
    EXPECT_TRUE(t->NoMatch());
    // Rows added after opening are found by Seek as well.
    t->AddNew();
    t->setValue(QStringLiteral("KEY"), 9);
    t->setValue(QStringLiteral("NAME"), Variant("Neu"));
    t->Update();
    t->Seek(QStringLiteral("="), {Variant("neu")});
    EXPECT_FALSE(t->NoMatch());
    EXPECT_EQ(t->value(QStringLiteral("KEY")).toLong(), 9);
    auto dyn = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN"));
    EXPECT_EQ(daoErrorOf([&] { dyn->Seek(QStringLiteral("="), {Variant(1)}); }), dao::err::NotSupported);
    EXPECT_EQ(
        daoErrorOf([&] { db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN"), dao::dbOpenTable); }),
        dao::err::InvalidOperation);
}

TEST_F(RecordsetTest, EditModesAndTheirErrors) {
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN WHERE KEY = 1"));
    EXPECT_EQ(rs->EditMode(), dao::dbEditNone);
    EXPECT_EQ(daoErrorOf([&] { rs->setValue(QStringLiteral("NAME"), Variant("X")); }),
              dao::err::UpdateWithoutEdit);
    EXPECT_EQ(daoErrorOf([&] { rs->Update(); }), dao::err::UpdateWithoutEdit);
    rs->Edit();
    EXPECT_EQ(rs->EditMode(), dao::dbEditInProgress);
    rs->setValue(QStringLiteral("VORNAME"), Variant("Berta"));
    EXPECT_EQ(rs->value(QStringLiteral("VORNAME")).toString(), QStringLiteral("Berta"));
    rs->CancelUpdate();
    EXPECT_EQ(rs->value(QStringLiteral("VORNAME")).toString(), QStringLiteral("Anna"));

    // Values are refused as the engine refused them; a failed Update keeps the edit.
    rs->Edit();
    EXPECT_EQ(
        daoErrorOf([&] { rs->setValue(QStringLiteral("NAME"), Variant(QString(21, QLatin1Char('x')))); }),
        dao::err::FieldTooSmall);
    EXPECT_EQ(daoErrorOf([&] { rs->setValue(QStringLiteral("GEBURTSTAG"), Variant("kein Datum")); }),
              dao::err::TypeMismatch);
    EXPECT_EQ(daoErrorOf([&] { rs->setValue(QStringLiteral("SORT"), 70000); }), dao::err::NumericOverflow);
    rs->setValue(QStringLiteral("NAME"), Variant(""));
    EXPECT_EQ(daoErrorOf([&] { rs->Update(); }), dao::err::ZeroLength);
    EXPECT_EQ(rs->EditMode(), dao::dbEditInProgress);
    rs->setValue(QStringLiteral("NAME"), Variant("Meyer"));
    rs->setValue(QStringLiteral("GEBURTSTAG"), Variant("12.03.2005 10:30"));
    rs->setValue(QStringLiteral("KIVRAUM"), Variant("Ja"));
    rs->Update();
    EXPECT_EQ(rs->EditMode(), dao::dbEditNone);
    EXPECT_EQ(rs->value(QStringLiteral("NAME")).toString(), QStringLiteral("Meyer"));
    EXPECT_DOUBLE_EQ(rs->value(QStringLiteral("GEBURTSTAG")).number(), 38423 + 0.4375);
    EXPECT_TRUE(rs->value(QStringLiteral("KIVRAUM")).toBool());
    // Yes/no is stored as -1.
    auto raw = db->OpenRecordset(QStringLiteral("SELECT KIVRAUM + 0 AS K FROM PERSONEN WHERE KEY = 1"));
    EXPECT_EQ(raw->value(QStringLiteral("K")).toLong(), -1);

    // AddNew shows the defaults; a duplicate key keeps the row in add mode.
    rs->AddNew();
    EXPECT_EQ(rs->EditMode(), dao::dbEditAdd);
    EXPECT_EQ(rs->value(QStringLiteral("SORT")).toLong(), 5);
    EXPECT_FALSE(rs->value(QStringLiteral("KIVRAUM")).toBool());
    EXPECT_TRUE(rs->value(QStringLiteral("VORNAME")).isNull());
    rs->setValue(QStringLiteral("KEY"), 2);
    rs->setValue(QStringLiteral("NAME"), Variant("Doppelt"));
    EXPECT_EQ(daoErrorOf([&] { rs->Update(); }), dao::err::Duplicate);
    EXPECT_EQ(rs->EditMode(), dao::dbEditAdd);
    rs->setValue(QStringLiteral("KEY"), 7);
    rs->Update();
    EXPECT_EQ(rs->value(QStringLiteral("KEY")).toLong(), 1); // the current row stays
    rs->setBookmark(rs->LastModified());
    EXPECT_EQ(rs->value(QStringLiteral("NAME")).toString(), QStringLiteral("Doppelt"));
    EXPECT_EQ(rs->value(QStringLiteral("SORT")).toLong(), 5);

    // Moving away discards an edit.
    rs->Edit();
    rs->setValue(QStringLiteral("NAME"), Variant("Verworfen"));
    rs->MoveFirst();
    EXPECT_EQ(rs->EditMode(), dao::dbEditNone);
    EXPECT_EQ(
        db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN WHERE NAME = 'Verworfen'"))->RecordCount(),
        0);

    // Delete leaves the row current but gone.
    rs->Delete();
    EXPECT_EQ(daoErrorOf([&] { rs->value(QStringLiteral("NAME")); }), dao::err::RecordDeleted);
    EXPECT_EQ(rs->RecordCount(), 1);
    rs->MoveNext();
    EXPECT_EQ(rs->value(QStringLiteral("NAME")).toString(), QStringLiteral("Doppelt"));
    EXPECT_EQ(rs->AbsolutePosition(), 0);
}

TEST_F(RecordsetTest, SnapshotsStayDynasetsFollowTheProgramsChanges) {
    auto snap = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN ORDER BY KEY"), dao::dbOpenSnapshot);
    auto dyn = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN ORDER BY KEY"), dao::dbOpenDynaset);
    EXPECT_FALSE(snap->Updatable());
    EXPECT_TRUE(dyn->Updatable());
    EXPECT_EQ(daoErrorOf([&] { snap->Edit(); }), dao::err::ReadOnly);
    db->Execute(QStringLiteral("UPDATE PERSONEN SET NAME = 'Geändert' WHERE KEY = 1"));
    EXPECT_EQ(db->RecordsAffected(), 1);
    EXPECT_EQ(snap->value(QStringLiteral("NAME")).toString(), QStringLiteral("Meier"));
    EXPECT_EQ(dyn->value(QStringLiteral("NAME")).toString(), QStringLiteral("Geändert"));
    db->Execute(QStringLiteral("DELETE FROM PERSONEN WHERE KEY = 2"));
    dyn->MoveNext();
    EXPECT_EQ(daoErrorOf([&] { dyn->value(QStringLiteral("NAME")); }), dao::err::RecordDeleted);
    dyn->Requery();
    EXPECT_EQ(dyn->RecordCount(), 3);
    EXPECT_EQ(snap->RecordCount(), 4);
    // Grouped queries read their rows and cannot be changed.
    auto grouped = db->OpenRecordset(QStringLiteral("SELECT COUNT(*) AS N FROM PERSONEN"));
    EXPECT_EQ(grouped->value(QStringLiteral("N")).toLong(), 3);
    EXPECT_FALSE(grouped->Updatable());
    // A computed field of a dynaset is read-only; its other fields are not.
    auto calc =
        db->OpenRecordset(QStringLiteral("SELECT KEY, NAME, NAME & '!' AS X FROM PERSONEN WHERE KEY = 3"));
    calc->Edit();
    EXPECT_EQ(daoErrorOf([&] { calc->setValue(QStringLiteral("X"), Variant("y")); }),
              dao::err::FieldNotUpdatable);
    calc->setValue(QStringLiteral("NAME"), Variant("Zett"));
    calc->Update();
    EXPECT_EQ(calc->value(QStringLiteral("X")).toString(), QStringLiteral("Zett!"));
}

// Snapshots of one text share a prepared statement: each open binds its own parameters, keeps
// its rows after the next open, and sees the columns of a table changed in between.
TEST_F(RecordsetTest, SnapshotsOfOneTextStayApartAndFollowTheSchema) {
    const QString sql = QStringLiteral("SELECT * FROM PERSONEN WHERE KEY = ?");
    auto first = db->OpenRecordset(sql, dao::Params{Variant::fromLong(1)}, dao::dbOpenSnapshot);
    auto second = db->OpenRecordset(sql, dao::Params{Variant::fromLong(3)}, dao::dbOpenSnapshot);
    EXPECT_EQ(first->value(QStringLiteral("NAME")).toString(), QStringLiteral("Meier"));
    EXPECT_EQ(second->value(QStringLiteral("KEY")).toLong(), 3);
    EXPECT_EQ(daoErrorOf([&] { db->OpenRecordset(sql, dao::dbOpenSnapshot); }), dao::err::TooFewParameters);

    // A computed column takes its type from the first value of each open.
    const QString calc = QStringLiteral("SELECT IIf(KEY = ?, 'x', 7) AS V FROM PERSONEN WHERE KEY = 1");
    EXPECT_EQ(db->OpenRecordset(calc, dao::Params{Variant::fromLong(1)}, dao::dbOpenSnapshot)
                  ->Fields(QStringLiteral("V"))
                  .Type(),
              dao::dbText);
    EXPECT_NE(db->OpenRecordset(calc, dao::Params{Variant::fromLong(2)}, dao::dbOpenSnapshot)
                  ->Fields(QStringLiteral("V"))
                  .Type(),
              dao::dbText);

    dao::TableDef persons = db->TableDefs(QStringLiteral("PERSONEN"));
    persons.AppendField(persons.CreateField(QStringLiteral("ORT"), dao::dbText, 30));
    db->Execute(QStringLiteral("UPDATE PERSONEN SET ORT = 'Köln' WHERE KEY = 1"));
    auto after = db->OpenRecordset(sql, dao::Params{Variant::fromLong(1)}, dao::dbOpenSnapshot);
    EXPECT_EQ(after->value(QStringLiteral("ORT")).toString(), QStringLiteral("Köln"));
    EXPECT_EQ(after->Fields(QStringLiteral("ORT")).Size(), 30);
    EXPECT_EQ(first->FieldCount() + 1, after->FieldCount());
}

TEST_F(RecordsetTest, JoinedFieldsWithOneNameAreNamedByTable) {
    db->Execute(QStringLiteral("CREATE TABLE DOKUMENTE (DKEY INTEGER, KEY INTEGER, NAME VARCHAR(20))"));
    db->Execute(QStringLiteral("INSERT INTO DOKUMENTE VALUES (10, 4, 'Brief')"));
    auto rs = db->OpenRecordset(
        QStringLiteral("SELECT * FROM PERSONEN INNER JOIN DOKUMENTE ON PERSONEN.KEY = DOKUMENTE.KEY"));
    EXPECT_EQ(rs->value(QStringLiteral("PERSONEN.NAME")).toString(), QStringLiteral("Müller"));
    EXPECT_EQ(rs->value(QStringLiteral("DOKUMENTE.NAME")).toString(), QStringLiteral("Brief"));
    EXPECT_EQ(rs->value(QStringLiteral("DKEY")).toLong(), 10);
    EXPECT_EQ(daoErrorOf([&] { rs->value(QStringLiteral("NAME")); }), dao::err::NotInCollection);
    EXPECT_EQ(daoErrorOf([&] { db->OpenRecordset(QStringLiteral("SELECT NAME FROM PERSONEN, DOKUMENTE")); }),
              dao::err::AmbiguousField);
}

TEST_F(RecordsetTest, ClosedRecordsetsAndDatabasesRaiseInsteadOfCrashing) {
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN"));
    auto snap = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN"), dao::dbOpenSnapshot);
    dao::Field f = rs->Fields(QStringLiteral("NAME"));
    rs->Edit();
    db->Close();
    EXPECT_FALSE(rs->isOpen());
    EXPECT_EQ(daoErrorOf([&] { rs->Update(); }), dao::err::ObjectClosed);
    EXPECT_EQ(daoErrorOf([&] { rs->MoveNext(); }), dao::err::ObjectClosed);
    EXPECT_EQ(daoErrorOf([&] { f.Value(); }), dao::err::ObjectClosed);
    EXPECT_EQ(daoErrorOf([&] { snap->value(QStringLiteral("NAME")); }), dao::err::ObjectClosed);
    EXPECT_EQ(daoErrorOf([&] { db->OpenRecordset(QStringLiteral("PERSONEN")); }), dao::err::ObjectClosed);
    auto other = dao::jetWorkspace.OpenDatabase(path);
    auto again = other->OpenRecordset(QStringLiteral("PERSONEN"));
    again->Close();
    EXPECT_EQ(daoErrorOf([&] { again->MoveFirst(); }), dao::err::ObjectClosed);
    other->Close();
}

TEST_F(DaoTest, LargeDynasetsReadTheirKeysAsNeededAndCompleteBeforeWriting) {
    dao::jetWorkspace.BeginTrans();
    for (int i = 0; i < 3000; ++i)
        addPerson(i + 1, QStringLiteral("N%1").arg(i, 5, 10, QLatin1Char('0')));
    dao::jetWorkspace.CommitTrans();
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN ORDER BY NAME"));
    EXPECT_EQ(rs->value(QStringLiteral("NAME")).toString(), QStringLiteral("N00000"));
    rs->setAbsolutePosition(1500);
    EXPECT_EQ(rs->value(QStringLiteral("NAME")).toString(), QStringLiteral("N01500"));
    const dao::Bookmark mark = rs->Bookmark();

    // While keys are still to be read the file is held for reading: another connection cannot
    // write until the program has been idle once.
    auto second = dao::jetWorkspace.OpenDatabase(path);
    EXPECT_EQ(test::daoErrorOf([&] {
                  second->Execute(QStringLiteral("DELETE FROM PERSONEN WHERE KEY = 1"), dao::dbFailOnError);
              }),
              dao::err::Locked);
    QCoreApplication::processEvents();
    second->Execute(QStringLiteral("DELETE FROM PERSONEN WHERE KEY = 2"), dao::dbFailOnError);
    second->Close();

    // Our own write reads the remaining keys first, so the rows and bookmarks stay those of the open.
    auto other = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN ORDER BY NAME DESC"));
    db->Execute(QStringLiteral("INSERT INTO PERSONEN (KEY, NAME) VALUES (5000, 'A')"));
    EXPECT_EQ(other->RecordCount(), 2999);
    EXPECT_EQ(other->value(QStringLiteral("NAME")).toString(), QStringLiteral("N02999"));
    EXPECT_EQ(rs->RecordCount(), 3000);
    rs->MoveFirst();
    rs->MoveNext();
    EXPECT_EQ(test::daoErrorOf([&] { rs->value(QStringLiteral("NAME")); }), dao::err::RecordDeleted);
    rs->setBookmark(mark);
    EXPECT_EQ(rs->value(QStringLiteral("NAME")).toString(), QStringLiteral("N01500"));
}

// The keys a dynaset did not read at its open follow while the program is idle, in steps short
// enough for the window to keep its turns: millions of keys read in one go held it for a second.
// Each step reads a bounded count of keys, and the event loop turns between two steps.
TEST_F(DaoTest, TheRestOfMillionsOfKeysIsReadInShortSteps) {
    test::createEndlessView(db);
    db->Execute(QStringLiteral("CREATE TABLE VIELE (N LONG)"));
    db->Execute(QStringLiteral("INSERT INTO VIELE (N) SELECT A.N + 100 * B.N + 10000 * C.N + 1000000 * D.N "
                               "FROM BIG AS A, BIG AS B, BIG AS C, BIG AS D WHERE D.N < 5"),
                dao::dbFailOnError);
    std::vector<int> steps;
    int turns = 0;
    int stepsWithoutATurn = 0;
    bool finished = false;
    QObject turnMarker;
    dao::setIdleKeyStepWatch([&](int keys, bool last) {
        // The turn asked for after the step before has come before this step.
        if (turns != static_cast<int>(steps.size())) ++stepsWithoutATurn;
        steps.push_back(keys);
        finished = last;
        QMetaObject::invokeMethod(
            &turnMarker, [&turns] { ++turns; }, Qt::QueuedConnection);
    });
    auto rs = db->OpenRecordset(QStringLiteral("SELECT N FROM VIELE"));
    ASSERT_FALSE(rs->isEOF());
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    dao::setIdleKeyStepWatch({});
    EXPECT_GT(steps.size(), 5000000u / dao::idleStepKeys);
    EXPECT_LE(*std::max_element(steps.begin(), steps.end()), dao::idleStepKeys);
    EXPECT_EQ(stepsWithoutATurn, 0);
    rs->MoveLast();
    EXPECT_EQ(rs->RecordCount(), 5000000);
    // Only a first screenful was read at the open.
    EXPECT_GT(std::accumulate(steps.begin(), steps.end(), 0), 4990000);
}

namespace {

// VIELE holds N = 1 ... 3000 in the order of its rows; the statement returned gives them all, but
// rows after the 1,100th meet its condition only through a subquery of 600,000 rows, made in the
// one step of the key statement that reaches the first of them.
QString makeSlowRows(const dao::DatabasePtr& db) {
    test::createEndlessView(db);
    db->Execute(QStringLiteral("CREATE TABLE VIELE (N LONG)"));
    db->Execute(QStringLiteral("INSERT INTO VIELE (N) SELECT A.N + 100 * B.N + 1 FROM BIG AS A, BIG AS B "
                               "WHERE A.N + 100 * B.N < 3000 ORDER BY B.N, A.N"),
                dao::dbFailOnError);
    return QStringLiteral(
        "SELECT N FROM VIELE WHERE N <= 1100 OR N IN "
        "(SELECT A.N + 100 * B.N + 10000 * C.N FROM BIG AS A, BIG AS B, BIG AS C WHERE C.N < 60)");
}

// Opens sql on db and lets the program be idle until the idle reading of its keys ends: the keys
// the idle steps read, and the most engine steps one of them ran.
std::pair<int, qint64> openAndIdle(const dao::DatabasePtr& db, const QString& sql, dao::RecordsetPtr& rs) {
    int keys = 0;
    qint64 most = 0;
    bool ended = false;
    dao::setIdleKeyStepWatch([&](int read, bool last) {
        keys += read;
        most = std::max(most, dao::idleKeyStepEngineSteps());
        ended = last;
    });
    rs = db->OpenRecordset(sql);
    test::Watchdog watchdog(std::chrono::seconds(60));
    watchdog.run(sql, [&] {
        while (!ended)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    });
    dao::setIdleKeyStepWatch({});
    return {keys, most};
}

std::vector<int> valuesOf(const dao::RecordsetPtr& rs) {
    std::vector<int> seen;
    for (rs->MoveFirst(); !rs->isEOF(); rs->MoveNext())
        seen.push_back(daoErrorOf([&] { rs->value(QStringLiteral("N")); })
                           ? 0
                           : rs->value(QStringLiteral("N")).toLong());
    return seen;
}

// Stops what ask does with the user's Escape at the first look.
void escapeOnce(const dao::DatabasePtr& db, const std::function<void()>& ask) {
    auto token = std::make_shared<dao::CancelToken>();
    token->setPoll([&] { token->cancel(); }, std::chrono::milliseconds(0));
    dao::CancelScope scope(db, token);
    EXPECT_EQ(daoErrorOf(ask), dao::err::Cancelled);
}

} // namespace

// A single step of the key statement can run long: the condition passes many rows, or its
// subquery runs long or never ends. While the program is idle no step runs past a bounded share
// of the engine's work: such a step is stopped and the idle reading of that recordset ends. What
// is left is read when it is wanted, each key once and in order (and once a row past that step
// was read, the rest follows while idle again); meanwhile another program cannot change the file,
// and once every key is read (or the recordset is closed) it can again.
TEST_F(DaoTest, IdleKeyReadingStopsAtAStepThatRunsLong) {
    const QString slow = makeSlowRows(db);
    const QString endless =
        QStringLiteral("SELECT N FROM VIELE WHERE N <= 1100 OR N IN (SELECT C FROM ENDLOS)");
    struct Case {
        const char* what;
        const QString& sql;
        std::function<void(const dao::RecordsetPtr&)> ask;
    } cases[] = {
        {"the last row", slow, [](const dao::RecordsetPtr& rs) { rs->MoveLast(); }},
        {"a write of the program's own", slow,
         [&](const dao::RecordsetPtr&) {
             db->Execute(QStringLiteral("INSERT INTO VIELE (N) VALUES (9999)"));
         }},
        {"a row past the slow one, then idle", slow,
         [](const dao::RecordsetPtr& rs) {
             rs->Move(1500);
             bool ended = false;
             dao::setIdleKeyStepWatch([&](int, bool last) { ended = last; });
             while (!ended)
                 QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
             dao::setIdleKeyStepWatch({});
         }},
        {"Escape, then the last row", slow,
         [&](const dao::RecordsetPtr& rs) {
             escapeOnce(db, [&] { rs->MoveLast(); });
             rs->MoveLast();
         }},
        {"Escape, then closed", endless,
         [&](const dao::RecordsetPtr& rs) {
             escapeOnce(db, [&] { rs->MoveLast(); });
             rs->Close();
         }},
    };
    std::vector<int> all(3000);
    std::iota(all.begin(), all.end(), 1);
    test::Watchdog watchdog(std::chrono::seconds(60));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dao::RecordsetPtr rs;
        const auto [idleKeys, most] = openAndIdle(db, c.sql, rs);
        // The idle steps read up to the slow row and stopped there, each within its share (give
        // or take the steps between two looks of the engine).
        EXPECT_EQ(idleKeys, 100);
        EXPECT_LE(most, dao::idleStepEngineSteps + 4000);
        auto second = dao::jetWorkspace.OpenDatabase(path);
        EXPECT_EQ(daoErrorOf([&] { second->Execute(QStringLiteral("DELETE FROM VIELE WHERE N = 1")); }),
                  dao::err::Locked);
        watchdog.run(c.sql, [&] { c.ask(rs); });
        second->Execute(QStringLiteral("UPDATE VIELE SET N = N WHERE N = 1"), dao::dbFailOnError);
        if (c.sql == slow) {
            EXPECT_EQ(rs->RecordCount(), 3000);
            EXPECT_EQ(valuesOf(rs), all);
        }
        QCoreApplication::processEvents();
        second->Execute(QStringLiteral("DELETE FROM VIELE WHERE N = 9999"), dao::dbFailOnError);
        second->Close();
    }
}

// The keys left after a stopped step are read from the file as it was at open, also where another
// program changes it meanwhile (a file kept in the engine's write-ahead log by another tool, which
// the program opens read-only). A statement whose rows come in another order on each run cannot be
// read on after a stop: it fails, and never shows a row twice or leaves one out.
TEST_F(DaoTest, KeysReadOnAfterAStopAreThoseOfTheOpen) {
    const QString slow = makeSlowRows(db);
    {
        dao::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("SELECT N FROM VIELE ORDER BY random()"));
        escapeOnce(db, [&] { rs->MoveLast(); });
        EXPECT_EQ(daoErrorOf([&] { rs->MoveLast(); }), dao::err::DataChanged);
        EXPECT_EQ(daoErrorOf([&] { rs->RecordCount(); }), dao::err::DataChanged);
        // A row added through it is refused before it is stored: told of a failure, the user would
        // add it again.
        rs->AddNew();
        rs->setValue(QStringLiteral("N"), 77777);
        EXPECT_EQ(daoErrorOf([&] { rs->Update(); }), dao::err::DataChanged);
        rs->CancelUpdate();
        EXPECT_EQ(db->OpenRecordset(QStringLiteral("SELECT Count(*) AS C FROM VIELE WHERE N = 77777"))
                      ->value(QStringLiteral("C"))
                      .toLong(),
                  0);
        // The program's writes go on.
        db->Execute(QStringLiteral("UPDATE VIELE SET N = N WHERE N = 1"), dao::dbFailOnError);
    }
    db->Close();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr), SQLITE_OK);
    auto readOnly = dao::jetWorkspace.OpenDatabase(path, false, true);
    dao::RecordsetPtr rs;
    EXPECT_EQ(openAndIdle(readOnly, slow, rs).first, 100);
    ASSERT_EQ(sqlite3_exec(other,
                           "DELETE FROM VIELE WHERE N IN (5, 1050, 2000); INSERT INTO VIELE (N) VALUES (7)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    rs->MoveLast();
    EXPECT_EQ(rs->RecordCount(), 3000);
    // The rows deleted since are gone when read.
    std::vector<int> expected(3000);
    std::iota(expected.begin(), expected.end(), 1);
    for (int gone : {5, 1050, 2000})
        expected[gone - 1] = 0;
    EXPECT_EQ(valuesOf(rs), expected);
    rs.reset();
    readOnly->Close();
    sqlite3_close(other);
}

// Counting a large dynaset leaves the order out; the count must still be the statement's, also
// where the order picks the rows (TOP), where rows are grouped or copied, and where a subquery
// keeps an order of its own.
TEST_F(DaoTest, LargeDynasetsCountTheRowsOfTheirStatement) {
    dao::jetWorkspace.BeginTrans();
    for (int i = 0; i < 3000; ++i)
        addPerson(i + 1, QStringLiteral("N%1").arg(i % 1700, 5, 10, QLatin1Char('0')),
                  i % 7 == 0 ? QStringLiteral("X") : QStringLiteral("Y%1").arg(i % 3));
    dao::jetWorkspace.CommitTrans();
    const char* statements[] = {
        "SELECT * FROM PERSONEN ORDER BY NAME",
        "SELECT * FROM PERSONEN WHERE VORNAME = 'X' ORDER BY NAME DESC",
        "SELECT * FROM PERSONEN AS P WHERE P.KEY > 100 ORDER BY P.NAME, P.VORNAME;",
        "SELECT TOP 1200 * FROM PERSONEN WHERE KEY > 10 ORDER BY NAME",
        "SELECT DISTINCT NAME FROM PERSONEN ORDER BY NAME",
        "SELECT VORNAME, Count(*) AS ANZAHL FROM PERSONEN GROUP BY VORNAME ORDER BY VORNAME",
        "SELECT * FROM PERSONEN WHERE KEY IN (SELECT TOP 50 KEY FROM PERSONEN ORDER BY NAME DESC) "
        "ORDER BY NAME",
        "SELECT * FROM PERSONEN WHERE GEBURTSTAG IS NULL AND KEY <= Now() ORDER BY NAME",
        // Comments are blanks: a quote or bracket in one opens nothing, and none swallows the
        // statements cut from the text.
        "SELECT TOP 1500 * FROM PERSONEN WHERE KEY > 0 -- it's\nORDER BY NAME",
        "SELECT TOP 1500 * FROM PERSONEN WHERE KEY > 0 /* ( */ ORDER BY NAME",
        "SELECT * -- a\nFROM PERSONEN -- b\nWHERE KEY > 5 -- c\nORDER BY NAME -- d",
        "SELECT * FROM PERSONEN /* x */ AS P /* y */ WHERE P.KEY > 5 /* z */ ORDER BY P.NAME",
        "SELECT * FROM PERSONEN WHERE NAME <> '--' AND VORNAME <> '/*' ORDER BY NAME",
    };
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        const QString text = QString::fromLatin1(sql);
        const int copied = db->OpenRecordset(text, dao::dbOpenSnapshot)->RecordCount();
        auto rs = db->OpenRecordset(text, dao::dbOpenDynaset);
        EXPECT_EQ(rs->RecordCount(), copied);
        EXPECT_EQ(rs->Clone()->RecordCount(), copied);
        rs->MoveLast();
        EXPECT_EQ(rs->RecordCount(), copied);
        EXPECT_EQ(rs->AbsolutePosition(), copied - 1);
    }
    // A count taken while keys are still to be read stays that of the open, as the keys do.
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN WHERE VORNAME <> 'X' ORDER BY NAME"));
    const int before = rs->RecordCount();
    db->Execute(QStringLiteral("DELETE FROM PERSONEN WHERE KEY = 2"), dao::dbFailOnError);
    EXPECT_EQ(rs->RecordCount(), before);
}

// Where the condition's rows lie far apart in the index that gives the order, the keys are read
// another way at open; rows and order (equal names included) stay the statement's.
TEST_F(DaoTest, SparseConditionsKeepTheOrderOfTheIndex) {
    dao::jetWorkspace.BeginTrans();
    for (int i = 0; i < 8000; ++i) {
        const bool late = i % 1000 >= 990; // few rows, and only late in the name order of each run
        addPerson(i + 1,
                  late ? QStringLiteral("Z%1").arg(i % 3)
                       : QStringLiteral("N%1").arg(i, 5, 10, QLatin1Char('0')),
                  late ? QStringLiteral("X") : QStringLiteral("Y"));
    }
    dao::jetWorkspace.CommitTrans();
    for (const char* sql :
         {"SELECT * FROM PERSONEN WHERE VORNAME = 'X' ORDER BY NAME",
          "SELECT * FROM PERSONEN WHERE VORNAME = 'x' ORDER BY NAME DESC",
          "SELECT KEY, NAME & '/' & KEY AS BEIDE FROM PERSONEN AS P WHERE P.VORNAME LIKE 'x*' "
          "ORDER BY P.NAME"}) {
        SCOPED_TRACE(sql);
        const QString text = QString::fromLatin1(sql);
        QList<int> copied, held;
        for (auto rs = db->OpenRecordset(text, dao::dbOpenSnapshot); !rs->isEOF(); rs->MoveNext())
            copied << rs->value(QStringLiteral("KEY")).toLong();
        auto rs = db->OpenRecordset(text, dao::dbOpenDynaset);
        EXPECT_EQ(rs->RecordCount(), 80);
        for (; !rs->isEOF(); rs->MoveNext())
            held << rs->value(QStringLiteral("KEY")).toLong();
        EXPECT_EQ(held, copied);
    }
}

namespace {

// The text as it stands in a quoted LIKE pattern, taken literally: as the list's search writes it.
QString literalPattern(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\''))
            out += QStringLiteral("''");
        else if (QStringLiteral("*?#[").contains(c))
            out += QLatin1Char('[') + c + QLatin1Char(']');
        else
            out += c;
    }
    return out + QLatin1Char('*');
}

struct Answer {
    bool noMatch = true;
    qint64 key = -1;
    bool operator==(const Answer&) const = default;
};

Answer answerOf(const dao::RecordsetPtr& rs) {
    Answer a;
    a.noMatch = rs->NoMatch();
    if (!a.noMatch) a.key = rs->value(QStringLiteral("KEY")).toLong();
    return a;
}

// Names where the German order and LIKE part ways: case, umlauts beside their base letter and
// its spelled-out form, ß beside ss, signs that fold onto a letter, pattern characters, doubles,
// an empty text and Null.
const QStringList kSeekNames = {"Müller",  "Mueller", "MÜLLER", "muller",      "Mülheim",   "Müller",
                                "Maß",     "Mass",    "Masse",  "MASSE",       "Straße",    "Strasse",
                                "strasse", "STRAẞE",  "Ärger",  "Arger",       "aerger",    "Öl",
                                "ol",      "Ma#x",    "Ma[y]",  "Stern*chen",  "Sternberg", "O'Brien",
                                "Zabel",   "ſtern",   "Kelvin", "\u212Aelvin", "Ångström",  "\u212Bngström",
                                "Øre",     "Oere",    "",       "ß",           "ss",        "a",
                                "Zz",      "zZz"};

dao::DatabasePtr seekDatabase() {
    dao::DatabasePtr db = test::createTestDatabase(QStringLiteral("seek.mdb"));
    test::makeTable(db, QStringLiteral("P"),
                    {{"KEY", dao::dbLong}, {"NAME", dao::dbText, 40}, {"ORT", dao::dbText, 10}},
                    {QStringLiteral("NAME")});
    dao::jetWorkspace.BeginTrans();
    int key = 0;
    for (const QString& name : kSeekNames) {
        ++key;
        db->Execute(
            QStringLiteral("INSERT INTO P VALUES (?, ?, ?)"),
            {Variant(key), Variant(name), Variant(key % 3 ? QStringLiteral("B") : QStringLiteral("K"))});
    }
    db->Execute(QStringLiteral("INSERT INTO P VALUES (?, Null, 'B')"), {Variant(++key)});
    dao::jetWorkspace.CommitTrans();
    return db;
}

QStringList seekPrefixes() {
    QStringList out = {
        "",  "m",  "MÜ",  "mu",  "MUE",    "ss", "SS",   "ß",      "STRAß",  "strass",  "ä",       "A", "ae",
        "x", "zz", "Ma#", "Ma[", "Stern*", "O'", "k",    "å",      "Å",      "ſ",       "s",       "ẞ", "~",
        "Ö", "o",  "ø",   "Ø",   " ",      "Zz", "zzzz", "\u212A", "\u212B", "Müller ", "Müllerin"};
    for (const QString& name : kSeekNames)
        for (int n = 1; n <= name.size(); ++n)
            out << name.left(n);
    out.removeDuplicates();
    return out;
}

} // namespace

// The seek through the order finds, for every prefix, the record FindFirst finds with LIKE, and
// answers itself wherever the order leads with the column and ascends.
TEST(PrefixSeek, FindsWhatFindFirstFindsForEveryPrefix) {
    dao::DatabasePtr db = seekDatabase();
    struct Case {
        const char* what;
        QString source;
        bool seeks;
    } cases[] = {
        {"ordered by the column", QStringLiteral("SELECT * FROM P ORDER BY NAME"), true},
        {"qualified, ascending, ties by key",
         QStringLiteral("SELECT * FROM P ORDER BY P.[NAME] ASC, KEY DESC"), true},
        {"under a condition", QStringLiteral("SELECT * FROM P WHERE ORT = 'B' ORDER BY NAME"), true},
        {"descending", QStringLiteral("SELECT * FROM P ORDER BY NAME DESC"), false},
        {"ordered by another column", QStringLiteral("SELECT * FROM P ORDER BY ORT, NAME"), false},
        {"ordered by an expression", QStringLiteral("SELECT * FROM P ORDER BY UCase(NAME)"), false},
        {"the table on its index", QStringLiteral("P"), true},
    };
    const QStringList prefixes = seekPrefixes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dao::RecordsetPtr rs = c.source == QLatin1String("P")
                                   ? db->OpenRecordset(c.source, dao::dbOpenTable)
                                   : db->OpenRecordset(c.source, dao::dbOpenDynaset);
        if (rs->Type() == dao::dbOpenTable) rs->setIndex(QStringLiteral("NAME"));
        dao::RecordsetPtr plain = rs->Clone();
        dao::RecordsetPtr seeking = rs->Clone();
        for (const QString& prefix : prefixes) {
            SCOPED_TRACE(prefix.toStdString());
            plain->MoveFirst();
            plain->FindFirst(QStringLiteral("[NAME] LIKE '") + literalPattern(prefix) + QLatin1Char('\''));
            seeking->MoveFirst();
            const bool answered = seeking->seekPrefix(QStringLiteral("NAME"), prefix);
            // Only an å (which the Angstrom sign folds to yet sorts apart from) leaves it to FindFirst.
            const bool angstrom = prefix.contains(QChar(0xE5)) || prefix.contains(QChar(0xC5)) ||
                                  prefix.contains(QChar(0x212B));
            EXPECT_EQ(answered, c.seeks && !angstrom);
            if (!answered) {
                EXPECT_EQ(seeking->AbsolutePosition(), 0); // nothing moved
                continue;
            }
            EXPECT_EQ(answerOf(seeking), answerOf(plain));
            if (!plain->NoMatch()) {
                EXPECT_EQ(seeking->Bookmark(), plain->Bookmark());
            }
        }
    }
    db->Close();
}

// The search with the pattern bound as a value finds, for every prefix, the record FindFirst finds
// with the pattern in the criteria text: on a computed field and on a plain one, among the first
// rows of the order and past them (the rows of ORT 'A' come first and match none of the prefixes).
TEST(PrefixSeek, BoundPatternFindsWhatFindFirstFinds) {
    dao::DatabasePtr db = seekDatabase();
    dao::jetWorkspace.BeginTrans();
    for (int k = 0; k < 300; ++k)
        db->Execute(QStringLiteral("INSERT INTO P VALUES (?, ?, 'A')"),
                    {Variant(1000 + k), Variant(QStringLiteral("Füll%1").arg(k))});
    dao::jetWorkspace.CommitTrans();
    struct Case {
        const char* what;
        const char* order;
        const char* field;
    } cases[] = {
        {"computed, first rows", "KEY", "_NO"},
        {"computed, past the first rows", "ORT, KEY", "_NO"},
        {"plain, first rows", "KEY", "NAME"},
        {"plain, past the first rows", "ORT, KEY", "NAME"},
    };
    const QStringList prefixes = seekPrefixes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dao::RecordsetPtr rs =
            db->OpenRecordset(QStringLiteral("SELECT *, [NAME] & \"-\" & [ORT] As _NO FROM P ORDER BY ") +
                              QLatin1String(c.order));
        dao::RecordsetPtr plain = rs->Clone();
        dao::RecordsetPtr bound = rs->Clone();
        const QString field = QLatin1String(c.field);
        for (const QString& prefix : prefixes) {
            SCOPED_TRACE(prefix.toStdString());
            plain->MoveFirst();
            plain->FindFirst(QLatin1Char('[') + field + QStringLiteral("] LIKE '") + literalPattern(prefix) +
                             QLatin1Char('\''));
            bound->MoveFirst();
            QString pattern = literalPattern(prefix);
            pattern.replace(QStringLiteral("''"), QStringLiteral("'"));
            ASSERT_TRUE(bound->findLike(field, pattern));
            EXPECT_EQ(answerOf(bound), answerOf(plain));
            if (!plain->NoMatch()) {
                EXPECT_EQ(bound->Bookmark(), plain->Bookmark());
            }
        }
        // A qualified name is left to the criteria text, nothing moved.
        bound->MoveLast();
        const dao::Bookmark last = bound->Bookmark();
        EXPECT_FALSE(bound->findLike(QStringLiteral("P.NAME"), QStringLiteral("M*")));
        EXPECT_EQ(bound->Bookmark(), last);
    }
    db->Close();
}

// Once the rows are no longer those the order was taken from, the seek leaves it to FindFirst.
TEST(PrefixSeek, StepsAsideOnceTheRowsChange) {
    dao::DatabasePtr db = seekDatabase();
    const QString statement = QStringLiteral("SELECT * FROM P ORDER BY NAME");
    {
        dao::RecordsetPtr rs = db->OpenRecordset(statement);
        ASSERT_TRUE(rs->seekPrefix(QStringLiteral("NAME"), QStringLiteral("MÜ")));
        rs->Edit();
        rs->setValue(QStringLiteral("NAME"), Variant(QStringLiteral("Aal")));
        rs->Update();
        EXPECT_FALSE(rs->seekPrefix(QStringLiteral("NAME"), QStringLiteral("MÜ")));
        rs->Requery();
        EXPECT_TRUE(rs->seekPrefix(QStringLiteral("NAME"), QStringLiteral("MÜ")));
    }
    {
        dao::RecordsetPtr rs = db->OpenRecordset(statement);
        rs->AddNew();
        rs->setValue(QStringLiteral("NAME"), Variant(QStringLiteral("Aal")));
        rs->Update();
        EXPECT_FALSE(rs->seekPrefix(QStringLiteral("NAME"), QStringLiteral("A")));
    }
    {
        // Another connection to the file changes a row.
        dao::RecordsetPtr rs = db->OpenRecordset(statement);
        ASSERT_TRUE(rs->seekPrefix(QStringLiteral("NAME"), QStringLiteral("Z")));
        dao::DatabasePtr other = dao::jetWorkspace.OpenDatabase(db->Name());
        other->Execute(QStringLiteral("UPDATE P SET NAME = 'Aaron' WHERE NAME = 'Zabel'"), {},
                       dao::dbFailOnError);
        other->Close();
        EXPECT_FALSE(rs->seekPrefix(QStringLiteral("NAME"), QStringLiteral("Z")));
        rs->FindFirst(QStringLiteral("[NAME] LIKE 'Z*'"));
        EXPECT_EQ(rs->value(QStringLiteral("NAME")).toString(), QStringLiteral("Zz"));
    }
    db->Close();
}

// FindFirst and FindNext find the first record in the recordset's order that meets the criteria,
// whether it stands among the first rows or far behind them, on a stored and on a computed field.
TEST(FindInOrder, FirstMatchNearAndFarOnStoredAndComputedFields) {
    dao::DatabasePtr db = test::createTestDatabase(QStringLiteral("find.mdb"));
    test::makeTable(db, QStringLiteral("P"),
                    {{"KEY", dao::dbLong}, {"NAME", dao::dbText, 40}, {"ORT", dao::dbText, 10}},
                    {QStringLiteral("NAME")});
    dao::jetWorkspace.BeginTrans();
    for (int key = 1; key <= 3000; ++key) {
        // Descending, "Fern" stands only behind the first thousand rows, "Nah" also in front.
        const QString ort = key % 700 == 0                ? QStringLiteral("Nah")
                            : key < 1000 && key % 97 == 0 ? QStringLiteral("Fern")
                                                          : QStringLiteral("Mitte");
        db->Execute(
            QStringLiteral("INSERT INTO P VALUES (?, ?, ?)"),
            {Variant(key), Variant(QStringLiteral("N%1").arg(key, 5, 10, QLatin1Char('0'))), Variant(ort)});
    }
    dao::jetWorkspace.CommitTrans();
    dao::RecordsetPtr rs = db->OpenRecordset(
        QStringLiteral("SELECT *, ORT & '/' & NAME AS VOLL FROM P WHERE KEY > 5 ORDER BY NAME DESC"));
    // The expected records: walked in order and tested here.
    auto expected = [&](const QString& field, const QString& pattern, int after) {
        QList<int> keys;
        for (rs->MoveFirst(); !rs->isEOF(); rs->MoveNext())
            if (dao::jetLike(rs->value(field).toString(), pattern))
                keys << rs->value(QStringLiteral("KEY")).toLong();
        const int from = after < 0 ? 0 : keys.indexOf(after) + 1;
        return from < keys.size() ? keys.at(from) : -1;
    };
    for (const char* field : {"ORT", "VOLL"}) {
        for (const char* start : {"Nah", "Fern", "Keiner", "M"}) {
            const QString pattern = QString::fromLatin1(start) + QLatin1Char('*');
            SCOPED_TRACE(std::string(field) + " " + start);
            const QString criteria = QStringLiteral("%1 LIKE '%2'").arg(QLatin1String(field), pattern);
            const int first = expected(QLatin1String(field), pattern, -1);
            const int second = first < 0 ? -1 : expected(QLatin1String(field), pattern, first);
            rs->MoveFirst();
            rs->FindFirst(criteria);
            EXPECT_EQ(rs->NoMatch() ? -1 : rs->value(QStringLiteral("KEY")).toLong(), first);
            if (first < 0) continue;
            rs->FindNext(criteria);
            EXPECT_EQ(rs->NoMatch() ? -1 : rs->value(QStringLiteral("KEY")).toLong(), second);
        }
    }
    db->Close();
}

// FindFirst over a list whose keys are not all read, in steps a caller can stop: a row that is not
// among the list's rows reads no key at all, one that is reads the keys only up to its own, a
// computed field still finds what FindFirst finds, and a stop at the first ask ends the look with
// no match and the keys read so far kept.
TEST(FindInOrder, TheLookInStepsFindsWhatFindFirstFindsAndReadsNoKeyForARowNotAmongThem) {
    dao::DatabasePtr db = test::createTestDatabase(QStringLiteral("schritte.mdb"));
    test::makeTable(db, QStringLiteral("P"),
                    {{"KEY", dao::dbLong}, {"NAME", dao::dbText, 40}, {"ORT", dao::dbText, 10}},
                    {QStringLiteral("KEY")});
    dao::jetWorkspace.BeginTrans();
    for (int key = 1; key <= 6000; ++key)
        db->Execute(QStringLiteral("INSERT INTO P VALUES (?, ?, ?)"),
                    {Variant(key), Variant(QStringLiteral("N%1").arg(key, 5, 10, QLatin1Char('0'))),
                     Variant(key % 3 == 0 ? QStringLiteral("Berlin") : QStringLiteral("Bonn"))});
    dao::jetWorkspace.CommitTrans();
    const QString statement =
        QStringLiteral("SELECT *, ORT & '/' & NAME AS VOLL FROM P WHERE ORT = 'Berlin' ORDER BY NAME DESC");
    const int rows = 2000;
    const struct {
        const char* criteria;
        bool stopAtOnce;
        int found; // the key; -1 none
        bool readsTheLastKey;
    } cases[] = {
        {"[KEY]=4000", false, -1, false},           // in Bonn: not among the rows
        {"[KEY]=3", false, 3, true},                // the last row of the list
        {"[KEY]=5997", false, 5997, false},         // among the first rows
        {"VOLL = 'Berlin/N00003'", false, 3, true}, // a computed field
        {"[KEY]=3", true, -1, false},               // stopped at the first ask
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.criteria);
        dao::RecordsetPtr rs = db->OpenRecordset(statement);
        ASSERT_FALSE(rs->positionKnown(rows - 1));
        int asked = 0;
        const bool whole = rs->findFirstInSteps(QString::fromLatin1(c.criteria), [&] {
            ++asked;
            return c.stopAtOnce;
        });
        EXPECT_EQ(whole, !c.stopAtOnce);
        EXPECT_EQ(rs->NoMatch() ? -1 : rs->value(QStringLiteral("KEY")).toLong(), c.found);
        EXPECT_EQ(rs->positionKnown(rows - 1), c.readsTheLastKey);
        if (c.stopAtOnce) EXPECT_EQ(asked, 1);
        // What FindFirst finds once every key is read.
        if (!c.stopAtOnce) {
            dao::RecordsetPtr all = db->OpenRecordset(statement);
            ASSERT_TRUE(all->readKeys(INT_MAX, {}));
            all->FindFirst(QString::fromLatin1(c.criteria));
            EXPECT_EQ(all->NoMatch() ? -1 : all->value(QStringLiteral("KEY")).toLong(), c.found);
        }
    }
    db->Close();
}

// A dynaset walked from its first row to its last reads its rows through one statement; every row
// must read as the row's own statement reads it (the snapshot of the same text), with ties in the
// order, conditions with parameters, computed fields and Nulls, and must show a change the
// program makes during the walk.
TEST_F(RecordsetTest, WalkingForwardReadsEveryRowAsItsOwnStatementReadsIt) {
    // A walk starts only after more rows than a screen shows; the rows below lie beyond that.
    constexpr int past = dao::RowSource::kRowsBeforeWalk;
    for (int k = 5; k <= past + 40; ++k)
        db->Execute(
            QStringLiteral("INSERT INTO PERSONEN (KEY, NAME, VORNAME, GEBURTSTAG, KIVRAUM, NOTIZ, SORT) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {Variant(k), Variant(QStringLiteral("N%1").arg(k % 7)),
             k % 3 ? Variant(QStringLiteral("V%1").arg(k)) : Variant::null(),
             k % 4 ? Variant::fromDate(dateSerial(1900 + k, 1 + k % 12, 1 + k % 28)) : Variant::null(),
             Variant(k % 2 == 0), Variant(QStringLiteral("Notiz <%1>").arg(k)),
             Variant::fromInteger(static_cast<qint16>(k * 3))},
            dao::dbFailOnError);
    const struct {
        const char* statement;
        dao::Params params;
        int type;
    } cases[] = {
        {"SELECT * FROM PERSONEN ORDER BY KEY", {}, dao::dbOpenDynaset},
        // Ties in the order: the walk meets them as the keys were read, or steps aside.
        {"SELECT * FROM PERSONEN ORDER BY NAME", {}, dao::dbOpenDynaset},
        {"SELECT KEY, NAME & '!' AS X, SORT * 2 AS S, GEBURTSTAG FROM PERSONEN WHERE SORT > ? ORDER BY "
         "VORNAME DESC, KEY",
         {Variant(20)},
         dao::dbOpenDynaset},
        {"PERSONEN", {}, dao::dbOpenTable},
    };
    auto rowsOf = [](const dao::RecordsetPtr& rs) {
        QStringList rows;
        for (; !rs->isEOF(); rs->MoveNext()) {
            QString row;
            for (int i = 0; i < rs->FieldCount(); ++i) {
                const Variant v = rs->Fields(i).Value();
                row += QString::number(static_cast<int>(v.type())) + QLatin1Char(':') + v.toString() +
                       QLatin1Char('|');
            }
            rows << row;
        }
        return rows;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        const QString text = QString::fromUtf8(c.statement);
        const auto copied =
            c.type == dao::dbOpenTable
                ? db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN"), dao::dbOpenSnapshot)
                : db->OpenRecordset(text, c.params, dao::dbOpenSnapshot);
        const QStringList expected = rowsOf(copied);
        ASSERT_GT(expected.size(), 2);
        EXPECT_EQ(rowsOf(c.type == dao::dbOpenTable ? db->OpenRecordset(text, dao::dbOpenTable)
                                                    : db->OpenRecordset(text, c.params, c.type)),
                  expected);
    }

    // A change the program makes during the walk shows in the rows after it and in the row itself.
    const int changed = past + 10; // its row's place is changed - 1
    auto rs = db->OpenRecordset(QStringLiteral("SELECT KEY, NAME FROM PERSONEN ORDER BY KEY"));
    QStringList seen;
    for (int position = 0; !rs->isEOF(); rs->MoveNext(), ++position) {
        if (position == changed + 1) {
            EXPECT_EQ(daoErrorOf([&] { rs->value(QStringLiteral("KEY")); }), dao::err::RecordDeleted);
            continue;
        }
        if (rs->value(QStringLiteral("KEY")).toLong() == changed) {
            db->Execute(QStringLiteral("UPDATE PERSONEN SET NAME = 'Neu' || KEY WHERE KEY IN (?, ?, ?)"),
                        {Variant(changed), Variant(changed + 1), Variant(changed + 20)});
            db->Execute(QStringLiteral("DELETE FROM PERSONEN WHERE KEY = ?"), {Variant(changed + 2)});
        }
        seen << rs->value(QStringLiteral("NAME")).toString();
    }
    EXPECT_EQ(seen.size(), past + 39);
    EXPECT_EQ(seen.mid(changed - 1, 2),
              QStringList({QStringLiteral("Neu%1").arg(changed), QStringLiteral("Neu%1").arg(changed + 1)}));
    EXPECT_EQ(seen[changed + 18], QStringLiteral("Neu%1").arg(changed + 20));
    EXPECT_EQ(seen[changed + 19], QStringLiteral("N%1").arg((changed + 21) % 7));
}

// A date before 30.12.1899 with a time of day is the day's number below zero with the time on its
// absolute value: 12.03.1850 14:30 is -18189.604167. Each path that joins a typed or converted
// day and time stores that day and time; sqlite3 reads them back by the same rule (the whole
// day towards zero, the time forward from its midnight), so no reading of the program judges.
TEST_F(RecordsetTest, ADateBeforeTheEpochWithATimeKeepsItsDayAndHourOnEveryPath) {
    const auto stored = [&] {
        sqlite3* other = nullptr;
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &other, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(
            other,
            "SELECT strftime('%d.%m.%Y', julianday('1899-12-30') + CAST(GEBURTSTAG AS INTEGER))"
            " || ' ' || time(round(abs(GEBURTSTAG - CAST(GEBURTSTAG AS INTEGER)) * 86400),"
            " 'unixepoch') FROM PERSONEN WHERE KEY = 1",
            -1, &st, nullptr);
        QString out;
        if (sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(other);
        return out;
    };
    const auto setField = [&](const QString& text) {
        auto rs =
            db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN WHERE KEY = 1"), dao::dbOpenDynaset);
        rs->Edit();
        rs->setValue(QStringLiteral("GEBURTSTAG"), Variant(text));
        rs->Update();
    };
    const auto sql = [&](const QString& statement, const QString& text) {
        db->Execute(statement, {Variant(text)}, dao::dbFailOnError);
    };
    const struct {
        const char* what;
        std::function<void(const QString&)> store;
        const char* text;
        const char* wanted;
    } cases[] = {
        {"Field::setValue", setField, "12.03.1850 14:30", "12.03.1850 14:30:00"},
        {"Field::setValue", setField, "29.12.1899 06:00", "29.12.1899 06:00:00"},
        {"Field::setValue ISO", setField, "1850-03-12 14:30", "12.03.1850 14:30:00"},
        {"CDate",
         [&](const QString& t) { sql("UPDATE PERSONEN SET GEBURTSTAG = CDate(?) WHERE KEY = 1", t); },
         "12.03.1850 14:30", "12.03.1850 14:30:00"},
        {"CDate ISO",
         [&](const QString& t) { sql("UPDATE PERSONEN SET GEBURTSTAG = CDate(?) WHERE KEY = 1", t); },
         "1899-12-29 06:00", "29.12.1899 06:00:00"},
        {"literal",
         [&](const QString& t) { db->Execute("UPDATE PERSONEN SET GEBURTSTAG = #" + t + "# WHERE KEY = 1"); },
         "1850-03-12 14:30", "12.03.1850 14:30:00"},
        // An hour later is later on the day it stands on.
        {"DateAdd",
         [&](const QString& t) {
             sql("UPDATE PERSONEN SET GEBURTSTAG = DateAdd('h', 1, CDate(?)) WHERE KEY = 1", t);
         },
         "12.03.1850 14:30", "12.03.1850 15:30:00"},
        {"DateAdd over midnight",
         [&](const QString& t) {
             sql("UPDATE PERSONEN SET GEBURTSTAG = DateAdd('n', -30, CDate(?)) WHERE KEY = 1", t);
         },
         "29.12.1899 00:10", "28.12.1899 23:40:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " <- " + c.text);
        db->Execute(QStringLiteral("UPDATE PERSONEN SET GEBURTSTAG = NULL"));
        c.store(QString::fromLatin1(c.text));
        EXPECT_EQ(stored(), QString::fromLatin1(c.wanted));
        // The program's own readings of what it stored: the day, the weekday, the shown form.
        auto rs = db->OpenRecordset(
            QStringLiteral("SELECT Day(GEBURTSTAG) AS D, Weekday(GEBURTSTAG) AS W, "
                           "Format(GEBURTSTAG, 'dd.mm.yyyy hh:nn:ss') AS F FROM PERSONEN WHERE KEY = 1"));
        const QString wanted = QString::fromLatin1(c.wanted);
        EXPECT_EQ(rs->value(QStringLiteral("F")).toString(), wanted);
        EXPECT_EQ(rs->value(QStringLiteral("D")).toLong(), wanted.left(2).toInt());
        const QDate day = QDate::fromString(wanted.left(10), QStringLiteral("dd.MM.yyyy"));
        EXPECT_EQ(rs->value(QStringLiteral("W")).toLong(), day.dayOfWeek() % 7 + 1);
    }
}
