// The record edit session of the property dialogs: edit or add, read-only rows, storing with a
// key, and what a dropped session leaves in the file.

#include "BindingFixture.h"
#include "binding/comRecordEditSession.h"
#include "support/ScriptedAnswerer.h"

#include <QLineEdit>
#include <optional>

using namespace kivra;
using namespace kivra::test;

namespace {

// Gives each test the base fixture's database, a counter table and one line edit, so a session can
// be opened, bound to TXT and stored without a dialog. DATEN starts with the single row KEY 1, and
// the closing row counts rely on that.
class EditSession : public BindingTest {
protected:
    void SetUp() override {
        BindingTest::SetUp();
        makeCounterTable(db);
        // The counter stands at 1, the key already in use, so the next number handed out is 2.
        db->Execute(QStringLiteral("INSERT INTO NUMMERN (KEYNAME, KeyValue) VALUES ('KEY', 1)"));
    }
    int rows() {
        return CLngErrorless(
            db->OpenRecordset(QStringLiteral("SELECT COUNT(*) AS N FROM DATEN"), dao::dbOpenSnapshot)
                ->value(QStringLiteral("N")));
    }
    // Needs a session that has opened its recordset, since the text box is bound to that
    // recordset. addingFinished() closes the list of controls and comes last.
    void bind(comRecordEditSession& session) {
        session.binder().addTextBox(&txt, session.recordset(), QStringLiteral("TXT"));
        session.binder().addingFinished();
    }
    // Belongs to the fixture, so it outlives the sessions that the tests keep as locals and bind
    // to it.
    QLineEdit txt;
};

const QString kRow = QStringLiteral("SELECT * FROM DATEN WHERE KEY=1");

TEST_F(EditSession, AChangedRowIsStoredUnderItsKey) {
    setStored(QStringLiteral("TXT"), Variant(QStringLiteral("alt")));
    comRecordEditSession session(QStringLiteral("Test"));
    ASSERT_TRUE(session.openForEdit(db, kRow, QStringLiteral("KEY")));
    EXPECT_FALSE(session.isNew());
    EXPECT_EQ(session.caption(QStringLiteral("Ändern...")), QStringLiteral("Ändern..."));
    bind(session);
    session.loadControls();
    EXPECT_EQ(txt.text(), QStringLiteral("alt"));
    txt.setText(QStringLiteral("neu"));
    // The result is the key of the stored row, read from the column named when opening; an empty
    // optional means nothing was stored.
    EXPECT_EQ(session.store(QStringLiteral("cmdOK")), std::optional<qint32>(1));
    EXPECT_EQ(CStrErrorless(stored(QStringLiteral("TXT"))), QStringLiteral("neu"));
}

TEST_F(EditSession, ANewRowGetsTheNextNumberAndTheDialogsColumns) {
    comRecordEditSession session(QStringLiteral("Test"));
    ASSERT_TRUE(session.openForAdd(db, QStringLiteral("DATEN"), QStringLiteral("KEY")));
    EXPECT_TRUE(session.isNew());
    bind(session);
    txt.setText(QStringLiteral("neu"));
    // The callback sets a column that has no control. LNG must land in the same new row as the
    // bound TXT.
    const std::optional<qint32> key = session.store(QStringLiteral("cmdOK"), [](dao::Recordset& rs) {
        rs.setValue(QStringLiteral("LNG"), Variant::fromLong(7));
    });
    ASSERT_EQ(key, std::optional<qint32>(2));
    dao::RecordsetPtr check =
        db->OpenRecordset(QStringLiteral("SELECT * FROM DATEN WHERE KEY=2"), dao::dbOpenSnapshot);
    ASSERT_FALSE(check->isEOF());
    EXPECT_EQ(CStrErrorless(check->value(QStringLiteral("TXT"))), QStringLiteral("neu"));
    EXPECT_EQ(CLngErrorless(check->value(QStringLiteral("LNG"))), 7);
}

TEST_F(EditSession, ADroppedOrCancelledSessionLeavesTheFileAsItWas) {
    setStored(QStringLiteral("TXT"), Variant(QStringLiteral("alt")));
    {
        comRecordEditSession session(QStringLiteral("Test"));
        ASSERT_TRUE(session.openForEdit(db, kRow));
        // The new value sits only in the edit buffer. The block ends without store(), so
        // destroying the session has to discard it.
        session.recordset()->setValue(QStringLiteral("TXT"), Variant(QStringLiteral("verworfen")));
    }
    {
        comRecordEditSession session(QStringLiteral("Test"));
        ASSERT_TRUE(session.openForAdd(db, QStringLiteral("DATEN"), QStringLiteral("KEY")));
        // Cancelling an add closes the session at once, and the row count below shows that no
        // empty row stays behind.
        session.cancel();
        EXPECT_FALSE(session.isOpen());
        EXPECT_FALSE(session.isEditable());
    }
    EXPECT_EQ(CStrErrorless(stored(QStringLiteral("TXT"))), QStringLiteral("alt"));
    EXPECT_EQ(rows(), 1);
}

TEST_F(EditSession, AMissingRowOrDatabaseIsReadOnlyAndNotStored) {
    ScriptedAnswerer answers;
    answers.answer(1).answer(1).answer(1);
    comRecordEditSession missing(QStringLiteral("Test"));
    EXPECT_FALSE(missing.openForEdit(db, QStringLiteral("SELECT * FROM DATEN WHERE KEY=9")));
    // A missing row still leaves the session open, but read-only: the caption gets its suffix and
    // store() returns no key. Without a database the session does not open at all.
    EXPECT_TRUE(missing.isOpen());
    EXPECT_EQ(missing.caption(QStringLiteral("Ändern...")), QStringLiteral("Ändern...  (schreibgeschützt)"));
    EXPECT_FALSE(missing.store(QStringLiteral("cmdOK")));

    LogCapture log;
    comRecordEditSession without(QStringLiteral("Test"), QStringLiteral("Form_Load"));
    EXPECT_FALSE(without.openForAdd(nullptr, QStringLiteral("DATEN")));
    EXPECT_FALSE(without.isOpen());
    // The two constructor arguments, joined by a dot, name the place in the log entry.
    EXPECT_EQ(log.generalContaining(QStringLiteral("Test.Form_Load")).size(), 1);
    EXPECT_FALSE(without.store(QStringLiteral("cmdOK")));

    ASSERT_EQ(answers.seen().size(), 3);
    // Boxes 1 and 2 belong to the two refused stores; of box 0 only its presence is checked.
    for (int box : {1, 2})
        EXPECT_EQ(
            answers.seen()[box].text,
            QStringLiteral(
                "Es ist ein Fehler beim Speichern aufgetreten! Der Datensatz wurde nicht gespeichert!"));
    EXPECT_EQ(rows(), 1);
}

} // namespace
