/*
 * Checks how the program finds its start folder, its data folder and the folders behind
 * placeholders such as [Kartei], and how it turns paths back into placeholders. The tests write
 * small text files and stored settings, call the function and compare the folder returned, often
 * also what was created or stored. They share global state: useFolders() sets the folder
 * variables, and several tests also set the current directory. Within a test the steps often build
 * on each other, so their order matters. Dialogs are answered by replies queued before the call
 * that opens them.
 */
#include "common/comAppFolder.h"
#include "common/comFolders.h"
#include "common/comLogFile.h"
#include "common/comOptionen.h"
#include "common/comRegistry.h"
#include "common/comSetting.h"
#include "shell_ui/comSelectDirectoryDialog.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace kivra;

namespace {

const QString kApp = QStringLiteral("Kivra");

// A text file naming a folder, readable by all and writable by its owner only unless told.
void writeFolderFile(const QString& folder, const QString& name, const QByteArray& content,
                     QFile::Permissions extra = {}) {
    // The permissions are set after writing and replace the whole mode. Rewriting a file without
    // extra rights therefore also removes a group write bit given to it earlier in the same test.
    const QString path = folder + "/" + name;
    test::writeFileBytes(path, content);
    QFile::setPermissions(path,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther | extra);
}

// The default "<fehlt>" tells a key that is absent from one stored with an empty value.
QString global(const QString& key) {
    return GetSetting(kApp, "Global", key, "<fehlt>");
}

// dataFolder ends with a slash and baseFolder does not. With data "/d" the variables become "/d/"
// and "/d/kivra.mdb".
void useFolders(const QString& start, const QString& data) {
    baseFolder = start;
    dataFolder = data + "/";
    mainDBPath = dataFolder + "kivra.mdb";
}

// Returns the result the dialog reached by itself after the click, so a refused OK is not reported
// as accepted. The dialog must have a button named cmdOK.
int clickOK(QDialog* dialog) {
    dialog->findChild<QPushButton*>("cmdOK")->click();
    return dialog->result();
}

} // namespace

TEST(StartFolder, IsTheProgramFolderOrWhatATrustworthyStartordnerNames) {
    const QString program = test::programFolder();
    const QString other = test::dataFolder();
    // Empty content means that no file is written. The program folder is also expected when group
    // or others may write the file, when a line break follows the name and when the folder is
    // missing. "../data" counts from the program folder, not from the temporary folder that is
    // current at the call.
    const struct {
        QByteArray content;
        QFile::Permissions extra;
        QString expected;
    } cases[] = {
        {"", {}, program},
        {other.toUtf8(), {}, other},
        {"../data", {}, other},
        {other.toUtf8(), QFile::WriteGroup, program},
        {other.toUtf8(), QFile::WriteOther, program},
        {other.toUtf8() + "\r\n", {}, program},
        {(other + "/fehlt").toUtf8(), {}, program},
    };
    for (const auto& c : cases) {
        // Without the removal, a case that writes no file would still find the one of an earlier
        // case.
        QFile::remove(program + "/Startordner.txt");
        if (!c.content.isEmpty()) writeFolderFile(program, "Startordner.txt", c.content, c.extra);
        // Reset on every pass because getStartFolder() changes the current directory. The
        // "Installation" setting checked below must hold the directory that was current before the
        // call.
        QDir::setCurrent(QDir::tempPath());
        EXPECT_EQ(getStartFolder(), c.expected) << c.content.toStdString() << " " << int(c.extra);
        // The canonical path is compared because the system may report the current directory with
        // symbolic links resolved.
        EXPECT_EQ(QDir::currentPath(), QDir(c.expected).canonicalPath());
        EXPECT_EQ(global("Installation"), QDir::tempPath());
    }
}

TEST(DataFolderOfStart, ServerTxtThenDBPathThenTheDefault) {
    const QString start = test::programFolder();
    const QString data = test::dataFolder();
    const QString missing = data + "/fehlt";
    useFolders(start, data);
    QDir::setCurrent(start);

    // With neither a setting nor a file present the start folder itself is the answer. Results
    // carry a trailing slash even where the stored value has none.
    EXPECT_EQ(getDataFolder(false, start), start + "/");
    SaveSetting(kApp, "Global", "DBPath", data);
    EXPECT_EQ(getDataFolder(false, start), data + "/");

    // The folder must exist before Server.txt names it, or the file would be passed over. DBPath
    // still names the data folder here, which proves that Server.txt comes first.
    QDir().mkpath(start + "/Server");
    writeFolderFile(start, "Server.txt", (start + "/Server").toUtf8());
    EXPECT_EQ(getDataFolder(false, start), start + "/Server/");
    // A Server.txt others may write, or one naming a missing folder, is passed over.
    writeFolderFile(start, "Server.txt", (start + "/Server").toUtf8(), QFile::WriteGroup);
    EXPECT_EQ(getDataFolder(false, start), data + "/");
    writeFolderFile(start, "Server.txt", missing.toUtf8());
    EXPECT_EQ(getDataFolder(false, start), data + "/");
    // From here on only DBPath and Kartei.txt decide.
    QFile::remove(start + "/Server.txt");

    // A missing folder is returned as it is without Kartei.txt ...
    SaveSetting(kApp, "Global", "DBPath", missing);
    EXPECT_EQ(getDataFolder(false, start), missing + "/");
    // ... replaced by the one Kartei.txt names ...
    QDir().mkpath(data + "/Kartei");
    writeFolderFile(start, "Kartei.txt", "../data/Kartei");
    EXPECT_EQ(getDataFolder(false, start), data + "/Kartei/");
    // ... or by the start folder when that one is missing too, or ends with a line break.
    writeFolderFile(start, "Kartei.txt", (data + "/auchweg").toUtf8());
    EXPECT_EQ(getDataFolder(false, start), start + "/");
    // The folder data/Kartei exists at this point, so the line break alone causes the fallback to
    // the start folder.
    writeFolderFile(start, "Kartei.txt", (data + "/Kartei\n").toUtf8());
    EXPECT_EQ(getDataFolder(false, start), start + "/");
    // A Kartei.txt others may write is not read at all.
    writeFolderFile(start, "Kartei.txt", (data + "/Kartei").toUtf8(), QFile::WriteOther);
    // The missing folder comes back, not the start folder: a Kartei.txt that is not read counts as
    // absent, unlike one that names a bad folder.
    EXPECT_EQ(getDataFolder(false, start), missing + "/");
}

TEST(DataFolderOfStart, TheUserChoosesAndTheChoiceIsKept) {
    const QString start = test::programFolder();
    const QString data = test::dataFolder();
    useFolders(start, data);
    QDir::setCurrent(start);
    SaveSetting(kApp, "Global", "DBPath", data);
    // This folder serves as the open database's folder in the last step.
    QDir().mkpath(data + "/Neu");

    // Replies are used up in the order they are queued, one for each dialog that opens.
    test::ScriptedAnswerer answers;
    answers.then([](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Kivra 2.2.0 Ordner wählen...");
        dialog->reject();
        return int(QDialog::Rejected);
    });
    // The empty second argument leads to the dialog. Cancelling it gives an empty string and
    // leaves DBPath as it was.
    EXPECT_EQ(getDataFolder(true, ""), "");
    EXPECT_EQ(global("DBPath"), data);

    // createFolder() opens an input dialog while this reply is still running. That inner dialog
    // takes the next reply in the queue, so both must be queued before getDataFolder() is called.
    answers.then([&](QDialog* dialog) {
        auto* d = static_cast<comSelectDirectoryDialog*>(dialog);
        EXPECT_EQ(d->openedFolder(), data);
        d->createFolder();
        return clickOK(dialog);
    });
    answers.then([](QDialog* dialog) {
        static_cast<QInputDialog*>(dialog)->setTextValue("Neu2");
        dialog->accept();
        return int(QDialog::Accepted);
    });
    // The newly created folder is the one chosen by OK. It is returned with a trailing slash but
    // stored without it.
    EXPECT_EQ(getDataFolder(true, ""), data + "/Neu2/");
    EXPECT_EQ(global("DBPath"), data + "/Neu2");

    // Without save the dialog starts at the open database's folder and stores nothing.
    useFolders(start, data + "/Neu");
    answers.then([&](QDialog* dialog) {
        EXPECT_EQ(static_cast<comSelectDirectoryDialog*>(dialog)->openedFolder(), data + "/Neu");
        return clickOK(dialog);
    });
    EXPECT_EQ(getDataFolder(false, ""), data + "/Neu/");
    EXPECT_EQ(global("DBPath"), data + "/Neu2");
}

TEST(Placeholders, ExpandInOrderAndMakeTheFolder) {
    const QString start = test::programFolder();
    const QString data = test::dataFolder();
    useFolders(start, data);
    QDir::setCurrent(start);
    // Where a known placeholder is replaced, backslashes become slashes. An unknown name, a
    // different spelling such as [kartei], a web address or a bare file name comes back untouched,
    // backslashes included.
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {"[Kartei]\\Briefe\\Brief.doc", data + "/Briefe/Brief.doc"},
        {"[Briefordner]\\Brief.doc", data + "/Briefe/Brief.doc"},
        {"[Briefe]\\Brief.doc", data + "/Briefe/Brief.doc"},
        {"%BASEDIR%\\Stammbaum\\kiv00001.htm", start + "/Stammbaum/kiv00001.htm"},
        {"[Programmordner]/Vorlagen", start + "/Vorlagen"},
        {"[Excelordner]\\a.xls", data + "/Excel-Tabellen/a.xls"},
        {"[EMails]\\a.eml", data + "/EMails/a.eml"},
        {"[Berichte]\\a.htm", data + "/Berichte/a.htm"},
        {"[Briefvorlagen]\\a.dot", start + "/Vorlagen/Briefe/a.dot"},
        {"[Excelvorlagen]\\a.xlt", start + "/Vorlagen/Excel-Tabellen/a.xlt"},
        {"[EMailvorlagen]\\a.txt", start + "/Vorlagen/EMails/a.txt"},
        {"[Berichtvorlagen]\\a.htt", start + "/Vorlagen/Berichte/a.htt"},
        {"[Scanordner]\\s.pdf", data + "/Dokumente/s.pdf"},
        {"[Kartei]\\Dokumente", data + "/Dokumente"},
        {"[kartei]\\x.doc", "[kartei]\\x.doc"},
        {"[Startordner]\\logo.jpg", "[Startordner]\\logo.jpg"},
        {"https://host/x", "https://host/x"},
        {"www.beispiel.de/a/b", "www.beispiel.de/a/b"},
        {"Brief.doc", "Brief.doc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expandPlaceholders(c.text), c.expected) << c.text.toStdString();
    // These folders are a side effect of the expansions above. For a last part with a dot, as in
    // Brief.doc, only the folder above it is made.
    for (const char* made : {"/Briefe", "/Excel-Tabellen", "/EMails", "/Berichte", "/Dokumente"})
        EXPECT_TRUE(QFileInfo(data + made).isDir()) << made;
    for (const char* made : {"/Stammbaum", "/Vorlagen/Briefe", "/Vorlagen/Berichte"})
        EXPECT_TRUE(QFileInfo(start + made).isDir()) << made;
    // The start folder is also the current directory, so a folder wrongly made from an unknown
    // placeholder or a web address would turn up here.
    for (const QString& name : QDir(start).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        EXPECT_TRUE(!name.startsWith("[") && !name.startsWith("http") && !name.startsWith("www"))
            << name.toStdString();

    // A registry folder value is a real path, inserted unchanged and read on every call.
    SaveSetting(kApp, "Global", "BriefOrdner", data + "/Post");
    EXPECT_EQ(expandPlaceholders("[Briefordner]/a.doc"), data + "/Post/a.doc");
    EXPECT_TRUE(QFileInfo(data + "/Post").isDir());

    // Before the data folder is known its placeholders make nothing (least of all at the root).
    mainDBPath.clear();
    expandPlaceholders("[Kartei]\\Briefe\\x.doc");
    expandPlaceholders("[Dokumente]\\x.doc");
    EXPECT_FALSE(QFileInfo::exists("/Briefe"));
    EXPECT_FALSE(QFileInfo::exists("/Dokumente"));
    // The remaining cases need [Kartei] again.
    useFolders(start, data);

    // An existing file without extension stays a file; a missing last part without a dot is made.
    test::writeFileBytes(data + "/Datei", "x");
    EXPECT_EQ(expandPlaceholders("[Kartei]/Datei"), data + "/Datei");
    EXPECT_TRUE(QFileInfo(data + "/Datei").isFile());
    EXPECT_EQ(expandPlaceholders(data + "/Neu/Ordner"), data + "/Neu/Ordner");
    EXPECT_TRUE(QFileInfo(data + "/Neu/Ordner").isDir());
}

TEST(Placeholders, EveryFolderValueIsReadOnEachExpansion) {
    useFolders(test::programFolder(), test::dataFolder());
    // Tracing must be on before the expansion, since the settings read are counted from the lines
    // in the log.
    traceLog = new comLogFile;
    traceLog->setFilename(test::programFolder() + "/trace.log");
    debugMode = true;
    debugAtStart = true;
    EXPECT_EQ(expandPlaceholders("ohne Platzhalter"), "ohne Platzhalter");
    const QString lines = QString::fromUtf8(test::readFileBytes(test::programFolder() + "/trace.log"));
    // The text contains no placeholder, yet all 11 settings are read: the reading does not depend
    // on what the text holds.
    EXPECT_EQ(lines.count("GetSetting('Global', "), 11) << lines.toStdString();
    for (const char* key : {"BriefOrdner", "EMail-Vorlagen", "ScanOrdner"})
        EXPECT_TRUE(lines.contains(QString("GetSetting('Global', '%1')").arg(key))) << key;
}

TEST(Placeholders, PathsTurnBackIntoPlaceholderForm) {
    const QString prog = test::programFolder();
    // With start and data folder the same, one path fits several placeholders, and the preferred
    // one decides between them.
    useFolders(prog, prog);
    // A preferred placeholder wins only if the path lies in its folder. Otherwise the more
    // specific folder is taken, so Dokumente/s.pdf becomes [Dokumente]/s.pdf and not
    // [Kartei]/Dokumente/s.pdf. A path outside these folders stays as it is.
    const struct {
        QString path;
        QString preferred;
        QString expected;
    } sameFolder[] = {
        {prog + "/Vorlagen/Briefe/a.dot", "[Briefordner]", "[Briefvorlagen]/a.dot"},
        {prog + "/x.txt", "[Briefordner]", "[Kartei]/x.txt"},
        {prog + "/x.txt", "[Kartei]", "[Kartei]/x.txt"},
        {prog + "/Dokumente/s.pdf", "[Briefordner]", "[Dokumente]/s.pdf"},
        {prog + "/Dokumente/s.pdf", "[Scanordner]", "[Scanordner]/s.pdf"},
        {prog + "/logo.jpg", "[Startordner]", "[Startordner]/logo.jpg"},
        {"/anderswo/y.txt", "[Kartei]", "/anderswo/y.txt"},
    };
    for (const auto& c : sameFolder)
        EXPECT_EQ(toFolderPlaceholder(c.path, c.preferred), c.expected) << c.path.toStdString();

    // Only whole folder names match, and names differing in case are different folders.
    const QString data = test::dataFolder();
    useFolders(prog, data);
    EXPECT_EQ(toFolderPlaceholder(data + "/Briefe2/a.doc", "[Briefordner]"), "[Kartei]/Briefe2/a.doc");
    // [Dokumente] does not contain the file, so the closest folder is used. In the next check
    // [Kartei] does contain it and wins, although [Briefordner] would be closer.
    EXPECT_EQ(toFolderPlaceholder(data + "/Briefe/a.doc", "[Dokumente]"), "[Briefordner]/a.doc");
    EXPECT_EQ(toFolderPlaceholder(data + "/Briefe/a.doc", "[Kartei]"), "[Kartei]/Briefe/a.doc");
    EXPECT_EQ(toFolderPlaceholder(prog + "/x.txt", "%BASEDIR%"), "[Programmordner]/x.txt");
    EXPECT_EQ(toFolderPlaceholder(prog.toUpper() + "/x.txt", "[Kartei]"), prog.toUpper() + "/x.txt");
    EXPECT_EQ(toFolderPlaceholder(data, "[Kartei]"), "[Kartei]");
    // The placeholder form expands back to the path.
    EXPECT_EQ(expandPlaceholders(toFolderPlaceholder(data + "/Briefe/a.doc", "[Kartei]")),
              data + "/Briefe/a.doc");
}

TEST(FolderSetting, KeepsAnExistingFolderAndAsksForAMissingOne) {
    const QString start = test::programFolder();
    useFolders(start, test::dataFolder());
    const QString d = start + "/Vorlagen/Berichte";

    // A stored folder equal to the default is dropped from the registry.
    SaveSetting(kApp, "Global", "Berichtvorlagen", d);
    // With false as the last argument no dialog is expected while the stored folder exists.
    EXPECT_EQ(getFolderSetting("Berichte", "Berichtvorlagen", false), d);
    EXPECT_EQ(global("Berichtvorlagen"), "<fehlt>");
    EXPECT_TRUE(QFileInfo(d).isDir());

    // A stored folder that no longer exists: the dialog opens there (made first); cancel drops it.
    const QString gone = test::dataFolder() + "/Weg";
    // The test never creates this folder. That the dialog can open there shows that it was made
    // first.
    SaveSetting(kApp, "Global", "Berichtvorlagen", gone);
    test::ScriptedAnswerer answers;
    answers.then([&](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Ordner für Berichtvorlagen wählen...");
        EXPECT_EQ(static_cast<comSelectDirectoryDialog*>(dialog)->openedFolder(), gone);
        dialog->reject();
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(getFolderSetting("Berichte", "Berichtvorlagen", false), d);
    EXPECT_EQ(global("Berichtvorlagen"), "<fehlt>");

    // Asked: cancel gives nothing, a choice is stored.
    answers.reject();
    // Cancelling gives an empty string when the caller asked for the dialog, but the default
    // folder when the dialog came up only because the stored one was missing.
    EXPECT_EQ(getFolderSetting("Briefe", "Briefvorlagen", true), "");
    answers.then(clickOK);
    // OK accepts the folder the dialog opened at. It is stored although it was not changed.
    EXPECT_EQ(getFolderSetting("Briefe", "Briefvorlagen", true), start + "/Vorlagen/Briefe");
    EXPECT_EQ(global("Briefvorlagen"), start + "/Vorlagen/Briefe");
}

TEST(ScaleFactor, ReadsThePercentProperty) {
    // The property is a percentage, so "125" gives 1.25. Zero, an empty value and text that is no
    // number all give 1.0.
    const struct {
        QString stored;
        double factor;
    } cases[] = {{"125", 1.25}, {"0", 1.0}, {"abc", 1.0}, {"", 1.0}, {"150", 1.5}};
    for (const auto& c : cases) {
        // The factor follows each new value, so it must not be remembered from the call before.
        setProperty("ScaleFactor", c.stored);
        EXPECT_DOUBLE_EQ(comOptScaleFactor(-1), c.factor) << c.stored.toStdString();
    }
}
