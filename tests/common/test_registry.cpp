#include "common/comIniFile.h"
#include "common/comLogFile.h"
#include "common/comRegistry.h"
#include "common/comSetting.h"
#include "commonTestHelpers.h"
#include "support/ForkedChild.h"
#include "support/OtherAccount.h"
#include "support/RunningTicks.h"
#include "support/ScriptedAnswerer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QSettings>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kivra;

namespace {
const QString kApp = QStringLiteral("Kivra");
QString iniPath() {
    return test::configFolder() + QStringLiteral("/Quandor/Kivra.ini");
}
QString iniText() {
    return QString::fromUtf8(test::readFileBytes(iniPath()));
}
void writeIni(const QByteArray& text) {
    QDir().mkpath(test::configFolder() + QStringLiteral("/Quandor"));
    test::writeFileBytes(iniPath(), text);
}
// As at a new start: the file is read again from what it holds.
void restart() {
    writeIni(test::readFileBytes(iniPath()));
}
} // namespace

TEST(Registry, StoresTextValuesInTheUsersIniFile) {
    EXPECT_EQ(settingsFilePath(kApp), iniPath());
    EXPECT_EQ(GetSetting(kApp, "Global", "DBPath", "fehlt"), "fehlt");
    EXPECT_FALSE(QFile::exists(iniPath())) << "a read outside a debug start writes nothing";
    SaveSetting(kApp, "Global", "DBPath", "/home/a/Daten");
    SaveSetting(kApp, "Global", "Leer", "   ");
    SaveSetting(kApp, "Global", "Liste", "a, b");
    EXPECT_EQ(GetSetting(kApp, "Global", "DBPath", "fehlt"), "/home/a/Daten");
    EXPECT_EQ(GetSetting(kApp, "Global", "Leer", "fehlt"), "fehlt");
    EXPECT_EQ(GetSetting(kApp, "Global", "Liste"), "a, b");
    EXPECT_EQ(GetSetting(kApp, "Andere", "DBPath", "fehlt"), "fehlt");
    EXPECT_EQ(GetSetting("Anderes", "Global", "DBPath", "fehlt"), "fehlt");
    EXPECT_TRUE(iniText().contains("DBPath=/home/a/Daten")) << iniText().toStdString();
}

TEST(Registry, TheStoreFollowsTheConfigFolderOfTheMoment) {
    SaveSetting(kApp, "Global", "Wert", "eins");
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", (test::programFolder() + "/anders").toLocal8Bit());
    EXPECT_EQ(GetSetting(kApp, "Global", "Wert", "fehlt"), "fehlt");
    SaveSetting(kApp, "Global", "Wert", "zwei");
    EXPECT_TRUE(QFile::exists(test::programFolder() + "/anders/Quandor/Kivra.ini"));
    qputenv("XDG_CONFIG_HOME", saved);
    EXPECT_EQ(GetSetting(kApp, "Global", "Wert"), "eins");
}

TEST(Registry, NamesCompareWithoutCaseAndKeepTheirStoredSpelling) {
    writeIni("[Eigenschaften]\nscalefactor=120\n");
    EXPECT_EQ(GetSetting(kApp, "Eigenschaften", "ScaleFactor", "100"), "120");
    EXPECT_EQ(GetSetting(kApp, "EIGENSCHAFTEN", "SCALEFACTOR", "100"), "120");
    SaveSetting(kApp, "eigenschaften", "ScaleFactor", "130");
    EXPECT_EQ(iniText(), "[Eigenschaften]\nscalefactor=130\n");
    DeleteSetting(kApp, "EigenSchaften", "SCALEfactor");
    EXPECT_EQ(GetSetting(kApp, "Eigenschaften", "ScaleFactor", "weg"), "weg");
}

TEST(Registry, SectionPathsSplitOnlyAtBackslashes) {
    const QString odd = QStringLiteral("AutoBackup\\a/b%c");
    SaveSetting(kApp, odd, "Job", "7");
    SaveSetting(kApp, "AutoBackup\\a", "Job", "1");
    SaveSetting(kApp, "AutoBackup\\a\\b%c", "Job", "2");
    SaveSetting(kApp, "AutoBackup/a/b%c", "Job", "3");
    EXPECT_EQ(GetSetting(kApp, odd, "Job"), "7");
    EXPECT_EQ(GetSetting(kApp, "autobackup\\A/B%C", "Job"), "7");
    EXPECT_EQ(GetSetting(kApp, "AutoBackup\\a", "Job"), "1");
    EXPECT_EQ(GetSetting(kApp, "AutoBackup\\a\\b%c", "Job"), "2");
    EXPECT_EQ(GetSetting(kApp, "AutoBackup/a/b%c", "Job"), "3");
    EXPECT_EQ(GetSetting(kApp, "AutoBackup", "Job", "keiner"), "keiner");
    // Names with the store's own separators still read back exactly.
    SaveSetting(kApp, "Global", "a/b\\c%d", "x");
    EXPECT_EQ(GetSetting(kApp, "Global", "A/B\\C%D"), "x");
}

TEST(Registry, OnlyPlainTextReadsAndAZeroCharacterEndsIt) {
    SaveSetting(kApp, "Global", "Null", QStringLiteral("abc") + QChar(0) + QStringLiteral("def"));
    EXPECT_EQ(GetSetting(kApp, "Global", "Null"), "abc");
    writeIni("[Global]\nListe=a, b\nTyp=@Rect(1 2 3 4)\nZahl=70000\n");
    EXPECT_EQ(GetSetting(kApp, "Global", "Liste", "d"), "d");
    EXPECT_EQ(GetSetting(kApp, "Global", "Typ", "d"), "d");
    EXPECT_EQ(GetSetting(kApp, "Global", "Zahl", "d"), "70000");
}

TEST(Registry, YesNoValuesCompareExactly) {
    writeIni("[S]\nja=ja\nyes=yes\nJa1=Ja\nNein1=Nein\nnein=nein\nblank=  \n");
    const struct {
        const char* key;
        bool defaultValue, expected;
    } cases[] = {
        {"ja", true, true},      {"yes", true, true},     {"fehlt", true, true}, {"blank", true, true},
        {"Nein1", true, false},  {"nein", true, true},    {"Ja1", false, true},  {"ja", false, false},
        {"fehlt", false, false}, {"Nein1", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetSettingBool(kApp, "S", c.key, c.defaultValue), c.expected) << c.key;
    SaveSettingBool(kApp, "S", "neu", true);
    SaveSettingBool(kApp, "S", "alt", false);
    EXPECT_EQ(GetSetting(kApp, "S", "neu"), "Ja");
    EXPECT_EQ(GetSetting(kApp, "S", "alt"), "Nein");
}

TEST(Registry, DeleteRemovesOneValueAndNeverComplains) {
    SaveSetting(kApp, "Fenster", "left", "10");
    SaveSetting(kApp, "Fenster", "top", "20");
    DeleteSetting(kApp, "Fenster", "left");
    DeleteSetting(kApp, "Fenster", "gibtsnicht");
    DeleteSetting(kApp, "Gibtsnicht", "left");
    DeleteSetting("NochNieGeschrieben", "Fenster", "left");
    EXPECT_EQ(GetSetting(kApp, "Fenster", "left", "weg"), "weg");
    EXPECT_EQ(GetSetting(kApp, "Fenster", "top"), "20");
}

// The user hears once that settings are not kept, by the file's name; the reads give defaults.
TEST(Registry, AStoreThatCannotBeWrittenGivesDefaultsAndIsReportedOnce) {
    // A file where the folder should be: nothing can be created below it.
    QDir().mkpath(test::configFolder());
    test::writeFileBytes(test::configFolder() + "/Quandor", "kein Ordner");
    test::ScriptedAnswerer answers;
    answers.answer(1);
    SaveSetting(kApp, "Global", "Wert", "x");
    DeleteSetting(kApp, "Global", "Wert");
    EXPECT_EQ(GetSetting(kApp, "Global", "Wert", "d"), "d");
    EXPECT_TRUE(getPropertyBool("Exit", true));
    SaveSetting(kApp, "Global", "Wert", "y");
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(answers.seen()[0].text,
              "Die Einstellungen konnten nicht gespeichert werden: Die Datei '" + iniPath() +
                  "' kann nicht geschrieben werden: Ein Teil des Pfades ist kein Ordner.");
    EXPECT_EQ(answers.seen()[0].icon, QMessageBox::Warning);
}

TEST(Registry, ADebugStartTracesAndWritesBackEveryRead) {
    test::LogCapture trace(test::LogCapture::TraceOnly);
    EXPECT_EQ(GetSetting(kApp, "Global", "Version", ""), "");
    SaveSetting(kApp, "Global", "Fehlersuche", "Nein");
    EXPECT_EQ(GetSetting(kApp, "Global", "DBPath", "/daten"), "/daten");
    // Switching debug mode off stops the trace lines, not the write-back.
    debugMode = false;
    EXPECT_TRUE(GetSettingBool(kApp, "Eigenschaften", "Exit", true));
    EXPECT_EQ(trace.trace(), (QStringList{"GetSetting('Global', 'Version') = ''",
                                          "SaveSetting('Global', 'Fehlersuche') = 'Nein'",
                                          "GetSetting('Global', 'DBPath') = '/daten'"}));
    EXPECT_EQ(iniText(), "[Global]\nVersion=\nFehlersuche=Nein\nDBPath=/daten\n\n[Eigenschaften]\nExit=Ja\n");
}

TEST(Setting, PropertiesWriteTheirDefaultOnFirstUse) {
    EXPECT_EQ(getProperty("ScaleFactor", "100"), "100");
    EXPECT_EQ(GetSetting(kApp, "Eigenschaften", "ScaleFactor"), "100");
    setProperty("ScaleFactor", "120");
    EXPECT_EQ(getProperty("ScaleFactor", "100"), "120");
    EXPECT_EQ(getProperty("Hintergrundfarbe", "_NOINIT_"), "");
    EXPECT_FALSE(iniText().contains("Hintergrundfarbe"));
    EXPECT_TRUE(getPropertyBool("Jet40", true));
    EXPECT_FALSE(getPropertyBool("Quandor", false));
    EXPECT_FALSE(iniText().contains("Jet40")) << "reading a yes/no property writes nothing";
    setPropertyBool("Quandor", true);
    EXPECT_TRUE(getPropertyBool("Quandor", false));
}

TEST(Setting, ToggleStoresTheNewStateAndReportsIt) {
    test::ScriptedAnswerer answers;
    answers.answer(1).answer(1);
    EXPECT_FALSE(toggleProperty("Exit", true, true));
    EXPECT_EQ(GetSetting(kApp, "Eigenschaften", "Exit"), "Nein");
    EXPECT_TRUE(toggleProperty("Exit", true, true));
    EXPECT_EQ(GetSetting(kApp, "Eigenschaften", "Exit"), "Ja");
    ASSERT_EQ(answers.seen().size(), 2);
    EXPECT_EQ(answers.seen()[0].text, u"Die gewählte Eigenschaft 'Exit' wurde ausgeschaltet."_qs);
    EXPECT_EQ(answers.seen()[0].icon, QMessageBox::Information);
    EXPECT_EQ(answers.seen()[1].text, u"Die gewählte Eigenschaft 'Exit' wurde eingeschaltet."_qs);
    // Without report no box; a value other than exactly "Ja" counts as off.
    SaveSetting(kApp, "Eigenschaften", "Logbuch", "ja");
    EXPECT_TRUE(toggleProperty("Logbuch", false, false));
    EXPECT_TRUE(toggleProperty("Farbverlauf", false, false));
    EXPECT_EQ(answers.seen().size(), 2);
}

// Reads come from memory, yet a change of the file by someone else shows at the next read.
TEST(Registry, ReadsFollowChangesMadeOutsideTheProgram) {
    writeIni("[Global]\nDBPath=/a\n");
    EXPECT_EQ(GetSetting(kApp, "Global", "DBPath"), "/a");
    writeIni("[Global]\nDBPath=/b/c\n");
    EXPECT_EQ(GetSetting(kApp, "Global", "DBPath"), "/b/c");
    QFile::remove(iniPath());
    EXPECT_EQ(GetSetting(kApp, "Global", "DBPath", "fehlt"), "fehlt");
    // Of two groups differing only in case the file's first counts, with the values under it.
    writeIni("[GLOBAL]\nX=1\n[Global]\nDBPath=/c\n");
    EXPECT_EQ(GetSetting(kApp, "global", "X"), "1");
    EXPECT_EQ(GetSetting(kApp, "global", "DBPath", "fehlt"), "fehlt");
    SaveSetting(kApp, "Global", "DBPath", "/d");
    EXPECT_EQ(GetSetting(kApp, "GLOBAL", "DBPath"), "/d");
}

// A store touches only the line it sets: the user's comments, lines the program cannot read,
// blank lines, line ends and the order of the rest stay byte for byte.
TEST(Registry, AStoreRewritesOnlyItsOwnLine) {
    const QByteArray head = "; Kivra-Einstellungen, von Hand gepflegt\r\n"
                            "\r\n"
                            "[Global]\r\n"
                            "  DBPath = /home/a/Daten   ; der Datenordner\r\n"
                            "dies ist keine Einstellung\r\n"
                            "Titel=\"Meine Ahnen; alle\"\r\n";
    const QByteArray middle = "; bis hier Global\r\n"
                              "\r\n"
                              "[Eigenschaften]\r\n"
                              "ScaleFactor=120\r\n";
    const QByteArray tail = "\r\n"
                            ";[Alt]\r\n"
                            "[Fenster]\r\n"
                            "left=10\r\n"
                            "top=20";
    writeIni(head + middle + tail);
    EXPECT_EQ(GetSetting(kApp, "Global", "DBPath"), "/home/a/Daten");
    EXPECT_EQ(GetSetting(kApp, "Global", "Titel"), "Meine Ahnen; alle");
    EXPECT_EQ(GetSetting(kApp, "Alt", "left", "fehlt"), "fehlt") << "a commented header is no section";

    struct stat before {};
    ::stat(QFile::encodeName(iniPath()).constData(), &before);
    SaveSetting(kApp, "global", "dbpath", "/srv/Daten");
    QByteArray expected = head;
    expected.replace("/home/a/Daten", "/srv/Daten");
    EXPECT_EQ(test::readFileBytes(iniPath()), expected + middle + tail);
    struct stat after {};
    ::stat(QFile::encodeName(iniPath()).constData(), &after);
    EXPECT_NE(before.st_ino, after.st_ino) << "the file is replaced whole, never written in place";

    // A default stored at first use goes below its section's last value; a new section at the end.
    EXPECT_EQ(getProperty("Logbuch", "Nein"), "Nein");
    SaveSetting(kApp, "Neu\\Unter", "Wert", "x, y");
    DeleteSetting(kApp, "Fenster", "left");
    const QByteArray changedTail =
        "\r\n;[Alt]\r\n[Fenster]\r\ntop=20\r\n\r\n[Neu]\r\nUnter\\Wert=\"x, y\"\r\n";
    EXPECT_EQ(test::readFileBytes(iniPath()), expected + middle + "Logbuch=Nein\r\n" + changedTail);
    EXPECT_EQ(GetSetting(kApp, "Neu\\Unter", "Wert"), "x, y");

    // Storing what is already there writes nothing.
    const QByteArray now = test::readFileBytes(iniPath());
    ::stat(QFile::encodeName(iniPath()).constData(), &before);
    SaveSetting(kApp, "Global", "Titel", "Meine Ahnen; alle");
    EXPECT_EQ(getProperty("ScaleFactor", "100"), "120");
    ::stat(QFile::encodeName(iniPath()).constData(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(test::readFileBytes(iniPath()), now);
}

// Files written by earlier versions of the program (through QSettings) read the same, and what
// the program writes reads the same there: odd characters in names and values included.
TEST(Registry, ValuesAndNamesKeepTheFileLayoutOfQSettings) {
    const QString values[] = {
        "a, b",    " vorn und hinten ", "x;y=z",         "Zitat \"so\"", "C:\\Daten\\",    "@at",
        "äöü € 😀", "Tab\there",         "Zeile\r\nzwei", "\\x41",        "#kein Kommentar"};
    const QString names[] = {"Schlüssel mit Blank", "a/b\\c%d", "Wert"};
    {
        QSettings qt(iniPath(), QSettings::IniFormat);
        int i = 0;
        for (const QString& v : values)
            qt.setValue(QStringLiteral("Von Qt/Wert%1").arg(i++), v);
    }
    int i = 0;
    for (const QString& v : values)
        EXPECT_EQ(GetSetting(kApp, "Von Qt", QStringLiteral("Wert%1").arg(i++)),
                  v.trimmed().isEmpty() ? "" : v);

    for (const QString& n : names) {
        i = 0;
        for (const QString& v : values)
            SaveSetting(kApp, "Von uns\\" + n, n + QString::number(i++), v);
    }
    QSettings qt(iniPath(), QSettings::IniFormat);
    EXPECT_EQ(qt.status(), QSettings::NoError);
    i = 0;
    for (const QString& v : values) {
        const QString key = QStringLiteral("Von uns/Wert/Wert%1").arg(i++);
        EXPECT_EQ(qt.value(key).toString(), v) << key.toStdString();
        EXPECT_EQ(GetSetting(kApp, "Von uns\\Wert", QStringLiteral("Wert%1").arg(i - 1)), v);
    }
    EXPECT_EQ(GetSetting(kApp, "Von uns\\Schlüssel mit Blank", "Schlüssel mit Blank0"), "a, b");
    EXPECT_EQ(GetSetting(kApp, "Von uns\\a/b\\c%d", "a/b\\c%d6"), u"äöü € 😀"_qs);
}

// Names with umlauts stand in the file as a user editing it writes them; the percent-encoded form
// of earlier files reads the same and is changed in its own line.
TEST(Registry, NamesWithUmlautsAreWrittenAsTextAndReadInBothForms) {
    writeIni("[Eigenschaften]\nDokumentL%F6schen=Nein\n");
    EXPECT_EQ(GetSetting(kApp, "Eigenschaften", "DokumentLöschen"), "Nein");
    SaveSetting(kApp, "Eigenschaften", "DokumentLöschen", "Ja");
    SaveSetting(kApp, "Größe\\Maß", "Bäume", "3");
    SaveSetting(kApp, "Global", "Mit Blank", "4");
    EXPECT_EQ(
        iniText(),
        u"[Eigenschaften]\nDokumentL%F6schen=Ja\n\n[Größe]\nMaß\\Bäume=3\n\n[Global]\nMit Blank=4\n"_qs);
    writeIni("[Eigenschaften]\nDokumentLÖSCHEN=Ja\n");
    EXPECT_EQ(GetSetting(kApp, "Eigenschaften", "dokumentlöschen"), "Ja");
    EXPECT_EQ(GetSetting(kApp, "Größe\\Maß", "Bäume", "weg"), "weg");
    QSettings qt(iniPath(), QSettings::IniFormat);
    EXPECT_EQ(qt.value("Eigenschaften/DokumentLÖSCHEN").toString(), "Ja");
}

// Every name the store accepts reads back what was written, also after a restart (a new parse of
// the file); names with ":" or blanks stand in the file as text, and their percent-encoded form in
// files of earlier versions reads the same.
TEST(Registry, WhatIsWrittenReadsBackAfterARestart) {
    const QString bom = QString(QChar(0xFEFF));
    const struct {
        const char* section;
        QString key, value;
        const char* inFile; // a line the file holds afterwards, or nullptr
    } cases[] = {
        {"General", "Breite", "7", "[%General]\nBreite=7"},
        {"Global", "Oben", "8", nullptr},
        {"Unter\General", "Tiefe", "9", nullptr},
        {"Global", "Wert", bom + "vorn", nullptr},
        {"Global", "Wert2", bom + bom + "vorn", nullptr},
        {"Global", "Zeile1:Hintergrund", "rot", "Zeile1:Hintergrund=rot"},
        {"Global", "dBase 5.0", "Ja", "dBase 5.0=Ja"},
        {"Global", " Blank am Rand ", "1", "%20Blank am Rand%20=1"},
        {"Global", "a=b;c\"d", "2", nullptr},
        {"Global", "[Klammer]", "3", "%5BKlammer%5D=3"},
        {"Neu]x", "y", "4", "[Neu%5Dx]"},
    };
    for (const auto& c : cases)
        SaveSetting(kApp, c.section, c.key, c.value);
    // Top-level and new values were written first; now everything is read from the file again.
    restart();
    const QString text = iniText();
    for (const auto& c : cases) {
        EXPECT_EQ(GetSetting(kApp, c.section, c.key, "fehlt"), c.value) << c.key.toStdString();
        if (c.inFile) EXPECT_TRUE(text.contains(QString::fromUtf8(c.inFile))) << text.toStdString();
    }
    EXPECT_EQ(GetSetting(kApp, "", "Breite", "oben"), "oben") << "the group General is no top level";

    // An empty name is refused: the file holds no "=v" line and no other value changes.
    SaveSetting(kApp, "Global", "", "leer");
    SaveSetting(kApp, "Unter", "", "leer");
    EXPECT_FALSE(iniText().contains("=leer")) << iniText().toStdString();
    EXPECT_EQ(GetSetting(kApp, "Global", "", "fehlt"), "fehlt");

    writeIni("[Global]\nZeile1%3AHintergrund=gelb\ndBase%205.0=Nein\n");
    EXPECT_EQ(GetSetting(kApp, "Global", "Zeile1:Hintergrund"), "gelb");
    EXPECT_EQ(GetSetting(kApp, "Global", "dBase 5.0"), "Nein");
    SaveSetting(kApp, "Global", "dBase 5.0", "Ja");
    EXPECT_EQ(iniText(), "[Global]\nZeile1%3AHintergrund=gelb\ndBase%205.0=Ja\n");
}

// A value a user ended with a backslash goes on into the next line; a line the program adds never
// becomes that next line, however often the program starts.
TEST(Registry, AValueEndingInABackslashKeepsTheProgramsNewLinesApart) {
    // The file's line ends: LF, none after the value, CR alone, CR LF, and a file that mixes them.
    for (const QByteArray& file :
         {QByteArray("[Global]\nDBPath=/home/x/data/\\\n"), QByteArray("[Global]\nDBPath=/home/x/data/\\"),
          QByteArray("[Global]\rDBPath=/home/x/data/\\\r"),
          QByteArray("[Global]\r\nDBPath=/home/x/data/\\\r\n"),
          QByteArray("[Global]\nDBPath=/home/x/data/\\\r"),
          QByteArray("[Global]\r\nDBPath=/home/x/data/\\\n")}) {
        writeIni(file);
        for (int start = 0; start < 2; ++start) {
            restart();
            EXPECT_EQ(GetSetting(kApp, "Global", "DBPath"), "/home/x/data/") << iniText().toStdString();
            SaveSetting(kApp, "Global", "Fehlersuche", "Nein");
            SaveSetting(kApp, "Neu", "Wert", "1");
        }
        restart();
        EXPECT_EQ(GetSetting(kApp, "Global", "Fehlersuche"), "Nein");
        EXPECT_EQ(GetSetting(kApp, "Neu", "Wert"), "1");
        EXPECT_EQ(GetSetting(kApp, "Global", "DBPath"), "/home/x/data/");
    }
}

// Of two spellings of a section the first counts; a store under the other spelling lands where it
// is read, and storing it again changes that line instead of adding one.
TEST(Registry, ASectionInTwoSpellingsTakesItsValuesWhereTheyAreRead) {
    writeIni("[Kivra]\nA=1\n\n[kivra\\Listen]\nBreite=5\n");
    for (const char* width : {"10", "20", "20"}) {
        SaveSetting(kApp, "Kivra\\Listen", "Breite", width);
        restart();
        EXPECT_EQ(GetSetting(kApp, "Kivra\\Listen", "Breite"), width);
    }
    EXPECT_EQ(iniText().count("Breite="), 2) << iniText().toStdString();
}

// A key holding "/" stored without a group names its groups as the groups do: it reads back,
// also after the file is read anew, when the file spells one of them otherwise or holds it at
// the top level. It was written below a new "[General]" and lost to the other spelling.
TEST(Registry, AKeyHoldingASlashReadsBackWhereverItsGroupsStand) {
    const struct {
        const char* file;
        QStringList groups;
        const char* key;
    } cases[] = {
        {"[A]\nx=1\n", {}, "a/b"},
        {"A\\c=1\n", {}, "a/b"},
        {"[General]\nx=1\n\n[Tief]\ny=2\n", {}, "tief/Unter/z"},
        {"[Tief]\ny=2\n", {"TIEF"}, "unter/z"},
        {"", {}, "/a//b/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        comIniFile ini(c.file);
        ASSERT_TRUE(ini.setValue(c.groups, QLatin1String(c.key), QStringLiteral("wert")));
        EXPECT_EQ(ini.value(c.groups, QLatin1String(c.key)), QStringLiteral("wert"));
        const comIniFile again(ini.toBytes());
        EXPECT_EQ(again.value(c.groups, QLatin1String(c.key)), QStringLiteral("wert"))
            << ini.toBytes().toStdString();
        // The lines that were there stay.
        EXPECT_TRUE(ini.toBytes().startsWith(QByteArray(c.file).left(QByteArray(c.file).indexOf('\n') + 1)));
    }
}

// A file that is no text is left as it is: its values read as the defaults, nothing is stored,
// and the user hears of it once.
TEST(Registry, AFileThatIsNoTextIsReportedOnceAndLeftAlone) {
    QByteArray noise(20000, '\0');
    QRandomGenerator random(46);
    for (char& c : noise)
        c = char(random.bounded(256));
    noise.replace(0, 20, "[Global]\nDBPath=/a\n");
    writeIni(noise);
    test::ScriptedAnswerer answers;
    answers.answer(1);
    EXPECT_EQ(GetSetting(kApp, "Global", "DBPath", "d"), "d");
    SaveSetting(kApp, "Global", "DBPath", "/b");
    EXPECT_EQ(getProperty("Logbuch", "Nein"), "Nein");
    EXPECT_EQ(test::readFileBytes(iniPath()), noise);
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_TRUE(answers.seen()[0].text.contains("keine Textdatei")) << answers.seen()[0].text.toStdString();
    EXPECT_EQ(answers.seen()[0].icon, QMessageBox::Warning);
}

// While a hold lives, stores stay in memory (reads see them); its end writes the file once,
// keeping what someone else wrote meanwhile.
TEST(Registry, AWriteHoldWritesOnceAtItsEnd) {
    writeIni("; Kommentar\n[Global]\nA=1\n");
    {
        SettingsWriteHold hold;
        SaveSetting(kApp, "Global", "B", "2");
        EXPECT_EQ(getProperty("Exit", "Ja"), "Ja");
        EXPECT_EQ(GetSetting(kApp, "Global", "B"), "2");
        EXPECT_EQ(iniText(), "; Kommentar\n[Global]\nA=1\n");
        writeIni("; Kommentar\n[Global]\nA=1\nC=3\n");
        EXPECT_EQ(GetSetting(kApp, "Global", "C"), "3");
        EXPECT_EQ(GetSetting(kApp, "Global", "B"), "2");
    }
    EXPECT_EQ(iniText(), "; Kommentar\n[Global]\nA=1\nC=3\nB=2\n\n[Eigenschaften]\nExit=Ja\n");
}

// A run that met a damaged file, one with bad UTF-8 and more files than are kept parsed, and
// whose stores fail, still parses a good file once: every later read answers from memory.
TEST(Registry, AFileIsParsedOnceWhateverCameBeforeAndWhenItsStoresFail) {
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    auto use = [](const QString& folder) { qputenv("XDG_CONFIG_HOME", folder.toLocal8Bit()); };
    auto write = [](const QString& folder, const QByteArray& bytes) {
        QDir().mkpath(folder + "/Quandor");
        test::writeFileBytes(folder + "/Quandor/Kivra.ini", bytes);
    };
    const QString root = test::programFolder();
    write(root + "/kaputt", QByteArray("[Global]\nA=\0\x01\x02", 14));
    write(root + "/utf8", "[Global]\nName=M\xFCller\nA\xFF=1\n");
    QByteArray good;
    for (int i = 0; i < 50; ++i)
        good += "[Abschnitt" + QByteArray::number(i) + "]\nZahl=" + QByteArray::number(i) + "\n";
    write(root + "/gut", good);

    test::ScriptedAnswerer answers;
    answers.answer(1);
    for (const char* folder : {"/kaputt", "/utf8"}) {
        use(root + folder);
        GetSetting(kApp, "Global", "Name");
        SaveSetting(kApp, "Global", "Name", "neu");
    }
    use(root + "/gut");
    const int before = settingsFilesParsed();
    EXPECT_EQ(GetSetting(kApp, "Abschnitt1", "Zahl"), "1");
    EXPECT_EQ(settingsFilesParsed(), before + 1);
    for (int i = 0; i < 30; ++i) {
        use(root + QStringLiteral("/leer%1").arg(i)); // no file there: never parsed
        EXPECT_EQ(GetSetting(kApp, "Global", "Wert", "v"), "v");
        use(root + "/gut");
        EXPECT_EQ(GetSetting(kApp, QStringLiteral("Abschnitt%1").arg(i), "Zahl"), QString::number(i));
    }
    EXPECT_EQ(settingsFilesParsed(), before + 1);

    // The file may not grow: the store fails, the file and the values stay as they were.
    auto* const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit small{64, limit.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
    const qsizetype shown = answers.seen().size();
    answers.answer(1);
    SaveSetting(kApp, "Abschnitt2", "Zahl", "zwei");
    DeleteSetting(kApp, "Abschnitt3", "Zahl");
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, oldHandler);
    // Said once for both failed stores, naming the file.
    ASSERT_EQ(answers.seen().size(), shown + 1);
    EXPECT_TRUE(answers.seen().last().text.contains(root + "/gut/Quandor/Kivra.ini"))
        << answers.seen().last().text.toStdString();
    EXPECT_EQ(GetSetting(kApp, "Abschnitt2", "Zahl"), "2");
    EXPECT_EQ(GetSetting(kApp, "Abschnitt3", "Zahl"), "3");
    EXPECT_EQ(test::readFileBytes(root + "/gut/Quandor/Kivra.ini"), good);
    EXPECT_EQ(settingsFilesParsed(), before + 1);
    // A store that succeeds afterwards is written as usual.
    SaveSetting(kApp, "Abschnitt2", "Zahl", "zwei");
    EXPECT_TRUE(test::readFileBytes(root + "/gut/Quandor/Kivra.ini").contains("Zahl=zwei"));
    qputenv("XDG_CONFIG_HOME", saved);
}

// Two programs storing at once, one of them a new data folder among many window places: each
// store reads the file under the other's lock, so every value either one stored is there after.
TEST(Registry, TwoProgramsStoringAtOnceKeepEachOthersValues) {
    writeIni("[Global]\nDBPath=/alt\n");
    constexpr int kStores = 150;
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (const char* program : {"A", "B"}) {
        const pid_t pid = test::forkChild();
        if (pid == 0) {
            ::alarm(60);
            ::close(gate[1]);
            char go = 0;
            // Both begin when the gate opens.
            if (::read(gate[0], &go, 1) < 0) ::_exit(2);
            for (int i = 0; i < kStores; ++i) {
                SaveSetting(kApp, "Fenster", QStringLiteral("%1%2").arg(program).arg(i), QString::number(i));
                if (i == kStores / 2 && program[0] == 'A') SaveSetting(kApp, "Global", "DBPath", "/neu");
            }
            ::_exit(0);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (const pid_t pid : children) {
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    restart();
    EXPECT_EQ(GetSetting(kApp, "Global", "DBPath"), "/neu");
    QStringList lost;
    for (const char* program : {"A", "B"})
        for (int i = 0; i < kStores; ++i) {
            const QString key = QStringLiteral("%1%2").arg(program).arg(i);
            if (GetSetting(kApp, "Fenster", key) != QString::number(i)) lost.append(key);
        }
    EXPECT_TRUE(lost.isEmpty()) << lost.join(' ').toStdString();
}

// A lock that is not to be had in time, or not to be had at all: the store does not wait for
// ever, the value holds in this run, the user hears once why it is not in the file, and the
// next store once the lock is free writes it too.
TEST(Registry, AStoreWithoutTheLockKeepsItsChangeForTheNextOne) {
    writeIni("[Global]\nA=1\n");
    const QString lockPath = test::configFolder() + "/Quandor/.Kivra.ini.kivlock";
    const QByteArray lockName = QFile::encodeName(lockPath);
    const QString busy = "Die Einstellungen konnten nicht gespeichert werden: Ein anderes Programm hält die "
                         "Sperrdatei '" +
                         lockPath +
                         "' seit über zwei Sekunden. Die Änderungen werden beim nächsten "
                         "Speichern geschrieben.";
    const QString foreign = "Die Einstellungen konnten nicht gespeichert werden: Die Sperrdatei '" +
                            lockPath +
                            "' gehört nicht diesem Benutzer oder ist keine gewöhnliche Datei. Die Änderungen "
                            "bleiben nur bis zum Ende des Programms erhalten.";
    enum Obstacle { HeldLock, Link, OtherAccount };
    const struct {
        Obstacle obstacle;
        QString message;
    } cases[] = {{HeldLock, busy}, {Link, foreign}, {OtherAccount, foreign}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.obstacle);
        ++round;
        // Handing the lock file to another account needs root; the suite also runs as a plain user.
        if (c.obstacle == OtherAccount && ::geteuid() != 0) continue;
        int held = -1;
        if (c.obstacle == HeldLock) {
            held = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_EQ(::flock(held, LOCK_EX), 0);
        } else {
            ::unlink(lockName.constData());
            if (c.obstacle == Link) ASSERT_EQ(::symlink("/tmp/fremd", lockName.constData()), 0);
            if (c.obstacle == OtherAccount) {
                test::writeFileBytes(lockPath, "");
                ASSERT_EQ(::chown(lockName.constData(), 65534, 65534), 0);
            }
        }
        const QByteArray before = test::readFileBytes(iniPath());
        test::ScriptedAnswerer answers;
        answers.answer(1);
        {
            // Every reading of the clock lies half a second after the one before.
            test::RunningTicks ticks(500);
            SaveSetting(kApp, "Global", QStringLiteral("Wert%1").arg(round), "x");
            SaveSetting(kApp, "Global", QStringLiteral("Noch%1").arg(round), "y");
        }
        ASSERT_EQ(answers.seen().size(), 1);
        EXPECT_EQ(answers.seen()[0].text, c.message);
        EXPECT_EQ(test::readFileBytes(iniPath()), before);
        EXPECT_EQ(GetSetting(kApp, "Global", QStringLiteral("Wert%1").arg(round)), "x");

        if (held >= 0) ::close(held);
        ::unlink(lockName.constData());
        SaveSetting(kApp, "Global", "A", QString::number(round + 1));
        restart();
        EXPECT_EQ(GetSetting(kApp, "Global", QStringLiteral("Wert%1").arg(round)), "x");
        EXPECT_EQ(GetSetting(kApp, "Global", QStringLiteral("Noch%1").arg(round)), "y");
        EXPECT_EQ(GetSetting(kApp, "Global", "A"), QString::number(round + 1));
        struct stat lock {};
        ASSERT_EQ(::lstat(lockName.constData(), &lock), 0);
        EXPECT_TRUE(S_ISREG(lock.st_mode));
        EXPECT_EQ(lock.st_mode & 07777, 0600u);
        EXPECT_EQ(lock.st_uid, ::geteuid());
    }
}

// A store kept in memory while another program holds the settings' lock: the program's end makes
// a last, longer attempt, waiting on the lock itself. Released while it waits, the values are
// written; held past the end, the box and the log name every value that is lost.
TEST(Registry, ValuesKeptFromTheFileByAHeldLockAreWrittenAtTheEndOrNamedAsLost) {
    const QString lockPath = test::configFolder() + "/Quandor/.Kivra.ini.kivlock";
    const QByteArray lockName = QFile::encodeName(lockPath);
    enum Holder { ReleasedBefore, ReleasedWhileTheEndWaits, HeldPastTheEnd };
    const struct {
        Holder holder;
        bool kept;
    } cases[] = {{ReleasedBefore, true}, {ReleasedWhileTheEndWaits, true}, {HeldPastTheEnd, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holder);
        writeIni("[Global]\nA=1\n");
        const int held = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        struct stat lock {};
        ASSERT_EQ(::fstat(held, &lock), 0);
        {
            test::ScriptedAnswerer answers;
            answers.answer(1);
            // Each reading of the clock past the store's wait: it gives up at once.
            test::RunningTicks ticks(2500);
            SaveSetting(kApp, "Optionen", "DBPath", "/home/neu/Kartei");
            DeleteSetting(kApp, "Global", "A");
            ASSERT_EQ(answers.seen().size(), 1);
            EXPECT_TRUE(answers.seen()[0].text.endsWith("beim nächsten Speichern geschrieben."));
        }
        if (c.holder == ReleasedBefore) ::close(held);
        // Lets go of the lock once the end's wait for it stands in the lock's queue, as the
        // system lists it: a wait that only looked from time to time would never be found there.
        std::thread releaser;
        if (c.holder == ReleasedWhileTheEndWaits)
            releaser = std::thread([held, &lock] {
                const QByteArray inode = ':' + QByteArray::number(quint64(lock.st_ino)) + ' ';
                for (;;) {
                    QFile locks("/proc/locks");
                    if (locks.open(QIODevice::ReadOnly)) {
                        const QList<QByteArray> lines = locks.readAll().split('\n');
                        if (std::any_of(lines.cbegin(), lines.cend(), [&inode](const QByteArray& line) {
                                return line.contains("->") && line.contains("FLOCK") && line.contains(inode);
                            }))
                            break;
                    }
                    ::usleep(1000);
                }
                ::close(held);
            });
        QStringList lost;
        {
            test::ScriptedAnswerer answers;
            if (!c.kept) answers.answer(1);
            // Held past the end: the clock runs the end's wait out at once.
            std::optional<test::RunningTicks> ticks;
            if (c.holder == HeldPastTheEnd) ticks.emplace(16000);
            lost = writeSettingsAtEnd(c.holder == HeldPastTheEnd ? 15000 : 600000);
            if (releaser.joinable()) releaser.join();
            if (!c.kept) {
                ASSERT_EQ(answers.seen().size(), 1);
                EXPECT_EQ(
                    answers.seen()[0].text,
                    "Die Einstellungen konnten beim Beenden nicht gespeichert werden: Ein anderes Programm "
                    "hält die Sperrdatei '" +
                        lockPath +
                        "' seit über 15 Sekunden.\r\n\r\nDiese Werte gehen verloren:\r\n\r\n"
                        "Optionen\\DBPath = /home/neu/Kartei\r\nGlobal\\A (entfernt)");
            }
        }
        const QString text = iniText();
        if (c.kept) {
            EXPECT_EQ(lost, QStringList());
            EXPECT_TRUE(text.contains("DBPath=/home/neu/Kartei")) << text.toStdString();
            EXPECT_FALSE(text.contains("A=1")) << text.toStdString();
        } else {
            EXPECT_EQ(lost, QStringList({"Optionen\\DBPath = /home/neu/Kartei", "Global\\A (entfernt)"}));
            EXPECT_EQ(text, "[Global]\nA=1\n");
            // This run goes on: the values are written once the lock is free.
            ::close(held);
            EXPECT_EQ(writeSettingsAtEnd(0), QStringList());
        }
    }
}

// A settings folder made read-only with all it holds, its lock file among them: the store is
// refused for what it is, a folder that cannot be written, not blamed on the lock file's owner.
// Run as an account without the rights of root, which no folder refuses.
TEST(Registry, AReadOnlySettingsFolderIsNamedAsTheReasonNotItsLockFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as an unprivileged account";
    int told[2];
    ASSERT_EQ(::pipe(told), 0);
    const pid_t pid = test::forkChild();
    if (pid == 0) {
        ::close(told[0]);
        QByteArray box;
        if (test::becomeGroupMember()) {
            QByteArray home = "/tmp/kivra-nurlesen-XXXXXX";
            if (::mkdtemp(home.data())) {
                const QString folder = QFile::decodeName(home) + "/Quandor";
                ::setenv("XDG_CONFIG_HOME", home.constData(), 1);
                QDir().mkpath(folder);
                test::writeFileBytes(folder + "/Kivra.ini", "[Global]\nA=1\n");
                test::writeFileBytes(folder + "/.Kivra.ini.kivlock", "");
                for (const char* name : {"/Kivra.ini", "/.Kivra.ini.kivlock", ""})
                    ::chmod(QFile::encodeName(folder + name).constData(), *name ? 0400 : 0500);
                test::ScriptedAnswerer answers;
                answers.answer(1);
                SaveSetting(kApp, "Global", "A", "2");
                box = answers.seen().isEmpty() ? "-" : answers.seen()[0].text.toUtf8();
                ::chmod(QFile::encodeName(folder).constData(), 0700);
                QDir(QFile::decodeName(home)).removeRecursively();
            }
        }
        (void)!::write(told[1], box.constData(), static_cast<size_t>(box.size()));
        ::_exit(0);
    }
    ::close(told[1]);
    QByteArray box;
    char buffer[4096];
    for (ssize_t n; (n = ::read(told[0], buffer, sizeof buffer)) > 0;)
        box.append(buffer, n);
    ::close(told[0]);
    ::waitpid(pid, nullptr, 0);
    const QString text = QString::fromUtf8(box);
    if (text.isEmpty()) GTEST_SKIP() << "the system refuses a second account here";
    EXPECT_TRUE(text.startsWith(
        "Die Einstellungen konnten nicht gespeichert werden: Die Datei '/tmp/kivra-nurlesen-"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("/Quandor/Kivra.ini' kann nicht geschrieben werden: Keine Berechtigung."))
        << text.toStdString();
}
