#include "common/comDesktop.h"
#include "common/comFileHandling.h"
#include "common/comFolders.h"
#include "common/comHooks.h"
#include "common/comOpenDocument.h"
#include "common/comProgramInfo.h"
#include "common/comSetting.h"
#include "documents/comDokZuordnen.h"
#include "documents/comDokumentEigenschaften.h"
#include "documents/comMinitext.h"
#include "documents/prgDokumentDialoge.h"
#include "refdata/comReferenzdatenListe.h"
#include "shell/comBrowser.h"
#include "shell/prgFunctions.h"
#include "support/LogCapture.h"
#include "support/ScriptedAnswerer.h"
#include "support/StickMount.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace kivra;
using kivra::test::LogCapture;
using kivra::test::openedUrls;
using kivra::test::programFolder;
using kivra::test::ScriptedAnswerer;
using kivra::test::writeFileBytes;

namespace {

class OpenDocument : public testing::Test {
protected:
    void SetUp() override {
        baseFolder = programFolder();
        kivra::dataFolder = test::dataFolder() + "/";
        mainDBPath = kivra::dataFolder + "kivra.mdb";
    }
    QString dataFile(const QString& name, const QByteArray& content = "Inhalt") {
        const QString path = kivra::dataFolder + name;
        QDir().mkpath(QFileInfo(path).path());
        writeFileBytes(path, content);
        return path;
    }
    QList<QUrl>& opened() { return openedUrls(); }

    LogCapture logs;
};

const char* const kRefused = "Die Datei '$0' wird aus Sicherheitsgründen nicht geöffnet.";

} // namespace

TEST_F(OpenDocument, AMissingDocumentMakesItsFolderAndNamesTheExpandedPath) {
    const QString expanded = kivra::dataFolder + "Dokumente/Brief.doc";
    ScriptedAnswerer answers;
    answers.answer(1);
    openDocument("[Kartei]\\Dokumente\\Brief.doc");
    EXPECT_TRUE(QFileInfo(kivra::dataFolder + "Dokumente").isDir());
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(answers.seen()[0].text, "Datei '" + expanded + "' nicht gefunden!");
    EXPECT_EQ(answers.seen()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(opened().isEmpty());
    EXPECT_TRUE(logs.general().contains("Öffne Dokument/Anwendung '" + expanded + "'"));

    dataFile("Dokumente/Brief.doc");
    openDocument("[Kartei]\\Dokumente\\Brief.doc");
    EXPECT_EQ(opened(), QList<QUrl>{QUrl::fromLocalFile(expanded)});
}

TEST_F(OpenDocument, WebAddressesGoToTheDesktopAndMakeNoFolder) {
    openDocument("https://x/y");
    openDocument("www.example.org/kivra");
    openDocument("mailto:info@example.org");
    EXPECT_EQ(opened(), (QList<QUrl>{QUrl("https://x/y"), QUrl("http://www.example.org/kivra"),
                                     QUrl("mailto:info@example.org")}));
    EXPECT_FALSE(QFileInfo::exists(programFolder() + "/https:"));
    EXPECT_FALSE(QFileInfo::exists(programFolder() + "/www.example.org"));
    EXPECT_TRUE(logs.general().contains("Öffne Dokument/Anwendung 'https://x/y'"));
}

TEST_F(OpenDocument, ProgramsScriptsAndDesktopEntriesAreNeverStarted) {
    const QString script = dataFile("Dokumente/lies.txt", "#!/bin/sh\nrm -rf ~\n");
    const QString program = dataFile("Dokumente/werkzeug");
    QFile(program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString entry =
        dataFile("Dokumente/start.desktop", "[Desktop Entry]\nType=Application\nExec=xterm\n");
    const QString elf = dataFile("Dokumente/bild.jpg", QByteArray("\x7f"
                                                                  "ELF\x02\x01\x01",
                                                                  7) +
                                                           QByteArray(64, '\0'));
    for (const QString& path : {script, program, entry, elf}) {
        SCOPED_TRACE(path.toStdString());
        ScriptedAnswerer answers;
        answers.answer(1);
        openDocument(path);
        ASSERT_EQ(answers.seen().size(), 1);
        EXPECT_EQ(answers.seen()[0].text, QString::fromUtf8(kRefused).replace("$0", path));
    }
    EXPECT_TRUE(opened().isEmpty());
}

// A letter and a scan open wherever they lie, under every umask: on ext4, where the execute bit
// marks a program, on an exFAT stick (every file 0755) and on one mounted without uid= (every file
// root's, 0777), where it marks nothing. A script is refused everywhere by what it is.
TEST_F(OpenDocument, LettersAndScansOpenOnSticksAndScriptsNowhere) {
    enum Ground { Ext4, Stick, ShownAsRoots };
    static const char* const groundNames[] = {"ext4", "an exFAT stick", "a stick shown as root's"};
    for (const Ground ground : {Ext4, Stick, ShownAsRoots}) {
        std::unique_ptr<test::StickMount> stick;
        QString folder = kivra::dataFolder + "Dokumente";
        if (ground != Ext4) {
            stick = std::make_unique<test::StickMount>(ground == Stick ? test::StickMount::ExfatStick
                                                                       : test::StickMount::ShownAsRoots);
            if (!stick->available()) {
                std::printf("skipped a stick: %s\n", qPrintable(stick->skipReason()));
                continue;
            }
            folder = stick->path() + "/Dokumente";
        }
        for (const mode_t mask : {022u, 002u, 007u, 077u}) {
            SCOPED_TRACE(QStringLiteral("%1, umask %2")
                             .arg(QLatin1String(groundNames[ground]))
                             .arg(mask, 3, 8, QChar('0'))
                             .toStdString());
            const mode_t before = ::umask(mask);
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
            const QString letter = folder + "/Brief an Tante Erna.doc";
            const QString scan = folder + "/Geburtsurkunde.jpg";
            const QString script = folder + "/liesmich.txt";
            test::writeFileBytes(letter,
                                 QByteArray("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8) + QByteArray(504, '\0'));
            test::writeFileBytes(scan,
                                 QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11) + QByteArray(64, '\0'));
            test::writeFileBytes(script, "#!/bin/sh\nrm -rf ~\n");
            ::umask(before);
            opened().clear();
            ScriptedAnswerer answers;
            answers.answer(1);
            for (const QString& path : {letter, scan, script})
                openDocument(path);
            EXPECT_EQ(opened(), (QList<QUrl>{QUrl::fromLocalFile(letter), QUrl::fromLocalFile(scan)}));
            EXPECT_EQ(answers.texts(), QStringList{QString::fromUtf8(kRefused).replace("$0", script)});
            if (ground != Ext4) {
                // Taken from the stick into the data folder, the letter gets a new file's rights
                // there, not the stick's execute bits.
                const QString copy = kivra::dataFolder + "Vom Stick.doc";
                QFile::remove(copy);
                FileCopy(letter, copy);
                opened().clear();
                openDocument(copy);
                EXPECT_EQ(opened(), QList<QUrl>{QUrl::fromLocalFile(copy)});
                EXPECT_FALSE(QFileInfo(copy).isExecutable());
            } else {
                // Where modes are kept, the execute bit still marks a program.
                ASSERT_EQ(::chmod(QFile::encodeName(letter).constData(), 0755), 0);
                ScriptedAnswerer refused;
                refused.answer(1);
                openDocument(letter);
                EXPECT_EQ(refused.texts(), QStringList{QString::fromUtf8(kRefused).replace("$0", letter)});
            }
        }
    }
}

TEST_F(OpenDocument, RichTextOpensInOurEditorWhileTheUserWantsIt) {
    const QString rtf = dataFile("Notiz.RTF", "{\\rtf1 Hallo}");
    openDocument(rtf);
    EXPECT_EQ(opened(), QList<QUrl>{QUrl::fromLocalFile(rtf)});

    setPropertyBool("UseMiniText", true);
    opened().clear();
    ScriptedAnswerer answers;
    answers.then([&](QDialog* dialog) {
        auto* editor = qobject_cast<comMinitextDialog*>(dialog);
        EXPECT_NE(editor, nullptr);
        if (editor) {
            EXPECT_EQ(editor->filename, rtf);
            EXPECT_EQ(editor->sActions, QString());
        }
        return 0;
    });
    openDocument(rtf);
    EXPECT_TRUE(opened().isEmpty());

    answers.answer(1);
    openDocument(kivra::dataFolder + "Fehlt.rtf");
    EXPECT_EQ(answers.seen().last().text, "Datei '" + kivra::dataFolder + "Fehlt.rtf' nicht gefunden!");
}

TEST_F(OpenDocument, WhenTheDesktopHasNoProgramTheUserIsToldAndTheFolderOpens) {
    const QString file = dataFile("Dokumente/Daten.xyz");
    setDesktopOpener([](const QUrl& url) {
        openedUrls().append(url);
        return QFileInfo(url.toLocalFile()).isDir();
    });
    ScriptedAnswerer answers;
    answers.answer(1).answer(1);
    openDocument(file);
    EXPECT_EQ(opened(),
              (QList<QUrl>{QUrl::fromLocalFile(file), QUrl::fromLocalFile(kivra::dataFolder + "Dokumente")}));
    // Nor is a web address left without a word when no browser takes it.
    openDocument("https://x/y");
    EXPECT_EQ(
        answers.texts(),
        QStringList(
            {"Die Datei '" + file +
                 "' kann nicht geöffnet werden: Für diese Art von Datei ist kein Programm eingerichtet.",
             "Die Adresse 'https://x/y' kann nicht geöffnet werden: Es ist kein Browser eingerichtet."}));
}

TEST_F(OpenDocument, AWindowsPathNamesNothingHere) {
    ScriptedAnswerer answers;
    answers.answer(1);
    openDocument("C:\\Briefe\\Alt.doc");
    EXPECT_EQ(answers.texts(), QStringList{"Datei 'C:\\Briefe\\Alt.doc' nicht gefunden!"});
}

TEST_F(OpenDocument, HtmlPagesGoToTheInternalBrowserUnlessSwitchedOff) {
    const QString page = dataFile("Stammbaum/1.htm", "<html><head><title>Seite</title></head></html>");
    const struct {
        const char* title;
        QString caption;
    } cases[] = {{"Stammbaum", "Stammbaum"}, {"", productName}, {"  ", productName}};
    for (const auto& c : cases) {
        ScriptedAnswerer answers;
        answers.then([&](QDialog* dialog) {
            auto* browser = qobject_cast<comBrowser*>(dialog);
            EXPECT_NE(browser, nullptr);
            if (!browser) return 0;
            EXPECT_EQ(browser->StartingAddress, page);
            EXPECT_EQ(browser->windowTitle(), c.caption) << c.title;
            return 0;
        });
        showHtmlPage(page, QString::fromUtf8(c.title));
    }
    EXPECT_TRUE(opened().isEmpty());

    setPropertyBool("InternalBrowser", false);
    showHtmlPage(page, "Stammbaum");
    EXPECT_EQ(opened(), QList<QUrl>{QUrl::fromLocalFile(page)});
}

TEST_F(OpenDocument, AMissingPageGivesTheMissingFileBoxInsteadOfTheBrowser) {
    // As the start menu's tree button before any tree pass: the page is not there yet.
    const QString page = kivra::dataFolder + "Stammbaum/kiv00001.htm";
    ScriptedAnswerer answers;
    answers.answer(1);
    showHtmlPage(page, QString());
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(answers.seen().front().className, "QMessageBox");
    EXPECT_EQ(answers.texts(), QStringList{"Datei '" + page + "' nicht gefunden!"});
    EXPECT_TRUE(opened().isEmpty());
}

TEST_F(OpenDocument, TheDocumentWrappersPassTheirValuesAndACancelChangesNothing) {
    const QList<TemplateVariable> variables{{"KEY", "7"}};
    const struct {
        QString proposed;
        QString passed;
    } names[] = {
        {"Brief an Meier/Müller", "Brief an Meier Mueller"},
        {"C:\\Briefe\\Alt.doc", "C:\\Briefe\\Alt.doc"},
        {"/home/anna/Briefe/Alt.doc", "/home/anna/Briefe/Alt.doc"},
    };
    for (const auto& n : names) {
        QString fileName = n.proposed;
        ScriptedAnswerer answers;
        answers.then([&](QDialog* dialog) {
            auto* d = qobject_cast<comDokumentEigenschaften*>(dialog);
            EXPECT_NE(d, nullptr);
            if (!d) return 0;
            EXPECT_EQ(d->dkey(), 0);
            EXPECT_EQ(d->key(), 12);
            EXPECT_EQ(d->keytype(), "KEY");
            EXPECT_EQ(d->variables().size(), 1);
            EXPECT_EQ(d->initFile(), n.passed);
            EXPECT_EQ(d->initDir(), "Briefe");
            EXPECT_EQ(d->dropFile(), "/tmp/x.doc");
            EXPECT_EQ(d->typ(), "Brief");
            // The dropped file is in the list: the cancel asks before it is given up.
            d->cmdCancel->click();
            return d->result();
        });
        answers.answer(6);
        newDocumentFromFile(12, "KEY", variables, fileName, "Briefe", "/tmp/x.doc", "Brief");
        EXPECT_EQ(fileName, n.passed);
    }

    ScriptedAnswerer answers;
    // Without a database the row cannot be read: the dialog says so and ends.
    answers.answer(1);
    answers.then([](QDialog* dialog) {
        auto* d = qobject_cast<comDokumentEigenschaften*>(dialog);
        EXPECT_TRUE(d && d->dkey() == 5 && d->key() == 0 && d->initDir() == "Briefe" &&
                    d->keytype().isEmpty());
        return 0;
    });
    changeDocument(5, variables);

    qint32 key = 12;
    QString keytype = "KEY";
    // No kind of target: the chooser ends as cancelled, and the values stay.
    const auto targets = hooks().assignTargets;
    hooks().assignTargets = [](QList<QStringList>&) {};
    answers.then([](QDialog* dialog) {
        EXPECT_NE(qobject_cast<comDokZuordnen*>(dialog), nullptr);
        dialog->reject();
        return 0;
    });
    assignDocument(key, keytype);
    hooks().assignTargets = targets;
    EXPECT_EQ(key, 12);
    EXPECT_EQ(keytype, "KEY");

    answers.then([](QDialog* dialog) {
        auto* list = qobject_cast<comReferenzdatenListe*>(dialog);
        EXPECT_NE(list, nullptr);
        if (!list) return 0;
        EXPECT_EQ(list->MaxLen, 25);
        EXPECT_EQ(list->MaxLen2, 0);
        EXPECT_EQ(list->tabelle(), "VORLAGEN");
        EXPECT_EQ(list->art(), "Dokumenttyp");
        EXPECT_EQ(list->windowTitle(), "Referenzdaten 'Dokument-Kategorie'");
        EXPECT_TRUE(list->isSortable());
        return 0;
    });
    showReferenceList("VORLAGEN", "VORLAGE", "Dokumenttyp", "Dokument-Kategorie", "Ja", 25, 0);
    EXPECT_EQ(importTable(nullptr, "VORLAGEN", "VORLAGE", true), 0);
}

TEST(DesktopOpener, TheUserIsToldWhenTheDesktopGivesUpAfterItStarted) {
    // A desktop opener that finds a program (0), none (3, as it reports that), or one that cannot
    // open the file (4).
    const QString bin = programFolder() + "/bin";
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", (bin + ":").toLocal8Bit() + path);
    setDesktopOpener({});
    const QString file = programFolder() + "/Kivra.log";
    writeFileBytes(file, "a");
    for (const int code : {0, 3, 4}) {
        // The previous round left it read-only, which only root could write over.
        QFile::remove(bin + "/xdg-open");
        writeFileBytes(bin + "/xdg-open", "#!/bin/sh\nexit " + QByteArray::number(code) + "\n");
        QFile::setPermissions(bin + "/xdg-open", QFile::ReadOwner | QFile::ExeOwner);
        ScriptedAnswerer answers;
        if (code != 0) answers.answer(1);
        EXPECT_TRUE(openWithDesktopOrTell(QUrl::fromLocalFile(file)));
        if (code == 0) {
            QTest::qWait(300);
            EXPECT_TRUE(answers.seen().isEmpty());
        } else {
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return !answers.seen().isEmpty(); }, test::kOtherProcessBoundMs));
            const QString why = code == 3 ? "' kann nicht geöffnet werden: Für diese Art von Datei ist "
                                            "kein Programm eingerichtet."
                                          : "' konnte nicht geöffnet werden: Das für diese Art von Datei "
                                            "eingerichtete Programm konnte sie nicht öffnen.";
            EXPECT_EQ(answers.texts(), QStringList({"Die Datei '" + file + why}));
        }
    }
    qputenv("PATH", path);
}
