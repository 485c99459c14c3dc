#include "common/comLogFile.h"
#include "common/comRegistry.h"
#include "common/comSetting.h"
#include "commonTestHelpers.h"
#include "support/ScriptedAnswerer.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <gtest/gtest.h>

using namespace kivra;

namespace {
const QString kApp = QStringLiteral("Kivra");
QString iniPath() {
    return test::configFolder() + QStringLiteral("/Quandor/Kivra.ini");
}
QString iniText() {
    return QString::fromUtf8(test::readFileBytes(iniPath()));
}
void writeIni(const char* text) {
    QDir().mkpath(test::configFolder() + QStringLiteral("/Quandor"));
    test::writeFileBytes(iniPath(), text);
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

TEST(Registry, AStoreThatCannotBeWrittenGivesDefaultsSilently) {
    // A file where the folder should be: nothing can be created below it.
    QDir().mkpath(test::configFolder());
    test::writeFileBytes(test::configFolder() + "/Quandor", "kein Ordner");
    SaveSetting(kApp, "Global", "Wert", "x");
    DeleteSetting(kApp, "Global", "Wert");
    EXPECT_EQ(GetSetting(kApp, "Global", "Wert", "d"), "d");
    EXPECT_TRUE(getPropertyBool("Exit", true));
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
    EXPECT_EQ(iniText(), "[Eigenschaften]\nExit=Ja\n\n[Global]\nDBPath=/daten\nFehlersuche=Nein\nVersion=\n");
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
