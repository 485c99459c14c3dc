// Every command that writes a file the user names, against every target no writer may take: the
// command ends (the program does not crash), a box says the reason and names the file, nothing
// says it succeeded, and the target is as it was.

#include "ReportRunFixture.h"
#include "documents/ScanBackend.h"
#include "support/TestEnv.h"

#include "common/comDatabaseHandles.h"
#include "common/comModal.h"
#include "common/comRegistry.h"
#include "documents/comMinitext.h"
#include "documents/comScannen.h"
#include "grids/comGridActions.h"
#include "platform/dao/Dao.h"
#include "platform/grid/ArrayTableModel.h"
#include "platform/grid/KivGridView.h"
#include "platform/grid/RecordsetTableModel.h"
#include "platform/printer/Printers.h"
#include "platform/variant/comWholeFile.h"
#include "printing/comTDBGridPrinter.h"
#include "selection/comExport.h"
#include "selection/comExportFelderUndZiel.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include <functional>
#include <sys/stat.h>

using namespace kivra;
using namespace kivra::test;

namespace {

// Answers whatever the command asks as a user who insists on the target: the file dialog names
// it (once; the dialog offered again is cancelled), every question is answered yes, the export's
// field dialog takes every field in the format, the table name is "Liste". Keeps the texts of
// the boxes.
class Insisting {
public:
    // One answerer serves all commands because it goes by the type of the dialog, not by the order
    // in which dialogs come. It holds this, so the object must stay where it is, which is why
    // copying is deleted, and must live as long as the command runs.
    Insisting(const QString& target, const QString& format) {
        setModalAnswerer([this, target, format](QDialog* d) -> int {
            if (auto* box = qobject_cast<QMessageBox*>(d)) {
                texts << box->text();
                // Yes is preferred to OK, so a question is agreed to and a plain message is just
                // closed. A box with neither button is answered as rejected, with its text already
                // kept.
                QAbstractButton* b = box->button(QMessageBox::Yes);
                if (!b) b = box->button(QMessageBox::Ok);
                if (!b) return QDialog::Rejected;
                // Decided before the click: 6 goes back for Yes and 1 for OK.
                const int answer = box->button(QMessageBox::Yes) ? 6 : 1;
                b->click();
                return answer;
            }
            if (auto* files = qobject_cast<QFileDialog*>(d)) {
                // Without this a command that offers the dialog again after each refusal would be
                // given the same target forever and never end.
                if (named) {
                    files->reject();
                    return QDialog::Rejected;
                }
                named = true;
                // Typed whole into the name field, as a user names a file anywhere.
                if (auto* field = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    field->setText(target);
                else
                    files->selectFile(target);
                // Accepted as typed: the dialog itself would step into a folder of that name.
                static_cast<QDialog*>(files)->done(QDialog::Accepted);
                return QDialog::Accepted;
            }
            if (auto* fields = qobject_cast<comExportFelderUndZiel*>(d)) {
                for (int i = 0; i < fields->listFelder->count(); ++i)
                    fields->listFelder->item(i)->setSelected(true);
                // The format comes from the table of commands. Commands without an export don't
                // open this dialog, so their empty format is not looked up.
                fields->cmbDBFormat->setCurrentIndex(fields->cmbDBFormat->findText(format));
                fields->cmdOK->click();
                return fields->result();
            }
            if (auto* input = qobject_cast<QInputDialog*>(d)) {
                input->setTextValue(QStringLiteral("Liste"));
                input->accept();
                return QDialog::Accepted;
            }
            // A kind of window not foreseen here fails the test, but is still closed so that the
            // command can end.
            ADD_FAILURE() << "unexpected window " << d->metaObject()->className();
            d->reject();
            return QDialog::Rejected;
        });
    }
    // Replaces the answerer that points to this object, so a dialog opened later can't call into a
    // destroyed one.
    ~Insisting() { installFailingAnswerer(); }
    Insisting(const Insisting&) = delete;
    Insisting& operator=(const Insisting&) = delete;

    QStringList texts;
    // Set at the first file dialog. It belongs to the object, so each round of the test starts
    // anew with its own Insisting.
    bool named = false;
};

class RefusedTargets : public ReportRunFixture {
protected:
    void SetUp() override {
        ReportRunFixture::SetUp();
        // The printer is installed under the same name that the Drucker setting holds, so the two
        // have to be changed together. With SofortDrucken set, the list commands go to that
        // printer by themselves.
        printer::installTestPrinters({{QStringLiteral("PDF-Datei"), QString()}});
        const QString section = QStringLiteral("DrucklistenEinstellungen");
        SaveSetting(QStringLiteral("Kivra"), section, QStringLiteral("SofortDrucken"), QStringLiteral("1"));
        SaveSetting(QStringLiteral("Kivra"), section, QStringLiteral("Drucker"), QStringLiteral("PDF-Datei"));
        // The template has no query, so the outcome of the report depends on its target and not on
        // data.
        writeTemplate(QStringLiteral("liste.htt"), "<html><body>Liste</body></html>");
    }
    void TearDown() override {
        printer::removeTestPrinters();
        ReportRunFixture::TearDown();
    }
};

dao::RecordsetPtr persons() {
    return mandantDatabase->OpenRecordset(
        QStringLiteral("SELECT KEY, NAME, VORNAME FROM PERSONEN ORDER BY KEY"), dao::dbOpenDynaset);
}

// The target is not used here: the command asks for its file, and Insisting names it in the
// dialog. The same holds for the other commands that leave their parameter unnamed.
void printList(const QString&) {
    dao::RecordsetPtr rs = persons();
    RecordsetTableModel rows;
    // The model is declared before the grid that points to it, so the grid is destroyed first.
    rows.setRecordset(rs);
    KivGridView grid;
    grid.setRows(&rows);
    KivGridColumn name;
    name.caption = QStringLiteral("Name");
    name.dataField = QStringLiteral("NAME");
    name.width = 1500;
    grid.addColumn(name);
    printGridRecordset(QStringLiteral("Personen"), &grid, rs, nullptr);
}

// A small list of the toolbar's own kind, with its rows in memory.
struct SmallList {
    SmallList() : model({QStringLiteral("NAME")}) {
        model.setRows({{Variant(QStringLiteral("Abel"))}, {Variant(QStringLiteral("Berg"))}});
        grid.setRows(&model);
        KivGridColumn name;
        name.caption = QStringLiteral("Name");
        name.dataField = QStringLiteral("NAME");
        grid.addColumn(name);
    }
    // Declared before grid, which keeps a pointer to it: members are destroyed in reverse order,
    // so the grid goes first.
    ArrayTableModel model;
    KivGridView grid;
};

void printToolbarList(const QString&) {
    SmallList list;
    gridPrint(&list.grid, QStringLiteral("Personen"));
}

// Unlike the two print commands of the lists, this one is handed the file name directly.
void reportToolbarList(const QString& target) {
    SmallList list;
    gridReport(&list.grid, target);
}

void printPrintList(const QString&) {
    // One column throughout: the fields, sizes and headings each hold a single entry and have to
    // stay in step with the statement.
    drucklisteSpec job;
    job.main.statement = QStringLiteral("SELECT NAME FROM PERSONEN");
    job.main.fields = QStringLiteral("NAME");
    job.main.sizes = QStringLiteral("100");
    job.main.headings = QStringLiteral("Name");
    printDruckliste(QStringLiteral("Personen"), job);
}

void printText(const QString&) {
    QTextDocument document;
    document.setPlainText(QStringLiteral("Brief"));
    printTextDocument(document, QStringLiteral("Brief"));
}

// The returned function opens a fresh recordset at each call, so every target meets an export that
// starts at the first person. The format is chosen in the field dialog by Insisting, which has it
// from the format entry of the command.
std::function<void(const QString&)> exportAs(const char*) {
    return [](const QString&) { comExportDoExport(persons(), nullptr, QStringLiteral("Personen")); };
}

void editorSave(const QString& target) {
    comMinitextDialog dialog;
    // The name is set beforehand, so saveFile() has its target without a file dialog. The text is
    // inserted after show() so that there is something to write.
    dialog.filename = target;
    dialog.show();
    dialog.rtbText->insertPlainText(QStringLiteral("Brief"));
    dialog.saveFile();
    dialog.cmdSave->setEnabled(false);
    dialog.reject();
}

// The scanner names its pages itself in its folder: the target is the first page's name.
void scanPage(const QString& target) {
    useTestBackend();
    setScan("Bildformat", QStringLiteral("JPG"));
    setScan("Einzugsverfahren", QStringLiteral("0"));
    setScan("Stapelscan", QStringLiteral("0"));
    comScannen dialog;
    // Only the folder can be given, with a slash at its end: ".../ziel-2060/Scan.jpg" becomes
    // ".../ziel-2060/". To meet an obstacle, the target of the test therefore has to carry the
    // name the scanner picks for its first page.
    dialog.strStorePath = QFileInfo(target).absolutePath() + QLatin1Char('/');
    dialog.show();
    dialog.cmdScannen->click();
    dialog.cmdCancel->click();
}

} // namespace

// Pairs 13 commands with 5 kinds of target, which makes 65 rounds less the 4 skipped below, so 61.
// Each round builds its target in a folder of its own, lets the command run against it, and then
// reads the texts of the boxes and looks at the disk.
TEST_F(RefusedTargets, EveryCommandThatWritesAFileSaysWhyItCannotAndKeepsTheTarget) {
    struct Command {
        const char* name;
        const char* suffix;
        const char* format; // the export's format, else ""
        // Empty for the report, which needs the fixture's own run() and is therefore started
        // inside the loop.
        std::function<void(const QString&)> run;
    };
    const Command commands[] = {
        {"Drucken", "pdf", "", printList},
        {"Druckliste", "pdf", "", printPrintList},
        {"Liste drucken (Symbolleiste)", "pdf", "", printToolbarList},
        {"Listenbericht (Symbolleiste)", "html", "", reportToolbarList},
        {"Text drucken", "pdf", "", printText},
        {"Export Text", "txt", "Text", exportAs("Text")},
        {"Export HTML", "htm", "HTML Export", exportAs("HTML Export")},
        {"Export dBase", "dbf", "dBase IV", exportAs("dBase IV")},
        {"Export Excel", "xlsx", "Excel 8.0", exportAs("Excel 8.0")},
        {"Export Access", "mdb", "Access 2000", exportAs("Access 2000")},
        {"Bericht", "html", "", {}},
        {"Texteditor", "rtf", "", editorSave},
        {"Scannen", "jpg", "", scanPage},
    };
    // The values serve as indexes into the list of reasons further down, so both have to keep the
    // same order: LongName is 3 and picks "Der Name ist zu lang".
    enum Kind { Protected, Folder, MissingFolder, LongName, Database };
    const struct {
        Kind kind;
        const char* name;
    } targets[] = {{Protected, "schreibgeschützt"},
                   {Folder, "Ordner"},
                   {MissingFolder, "fehlender Ordner"},
                   {LongName, "langer Name"},
                   {Database, "offene Datenbank"}};
    const QStringList successWords{QStringLiteral("erfolgreich"), QStringLiteral("abgeschlossen")};
    const QString database = mandantDatabase->Name();
    qint32 reportKey = 2000;
    for (const Command& c : commands) {
        const bool scanner = QByteArray(c.name) == "Scannen";
        for (const auto& t : targets) {
            // The scanner picks its own names: neither a file of another nor the database is one.
            if (scanner && (t.kind == Protected || t.kind == Database)) continue;
            // The report makes the folder its definition names, and its definition holds no name
            // that long.
            if (QByteArray(c.name) == "Bericht" && (t.kind == MissingFolder || t.kind == LongName)) continue;
            SCOPED_TRACE(std::string(c.name) + " / " + t.name);
            // The counter names the folder and also gives the report its key, so no round meets
            // the files of another. Ten commands with five targets come before the report, so its
            // first round uses the folder ziel-2050 and the key 2051, and its next one the folder
            // ziel-2052.
            const QString folder = dataFolder() + QStringLiteral("/ziel-%1").arg(reportKey);
            QDir().mkpath(folder);
            const QString suffix = QString::fromLatin1(c.suffix);
            const QString stem = scanner ? QStringLiteral("Scan") : QStringLiteral("liste");
            QString target = folder + QLatin1Char('/') + stem + QLatin1Char('.') + suffix;
            QByteArray before;
            switch (t.kind) {
            case Protected:
                writeFileBytes(target, "old content");
                // Only the file is made read-only. Its folder stays writable, so a writer that
                // puts a new file in its place could still get through; the comparison of the
                // content afterwards would show that.
                ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0444), 0);
                before = "old content";
                break;
            case Folder:
                // A folder takes the very name of the file, such as "liste.pdf".
                QDir().mkpath(target);
                break;
            case MissingFolder:
                // The folder "fehlt" is never made here, and the command must not make it either.
                target = folder + QStringLiteral("/fehlt/") + stem + QLatin1Char('.') + suffix;
                break;
            case LongName:
                // 300 characters are more than the 255 bytes that common file systems allow for
                // one name. The scanner chooses its file name itself, so for it the folder in the
                // path is the part that is too long.
                target = scanner ? folder + QLatin1Char('/') + QString(300, QLatin1Char('s')) +
                                       QStringLiteral("/Scan.jpg")
                                 : folder + QLatin1Char('/') + QString(300, QLatin1Char('n')) +
                                       QLatin1Char('.') + suffix;
                break;
            case Database:
                // The database the program has open at this moment. The count of its rows after
                // the last round shows whether a command wrote over it.
                target = database;
                break;
            }
            // Made anew in each round, so the texts read below are those of this command alone.
            Insisting answers(target, QString::fromLatin1(c.format));
            openedUrls().clear();
            if (c.run) {
                c.run(target);
            } else {
                // The report takes its target from the definition and not from a dialog, so each
                // round needs a definition of its own under a new key, and run() is then given
                // that same key.
                addReport(++reportKey, QStringLiteral("Liste"), QStringLiteral("Person"), QString(),
                          QStringLiteral("Den erstellten Bericht immer als Dokument speichern."),
                          QStringLiteral("liste.htt"), target);
                run(QStringLiteral("Person"), reportKey);
                // A report that could not be written must not be handed to the desktop.
                EXPECT_TRUE(opened().isEmpty()) << opened().join(QLatin1Char(' ')).toStdString();
            }
            ++reportKey;
            // Joined into one text, so the reason and the file name are found even when they stand
            // in different boxes.
            const QString said = answers.texts.join(QStringLiteral(" / "));
            const QStringList reasons{QStringLiteral("schreibgeschützt"), QStringLiteral("ist ein Ordner"),
                                      QStringLiteral("nicht vorhanden"),
                                      QStringLiteral("Der Name ist zu lang"),
                                      QStringLiteral("vom laufenden Programm benutzt")};
            // The scanner words this refusal differently, because there it is the name it chose
            // for a page that is taken by a folder.
            const QString reason = t.kind == Folder && scanner ? QStringLiteral("gehört einem Ordner")
                                                               : reasons[static_cast<int>(t.kind)];
            EXPECT_TRUE(said.contains(reason)) << said.toStdString();
            // The user gave the scanner a folder and no file name, so the folder is what its
            // message has to name.
            EXPECT_TRUE(said.contains(scanner ? QFileInfo(target).absolutePath() : target))
                << said.toStdString();
            for (const QString& word : successWords)
                EXPECT_FALSE(said.contains(word)) << said.toStdString();
            // The mode 0444 still allows reading, so the content can be compared without changing
            // the rights back.
            if (t.kind == Protected) EXPECT_EQ(readFileBytes(target), before);
            if (t.kind == Folder) EXPECT_TRUE(QFileInfo(target).isDir());
            // Looks at the folder and not at the file: a command that made the folder and then
            // failed would otherwise go unnoticed.
            if (t.kind == MissingFolder) EXPECT_FALSE(QFileInfo::exists(QFileInfo(target).absolutePath()));
            // Nothing of the attempt is left beside the target.
            if (t.kind != Database && t.kind != MissingFolder)
                EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
                          t.kind == Protected ? QStringList{QFileInfo(target).fileName()} : QStringList())
                    << QDir(folder)
                           .entryList(QDir::Files | QDir::Hidden | QDir::System)
                           .join(' ')
                           .toStdString();
        }
    }
    // The database named as the target is the program's own still, with its rows.
    EXPECT_EQ(mandantDatabase
                  ->OpenRecordset(QStringLiteral("SELECT COUNT(*) AS N FROM PERSONEN"), dao::dbOpenSnapshot)
                  ->value(QStringLiteral("N"))
                  .toLong(),
              3);
}
