// Documents of a person in the running program: placing files, the document dialog, the target
// chooser and the deletions, over real files in the test's data folder.

#include "common/comBusyCancelScope.h"
#include "documents/comOfficeTemplate.h"
#include "persons/PersonFixture.h"
#include "shell_ui/comProgressIndicator.h"
#include "shell_ui/comProgressIndicatorForm.h"
#include "support/EditingRoads.h"
#include "support/ScriptedAnswerer.h"

#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comFolders.h"
#include "common/comFormMembers.h"
#include "common/comForms.h"
#include "common/comHooks.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comSetting.h"
#include "documents/comDokZuordnen.h"
#include "documents/comDokument.h"
#include "documents/comDokumentEigenschaften.h"
#include "documents/comScannen.h"
#include "documents/prgDokumentDialoge.h"
#include "persons/kivPersonSelect.h"
#include "platform/controls/DatePicker.h"
#include "platform/grid/KivGridView.h"
#include "platform/variant/comClock.h"
#include "shell/prgHooks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <sqlite3.h>

using namespace kivra;
using namespace kivra::test;

namespace {

// A loaded window that lists the updateDKEY broadcasts reaching it.
class DkeyListener : public QWidget, public comFormRefresh {
    Q_OBJECT
public:
    // The constructor registers the window so that form broadcasts find it. Tests create it before
    // the call under test, because a broadcast sent earlier leaves no trace here.
    DkeyListener() {
        setObjectName(QStringLiteral("DkeyListener"));
        registerForm(this);
    }
    // Keys are kept in order of arrival, and tests compare the whole list. A broadcast sent twice
    // therefore fails a test just as a missing one does.
    void updateDKEY(qint32 key) override { heard.append(key); }
    QList<int> heard;
};

// The fixture gives each test an empty DOKUMENTE table, a key counter at 10 and two folders: one
// for stored documents and one for files that come from outside. Tests call the product's
// functions or its dialog and then check three places: the rows, the files on disk and the
// broadcasts heard. Rows that a test needs beforehand go in through addRow, which leaves the key
// counter alone.
class Documents : public PersonFixture {
protected:
    // The base class must run first, because the statements below already use its open database
    // and data folder.
    void SetUp() override {
        PersonFixture::SetUp();
        mandantDatabase->Execute(QStringLiteral("DELETE FROM DOKUMENTE"), dao::dbFailOnError);
        // The counter stands at 10, so the first document the product stores gets key 11, the next
        // 12. The expected rows of the tests below rest on this number.
        mandantDatabase->Execute(
            QStringLiteral("INSERT INTO NUMMERN (KEYNAME, KeyValue) VALUES ('DKEY', 10)"),
            dao::dbFailOnError);
        docs = kivra::dataFolder + QStringLiteral("Dokumente/");
        QDir().mkpath(docs);
        // The folder name contains a dot on purpose of the placement cases: a file without an
        // extension, such as Notiz, must not take ".2007/Notiz" for its suffix.
        post = kivra::dataFolder + QStringLiteral("Post.2007/");
        QDir().mkpath(post);
    }
    // One test replaces the global hooks with lambdas that refer to its own local variables.
    // Putting the frame's hooks back here keeps later tests from calling into a finished one.
    void TearDown() override {
        installFrameHooksAgain();
        PersonFixture::TearDown();
    }
    static void installFrameHooksAgain();

    // Creates or truncates the file and returns its path, so a test can make a file and name it in
    // one expression. Missing parent folders are not created, so they must exist before the call.
    // The file is closed, and its content written, when f goes out of scope.
    static QString makeFile(const QString& path, const QByteArray& content = "x") {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(content);
        return path;
    }
    // Runs a statement over a separate SQLite connection, past the product's database layer. The
    // tests use it to set and drop triggers: these belong to the database file, so they also act
    // on the product's own connection and make its next insert, update or delete fail. A trigger
    // stays until it is dropped.
    static void sql(const char* statement) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((kivra::dataFolder + QStringLiteral("kivra.mdb")).toUtf8().constData(), &db),
                  SQLITE_OK);
        // This is EXPECT and not ASSERT, so that the connection is closed after a failed statement
        // too and leaves no lock behind.
        EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK) << statement;
        sqlite3_close(db);
    }
    // Reads one field of a row as text, a date for example as "02.01.2026". A Null field compares
    // equal to an empty text here, so the result cannot tell the two apart.
    static QString column(int dkey, const char* name) {
        return CStrErrorless(
            DLookUp(QLatin1String(name),
                    QStringLiteral("SELECT * FROM DOKUMENTE WHERE DKEY=") + QString::number(dkey),
                    mandantDatabase, Variant::null()));
    }
    // Gives each row as one line of key, file, owner type and owner, for example
    // "11|[Dokumente]/a.txt|KEY|5", sorted by key. Comparing the list checks the number of rows
    // and their content in one step.
    static QStringList rows() {
        QStringList list;
        dao::RecordsetPtr rs = mandantDatabase->OpenRecordset(
            QStringLiteral("SELECT * FROM DOKUMENTE ORDER BY DKEY"), dao::dbOpenSnapshot);
        while (!rs->isEOF()) {
            list << QStringList{CStrErrorless(rs->value("DKEY")), CStrErrorless(rs->value("FILENAME")),
                                CStrErrorless(rs->value("KEYTYPE")), CStrErrorless(rs->value("KEY"))}
                        .join(QLatin1Char('|'));
            // Without this step the loop would read the same row forever.
            rs->MoveNext();
        }
        return list;
    }
    // Inserts a row directly, with a key chosen by the test and without creating the file it
    // names. The type is written in small letters, which the editing test uses to show that the
    // dialog reads it regardless of case.
    static void addRow(int dkey, const QString& file, int owner = 5) {
        mandantDatabase->Execute(
            QStringLiteral("INSERT INTO DOKUMENTE (DKEY, FILENAME, KEYTYPE, [KEY], DOKART) "
                           "VALUES (?, ?, 'KEY', ?, 'pdf')"),
            {Variant::fromLong(dkey), Variant(file), Variant::fromLong(owner)}, dao::dbFailOnError);
    }
    // The action the dialog gave the drop (Shift makes a source that offers it propose Move).
    static Qt::DropAction drop(QWidget* target, const QStringList& paths,
                               Qt::DropActions offered = Qt::CopyAction,
                               Qt::KeyboardModifiers keys = Qt::NoModifier) {
        // The data lives on the stack. That is enough, because sendEvent returns only after the
        // target has handled the event.
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << (p.startsWith(QLatin1String("http")) ? QUrl(p) : QUrl::fromLocalFile(p));
        data.setUrls(urls);
        // The enter event goes first, as in a real drag, so the target can accept or refuse at the
        // same points as with a mouse.
        QDragEnterEvent enter(QPoint(5, 5), offered, &data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent event(QPointF(5, 5), offered, &data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(target, &event);
        // An event that nobody accepted counts as IgnoreAction, whatever action it still carries.
        return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
    }
    // Reads the names as the user sees them in the list. They come without their folder, so
    // "Post.2007/a.txt" appears as "a.txt".
    static QStringList listed(comDokumentEigenschaften* d) {
        QStringList names;
        for (int i = 0; i < d->lvFilename->count(); ++i)
            names << d->lvFilename->item(i)->text();
        return names;
    }

    // The folder that "[Dokumente]" stands for in stored paths. It ends with a slash, so tests
    // append file names directly.
    QString docs;
    // A folder outside the document folder, also with a closing slash. Files from here have to be
    // copied or moved to become documents.
    QString post;
};

} // namespace

// Puts back the hooks of the running program, replacing whatever a test assigned to them.
void Documents::installFrameHooksAgain() {
    installFrameHooks();
}

// The cases share one target folder and build on each other, so their order is part of the test. A
// name gets its prefix unless it already contains it, or becomes the prefix itself if the prefix
// contains the name; then _1, _2 and so on follow until a name is free.
TEST_F(Documents, PlacementNamesTheFileByPrefixAndCountsUpUntilFree) {
    const QString brief = makeFile(post + QStringLiteral("Brief.doc"));
    const QString meier = makeFile(post + QStringLiteral("Meier.doc"));
    const QString named = makeFile(post + QStringLiteral("Meier 2007 Brief.doc"));
    const QString notiz = makeFile(post + QStringLiteral("Notiz"));
    const struct {
        QString source;
        QString prefix;
        QString placed;
    } cases[] = {
        {brief, "Meier 2007", "Meier 2007 Brief.doc"},
        {named, "Meier 2007", "Meier 2007 Brief_1.doc"}, // the name is kept; the first is there now
        {brief, "Meier 2007 Brief", "Meier 2007 Brief_2.doc"},
        {meier, "meier", "meier Meier.doc"}, // containment is case-sensitive
        {notiz, "Scan", "Scan Notiz"},
        {brief, "", "Brief.doc"},
        {brief, "", "Brief_1.doc"},
        {brief, "", "Brief_2.doc"},
        {brief, "Weg/Neu\\", "WegNeu Brief.doc"}, // a separator cannot lead out of the folder
    };
    // Traced: the first case creates "Meier 2007 Brief.doc". The second source has that very name
    // and gets _1. In the third, the prefix "Meier 2007 Brief" already contains "Brief", so the
    // wanted name is again "Meier 2007 Brief.doc"; it and _1 are taken, which leaves _2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.placed.toStdString());
        bool copied = false;
        // The flag starts as false in each round, so a true afterwards comes from this call.
        const QString placed = placeDokumentFile(c.source, c.prefix, true, QString(), &copied);
        EXPECT_EQ(placed, docs + c.placed);
        EXPECT_TRUE(copied);
        EXPECT_TRUE(QFile::exists(placed));
        EXPECT_TRUE(QFile::exists(c.source));
    }
    // A file already in the folder under its final name, even in other case, stays where it is.
    bool copied = true;
    // This file exists since the case with the empty prefix above. The flag is preset to true, so
    // the false below shows that the call reports "not copied" itself.
    const QString inPlace = docs + QStringLiteral("Brief.doc");
    EXPECT_EQ(placeDokumentFile(inPlace, QString(), true, QString(), &copied), inPlace);
    EXPECT_FALSE(copied);
    // The folder and the file name are both written in other case. The path comes back as it was
    // given and not in the spelling found on disk.
    const QString otherCase =
        QString(inPlace).replace(QStringLiteral("Dokumente/Brief"), QStringLiteral("DOKUMENTE/brief"));
    EXPECT_EQ(placeDokumentFile(otherCase, QString(), true, QString(), &copied), otherCase);
    EXPECT_FALSE(copied);
    // Copying off stores the path as it is; in placeholder form under the letters folder.
    const QString letter = makeFile(expandPlaceholders(QStringLiteral("[Briefordner]/a/Brief.odt")));
    // The prefix X has no effect here: without a copy there is no new name to form.
    EXPECT_EQ(placeDokumentFile(letter, QStringLiteral("X"), false, QString(), &copied), letter);
    // The placeholder follows from where the file lies. A file under the letters folder gets
    // "[Briefordner]" although "[Dokumente]" was passed in.
    EXPECT_EQ(toFolderPlaceholder(letter, QStringLiteral("[Dokumente]")),
              QStringLiteral("[Briefordner]/a/Brief.odt"));
    EXPECT_EQ(toFolderPlaceholder(docs + "Brief.doc", QStringLiteral("[Dokumente]")),
              QStringLiteral("[Dokumente]/Brief.doc"));
}

TEST_F(Documents, ThreeDroppedFilesBecomeThreeRowsWithTheSameProperties) {
    // The clock is fixed so that nothing in the dialog depends on the day the test runs.
    FixedDateTimeSource clock(QDateTime(QDate(2026, 12, 13), QTime(9, 15, 2)));
    // The stored setting starts as true and has to be false at the end, which shows that OK saves
    // the state of the box.
    setPropertyBool(QStringLiteral("DokumentLöschen"), true);
    const QStringList files{makeFile(post + "O'Brien.txt"), makeFile(post + "b.txt"),
                            makeFile(post + "c.txt")};
    DkeyListener listener;
    QString name = QStringLiteral("Muster");
    // The answerer holds a queue. Each modal dialog or message box the product opens takes the
    // next entry: a handler given to then(), or a fixed button number given to answer().
    ScriptedAnswerer answers;
    answers.then([&](QDialog* dialog) {
        auto* d = qobject_cast<comDokumentEigenschaften*>(dialog);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Neues Dokument..."));
        EXPECT_TRUE(d->chkDokCopy->isChecked());
        EXPECT_TRUE(d->chkDokDel->isChecked());
        // With an empty file list there is nothing to store or to assign, so both buttons start
        // disabled.
        EXPECT_FALSE(d->cmdOK->isEnabled());
        EXPECT_FALSE(d->cmdZuordnen->isEnabled());
        EXPECT_EQ(d->fldKATEGORIE->currentText(), QStringLiteral("Rechnung"));
        // The files are dropped on the dialog itself, and in the next line on its list. Both have
        // to take a drop.
        drop(d, files);
        // None of these three may add an entry: the first is already listed, the second is a web
        // address and the third is a folder.
        drop(d->lvFilename, {files[0], QStringLiteral("https://example.org/x.txt"), kivra::dataFolder});
        EXPECT_EQ(listed(d), QStringList({"O'Brien.txt", "b.txt", "c.txt"}));
        EXPECT_TRUE(d->cmdOK->isEnabled());
        // Moving off: copies stay beside their originals.
        d->chkDokCopy->click();
        // Without a copy the original is itself the stored document, so deleting it must not be on
        // offer.
        EXPECT_FALSE(d->chkDokDel->isEnabled());
        d->chkDokCopy->click();
        // Switching copying on again does not bring the earlier tick back. The user has to choose
        // the deletion of originals anew.
        EXPECT_FALSE(d->chkDokDel->isChecked());
        // The quotation marks here and the apostrophes in the comment and in O'Brien.txt check
        // that such characters reach the database unchanged.
        d->fldKATEGORIE->setEditText(QStringLiteral("Brief \"privat\""));
        d->fldTYP->setCurrentIndex(7);
        d->fldVERMERK->setText(QStringLiteral("Kurz"));
        d->fldCOMMENT->setPlainText(QStringLiteral("Zeile 1\nIst's gut?"));
        d->fldDATUM->setDate(QDate(2026, 1, 2));
        // OK stores all listed files at once and hides the dialog. The handler then returns the
        // dialog's own result, as a real modal run would.
        d->cmdOK->click();
        EXPECT_FALSE(d->isVisible());
        return d->result();
    });
    newDocumentFromFile(5, QStringLiteral("KEY"), {}, name, QStringLiteral("Briefe"), QString(),
                        QStringLiteral("Rechnung"));
    // The keys follow the order of the drop. Each name gets the prefix "Muster", and the rows hold
    // the placeholder form instead of the full path.
    EXPECT_EQ(rows(),
              QStringList({"11|[Dokumente]/Muster O'Brien.txt|KEY|5", "12|[Dokumente]/Muster b.txt|KEY|5",
                           "13|[Dokumente]/Muster c.txt|KEY|5"}));
    for (int key : {11, 12, 13}) {
        EXPECT_EQ(column(key, "KATEGORIE"), QStringLiteral("Brief \"privat\""));
        EXPECT_EQ(column(key, "DOKART"), QStringLiteral("PDF"));
        EXPECT_EQ(column(key, "VERMERK"), QStringLiteral("Kurz"));
        EXPECT_EQ(column(key, "COMMENT"), QStringLiteral("Zeile 1\nIst's gut?"));
        EXPECT_EQ(column(key, "DATUM"), QStringLiteral("02.01.2026"));
    }
    // The deletion box ended up unticked, so the originals stay beside the new copies.
    for (const QString& f : files)
        EXPECT_TRUE(QFile::exists(f));
    // Three new rows cause one broadcast, with key 0 rather than the key of a single row.
    EXPECT_EQ(listener.heard, QList<int>({0}));
    // Each fallback is the opposite of the expected value, so a setting that was never saved fails
    // the check.
    EXPECT_TRUE(getPropertyBool(QStringLiteral("DokumentKopieren"), false));
    EXPECT_FALSE(getPropertyBool(QStringLiteral("DokumentLöschen"), true));
}

TEST_F(Documents, DroppedFilesAreTakenAsCopiesWhateverTheSourceProposes) {
    const QString file = makeFile(post + "a.txt");
    comDokumentEigenschaften d;
    // The dialog is used directly, without a modal run. The 5 and "KEY" name the owner that stored
    // rows will carry.
    d.constructor(0, 5, QStringLiteral("KEY"), {}, QString(), QString(), QString(), QString());
    d.show();
    // A source that would delete the original after a Move is told Copy.
    EXPECT_EQ(drop(&d, {file}, Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier), Qt::CopyAction);
    // A drag source that is told Move may delete its file afterwards. The dialog therefore answers
    // Copy and decides itself, by its own box, what happens to the original.
    EXPECT_EQ(listed(&d), QStringList("a.txt"));
    // One that offers nothing but Move is refused.
    EXPECT_EQ(drop(&d, {makeFile(post + "b.txt")}, Qt::MoveAction), Qt::IgnoreAction);
    // The refused drop must not leave an entry behind either.
    EXPECT_EQ(listed(&d), QStringList("a.txt"));
    EXPECT_TRUE(QFile::exists(file));
}

// One dialog goes through three attempts with OK: the insert fails, then the key counter fails,
// then all is well. After each failure the entries must still be listed, so that the user can
// simply try again.
TEST_F(Documents, AMoveDeletesTheOriginalOnlyAfterItsRowIsStored) {
    setPropertyBool(QStringLiteral("DokumentLöschen"), true);
    const QString first = makeFile(post + "a.txt");
    const QString second = makeFile(post + "b.txt");
    comDokumentEigenschaften d;
    d.constructor(0, 5, QStringLiteral("KEY"), {}, QString(), QString(), QString(), QString());
    d.show();
    drop(&d, {first, second});
    // The rest of the test says nothing unless originals are to be deleted, so it stops here if
    // the box is not ticked.
    ASSERT_TRUE(d.chkDokDel->isChecked());
    {
        // The insert refused: no row, the original in its place and no copy left over.
        sql("CREATE TRIGGER refuse BEFORE INSERT ON DOKUMENTE BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
        ScriptedAnswerer answers;
        answers.answer(1);
        d.cmdOK->click();
        // ASSERT guards the index access below: without a message, texts()[0] would read past the
        // end.
        ASSERT_EQ(answers.texts().size(), 1);
        EXPECT_TRUE(answers.texts()[0].startsWith("Unerwarteter Laufzeitfehler Nr. "))
            << answers.texts()[0].toStdString();
        EXPECT_TRUE(answers.texts()[0].contains("in comDokumentEigenschaften - \""))
            << answers.texts()[0].toStdString();
        EXPECT_TRUE(rows().isEmpty());
        EXPECT_TRUE(QFile::exists(first));
        // The copy is made before the row is inserted, so a refused insert has to take it away
        // again. Otherwise the next attempt would find the name taken and store "a_1.txt".
        EXPECT_FALSE(QFile::exists(docs + "a.txt"));
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(listed(&d), QStringList({"a.txt", "b.txt"}));
        // The trigger has to go before the next block, which tests a different cause of failure.
        sql("DROP TRIGGER refuse");
    }
    {
        // The key counter answers 0: nothing stored, the dialog stays with its entries.
        sql("CREATE TRIGGER nokey BEFORE UPDATE ON NUMMERN BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
        ScriptedAnswerer answers;
        answers.answer(1);
        d.cmdOK->click();
        // A key of 0 has its own message, unlike the runtime error of the refused insert above.
        EXPECT_EQ(answers.texts(),
                  QStringList("Es ist ein Fehler beim Speichern aufgetreten! Der Datensatz wurde "
                              "nicht gespeichert!"));
        EXPECT_TRUE(rows().isEmpty());
        EXPECT_EQ(listed(&d), QStringList({"a.txt", "b.txt"}));
        EXPECT_FALSE(QFile::exists(docs + "a.txt"));
        sql("DROP TRIGGER nokey");
    }
    // No answer is queued, because a successful store asks nothing.
    ScriptedAnswerer none;
    d.cmdOK->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(d.wasChanged());
    // Key 11 went to the refused row: a number once handed out is not handed out again.
    EXPECT_EQ(rows(), QStringList({"12|[Dokumente]/a.txt|KEY|5", "13|[Dokumente]/b.txt|KEY|5"}));
    // Both rows are stored now, and only then are the originals gone. The copy checked below is
    // the one document left of each.
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_TRUE(QFile::exists(docs + "a.txt"));
}

// The dialog keeps apart files the user chose and pages just scanned. Discarding may delete the
// scans, which exist nowhere else, but not the chosen files. The test goes through discarding
// twice, with the removal of single entries in between.
TEST_F(Documents, DiscardingAsksByOriginAndCancelKeepsEverything) {
    const QString chosen = makeFile(post + "a.txt");
    const QString scan1 = makeFile(docs + "Scan1.jpg");
    const QString scan2 = makeFile(docs + "Scan2.jpg");
    comDokumentEigenschaften d;
    d.constructor(0, 5, QStringLiteral("KEY"), {}, QStringLiteral("Muster"), QString(), chosen, QString());
    d.show();
    {
        ScriptedAnswerer answers;
        // This handler plays the scanner: instead of scanning, it puts the result list into the
        // dialog as the scanner would leave it.
        answers.then([&](QDialog* dialog) {
            auto* scanner = qobject_cast<comScannen*>(dialog);
            EXPECT_NE(scanner, nullptr);
            // A wrong dialog ends the handler here, so the test reports the mismatch instead of
            // crashing on a null pointer.
            if (!scanner) return 0;
            EXPECT_EQ(scanner->strFileName, QStringLiteral("Muster"));
            EXPECT_EQ(scanner->strStorePath, docs);
            // The list is separated by tabs. It contains an empty entry and a file that is already
            // listed; both have to be skipped, which leaves the two scans as new entries.
            scanner->strResultList = scan1 + "\t\t" + scan2 + "\t" + chosen + "\t";
            return 0;
        });
        // The name field is emptied first, yet the scanner must be offered "Muster": the name
        // given at construction steps in for an empty field.
        d.txtVorgabe->clear();
        d.scanDocuments();
    }
    EXPECT_EQ(listed(&d), QStringList({"a.txt", "Scan1.jpg", "Scan2.jpg"}));
    EXPECT_EQ(d.fldTYP->currentText(), QStringLiteral("Bild"));
    {
        ScriptedAnswerer answers;
        // Yes to discarding, then Cancel at the question about the files. The second answer also
        // takes back the first.
        answers.answer(6).answer(2);
        d.cmdCancel->click();
        ASSERT_EQ(answers.seen().size(), 2);
        EXPECT_EQ(answers.texts()[0],
                  QStringLiteral("Damit werden alle zugeordneten und eingescannten Dokumente "
                                 "verworfen und NICHT aus der Dateiliste in die Dokumenteliste "
                                 "übertragen. Möchten Sie dies wirklich?"));
        // The number counts scans alone: three entries are listed, but a.txt was chosen by the
        // user, which leaves 2.
        EXPECT_EQ(answers.texts()[1], QStringLiteral("Sollen die dazugehörigen 2 eingescannten Dokumente "
                                                     "(Bild-Dateien) auch gelöscht werden?"));
        // The box offers Cancel, Yes and No. No is the default, so a hasty Return deletes no
        // files.
        EXPECT_EQ(answers.seen()[1].answers, QList<int>({2, 6, 7}));
        EXPECT_EQ(answers.seen()[1].defaultAnswer, 7);
    }
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(QFile::exists(scan1));
    // Removing a scanned entry asks, then deletes its file; a chosen one goes unasked.
    {
        ScriptedAnswerer answers;
        answers.answer(6);
        // Row 1 is Scan1.jpg. After its removal, row 0 is still a.txt, which goes without a
        // question, and that is why one answer is enough.
        d.lvFilename->setCurrentRow(1);
        d.cmdDeleteFilename->click();
        EXPECT_EQ(answers.texts(),
                  QStringList("Die gerade erst eingescannte Datei 'Scan1.jpg' wirklich wieder aus "
                              "dem Ordner '" +
                              docs.chopped(1) + "' löschen?"));
        d.lvFilename->setCurrentRow(0);
        d.cmdDeleteFilename->click();
    }
    EXPECT_FALSE(QFile::exists(scan1));
    EXPECT_TRUE(QFile::exists(chosen));
    EXPECT_EQ(listed(&d), QStringList({"Scan2.jpg"}));
    {
        ScriptedAnswerer answers;
        answers.answer(6).answer(6);
        d.cmdCancel->click();
        // The wording depends on the list. The chosen file is gone by now, so the text speaks of
        // scanned documents alone and no longer of assigned ones.
        EXPECT_TRUE(answers.texts()[0].startsWith(
            QStringLiteral("Damit werden alle eingescannten Dokumente verworfen")));
    }
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(d.wasChanged());
    // Both questions were answered with Yes, so the remaining scan is deleted with the list.
    EXPECT_FALSE(QFile::exists(scan2));
}

TEST_F(Documents, TheFieldsTakeTheirKeys) {
    FixedDateTimeSource clock(QDateTime(QDate(2026, 12, 13), QTime(9, 15, 2)));
    comDokumentEigenschaften d;
    d.constructor(0, 5, QStringLiteral("KEY"), {}, QString(), QString(), QString(), QString());
    d.show();
    // Focus changes below work only in the active window, so the dialog is made active first.
    QApplication::setActiveWindow(&d);
    d.txtVorgabe->setFocus();
    // The field provides the start of a file name, so it takes neither separators nor wildcards,
    // nor the dot, the comma or quotation marks. Of these keys "Brief2007x" remains.
    QTest::keyClicks(d.txtVorgabe, QStringLiteral("Brief.2007/\\?*#<>;\",x"));
    QTest::keyClick(d.txtVorgabe, Qt::Key_Return);
    EXPECT_EQ(d.txtVorgabe->text(), QStringLiteral("Brief2007x"));
    EXPECT_TRUE(d.isVisible());
    QWidget* date = d.fldDATUM->editor();
    // Plus and minus step by one day: from the 13th twice up to the 15th, then back to the 14th.
    QTest::keyClick(date, Qt::Key_Plus);
    QTest::keyClick(date, Qt::Key_Plus);
    EXPECT_EQ(d.fldDATUM->date(), QDate(2026, 12, 15));
    QTest::keyClick(date, Qt::Key_Minus);
    EXPECT_EQ(d.fldDATUM->date(), QDate(2026, 12, 14));
    // The number sign sets today, which is the 13th by the fixed clock.
    QTest::keyClick(date, Qt::Key_NumberSign);
    EXPECT_EQ(d.fldDATUM->date(), QDate(2026, 12, 13));
    d.fldCOMMENT->setFocus();
    // While the comment has the focus, OK is not the default button, so Return can start a new
    // line there. It becomes the default again as soon as another field takes the focus.
    EXPECT_FALSE(d.cmdOK->isDefault());
    d.fldVERMERK->setFocus();
    EXPECT_TRUE(d.cmdOK->isDefault());
    d.fldVERMERK->setText(QStringLiteral("Notiz"));
    // The selection is cleared first, so that what is selected afterwards comes from Ctrl+A.
    d.fldVERMERK->deselect();
    QTest::keyClick(d.fldVERMERK, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(d.fldVERMERK->selectedText(), QStringLiteral("Notiz"));
    ScriptedAnswerer answers;
    // Nothing was listed, so cancelling is expected to ask nothing and no answer is queued.
    d.cmdCancel->click();
}

// A day typed into the document's date that does not read is refused in the mass change's
// words where it was typed; OK stores nothing, neither the day shown before nor another. A step
// key (+, -) pressed after it says the refusal too: it does not step from the day shown.
TEST_F(Documents, ADayTypedThatDoesNotReadIsRefusedAndNothingIsStored) {
    makeFile(docs + "Brief.doc");
    addRow(7, QStringLiteral("[Dokumente]/Brief.doc"));
    // Known old values for day and category show later that the refused OK wrote neither of them.
    mandantDatabase->Execute(QStringLiteral("UPDATE DOKUMENTE SET KATEGORIE='Alt', DATUM=? WHERE DKEY=7"),
                             {Variant::fromDate(dateSerial(2020, 5, 6))}, dao::dbFailOnError);
    // Key_unknown stands for "no step key" and leads straight to OK. With three keys and three
    // texts this makes nine rounds: a 31st of June, a 13th month and a year of three digits.
    for (const Qt::Key step : {Qt::Key_unknown, Qt::Key_Plus, Qt::Key_Minus})
        for (const char* typed : {"31.06.1950", "12.13.1950", "12.03.195"}) {
            SCOPED_TRACE(std::string(typed) + (step == Qt::Key_unknown ? ", OK" : ", a step, OK"));
            const QString refusal =
                QStringLiteral("Der Wert '%1' ist für das Datumsfeld 'Datum' nicht lesbar. "
                               "Bitte ein Datum in der Form TT.MM.JJJJ eingeben.")
                    .arg(typed);
            ScriptedAnswerer answers;
            answers
                .then([&](QDialog* dialog) {
                    auto* d = qobject_cast<comDokumentEigenschaften*>(dialog);
                    d->fldKATEGORIE->setEditText(QStringLiteral("Neu"));
                    d->fldDATUM->editor()->setFocus();
                    // Everything is selected first, so the typed text replaces the shown day
                    // instead of mixing with it.
                    QTest::keyClick(d->fldDATUM->editor(), Qt::Key_A, Qt::ControlModifier);
                    QTest::keyClicks(d->fldDATUM->editor(), QLatin1String(typed));
                    if (step != Qt::Key_unknown) {
                        QTest::keyClick(d->fldDATUM->editor(), step);
                        // Entry 0 is the document dialog itself, so the first message is entry 1.
                        // value() gives an empty text if no message came, so the check fails
                        // without a crash.
                        EXPECT_EQ(answers.texts().value(1), refusal);
                        // The picker still holds the stored day. A step counted from it would have
                        // given the 5th or the 7th of May and lost what the user typed.
                        EXPECT_EQ(d->fldDATUM->date(), QDate(2020, 5, 6));
                    }
                    d->cmdOK->click();
                    EXPECT_TRUE(d->isVisible());
                    // The focus is back in the date, so the user can correct the text at once.
                    EXPECT_TRUE(d->fldDATUM->isAncestorOf(d->focusWidget()));
                    d->cmdCancel->click();
                    return d->result();
                })
                .answer(ansOK);
            // With a step key there are two refusals, one at the key and one at OK, so a second
            // answer is needed.
            if (step != Qt::Key_unknown) answers.answer(ansOK);
            changeDocument(7, {});
            // Nothing left in the queue means that each expected message really appeared.
            EXPECT_EQ(answers.pending(), 0);
            EXPECT_EQ(answers.texts().value(1), refusal);
            // Without a step key this is the same entry as the one above. With one, it is the
            // second refusal, given at OK.
            EXPECT_EQ(answers.texts().last(), refusal);
            EXPECT_EQ(column(7, "DATUM"), QStringLiteral("06.05.2020"));
            EXPECT_EQ(column(7, "KATEGORIE"), QStringLiteral("Alt"));
        }
}

// A change of other properties leaves a stored day no picker shows (another tool's) as it was,
// not today, which the picker shows in its stead.
TEST_F(Documents, ADayNoPickerShowsStaysUnlessTheUserChoosesAnother) {
    makeFile(docs + "Brief.doc");
    addRow(7, QStringLiteral("[Dokumente]/Brief.doc"));
    // Day numbers of this size lie far outside any calendar, one in the future and one in the
    // past.
    for (const Variant& stored : {Variant::fromDate(1e300), Variant::fromDate(-1e300)}) {
        SCOPED_TRACE(CStrErrorless(stored).toStdString());
        mandantDatabase->Execute(QStringLiteral("UPDATE DOKUMENTE SET KATEGORIE='Alt', DATUM=? WHERE DKEY=7"),
                                 {stored}, dao::dbFailOnError);
        ScriptedAnswerer answers;
        answers.then([](QDialog* dialog) {
            auto* d = qobject_cast<comDokumentEigenschaften*>(dialog);
            // The date is not touched at all. OK must tell a day the user chose from the one the
            // picker shows as a substitute.
            d->fldKATEGORIE->setEditText(QStringLiteral("Neu"));
            d->cmdOK->click();
            return d->result();
        });
        changeDocument(7, {});
        EXPECT_EQ(column(7, "KATEGORIE"), QStringLiteral("Neu"));
        // The field is read as a number and not through column(), because the comparison needs the
        // exact stored value and not its text form.
        const Variant after =
            DLookUp(QStringLiteral("DATUM"), QStringLiteral("SELECT * FROM DOKUMENTE WHERE DKEY=7"),
                    mandantDatabase, Variant::null());
        EXPECT_EQ(after.number(), stored.number());
    }
}

// Whatever keys make the text in the document's date, OK stores the day the whole text reads as,
// or the text is refused at Tab and again at OK as it stands, the label named, and nothing is
// stored.
TEST_F(Documents, EveryEditingRoadOfTheDateIsReadWholeOrRefusedAsItStands) {
    makeFile(docs + "Brief.doc");
    addRow(7, QStringLiteral("[Dokumente]/Brief.doc"));
    // Each road is a way of editing the field and has three scripts. Kind 0 leaves a text that
    // reads as a day, kinds 1 and 2 leave one that must be refused.
    for (int road = 0; road < int(std::size(dateEditingRoads)); ++road) {
        const DateEditingRoad& r = dateEditingRoads[road];
        for (int kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE(std::string(r.road) + ": " + r.script[kind]);
            // The day is set anew in each round, because a round of kind 0 overwrites it.
            mandantDatabase->Execute(QStringLiteral("UPDATE DOKUMENTE SET DATUM=? WHERE DKEY=7"),
                                     {Variant::fromDate(dateSerial(1880, 5, 31))}, dao::dbFailOnError);
            ScriptedAnswerer answers;
            answers.then([&](QDialog* dialog) {
                auto* d = qobject_cast<comDokumentEigenschaften*>(dialog);
                QApplication::setActiveWindow(d);
                d->fldDATUM->editor()->setFocus(Qt::TabFocusReason);
                editAlongRoad(d->fldDATUM->editor(), QLatin1String(r.script[kind]));
                // This checks the text the keys left behind before anything reads it. If it
                // differs, the road itself has changed and not the reading of the date.
                EXPECT_EQ(d->fldDATUM->editor()->text(), QLatin1String(r.left[kind]));
                // Tab leaves the field and brings the first refusal; OK below brings the second.
                QTest::keyClick(d->fldDATUM->editor(), Qt::Key_Tab);
                d->cmdOK->click();
                // The dialog is still open only if OK was refused. It then has to show the text
                // unchanged and is closed by Cancel.
                if (d->isVisible()) {
                    EXPECT_EQ(d->fldDATUM->editor()->text(), QLatin1String(r.left[kind]));
                    EXPECT_TRUE(d->fldDATUM->isAncestorOf(d->focusWidget()));
                    d->cmdCancel->click();
                }
                return d->result();
            });
            if (kind > 0) answers.answer(ansOK).answer(ansOK);
            changeDocument(7, {});
            EXPECT_EQ(answers.pending(), 0);
            if (kind == 0) {
                // The expected day is held as year, month and day, in the order QDate takes them.
                const int* day = dateEditingRoadGoodDay[road];
                EXPECT_EQ(answers.texts().mid(1), QStringList());
                EXPECT_EQ(column(7, "DATUM"),
                          QDate(day[0], day[1], day[2]).toString(QStringLiteral("dd.MM.yyyy")));
            } else {
                const QString words =
                    QStringLiteral("Der Wert '%1' ist für das Datumsfeld 'Datum' nicht lesbar. "
                                   "Bitte ein Datum in der Form TT.MM.JJJJ eingeben.")
                        .arg(QLatin1String(r.left[kind]));
                // The same words twice show that the first refusal did not alter the text, since
                // the message quotes it.
                EXPECT_EQ(answers.texts().mid(1), QStringList({words, words}));
                EXPECT_EQ(column(7, "DATUM"), QStringLiteral("31.05.1880"));
            }
        }
    }
}

// The dialog for an existing row has fixed rules: one file, no name prefix and no removal. The
// test first changes properties, then moves the row to another person, and last opens a key that
// has no row.
TEST_F(Documents, EditingRewritesThePropertiesAndZuordnenMovesTheRow) {
    const QString file = makeFile(docs + "Brief.doc");
    addRow(7, QStringLiteral("[Dokumente]/Brief.doc"));
    mandantDatabase->Execute(QStringLiteral("UPDATE DOKUMENTE SET KATEGORIE='Alt', DATUM=? WHERE DKEY=7"),
                             {Variant::fromDate(dateSerial(2020, 5, 6))}, dao::dbFailOnError);
    DkeyListener listener;
    ScriptedAnswerer answers;
    answers.then([&](QDialog* dialog) {
        auto* d = qobject_cast<comDokumentEigenschaften*>(dialog);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Dokument bearbeiten..."));
        EXPECT_EQ(listed(d), QStringList("Brief.doc"));
        EXPECT_EQ(d->fldTYP->currentIndex(), 7); // "pdf" read in capitals
        EXPECT_EQ(d->fldKATEGORIE->currentText(), QStringLiteral("Alt"));
        EXPECT_EQ(d->fldDATUM->date(), QDate(2020, 5, 6));
        // The file already has its place and name, so neither a prefix nor a removal from the list
        // makes sense here.
        EXPECT_FALSE(d->txtVorgabe->isEnabled());
        EXPECT_FALSE(d->cmdDeleteFilename->isEnabled());
        EXPECT_TRUE(d->cmdOpenFILENAME->isEnabled());
        EXPECT_TRUE(d->cmdZuordnen->isEnabled());
        // An existing row stands for one file, so a dropped file is ignored while editing.
        drop(d, {makeFile(post + "neu.txt")});
        EXPECT_EQ(listed(d), QStringList("Brief.doc"));
        d->fldKATEGORIE->setEditText(QStringLiteral("Neu"));
        // The first entry of the list means no type, and the stored field reads as empty
        // afterwards.
        d->fldTYP->setCurrentIndex(0);
        d->cmdOK->click();
        return d->result();
    });
    changeDocument(7, {});
    EXPECT_EQ(rows(), QStringList("7|[Dokumente]/Brief.doc|KEY|5"));
    EXPECT_EQ(column(7, "KATEGORIE"), QStringLiteral("Neu"));
    EXPECT_EQ(column(7, "DOKART"), QString());
    // An edit broadcasts the key of the changed row, unlike the 0 sent after new documents.
    EXPECT_EQ(listener.heard, QList<int>({7}));
    // The fallback comes back, so editing did not write the copy setting, which belongs to new
    // documents.
    EXPECT_EQ(getProperty(QStringLiteral("DokumentKopieren"), QStringLiteral("-")), QStringLiteral("-"));

    // "Zuordnen": the product's one kind opens the person picker at once; a cancelled picker
    // changes nothing and the dialog stays; a chosen person takes the row.
    answers.then([&](QDialog* dialog) {
        auto* d = qobject_cast<comDokumentEigenschaften*>(dialog);
        // Handlers for inner dialogs are queued from within the outer one, just before the click
        // that opens them. The picker comes before the chooser, although the chooser is the outer
        // window: with a single kind it opens the picker before its own turn.
        answers.then([](QDialog* picker) {
            EXPECT_NE(qobject_cast<kivPersonSelect*>(picker), nullptr);
            return 0;
        });
        answers.then([](QDialog* chooser) { return qobject_cast<comDokZuordnen*>(chooser)->result(); });
        d->cmdZuordnen->click();
        EXPECT_TRUE(d->isVisible());
        // The row is read while the dialog is still open, which shows that the cancelled picker
        // stored nothing.
        EXPECT_EQ(column(7, "KEY"), QStringLiteral("5"));
        answers.then([](QDialog* picker) {
            auto* select = qobject_cast<kivPersonSelect*>(picker);
            select->fldKEY->setText(QStringLiteral("6"));
            select->cmdOK->click();
            return 1;
        });
        answers.then([](QDialog* chooser) { return qobject_cast<comDokZuordnen*>(chooser)->result(); });
        // This change is made just before the assignment and has to be stored with it: moving the
        // row saves the other fields too.
        d->fldVERMERK->setText(QStringLiteral("umgezogen"));
        d->cmdZuordnen->click();
        EXPECT_FALSE(d->isVisible());
        return d->result();
    });
    changeDocument(7, {});
    // The row keeps its key and its path; only the owner changes from 5 to 6. The file stays where
    // it is.
    EXPECT_EQ(rows(), QStringList("7|[Dokumente]/Brief.doc|KEY|6"));
    EXPECT_EQ(column(7, "VERMERK"), QStringLiteral("umgezogen"));
    EXPECT_TRUE(QFile::exists(file));

    // A row gone before the dialog opens.
    answers.answer(1).then([](QDialog* dialog) {
        // The dialog still reaches the answerer, but it must not be visible: the message came
        // first and there is nothing to edit.
        EXPECT_FALSE(dialog->isVisible());
        return 0;
    });
    // The earlier edits have left their keys in the list, so it is emptied before the check that
    // nothing is broadcast.
    listener.heard.clear();
    changeDocument(99, {});
    EXPECT_EQ(answers.seen().last().className, QStringLiteral("kivra::comDokumentEigenschaften"));
    EXPECT_TRUE(answers.texts().contains(QStringLiteral("Diese Aktion ist zur Zeit leider nicht möglich!")));
    EXPECT_TRUE(listener.heard.isEmpty());
}

TEST_F(Documents, TheChooserListsTheKindsAndRemembersItsWidths) {
    // No kind: closed at once as cancelled.
    hooks().assignTargets = [](QList<QStringList>&) {};
    {
        // The chooser is built after the hook is set, since the hook supplies its list of kinds.
        comDokZuordnen chooser;
        ScriptedAnswerer answers;
        answers.then([](QDialog* d) { return d->result(); });
        execModal(&chooser);
        EXPECT_TRUE(chooser.wasCanceled());
    }
    QList<QStringList> picked;
    // The first kind is complete, the second has no caption. The two rows also keep the chooser
    // open, where a single one would go straight to the picker.
    hooks().assignTargets = [](QList<QStringList>& t) {
        t.append({QStringLiteral("KEY"), QStringLiteral("Dokument einer anderen Person zuordnen")});
        t.append({QStringLiteral("SATZ"), QString()});
    };
    // This stands in for the person picker: it notes what it was asked for and returns 42. It
    // refers to a local list, so TearDown has to replace it after the test.
    hooks().pickKey = [&](const QString& caption, const QString&, const QString&, const QString& type,
                          qint32) {
        picked.append({caption, type});
        return 42;
    };
    {
        comDokZuordnen chooser;
        ScriptedAnswerer answers;
        answers.then([&](QDialog* d) {
            auto* c = qobject_cast<comDokZuordnen*>(d);
            EXPECT_TRUE(c->isVisible());
            EXPECT_EQ(c->rowCount(), 2);
            EXPECT_TRUE(c->cmdOK->isEnabled());
            // The width is set here and looked for in the next chooser, which is a new object. It
            // must therefore have been saved in between.
            c->dbgListe->setColumnWidth(0, 77);
            // OK without any click in the list takes the first row, which leads to the picker for
            // "KEY" and the result 42.
            c->cmdOK->click();
            return c->result();
        });
        execModal(&chooser);
        EXPECT_FALSE(chooser.wasCanceled());
        EXPECT_EQ(chooser.getKey(), 42);
        EXPECT_EQ(chooser.getKeytype(), QStringLiteral("KEY"));
    }
    EXPECT_EQ(picked, QList<QStringList>({{"Dokument einer anderen Person zuordnen", "KEY"}}));
    {
        // A row without caption yields nothing; the close box is no cancel.
        comDokZuordnen chooser;
        EXPECT_EQ(chooser.dbgListe->columnWidth(0), 77);
        ScriptedAnswerer answers;
        answers.then([&](QDialog* d) {
            auto* c = qobject_cast<comDokZuordnen*>(d);
            c->dbgListe->setCurrentIndex(c->dbgListe->model()->index(1, 0));
            // The signal is sent directly in place of a double click, which counts as OK for the
            // current row.
            emit c->dbgListe->doubleClicked(c->dbgListe->currentIndex());
            return c->result();
        });
        execModal(&chooser);
        EXPECT_FALSE(chooser.wasCanceled());
        // Here wasCanceled() is false although no target was chosen. A caller therefore has to
        // check the key for 0 as well.
        EXPECT_EQ(chooser.getKey(), 0);
        EXPECT_EQ(chooser.getKeytype(), QString());
        comDokZuordnen closed;
        answers.then([](QDialog* d) {
            d->close();
            return d->result();
        });
        execModal(&closed);
        // Closing the window behaves like the row without a caption: not cancelled, but with key
        // 0.
        EXPECT_FALSE(closed.wasCanceled());
        EXPECT_EQ(closed.getKey(), 0);
    }
    // The picker was called for the complete kind alone; neither the empty row nor the close box
    // reached it.
    EXPECT_EQ(picked.size(), 1);
}

TEST_F(Documents, DeletingAsksForRowAndFileAndKeepsTheFileWhenTheRowStays) {
    const QString a = makeFile(docs + "a.txt");
    const QString b = makeFile(docs + "b.txt");
    const QString c = makeFile(docs + "c.txt");
    addRow(1, "[Dokumente]/a.txt");
    addRow(2, "[Dokumente]/b.txt");
    addRow(3, "[Dokumente]/c.txt");
    // This row belongs to person 6 and names a file that was never created.
    addRow(4, "[Dokumente]/weg.txt", 6);
    DkeyListener listener;
    {
        // Yes, then Cancel at the file question: nothing happens.
        ScriptedAnswerer answers;
        answers.answer(6).answer(2);
        EXPECT_FALSE(deleteDokument(1, true));
        EXPECT_EQ(answers.texts(),
                  QStringList({"Soll der aktuell markierte Eintrag wirklich gelöscht werden?",
                               "Soll die dazugehörige Dokumentendatei '" + a + "' auch gelöscht werden?"}));
        // Both questions have No as their default, so a hasty Return deletes nothing.
        EXPECT_EQ(answers.seen()[0].defaultAnswer, 7);
        EXPECT_EQ(answers.seen()[1].defaultAnswer, 7);
        EXPECT_EQ(rows().size(), 4);
        EXPECT_TRUE(listener.heard.isEmpty());
        // A file that is gone: one question only, the owner's key broadcast.
        answers.answer(6);
        EXPECT_TRUE(deleteDokument(4, true));
        // Two questions came from the cancelled deletion and one from this one. The question about
        // the file is left out when there is none.
        EXPECT_EQ(answers.seen().size(), 3);
        // The broadcast carries the owner, 6, and not the key of the deleted row, 4.
        EXPECT_EQ(listener.heard, QList<int>({6}));
        answers.answer(6).answer(6);
        EXPECT_TRUE(deleteDokument(1, true));
        EXPECT_FALSE(QFile::exists(a));
    }
    {
        // Refused by the database: the error box, the row and its file stay.
        sql("CREATE TRIGGER keep BEFORE DELETE ON DOKUMENTE BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
        ScriptedAnswerer answers;
        // Yes for the row, Yes for the file, and the last answer closes the error box.
        answers.answer(6).answer(6).answer(1);
        EXPECT_FALSE(deleteDokument(2, true));
        EXPECT_TRUE(answers.texts().last().startsWith("Fehler beim Löschen: '"))
            << answers.texts().last().toStdString();
        EXPECT_TRUE(QFile::exists(b));
        // Several: the first failure ends the list, and the broadcast still comes.
        listener.heard.clear();
        // Several rows take two confirmations and one question about the files; the fourth answer
        // is for the error box. Row 3 is not tried after row 2 has failed.
        answers.answer(6).answer(6).answer(6).answer(1);
        EXPECT_FALSE(deleteDokumente({2, 3}, true));
        // Three boxes from the single deletion above and four from this one.
        EXPECT_EQ(answers.seen().size(), 7);
        EXPECT_EQ(listener.heard, QList<int>({0}));
        EXPECT_TRUE(QFile::exists(b));
        EXPECT_EQ(rows().size(), 2);
        sql("DROP TRIGGER keep");
    }
    {
        ScriptedAnswerer answers;
        // Yes twice for the rows, then No for the files: the rows go and both files stay.
        answers.answer(6).answer(6).answer(7);
        listener.heard.clear();
        EXPECT_TRUE(deleteDokumente({2, 3}, true));
        EXPECT_EQ(answers.texts(),
                  QStringList({"Sind Sie sicher, alle markierten Datensätze unwiederbringlich zu löschen?",
                               "Es handelt sich dabei um 2 Datensätze INKLUSIVE aller sonstigen anhängenden "
                               "Daten!!! Sicher???",
                               "Sollen die dazugehörigen Dokumente (Dateien) auch gelöscht werden?"}));
        EXPECT_TRUE(rows().isEmpty());
        EXPECT_TRUE(QFile::exists(b));
        EXPECT_TRUE(QFile::exists(c));
        EXPECT_EQ(listener.heard, QList<int>({0}));
    }
    // Without questions no file goes.
    addRow(5, "[Dokumente]/b.txt");
    ScriptedAnswerer none;
    // With questions switched off, nobody has agreed to lose the file, so the row alone is
    // deleted.
    EXPECT_TRUE(deleteDokument(5, false));
    EXPECT_TRUE(QFile::exists(b));
}

TEST_F(Documents, ADocumentFileGoesOnlyWithItsLastRowAndOnlyTogetherWithTheRow) {
    const QString shared = makeFile(docs + "geteilt.txt");
    // A non-empty folder where the file should be: no one, not even root, unlinks it.
    const QString stuck = docs + "fest.txt";
    QDir().mkpath(stuck);
    makeFile(stuck + "/innen.txt");
    addRow(1, "[Dokumente]/geteilt.txt", 5);
    // The second row names the same file by its full path and with backslashes. The search for
    // other owners has to compare the files meant, not the stored texts.
    addRow(2, QString(shared).replace(QLatin1Char('/'), QLatin1Char('\\')), 6);
    addRow(3, "[Dokumente]/fest.txt", 5);
    addRow(4, "[Dokumente]/fehlt.txt", 5);
    ScriptedAnswerer answers;
    // Another person's row names the same file: the row goes, the file stays, and the user is told.
    answers.answer(6).answer(6).answer(1);
    EXPECT_TRUE(deleteDokument(1, true));
    // The user agreed to delete the file, so the message has to say why it is still there.
    EXPECT_EQ(answers.texts().last(), "Die Dokumentendatei '" + shared +
                                          "' gehört auch zu einem anderen Dokument und wurde deshalb nicht "
                                          "gelöscht. Nur der Eintrag wurde gelöscht.");
    EXPECT_TRUE(QFile::exists(shared));
    // The last row that names it takes it along.
    answers.answer(6).answer(6);
    EXPECT_TRUE(deleteDokument(2, true));
    // Three boxes for the first row and two for this one: no message is needed when the file
    // really goes.
    EXPECT_EQ(answers.seen().size(), 5);
    EXPECT_FALSE(QFile::exists(shared));

    // A file that cannot go once its row is gone: the row stays deleted, and the box names the file.
    answers.answer(1);
    // This function asks no questions, so the single answer is for the message about the file. It
    // returns true, because the row is gone.
    EXPECT_TRUE(deleteDokumentRecord(3, true));
    EXPECT_TRUE(answers.texts().last().startsWith("Der Eintrag wurde gelöscht, aber die Dokumentendatei '" +
                                                  stuck + "' konnte nicht gelöscht werden ("))
        << answers.texts().last().toStdString();
    EXPECT_TRUE(QFileInfo::exists(stuck + "/innen.txt"));
    EXPECT_EQ(rows(), QStringList({"4|[Dokumente]/fehlt.txt|KEY|5"}));
    // A file already missing is no reason to keep the row.
    const qsizetype seen = answers.seen().size();
    EXPECT_TRUE(deleteDokumentRecord(4, true));
    // The number of boxes is unchanged: a file that was missing all along is not reported.
    EXPECT_EQ(answers.seen().size(), seen);
    EXPECT_TRUE(rows().isEmpty());
}

// Another program reading the database keeps the commit from taking its lock: the row and its file
// both stay. The question names the file by its full path wherever the row points.
TEST_F(Documents, ARowThatCannotGoKeepsItsFileAndTheQuestionShowsTheFullPath) {
    const QString outside = makeFile(kivra::dataFolder + QStringLiteral("anderswo.txt"));
    // The stored path leads out of the document folder with "..". The question below must show
    // where it really ends, in the data folder.
    addRow(1, "[Dokumente]/../anderswo.txt");
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open((kivra::dataFolder + QStringLiteral("kivra.mdb")).toUtf8().constData(), &reader),
              SQLITE_OK);
    // The transaction stays open after the query and keeps its read lock. The product can prepare
    // the deletion but cannot commit it.
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM DOKUMENTE", nullptr, nullptr, nullptr),
              SQLITE_OK);
    ScriptedAnswerer answers;
    answers.answer(6).answer(6).answer(1);
    EXPECT_FALSE(deleteDokument(1, true));
    EXPECT_EQ(answers.texts().value(1),
              "Soll die dazugehörige Dokumentendatei '" + outside + "' auch gelöscht werden?");
    EXPECT_TRUE(answers.texts().last().startsWith("Fehler beim Löschen: '"))
        << answers.texts().last().toStdString();
    // The file may go only after the commit has succeeded, because a deleted file could not be
    // brought back with the row.
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_EQ(rows().size(), 1);
    // Ending the transaction releases the lock, and the same deletion then succeeds.
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    answers.answer(6).answer(6);
    EXPECT_TRUE(deleteDokument(1, true));
    EXPECT_FALSE(QFile::exists(outside));
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(Documents, TemplateDocumentsSeeTheCurrentFieldsAndOfferTheirFilters) {
    // Writer known from an earlier run, so nothing is probed.
    setPropertyBool(QStringLiteral("OfficeNoCheck"), true);
    setPropertyBool(QStringLiteral("OpenOfficeIsInstalled"), true);
    // The result of an earlier detection is dropped, so the settings above are read. The call at
    // the end does the same for the next test.
    resetOfficeDetection();
    FixedDateTimeSource clock(QDateTime(QDate(2026, 12, 13), QTime(9, 15, 2)));
    QDir().mkpath(programFolder() + "/Vorlagen/Briefe");
    const QString ott = makeFile(programFolder() + "/Vorlagen/Briefe/Brief.ott");
    comDokumentEigenschaften d;
    // The caller passes a DATUM of "x". It has to be replaced by the current date later, not
    // listed a second time.
    d.constructor(0, 5, QStringLiteral("KEY"), {{"DATUM", "x"}}, QStringLiteral("Muster"), QString(),
                  QString(), QString());
    d.show();
    QStringList filters;
    QStringList targets;
    ScriptedAnswerer answers;
    // The first run is cancelled at the template dialog; it serves to read the offered filters.
    answers.then([&](QDialog* dialog) {
        auto* f = qobject_cast<QFileDialog*>(dialog);
        filters = f->nameFilters();
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Dokumentvorlage wählen..."));
        return 0;
    });
    d.fldKATEGORIE->setEditText(QStringLiteral("Erste"));
    d.cmdNewDocument->click();
    EXPECT_EQ(filters,
              QStringList({"Dokumentvorlagen (*.ott *.dot *.dotx)", "OpenOffice Writer Vorlagen (*.ott)",
                           "Microsoft Word Vorlagen (*.dot)", "RTF-Textdateien (*.rtf)"}));
    // The constructor was given no folder, so this one was settled while the template was being
    // chosen.
    EXPECT_EQ(d.initDir(), QStringLiteral("Briefe"));
    setPropertyBool(QStringLiteral("UseRTF"), true);
    answers.then([&](QDialog* dialog) {
        auto* f = qobject_cast<QFileDialog*>(dialog);
        filters = f->nameFilters();
        // The filter is chosen before the file name is entered, as a user would do it.
        f->selectNameFilter(filters.value(2));
        // Qt's own file dialog has this input field, and writing into it acts like typing. Where
        // it is missing, the file is selected through the interface.
        if (auto* field = f->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            field->setText(ott);
        else
            f->selectFile(ott);
        // accept() is protected in QFileDialog but public in QDialog. The call through the base
        // class still runs the file dialog's own version.
        static_cast<QDialog*>(f)->accept();
        return f->result();
    });
    answers.then([&](QDialog* dialog) {
        auto* f = qobject_cast<QFileDialog*>(dialog);
        targets = f->nameFilters();
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Zielordner und Dokumentname wählen"));
        EXPECT_EQ(f->directory().absolutePath(), kivra::dataFolder + "Briefe");
        return 0;
    });
    d.fldKATEGORIE->setEditText(QStringLiteral("Zweite"));
    d.fldTYP->setCurrentIndex(2);
    d.cmdNewDocument->click();
    // With UseRTF set, the RTF filter moves from the last place to the first.
    EXPECT_EQ(filters.first(), QStringLiteral("RTF-Textdateien (*.rtf)"));
    EXPECT_EQ(targets, QStringList({"OpenOffice Writer Dokumente (*.odt)", "PDF-Dokumente (*.pdf)",
                                    "Microsoft Word Dokumente (*.doc)"}));
    const QList<TemplateVariable> v = d.variables();
    QStringList names;
    for (const TemplateVariable& row : v)
        names << row.name + "=" + row.value;
    // The values are those of the second click, "Zweite" and RTF, and each name appears once: the
    // second run replaced the variables of the first instead of adding to them.
    EXPECT_EQ(names, QStringList({"DATUM=13.12.2026", "DOKUMENTEDOKART=RTF", "DOKUMENTEKATEGORIE=Zweite",
                                  "DOKUMENTEFILENAME=", "DOKUMENTEDATUM=13.12.2026",
                                  "DOKUMENTECOMMENT=", "DOKUMENTEVERMERK="}));
    // Cancelling at the target leaves no entry, and the button can be used again.
    EXPECT_TRUE(listed(&d).isEmpty());
    EXPECT_TRUE(d.cmdNewDocument->isEnabled());
    EXPECT_FALSE(d.cmdOK->isEnabled());
    resetOfficeDetection();
}

TEST_F(Documents, ScannedPagesJoinTheFileList) {
    const QString page = docs + QStringLiteral("Scan.jpg");
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("jpg");
    file.close();
    comDokumentEigenschaften d;
    d.constructor(0, 5, QStringLiteral("KEY"), {}, QString(), QString(), QString(), QString());
    d.show();
    ScriptedAnswerer answers;
    QString proposed;
    answers.then([&](QDialog* dialog) {
        auto* scanner = qobject_cast<comScannen*>(dialog);
        EXPECT_NE(scanner, nullptr);
        if (!scanner) return 0;
        proposed = scanner->strStorePath;
        // The list starts with a tab, so its first entry is empty and has to be skipped.
        scanner->strResultList = QLatin1Char('\t') + page;
        return 0;
    });
    d.cmdScannen->click();
    EXPECT_TRUE(proposed.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(listed(&d).join(QLatin1Char('|')).contains(QStringLiteral("Scan.jpg")));
    // Cancelling asks before the scans are dropped, and again before their files go.
    answers.answer(6).answer(7);
    d.cmdCancel->click();
    // Entry 0 is the scanner dialog, so the question about discarding is entry 1.
    EXPECT_TRUE(answers.texts().value(1).contains(QStringLiteral("eingescannten Dokumente")));
    // The second answer was No, so the page stays on disk although the list was discarded.
    EXPECT_TRUE(QFile::exists(page));
}

// As a new user does it: a letter from the delivered template, filled by the office, listed,
// opened and stored as the person's document.
TEST_F(Documents, ALetterFromTheDeliveredTemplateBecomesADocumentOfThePerson) {
    setPropertyBool(QStringLiteral("OfficeNoCheck"), true);
    setPropertyBool(QStringLiteral("OpenOfficeIsInstalled"), true);
    resetOfficeDetection();
    const QString letter = QStringLiteral(KIVRA_SOURCE_DIR "/resources/program/Vorlagen/Briefe/Brief.ott");
    const QString target = kivra::dataFolder + QStringLiteral("Briefe/Brief an Muster.odt");
    QString name = QStringLiteral("Muster");
    ScriptedAnswerer answers;
    answers.then([&](QDialog* dialog) {
        auto* d = qobject_cast<comDokumentEigenschaften*>(dialog);
        // Three more entries are queued before the click, because the click returns only after all
        // three dialogs have been answered: template, target and the question whether to create
        // the file.
        answers.then([&](QDialog* open) {
            // The first filter shows the delivered template as it stands.
            auto* f = qobject_cast<QFileDialog*>(open);
            EXPECT_TRUE(f->selectedNameFilter().contains(QStringLiteral("*.ott")));
            f->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(letter);
            static_cast<QDialog*>(f)->accept();
            return f->result();
        });
        answers.then([&](QDialog* save) {
            auto* f = qobject_cast<QFileDialog*>(save);
            f->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(target);
            static_cast<QDialog*>(f)->accept();
            return f->result();
        });
        answers.answer(6); // create the new file
        d->cmdNewDocument->click();
        EXPECT_EQ(listed(d), QStringList("Brief an Muster.odt"));
        // The office's own text document is no Word document: no type names it.
        EXPECT_EQ(d->fldTYP->currentText(), QString());
        EXPECT_EQ(getVariantVariable(d->variables(), QStringLiteral("DOKUMENTEFILENAME")),
                  QStringLiteral("Brief an Muster.odt"));
        d->cmdOK->click();
        return d->result();
    });
    newDocumentFromFile(5, QStringLiteral("KEY"), {{"NAME", "Muster"}, {"VORNAME", "Hans"}}, name,
                        QStringLiteral("Briefe"), QString(), QString());
    EXPECT_EQ(openedUrls(), QList<QUrl>({QUrl::fromLocalFile(target)}));
    // The name already contains "Muster", so the stored copy gets no second prefix.
    EXPECT_EQ(rows(), QStringList("11|[Dokumente]/Brief an Muster.odt|KEY|5"));
    EXPECT_EQ(column(11, "DOKART"), QString());
    // The letter is stored as a copy, and the one in the letters folder stays.
    EXPECT_TRUE(QFile::exists(target));
    // An .odt file is a ZIP archive and starts with "PK". This shows that a real document was
    // written, not an empty or a text file.
    EXPECT_EQ(test::readFileBytes(docs + "Brief an Muster.odt").left(2), QByteArray("PK"));
    resetOfficeDetection();
}

// A letter whose stop (the progress window's "Abbrechen", as the program's end does) comes while
// the office's document is put in place: it is there whole and becomes the person's, and the
// words say that the stop came too late for it.
TEST_F(Documents, ALetterStoppedWhileItIsPutInPlaceIsThereAndSaidSo) {
    setPropertyBool(QStringLiteral("OfficeNoCheck"), true);
    setPropertyBool(QStringLiteral("OpenOfficeIsInstalled"), true);
    resetOfficeDetection();
    const QString letter = QStringLiteral(KIVRA_SOURCE_DIR "/resources/program/Vorlagen/Briefe/Brief.ott");
    const QString target = kivra::dataFolder + QStringLiteral("Briefe/Brief an Muster.odt");
    QDir().mkpath(kivra::dataFolder + QStringLiteral("Briefe"));
    QList<TemplateVariable> variables{{"NAME", "Muster"}};
    ScriptedAnswerer answers;
    // Both file dialogs are answered the same way, first with the template and then with the
    // target. The path is captured by value, since the handlers run after the loop has ended.
    for (const QString& path : {letter, target})
        answers.then([path](QDialog* dialog) {
            auto* f = qobject_cast<QFileDialog*>(dialog);
            f->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
            static_cast<QDialog*>(f)->accept();
            return f->result();
        });
    answers.answer(6).answer(ansOK); // create the new file; the words of the stop
    bool stopped = false;
    // The product calls this hook while it puts the finished document in place, which gives the
    // test an exact moment for the stop. The flag makes it act once, even if it is called again.
    commitTurnWatch() = [&stopped] {
        if (stopped) return;
        stopped = true;
        // With a progress window open, the stop is a click on its button; without one, the running
        // work is ended directly.
        if (comProgressIndicatorForm* window = comProgressIndicatorWindow())
            window->cmdCancel->click();
        else
            comBusyCancelScope::endAll();
    };
    const QString made = createDokumentFromTemplate(variables, QStringLiteral("Muster"), QString(),
                                                    QStringLiteral("Briefe"), nullptr);
    // The hook refers to a local variable and the stop is global. Both are undone before the
    // ASSERT, which would leave the test at once if it failed.
    commitTurnWatch() = {};
    comBusyCancelScope::resumeAll();
    ASSERT_TRUE(stopped);
    // The path is returned in spite of the stop: the document exists, so the caller has to learn
    // of it.
    EXPECT_EQ(made, target);
    EXPECT_EQ(answers.texts().value(answers.texts().size() - 1),
              QStringLiteral("Der Abbruch kam zu spät: '%1' wurde bereits geschrieben.").arg(target));
    EXPECT_EQ(answers.pending(), 0);
    EXPECT_EQ(test::readFileBytes(target).left(2), QByteArray("PK"));
    resetOfficeDetection();
}

TEST_F(Documents, WithoutAnOfficeOnlyRtfTemplatesAreOfferedAndACancelChangesNothing) {
    // The check is switched off and no office is marked as installed, so the product takes it that
    // there is none.
    setPropertyBool(QStringLiteral("OfficeNoCheck"), true);
    resetOfficeDetection();
    QDir().mkpath(programFolder() + "/Vorlagen/Briefe");
    const QString rtf = makeFile(programFolder() + "/Vorlagen/Briefe/Brief.rtf", "{\\rtf1 <NAME>}");
    QList<TemplateVariable> variables{{"DOKUMENTEFILENAME", "alt"}};
    QStringList filters;
    QStringList targets;
    ScriptedAnswerer answers;
    answers.then([&](QDialog* dialog) {
        auto* f = qobject_cast<QFileDialog*>(dialog);
        filters = f->nameFilters();
        f->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(rtf);
        static_cast<QDialog*>(f)->accept();
        return f->result();
    });
    answers.then([&](QDialog* dialog) {
        targets = qobject_cast<QFileDialog*>(dialog)->nameFilters();
        // Cancelled at the target, after a template has already been chosen.
        return 0;
    });
    // A cancel gives an empty path, which callers can tell from a created document.
    EXPECT_EQ(createDokumentFromTemplate(variables, QStringLiteral("Muster"), QString(),
                                         QStringLiteral("Briefe"), nullptr),
              QString());
    EXPECT_EQ(filters, QStringList("RTF-Textdateien (*.rtf)"));
    EXPECT_EQ(targets, QStringList("RTF-Textdateien (*.rtf)"));
    // The variables are handed in as a changeable list. After a cancel it must have neither new
    // entries nor a new value for the file name.
    EXPECT_EQ(variables.size(), 1);
    EXPECT_EQ(variables[0].value, QStringLiteral("alt"));
    resetOfficeDetection();
}

#include "test_document_dialogs.moc"
