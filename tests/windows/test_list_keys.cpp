// The keyboard rules every list dialog over records keeps: in the grid the search comes first (by
// the first column, a text that finds nothing leaving no row current), then Insert does the
// dialog's "new" and Delete its "delete"; Escape is the cancel button.

#include "shell/MainWindowFixture.h"
#include "support/ScriptedAnswerer.h"

#include "backup/comBackupJobs.h"
#include "backup/comBackupRestoreListe.h"
#include "common/comDatabaseHandles.h"
#include "common/comFolders.h"
#include "platform/dao/Database.h"
#include "platform/grid/KivGridView.h"
#include "printing/comDrucklistenDialog.h"
#include "printing/comPrinterDefListe.h"
#include "refdata/comReferenzdatenListe.h"
#include "refdata/comReferenzdatenPLZListe.h"
#include "reports/comReportDialog.h"
#include "selection/comExportQuelle.h"
#include "selection/comFilterDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <functional>

using namespace kivra;
using namespace kivra::test;

namespace {

void run(const QString& statement) {
    globalDatabase->Execute(statement, dao::dbFailOnError);
}

// A list dialog with one row, "Zeile" (its own key above the delivered ones), as the user opens it.
struct ListKeysCase {
    const char* name;
    std::function<QDialog*()> open;
    // The modals Insert brings, in order: a box's text or a dialog's caption; each is declined.
    QStringList onInsert;
    // The modal Delete brings; declined, the row stays.
    QString onDelete;
    // Typing searches, and Delete then ends the search instead of deleting.
    bool searches = true;
    // The key whose letter begins the row's text in the searched column.
    Qt::Key finds = Qt::Key_Z;
};

const QString notPossible = QStringLiteral("Diese Aktion ist zur Zeit leider nicht möglich!");

const ListKeysCase listKeysCases[] = {
    {"comDrucklistenDialog",
     [] {
         run(QStringLiteral(
             "INSERT INTO DRUCKLISTEN (LSTKEY, NAME, CATEGORY) VALUES (1500, 'Zeile', 'Zeilen')"));
         auto* d = new comDrucklistenDialog;
         d->constructor(QStringLiteral("Zeilen"));
         return d;
     },
     {QStringLiteral("Für die neue Druckliste die aktuell markierte Druckliste 'Zeile' kopieren?"),
      QStringLiteral("Neue Druckliste...")},
     QStringLiteral("Druckliste 'Zeile' wirklich löschen?")},
    {"comFilterDialog",
     [] {
         run(QStringLiteral("INSERT INTO FILTER (FIKEY, TABLENAME, AUSWAHL, [WHERE]) VALUES (1500, 'ZEILEN', "
                            "'Zeile', '1=1')"));
         auto* d = new comFilterDialog;
         d->constructor(QStringLiteral("ZEILEN"));
         return d;
     },
     {QStringLiteral("Für den neuen Filter den aktuell markierten Filter 'Zeile' kopieren?"),
      QStringLiteral("Neuer Filter...")},
     QStringLiteral("Filter 'Zeile' wirklich löschen?")},
    {"comPrinterDefListe",
     [] {
         run(QStringLiteral("DELETE FROM PRINTDEF"));
         run(QStringLiteral("INSERT INTO PRINTDEF (PRINTDEF, NAME) VALUES (1500, 'Zeile')"));
         auto* d = new comPrinterDefListe;
         d->constructor(0, false);
         return d;
     },
     {QStringLiteral("Neue Druckerdefinition...")},
     QStringLiteral("Druckerdefinition 'Zeile' wirklich löschen?")},
    {"comExportQuelle",
     [] {
         run(QStringLiteral("DELETE FROM EXPDEFS"));
         run(QStringLiteral("INSERT INTO EXPDEFS (NAME, FELDER, SQLSTMT) VALUES ('Zeile', '*', 'SELECT 1')"));
         return new comExportQuelle;
     },
     {notPossible},
     notPossible},
    {"comReportDialog",
     [] {
         run(QStringLiteral("INSERT INTO REPORTS (REPKEY, NAME, CATEGORY) VALUES (1500, 'Zeile', 'Zeilen')"));
         auto* d = new comReportDialog;
         d->constructor(QStringLiteral("Zeilen"));
         return d;
     },
     {QStringLiteral("Für den neuen Bericht den aktuell markierten Bericht 'Zeile' kopieren?"),
      QStringLiteral("Neuer Bericht...")},
     QStringLiteral("Den Bericht 'Zeile' wirklich löschen?")},
    {"comBackupJobs",
     [] {
         run(QStringLiteral("DELETE FROM BACKUPJOBS"));
         run(QStringLiteral("INSERT INTO BACKUPJOBS (JOBKEY, NAME) VALUES (1500, 'Zeile')"));
         return new comBackupJobs;
     },
     {QStringLiteral("Details zum Datensicherungsauftrag")},
     QStringLiteral("Soll der aktuell markierte Eintrag wirklich gelöscht werden?")},
    {"comReferenzdatenListe",
     [] {
         run(QStringLiteral("DELETE FROM VORLAGEN WHERE ART = 'Beruf'"));
         run(QStringLiteral("INSERT INTO VORLAGEN (ART, VORLAGE) VALUES ('Beruf', 'Zeile')"));
         auto* d = new comReferenzdatenListe;
         d->constructor(QStringLiteral("VORLAGEN"), QStringLiteral("VORLAGE"), QStringLiteral("Beruf"),
                        QStringLiteral("Beruf"), QStringLiteral("Nein"));
         return d;
     },
     {QStringLiteral("Beruf neu...")},
     QStringLiteral("Soll der aktuell markierte Eintrag wirklich gelöscht werden?")},
    {"comReferenzdatenPLZListe",
     [] {
         run(QStringLiteral("DELETE FROM PLZORT"));
         run(QStringLiteral("INSERT INTO PLZORT (LAND, PLZ, ORT) VALUES ('D', '12345', 'Zeile')"));
         auto* d = new comReferenzdatenPLZListe;
         d->constructor(QString(), QString(), false, QString());
         return d;
     },
     {QStringLiteral("Neuer Ort...")},
     QStringLiteral("Soll der Ort 'D-12345 Zeile' wirklich gelöscht werden?"),
     true,
     Qt::Key_D},
    // The restore sets are files, not records: nothing to search, nothing to make.
    {"comBackupRestoreListe",
     [] {
         const QString folder = expandPlaceholders(QStringLiteral("[Kartei]/Backup"));
         QDir().mkpath(folder);
         QFile file(folder + QStringLiteral("/Zeile.bak"));
         file.open(QIODevice::WriteOnly);
         file.write("[BackupDate]13.12.2026\r\n[BackupJob]Zeile\r\n");
         return new comBackupRestoreListe;
     },
     {},
     QStringLiteral("Soll der Wiederherstellungssatz 'Zeile.bak' wirklich gelöscht werden?"),
     false},
};

// Declines a modal: No or OK on a box, Abbrechen on a dialog; says what it was.
ScriptedAnswerer::Step decline(QStringList& seen) {
    return [&seen](QDialog* d) {
        if (auto* box = qobject_cast<QMessageBox*>(d)) {
            seen.append(box->text());
            QAbstractButton* no = box->button(QMessageBox::No);
            (no ? no : box->button(QMessageBox::Ok))->click();
            return no ? 7 : 1;
        }
        seen.append(d->windowTitle());
        d->reject();
        return static_cast<int>(QDialog::Rejected);
    };
}

// The modals a key in the grid brings, each declined.
QStringList modalsOfKey(QWidget* grid, Qt::Key key, int expected) {
    QStringList seen;
    ScriptedAnswerer answers;
    for (int i = 0; i < expected; ++i)
        answers.then(decline(seen));
    QTest::keyClick(grid, key);
    return seen;
}

class ListKeys : public MainWindowFixture {};

} // namespace

TEST_F(ListKeys, EveryListDialogKeepsTheSameKeys) {
    for (const ListKeysCase& c : listKeysCases) {
        SCOPED_TRACE(c.name);
        QDialog* d = c.open();
        d->show();
        QApplication::processEvents();
        auto* grid = d->findChild<KivGridView*>(QStringLiteral("dbgListe"));
        ASSERT_NE(grid, nullptr);
        grid->setFocus();
        ASSERT_EQ(grid->currentIndex().row(), 0);

        EXPECT_EQ(modalsOfKey(grid, Qt::Key_Insert, c.onInsert.size()), c.onInsert);
        EXPECT_EQ(modalsOfKey(grid, Qt::Key_Delete, 1), QStringList{c.onDelete});
        EXPECT_EQ(grid->model()->rowCount(), 1);
        QTest::keyClick(grid, Qt::Key_Z);
        EXPECT_EQ(modalsOfKey(grid, Qt::Key_Delete, c.searches ? 0 : 1),
                  c.searches ? QStringList() : QStringList{c.onDelete});
        // A text that finds nothing leaves no row current; the next text finds the row again.
        QTest::keyClick(grid, Qt::Key_Q);
        EXPECT_EQ(grid->currentIndex().isValid(), !c.searches);
        if (c.searches) {
            EXPECT_EQ(modalsOfKey(grid, Qt::Key_Delete, 0), QStringList());
            QTest::keyClick(grid, c.finds);
            EXPECT_EQ(grid->currentIndex().row(), 0);
        }

        QSignalSpy cancel(static_cast<comDialogForm*>(d)->cancelButton(), &QPushButton::clicked);
        QTest::keyClick(grid, Qt::Key_Escape);
        EXPECT_EQ(cancel.count(), 1);
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(d->result(), QDialog::Rejected);
        delete d;
    }
}
