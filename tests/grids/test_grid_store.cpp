// The list settings store of the main lists and the delivered layouts of Listen.def.

#include "common/comFolders.h"
#include "common/comLogFile.h"
#include "common/comRegistry.h"
#include "grids/comTDBGridLayout.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace kivra;

namespace {

const QString kApp = QStringLiteral("Kivra");
const QString kList = QStringLiteral("Personenliste");

// A missing key comes back as "<fehlt>", which no test stores, so a comparison shows at once
// whether the key exists. A blank stored value gives the same answer, so a test that must tell
// blank from missing looks into the file with iniText instead.
QString stored(const QString& section, const QString& key) {
    return GetSetting(kApp, section, key, QStringLiteral("<fehlt>"));
}

// The keys of a section as the settings file holds them, read back from the file.
QString iniText() {
    // Goes round GetSetting: in debug mode a read through the service writes the value back, so
    // asking that way would create the very line being looked for.
    return QString::fromUtf8(test::readFileBytes(settingsFilePath(kApp)));
}

// The bytes land unchanged where loadListDefaults looks for the file, so a test decides the
// encoding, byte order mark and line ends itself.
void writeListenDef(const QByteArray& bytes) {
    test::writeFileBytes(getStartFolder() + QStringLiteral("/Listen.def"), bytes);
}

// Code points up to U+00FF become the byte of the same number, so "ü" (U+00FC) is written as FC; a
// character beyond that turns into '?'.
QByteArray cp1252(const QString& text) {
    QByteArray out;
    for (QChar c : text)
        out.append(static_cast<char>(c.unicode() <= 255 ? c.unicode() : '?'));
    return out;
}

// Sets the global debugAtStart for the length of a scope. The destructor puts the old value back
// even when a test leaves early, so debug mode does not leak into the tests that run afterwards.
struct DebugStart {
    explicit DebugStart(bool on) : before(debugAtStart) { debugAtStart = on; }
    ~DebugStart() { debugAtStart = before; }
    bool before;
};

} // namespace

TEST(GridStore, TextKeysWriteTheirDefaultUnlessNoInit) {
    comTDBGridLayout layout;
    layout.setSection(kList);
    // With no key stored, the default is both the answer and the value written, which the next
    // check reads back.
    EXPECT_EQ(layout.GridGetSetting(QStringLiteral("MarqueeStyle"), QStringLiteral("3")),
              QStringLiteral("3"));
    EXPECT_EQ(stored(kList, QStringLiteral("MarqueeStyle")), QStringLiteral("3"));

    EXPECT_EQ(layout.GridGetSetting(QStringLiteral("Hintergrundfarbe"), QStringLiteral("_NOINIT_")),
              QString());
    EXPECT_FALSE(iniText().contains(QStringLiteral("Hintergrundfarbe")));

    // Blanks count as missing and are overwritten; a default differing in case from the marker
    // is an ordinary default.
    layout.GridSaveSetting(QStringLiteral("Zeile1:Hintergrund"), QStringLiteral("   "));
    EXPECT_EQ(layout.GridGetSetting(QStringLiteral("Zeile1:Hintergrund"), QStringLiteral("FFFFFF")),
              QStringLiteral("FFFFFF"));
    EXPECT_EQ(stored(kList, QStringLiteral("Zeile1:Hintergrund")), QStringLiteral("FFFFFF"));
    EXPECT_EQ(layout.GridGetSetting(QStringLiteral("X"), QStringLiteral("_noinit_")),
              QStringLiteral("_noinit_"));

    // A value stands; delete removes it.
    layout.GridSaveSetting(QStringLiteral("MarqueeStyle"), QStringLiteral("5"));
    EXPECT_EQ(layout.GridGetSetting(QStringLiteral("MarqueeStyle"), QStringLiteral("3")),
              QStringLiteral("5"));
    layout.GridDeleteSetting(QStringLiteral("MarqueeStyle"));
    EXPECT_EQ(stored(kList, QStringLiteral("MarqueeStyle")), QStringLiteral("<fehlt>"));
}

TEST(GridStore, YesNoKeysAreExactAndNeverWritten) {
    comTDBGridLayout layout;
    layout.setSection(kList);
    // Under a true default only the exact "Nein" turns the answer to false; under a false default
    // only the exact "Ja" turns it to true. Anything else, such as "nein", an empty text or
    // "vielleicht", falls back to the default, which is why those rows read true, false.
    const struct {
        const char* value;
        bool underTrue;
        bool underFalse;
    } cases[] = {{"Ja", true, true},  {"Nein", false, false}, {"nein", true, false},
                 {"ja", true, false}, {"", true, false},      {"vielleicht", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        layout.GridSaveSetting(QStringLiteral("Filterbar"), QString::fromLatin1(c.value));
        EXPECT_EQ(layout.GridIsSetting(QStringLiteral("Filterbar"), true), c.underTrue);
        EXPECT_EQ(layout.GridIsSetting(QStringLiteral("Filterbar"), false), c.underFalse);
    }
    // The key has not been stored here, so the default answers. Unlike GridGetSetting with an
    // ordinary default, the question leaves no line behind, which the file check confirms.
    EXPECT_FALSE(layout.GridIsSetting(QStringLiteral("Rahmen"), false));
    EXPECT_FALSE(iniText().contains(QStringLiteral("Rahmen")));
    layout.GridSetSetting(QStringLiteral("Rahmen"), false);
    EXPECT_EQ(stored(kList, QStringLiteral("Rahmen")), QStringLiteral("Nein"));
    layout.GridSetSetting(QStringLiteral("Rahmen"), true);
    EXPECT_EQ(stored(kList, QStringLiteral("Rahmen")), QStringLiteral("Ja"));
}

TEST(GridStore, BeforeASectionIsSetTheEmptySectionIsUsed) {
    comTDBGridLayout layout;
    // There is no setSection call before this: the value goes under the empty section name and
    // does not show up under a named list.
    layout.GridSaveSetting(QStringLiteral("Zeilenlinien"), QStringLiteral("Nein"));
    EXPECT_EQ(stored(QString(), QStringLiteral("Zeilenlinien")), QStringLiteral("Nein"));
    EXPECT_EQ(stored(kList, QStringLiteral("Zeilenlinien")), QStringLiteral("<fehlt>"));
}

TEST(GridStore, InDebugModeTheSettingsServiceWritesBackWhatIsRead) {
    DebugStart debug(true);
    comTDBGridLayout layout;
    layout.setSection(kList);
    // The same call leaves no line in the file outside debug mode; here the empty answer itself is
    // written, as "Hintergrundfarbe=".
    EXPECT_EQ(layout.GridGetSetting(QStringLiteral("Hintergrundfarbe"), QStringLiteral("_NOINIT_")),
              QString());
    EXPECT_TRUE(layout.GridIsSetting(QStringLiteral("Rahmen"), true));
    // Taken once after both reads and from the file, because stored() would itself write in this
    // mode.
    const QString ini = iniText();
    EXPECT_TRUE(ini.contains(QStringLiteral("Rahmen=Ja"))) << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("Hintergrundfarbe="))) << ini.toStdString();
}

TEST(ListenDef, SeedsTheSectionByTheFileRules) {
    // In the first file only entries under [Personenliste] count, and of those "B" fails for the
    // blanks around its equals sign and "C" for its second one, while "Toolbar" is stored blank
    // and "D" survives the blanks outside its quotes. In the second a lone CR ends a line too, so
    // "C" is found. In the third [Vorlage] comes first, so its "A" is overwritten by the list's
    // own "eigen", while "B" keeps "vorlage".
    const struct {
        const char* what;
        QByteArray file;
        QString sCopy;
        bool answer;
        QList<std::pair<QString, QString>> expected; // key, value ("<fehlt>": not stored)
    } cases[] = {
        {"comment, blanks around =, a name with a section separator, other sections",
         "; Kommentar \"A\"=\"1\"\r\n\"B\"=\"vorher\"\r\n[Personenliste]\r\n\"A\"=\"1\"\r\n\"B\" = \"2\"\r\n"
         "\"C\"=\"3\"=\"4\"\r\n\"..\\Global\\DBPath\"=\"/tmp\"\r\n\"x/y\"=\"1\"\r\n\"\"=\"5\"\r\n"
         "\"Toolbar\"=\"\"\r\n  \"D\"=\"Grün\"  \r\n[Andere]\r\n\"E\"=\"6\"\r\n",
         QString(),
         true,
         {{"A", "1"}, {"B", "<fehlt>"}, {"C", "<fehlt>"}, {"Toolbar", ""}, {"D", "Grün"}, {"E", "<fehlt>"}}},
        {"LF line ends keep the first character of every line",
         "; Kommentar\n[Personenliste]\n\"A\"=\"1\"\n\"B\"=\"2\"\r\"C\"=\"3\"\n",
         QString(),
         true,
         {{"A", "1"}, {"B", "2"}, {"C", "3"}}},
        {"a section met again later is not read; the copy's section is read in file order",
         "[Vorlage]\r\n\"A\"=\"vorlage\"\r\n\"B\"=\"vorlage\"\r\n[Personenliste]\r\n\"A\"=\"eigen\"\r\n["
         "Dritte]\r\n"
         "[Personenliste]\r\n\"C\"=\"spaet\"\r\n",
         QStringLiteral("Vorlage"),
         true,
         {{"A", "eigen"}, {"B", "vorlage"}, {"C", "<fehlt>"}}},
        {"headers match exactly; [] matches the empty copy name",
         "[personenliste]\r\n\"A\"=\"klein\"\r\n[]\r\n\"B\"=\"leer\"\r\n",
         QString(),
         true,
         {{"A", "<fehlt>"}, {"B", "leer"}}},
        {"no matching header", "[Andere]\r\n\"A\"=\"1\"\r\n", QString(), false, {{"A", "<fehlt>"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The settings outlive a round: the second file stores "C" as "3", and the third expects
        // "C" to be missing, so leftovers have to go first.
        for (const char* key : {"A", "B", "C", "D", "E", "Toolbar"})
            DeleteSetting(kApp, kList, QString::fromLatin1(key));
        // The first file has an entry named "..\Global\DBPath". Clearing the real key beforehand
        // lets the check at the end of the round show whether that name reached out of its own
        // section.
        DeleteSetting(kApp, QStringLiteral("Global"), QStringLiteral("DBPath"));
        writeListenDef(cp1252(QString::fromUtf8(c.file)));
        comTDBGridLayout layout;
        layout.setSection(kList);
        // The answer tells whether a header matched. The fourth file gets true only through "[]",
        // since "[personenliste]" differs in case from the list's name.
        EXPECT_EQ(layout.loadListDefaults(c.sCopy), c.answer);
        for (const auto& [key, value] : c.expected) {
            // A blank value reads as missing; the file shows it was stored.
            if (value.isEmpty())
                EXPECT_TRUE(iniText().contains(
                    QRegularExpression(QStringLiteral("\\n") + key + QStringLiteral("=\\r?\\n"))))
                    << key.toStdString();
            else
                EXPECT_EQ(stored(kList, key), value) << key.toStdString();
        }
        EXPECT_EQ(stored(QStringLiteral("Global"), QStringLiteral("DBPath")), QStringLiteral("<fehlt>"));
    }
}

TEST(ListenDef, ALongLineIsCutAt255AndTwoCharactersDropped) {
    // 255 characters: the key line up to the cut; the two after it are dropped and the rest is
    // a line of its own.
    const QString head = QStringLiteral("\"A\"=\"");
    // head has 5 characters, so 250 letters fill the line to exactly 255. The cut falls within the
    // value, which therefore has no closing quote, and still all 250 letters are expected in the
    // store.
    const QString first = head + QString(255 - head.size(), QLatin1Char('a'));
    const QString rest = QStringLiteral("\"B\"=\"2\"");
    writeListenDef(cp1252(QStringLiteral("[Personenliste]\r\n") + first + QStringLiteral("xy") + rest +
                          QStringLiteral("\r\n")));
    comTDBGridLayout layout;
    layout.setSection(kList);
    EXPECT_TRUE(layout.loadListDefaults(QString()));
    EXPECT_EQ(stored(kList, QStringLiteral("A")), QString(255 - head.size(), QLatin1Char('a')));
    // Shows that exactly "xy" went: with one character fewer dropped the line would begin with
    // "y", with one more it would lack its opening quote.
    EXPECT_EQ(stored(kList, QStringLiteral("B")), QStringLiteral("2"));
}

TEST(ListenDef, Utf16WithByteOrderMarkReadsLikeTheCodePageFile) {
    const QString text = QStringLiteral("[Personenliste]\r\n\"A\"=\"Grün\"\r\n\"Toolbar\"=\"Mini\"\r\n");
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        // Low byte first, to match the FF FE mark at the start: "ü" (U+00FC) becomes FC 00.
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    writeListenDef(bytes);
    comTDBGridLayout layout;
    layout.setSection(kList);
    EXPECT_TRUE(layout.loadListDefaults(QString()));
    EXPECT_EQ(stored(kList, QStringLiteral("A")), QStringLiteral("Grün"));
    EXPECT_EQ(stored(kList, QStringLiteral("Toolbar")), QStringLiteral("Mini"));
}

TEST(ListenDef, AMissingFileSeedsNothing) {
    QFile::remove(getStartFolder() + QStringLiteral("/Listen.def"));
    comTDBGridLayout layout;
    layout.setSection(kList);
    EXPECT_FALSE(layout.loadListDefaults(QString()));
}

TEST(ListenDef, AFileWithoutAnyListIsNamedOnceAndSeedsNothing) {
    QByteArray noise;
    for (int i = 0; i < 4096; ++i)
        noise.append(char((i * 131 + 7) % 251));
    const QString path = getStartFolder() + QStringLiteral("/Listen.def");
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"Zufallsbytes", noise}, {"leer", QByteArray()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeListenDef(c.bytes);
        // A fresh answerer for each file, so seen() counts the messages of this round alone. The
        // second file brings its own message: the notice is held back for another list on the same
        // file, not for good once given.
        test::ScriptedAnswerer answers;
        answers.answer(1);
        // Every list that opens reads the file; the user hears of it once.
        for (const QString& section : {kList, QStringLiteral("ReferenzPersonenliste")}) {
            comTDBGridLayout layout;
            layout.setSection(section);
            EXPECT_FALSE(layout.loadListDefaults(QString()));
            EXPECT_EQ(stored(section, QStringLiteral("Column01")), QStringLiteral("<fehlt>"));
        }
        ASSERT_EQ(answers.seen().size(), 1);
        EXPECT_EQ(
            answers.seen()[0].text,
            QStringLiteral("Die Listendefinitionsdatei '") + QDir::cleanPath(path) +
                QStringLiteral("' ist beschädigt: Sie enthält keinen Abschnitt einer Liste.\r\nDie "
                               "Listen erhalten daher nicht ihre gelieferten Spalten. Kopieren Sie die "
                               "mit dem Programm gelieferte Datei zurück oder stellen Sie sie aus einer "
                               "Datensicherung wieder her."));
    }
}

TEST(ListenDef, TheDeliveredFileSeedsBothPersonLists) {
    const QByteArray delivered =
        test::readFileBytes(QStringLiteral(KIVRA_SOURCE_DIR "/resources/program/Listen.def"));
    ASSERT_FALSE(delivered.isEmpty());
    // Windows-1252 with CR LF, no line longer than 255 bytes.
    EXPECT_FALSE(delivered.contains("\xC3\xBC"));
    // The split leaves the CR on the piece, so 255 characters plus CR make the 256 allowed here.
    // The piece after the last line end is empty and is let off the CR check.
    for (const QByteArray& line : delivered.split('\n')) {
        EXPECT_LE(line.size(), 256);
        if (!line.isEmpty()) {
            EXPECT_TRUE(line.endsWith('\r'));
        }
    }
    writeListenDef(delivered);
    for (const QString& section : {kList, QStringLiteral("ReferenzPersonenliste")}) {
        SCOPED_TRACE(section.toStdString());
        comTDBGridLayout layout;
        layout.setSection(section);
        EXPECT_TRUE(layout.loadListDefaults(QString()));
        EXPECT_EQ(stored(section, QStringLiteral("Column01")), QStringLiteral("Name|SUCHCODE|Text|2500"));
        EXPECT_EQ(stored(section, QStringLiteral("Column04")),
                  QStringLiteral("Geburtstag|GEBURTSTAG|Datum|1200|ZelleGrün:TagMonat"));
        EXPECT_EQ(stored(section, QStringLiteral("Column06")),
                  QStringLiteral("Stammbaum|KIVRAUM|Ja/Nein|900"));
        EXPECT_EQ(stored(section, QStringLiteral("Column07")), QStringLiteral("Land-PLZ|_LANDPLZ|Text|1000"));
        // Pins the end of the column list: an eighth column in the delivered file would show up
        // here.
        EXPECT_EQ(stored(section, QStringLiteral("Column08")), QStringLiteral("<fehlt>"));
        EXPECT_EQ(stored(section, QStringLiteral("Toolbar")), QStringLiteral("Mini"));
        EXPECT_EQ(stored(section, QStringLiteral("RowMark1")), QStringLiteral("GEBURTSTAG||=|TagMonat|Fett"));
    }
}
