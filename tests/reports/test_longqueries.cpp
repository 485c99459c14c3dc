// Commands whose statements are the user's own or as large as the data stop on Escape while such a
// statement runs: each command here meets a query that would run for hours, the user presses
// Escape, and the command ends at once with everything as it was.

#include "ReportRunFixture.h"
#include "support/SlowQuery.h"

#include "common/comBusyCancelScope.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comFileHandling.h"
#include "common/comForms.h"
#include "common/comHooks.h"
#include "common/comMessage.h"
#include "common/comRegistry.h"
#include "persons/kivPersonenliste.h"
#include "platform/controls/DatePicker.h"
#include "platform/dao/Dao.h"
#include "platform/grid/KivGridView.h"
#include "selection/KomfortfilterFieldEntity.h"
#include "selection/comExport.h"
#include "selection/comExportFelderUndZiel.h"
#include "selection/comExportQuelle.h"
#include "selection/comKomfortfilterDialog.h"
#include "selection/comUpdate.h"
#include "shell/kivMain.h"
#include "shell/prgMain.h"
#include "shell_ui/comProgressIndicator.h"
#include "shell_ui/comProgressIndicatorForm.h"
#include "support/LogCapture.h"
#include "support/MassChangeSteps.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace kivra;
using namespace kivra::test;

namespace {

// Ten billion rows to look through before the first person qualifies.
const QString endless =
    QStringLiteral("PERSONEN.[KEY] IN (SELECT A.N FROM BIG AS A, BIG AS B, BIG AS C, BIG AS D, BIG AS E "
                   "WHERE A.N + B.N + C.N + D.N + E.N < 0)");

// Presses Escape as the user would once the command has run past the wait for it, and again
// every little while until it ends: in the progress window when one is open, else where the
// focus is.
class EscapeLater {
public:
    // The timer only fires while the command lets events through, so a press also shows that the
    // command still takes input during its query. The first shot comes 300 ms after the command's
    // own wait, the later ones every 300 ms until this object goes out of scope. The connection
    // ends with m_timer, so the captured this can't outlive the object.
    EscapeLater() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_timer.setInterval(300);
            // Noted before the key is sent, because the click is delivered at once and the stop
            // may already take turns inside it. Each press overwrites the mark, so the count runs
            // from the latest one.
            m_pressedAt = comBusyCancelScope::turnsTaken();
            m_pressed = true;
            // A key needs a widget to go to: the progress window comes first, then the focus, then
            // the active window. The main form is the last resort, for when no window of the
            // program is active.
            QWidget* target = comProgressIndicatorWindow();
            if (!target) target = QApplication::focusWidget();
            if (!target) target = QApplication::activeWindow();
            if (!target) target = formWindow(FindForm(QStringLiteral("kivMain")));
            QTest::keyClick(target, Qt::Key_Escape);
        });
        m_timer.start(comBusyCancelScope::escapeAfterMs + 300);
    }
    bool pressed() const { return m_pressed; }
    // The turns of the command's pump since the last press: a stop ends the command within the
    // turn that took the Escape or the few after it (the questions and words of the stop).
    quint64 turnsSincePressed() const { return comBusyCancelScope::turnsTaken() - m_pressedAt; }

private:
    QTimer m_timer;
    bool m_pressed = false;
    quint64 m_pressedAt = 0;
};

// Adds the endless view to the running program. The view is created in mandantDatabase, so the
// base SetUp has to come first.
class LongQueries : public ReportRunFixture {
protected:
    void SetUp() override {
        ReportRunFixture::SetUp();
        test::createEndlessView(mandantDatabase);
    }
    void TearDown() override {
        // The mass change case installs this hook and leaves it set. It is emptied here so that no
        // later test runs with it. A case placed after the mass change in the table would still
        // meet it.
        hooks().fieldFunction = nullptr;
        ReportRunFixture::TearDown();
    }

    // Puts the persons into one string for comparison, ordered by KEY so that equal data gives
    // equal text: the fixture's rows give "Abel Anna|Berg Bernd|Abel Clara".
    static QString names() {
        QStringList out;
        auto rs = mandantDatabase->OpenRecordset(
            QStringLiteral("SELECT NAME, VORNAME FROM PERSONEN ORDER BY KEY"), dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
            out << rs->value(QStringLiteral("NAME")).toString() + QLatin1Char(' ') +
                       rs->value(QStringLiteral("VORNAME")).toString();
        return out.join(QLatin1Char('|'));
    }
};

// Runs the cases one after the other in the same program and database, so each has to leave the
// ground as the next one expects it. The common data is laid down first, then the table names for
// each case its answers, its command and its checks, and the loop at the end does the rest.
TEST_F(LongQueries, EscapeStopsTheCommandAndLeavesEverythingAsItWas) {
    // Taken before the first command and compared after each case, so a change made by one of them
    // shows up in that case.
    const QString people = names();
    const QString report = reportFolder() + QStringLiteral("/langsam.html");
    writeTemplate(QStringLiteral("langsam.htt"),
                  "vorher<source>SELECT NAME FROM PERSONEN <variable>whereIfFilter</variable> "
                  "<variable>filterClause</variable></source>nachher");
    addReport(1001, QStringLiteral("Langsam"), QStringLiteral("Person"), QStringLiteral("PERSONEN"),
              QString(), QStringLiteral("langsam.htt"), QStringLiteral("langsam.html"));
    // The comfort filter is the endless condition followed by one date criterion that the user has
    // to fill in. The text holds question marks of its own, which do no harm because it is bound
    // as the value of the statement's single parameter.
    globalDatabase->Execute(
        QStringLiteral("INSERT INTO FILTER (FIKEY, TABLENAME, AUSWAHL, [WHERE]) VALUES (1001, 'PERSONEN', "
                       "'Langsam ab', ?)"),
        {Variant(endless + QStringLiteral(" [?Geboren ab|CDATE|AND PERSONEN.GEBURTSTAG >= ?[]?|?]"))},
        dao::dbFailOnError);
    // Emptied first, so 'Langsam' is the sole definition and the export case can press OK without
    // choosing one.
    globalDatabase->Execute(QStringLiteral("DELETE FROM EXPDEFS"));
    globalDatabase->Execute(
        QStringLiteral("INSERT INTO EXPDEFS (NAME, FELDER, SQLSTMT) VALUES ('Langsam', '*', ?)"),
        {Variant(QStringLiteral("SELECT * FROM PERSONEN WHERE ") + endless)}, dao::dbFailOnError);
    // The same template text under another extension, so the list report is stopped in the same
    // condition as the HTML one.
    writeTemplate(QStringLiteral("langsam.lst"),
                  "vorher<source>SELECT NAME FROM PERSONEN <variable>whereIfFilter</variable> "
                  "<variable>filterClause</variable></source>nachher");
    addReport(1002, QStringLiteral("Langsam als Liste"), QStringLiteral("Person"), QStringLiteral("PERSONEN"),
              QString(), QStringLiteral("langsam.lst"), QStringLiteral("langsam.txt"));
    const QString listReport = reportFolder() + QStringLiteral("/langsam.txt");
    const QString accessTarget = dataFolder() + QStringLiteral("/export.mdb");
    const QString exportTarget = dataFolder() + QStringLiteral("/export.txt");
    // Written once for all export cases, unlike the report files, which their own cases write and
    // remove. Each export that is stopped has to leave these bytes.
    writeFileBytes(exportTarget, "der alte Export");

    // The export's dialogs: every field into the format, then the target file.
    const auto allFieldsAs = [](const QString& format) -> ScriptedAnswerer::Step {
        // The format is captured by value, because the step runs only when the dialog opens, long
        // after allFieldsAs has returned. A dialog of another type is recorded as a failure and
        // answered with 0, so the command goes on to its end and the test doesn't crash on a null
        // pointer.
        return [format](QDialog* d) {
            auto* dialog = qobject_cast<comExportFelderUndZiel*>(d);
            EXPECT_NE(dialog, nullptr);
            if (!dialog) return 0;
            for (int i = 0; i < dialog->listFelder->count(); ++i)
                dialog->listFelder->item(i)->setSelected(true);
            // findText gives -1 for a format the box doesn't offer, which leaves the box without a
            // choice.
            dialog->cmbDBFormat->setCurrentIndex(dialog->cmbDBFormat->findText(format));
            dialog->cmdOK->click();
            return dialog->result();
        };
    };
    const auto fileNamed = [](const QString& path) -> ScriptedAnswerer::Step {
        return [path](QDialog* d) {
            auto* dialog = qobject_cast<QFileDialog*>(d);
            EXPECT_NE(dialog, nullptr);
            if (!dialog) return 0;
            // The folder and the name are set apart: "/x/export.txt" becomes the directory "/x"
            // and the text "export.txt" in the name field. The field is found by its object name,
            // which exists in Qt's own dialog but not in a native one.
            dialog->setDirectory(QFileInfo(path).absolutePath());
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(QFileInfo(path).fileName());
            // accept() is protected in QFileDialog, so it is called through the base class. It is
            // virtual, so the file dialog's own checks still run.
            static_cast<QDialog*>(dialog)->accept();
            return dialog->result();
        };
    };
    // For KEY 1 the condition [KEY] > 1 is false and ZAHL is 0 at once; from KEY 2 on the value
    // comes from ENDLOS. The stop therefore meets an export that has already begun its rows, not
    // one still waiting for its first.
    const auto exportSlowColumn = [] {
        auto rs = mandantDatabase->OpenRecordset(
            QStringLiteral("SELECT NAME, IIf([KEY] > 1, (SELECT C FROM ENDLOS), 0) AS ZAHL FROM PERSONEN"),
            dao::dbOpenDynaset, dao::dbReadOnly);
        comExportDoExport(rs, nullptr, QStringLiteral("Langsam"));
    };

    // script queues the answers before the command starts, run returns when the command has ended,
    // and unchanged checks what the case could have harmed and clears away its own traces. The
    // text in command is also the key into saidWhenStopped, so the two have to match letter for
    // letter; otherwise the box of the stop finds no answer queued.
    struct Case {
        const char* command;
        std::function<void(ScriptedAnswerer&)> script;
        std::function<void()> run;
        std::function<void()> unchanged;
    };
    const Case cases[] = {
        {"stored filter of the person list", [](ScriptedAnswerer&) {},
         [] {
             // The three settings together make the list start with a filter: LoadFilter turns it
             // on, Where holds the condition and Filter its name. The slow query so runs while the
             // list opens, not on a later command.
             SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Personenliste"),
                         QStringLiteral("LoadFilter"), QStringLiteral("True"));
             SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Personenliste"), QStringLiteral("Where"),
                         endless);
             SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Personenliste"), QStringLiteral("Filter"),
                         QStringLiteral("Langsam"));
             showPersonList();
         },
         [] {
             // The list shows what it showed without the filter.
             auto* list = qobject_cast<kivPersonenliste*>(FindForm(QStringLiteral("kivPersonenliste")));
             // An ASSERT inside a lambda leaves only the lambda; the loop goes on with its own
             // checks.
             ASSERT_NE(list, nullptr);
             // Three rows are all the persons of the fixture, so the endless condition is no
             // longer in force.
             EXPECT_EQ(list->rowCount(), 3);
             EXPECT_EQ(list->condition(), QString());
             EXPECT_EQ(list->filterName(), QString());
             formWindow(list)->close();
             // Deletes that the closing left for later are carried out now, so FindForm can't meet
             // the old list in a following case.
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
         }},
        // The report of an earlier run stays whole, and nothing of the stopped one is left.
        {"report with its condition", [&](ScriptedAnswerer&) { writeFileBytes(report, "der alte Bericht"); },
         [this] { run(QStringLiteral("Person"), 1001, endless); },
         [&] {
             EXPECT_EQ(readFileBytes(report), QByteArray("der alte Bericht"));
             // Hidden files are listed too, so a temporary file with a leading dot would be
             // noticed. The list has to be exact, which works only because each report case
             // removes its file again.
             EXPECT_EQ(QDir(reportFolder()).entryList(QDir::Files | QDir::Hidden),
                       QStringList{QStringLiteral("langsam.html")});
             EXPECT_TRUE(opened().isEmpty());
             // Needed by two later cases: the list report expects langsam.txt alone in the folder,
             // and the comfort filter case expects no langsam.html at all.
             QFile::remove(report);
         }},
        {"list report with its condition",
         [&](ScriptedAnswerer&) { writeFileBytes(listReport, "die alte Liste"); },
         [this] { run(QStringLiteral("Person"), 1002, endless); },
         [&] {
             EXPECT_EQ(readFileBytes(listReport), QByteArray("die alte Liste"));
             EXPECT_EQ(QDir(reportFolder()).entryList(QDir::Files | QDir::Hidden),
                       QStringList{QStringLiteral("langsam.txt")});
             EXPECT_TRUE(opened().isEmpty());
             QFile::remove(listReport);
         }},
        {"report with a comfort filter",
         [](ScriptedAnswerer& answers) {
             answers.then([](QDialog* dialog) {
                 auto* criteria = qobject_cast<comKomfortfilterDialog*>(dialog);
                 EXPECT_NE(criteria, nullptr);
                 if (!criteria) return 0;
                 // The stored filter asks for one value, so its date field is criterion 0. Any
                 // valid date will do, since the endless part of the condition decides how long
                 // the query runs.
                 static_cast<DatePicker*>(criteria->criteria().at(0)->ctrlDTPicker)
                     ->setDate(QDate(1950, 1, 1));
                 criteria->cmdOK->click();
                 return 1;
             });
         },
         [this] { run(QStringLiteral("Person"), 1001, QStringLiteral("Filter: Langsam ab")); },
         [&] {
             // No earlier report exists here, so the stopped run must not create one. That is why
             // this case expects "wurde nicht angelegt" and the first report case "bleibt, wie sie
             // war".
             EXPECT_FALSE(QFileInfo::exists(report));
             EXPECT_TRUE(opened().isEmpty());
         }},
        {"export of a stored source",
         [](ScriptedAnswerer& answers) {
             // This is the only step: the stored statement itself is slow, so the command is to
             // stop before it asks for fields or a target. No box is expected either, and the stop
             // shows in the status text alone.
             answers.then([](QDialog* dialog) {
                 auto* source = qobject_cast<comExportQuelle*>(dialog);
                 EXPECT_NE(source, nullptr);
                 if (!source) return 0;
                 source->cmdOK->click();
                 return source->result();
             });
         },
         [] { comExportFromDefinition(); },
         [&] { EXPECT_EQ(readFileBytes(exportTarget), QByteArray("der alte Export")); }},
        // The first person is written at once, the second waits for its column.
        {"export of rows with a column that is slow to compute",
         [&](ScriptedAnswerer& answers) {
             // The answers are used in the order of the dialogs: fields and format, target file,
             // then the question about the existing file.
             answers.then(allFieldsAs(QStringLiteral("Text")))
                 .then(fileNamed(exportTarget))
                 .answer(ansYes); // replace the old file
         },
         exportSlowColumn,
         [&] {
             EXPECT_EQ(readFileBytes(exportTarget), QByteArray("der alte Export"));
             // The pattern also catches a half-written file beside the target whose name begins
             // with "export". The case has to stay before the Access export, which may leave an
             // export.mdb that would match as well.
             EXPECT_EQ(QDir(dataFolder()).entryList({QStringLiteral("export*")}, QDir::Files),
                       QStringList{QStringLiteral("export.txt")});
         }},
        {"export into an Access database",
         [&](ScriptedAnswerer& answers) {
             answers.then(allFieldsAs(QStringLiteral("Access 2000")))
                 .then(fileNamed(accessTarget))
                 .answer(ansYes) // make the new database
                 .then([](QDialog* d) {
                     auto* input = qobject_cast<QInputDialog*>(d);
                     EXPECT_NE(input, nullptr);
                     if (!input) return 0;
                     // The table name given here is the one that the message of the stop and the
                     // check on the new database look for.
                     input->setTextValue(QStringLiteral("Export"));
                     input->accept();
                     return int(QDialog::Accepted);
                 });
         },
         exportSlowColumn,
         [&] {
             // The new database holds no table of the stopped export.
             if (!QFileInfo::exists(accessTarget)) return;
             // Whether the stopped export leaves an empty database behind is left open: a missing
             // file passes, and an existing one is opened to see that the table is not in it.
             auto target = dao::jetWorkspace.OpenDatabase(accessTarget);
             EXPECT_FALSE(TableExists(target, QStringLiteral("Export")));
             target->Close();
         }},
        {"mass change with a field function that looks things up",
         [](ScriptedAnswerer& answers) {
             answers.then(test::fillInMassChange(QStringLiteral("VORNAME"), QStringLiteral("=Nachschlagen")))
                 .answer(ansYes)
                 .answer(ansOK); // once: nothing was changed
             // The first person is changed quickly, the second waits for the query.
             hooks().fieldFunction = [](dao::Recordset& rs, const QString& field, const QString&) {
                 // Every record is given "Neu" before the key is looked at, so person 1 is already
                 // changed when person 2 meets the endless query. names() can equal people
                 // afterwards only if that change was taken back too.
                 rs.setValue(field, Variant(QStringLiteral("Neu")));
                 if (rs.value(QStringLiteral("KEY")).toLong() == 2)
                     mandantDatabase->OpenRecordset(QStringLiteral("SELECT Count(*) FROM PERSONEN WHERE ") +
                                                        endless,
                                                    dao::dbOpenSnapshot);
                 return true;
             };
         },
         [] {
             // All three keys are handed over, so person 3 stands for the records the stopped
             // change never reached.
             comUpdateField(QStringLiteral("PERSONEN"), QStringLiteral("KEY"), {1, 2, 3}, true);
         },
         [&] { EXPECT_EQ(names(), people); }},
    };

    // A stopped report or export says so, and what it left of the target.
    const QMap<QString, QString> saidWhenStopped{
        {QStringLiteral("report with its condition"),
         QStringLiteral("Der Bericht wurde abgebrochen. Die Datei '%1' bleibt, wie sie war.").arg(report)},
        {QStringLiteral("list report with its condition"),
         QStringLiteral("Der Bericht wurde abgebrochen. Die Datei '%1' bleibt, wie sie war.")
             .arg(listReport)},
        {QStringLiteral("report with a comfort filter"),
         QStringLiteral("Der Bericht wurde abgebrochen. Die Datei '%1' wurde nicht angelegt.").arg(report)},
        {QStringLiteral("export of rows with a column that is slow to compute"),
         QStringLiteral("Der Export wurde abgebrochen. Die Datei '%1' bleibt, wie sie war.")
             .arg(exportTarget)},
        {QStringLiteral("export into an Access database"),
         QStringLiteral(
             "Der Export wurde abgebrochen. Die Tabelle 'Export' wurde in der Datenbank '%1' nicht "
             "angelegt.")
             .arg(accessTarget)},
    };
    // The order within a round matters: the answers are queued first, then the Escape timer
    // starts, then the command runs, and the checks follow once it has returned.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Cleared for each case, so opened() tells of this command alone.
        openedUrls().clear();
        ScriptedAnswerer answers;
        c.script(answers);
        const QString said = saidWhenStopped.value(QString::fromLatin1(c.command));
        // The box of the stop comes after the dialogs of the script, so its OK is queued behind
        // them. The mass change brings the OK for its box in its own script and has no entry in
        // the map.
        if (!said.isEmpty()) answers.answer(ansOK);
        // Created right before the command, so the wait is measured from its start. It is
        // destroyed at the end of the round, so no press of this case reaches the next command.
        EscapeLater escape;
        c.run();
        // value() gives an empty text when no box came up, so a missing message fails the
        // comparison and doesn't read outside the list.
        if (!said.isEmpty()) EXPECT_EQ(answers.texts().value(answers.texts().size() - 1), said);
        // A command that ended before the first press would pass the other checks without having
        // been stopped at all.
        ASSERT_TRUE(escape.pressed()) << "the command ended before the query could be stopped";
        // Counted in turns of the pump and not in milliseconds, so a slow machine doesn't fail the
        // test.
        EXPECT_LE(escape.turnsSincePressed(), 5u);
        // An answer left over means that a dialog the script expected never appeared.
        EXPECT_EQ(answers.pending(), 0);
        c.unchanged();
        // The user can tell the stop from a command that found nothing.
        auto* status = main->findChild<QLabel*>(QStringLiteral("StatusText"));
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->text(), QStringLiteral("Der Befehl wurde abgebrochen."));
        // Emptied so that the next case can't pass on the text this one left.
        status->clear();
        EXPECT_EQ(names(), people);
        // The database answers again at once.
        EXPECT_EQ(count(QStringLiteral("SELECT N FROM BIG")), 100);
    }
}

} // namespace
