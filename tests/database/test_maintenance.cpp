#include "common/comModal.h"
#include "common/comRegistry.h"
#include "database/comDBMMaintenance.h"
#include "database/comPrimaryKey.h"
#include "platform/dao/OwnFilesVfs.h"
#include "platform/variant/comTempFiles.h"
#include "platform/variant/comWholeFile.h"
#include "platform/variant/comWorkFolder.h"
#include "support/AccessLists.h"
#include "support/DbFixture.h"
#include "support/ForkedChild.h"
#include "support/LogCapture.h"
#include "support/OtherAccount.h"
#include "support/ScriptedAnswerer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

using namespace kivra;
using namespace kivra::test;

namespace {

class DatabaseCheck : public testing::Test {
public:
    void SetUp() override {
        db = openFreshDatabase();
        makeCounterTable(db);
        // Persons: their own key numbered by a counter, and the parents' keys, which repeat.
        makeTable(
            db, "PERSONEN",
            {{"KEY", dao::dbLong}, {"NAME", dao::dbText, 50}, {"VKEY", dao::dbLong}, {"MKEY", dao::dbLong}},
            {"KEY", "VKEY", "MKEY"});
        makeTable(db, "BACKUP", {{"BAKKEY", dao::dbLong}, {"JOBKEY", dao::dbLong}}, {"BAKKEY", "JOBKEY"},
                  true);
        makeTable(db, "ORTE", {{"PLZ", dao::dbText, 10}, {"ORT", dao::dbText, 50}}, {"PLZ"});
        addPerson(1, 0, 0);
        addPerson(2, 1, 0);
        addPerson(3, 1, 0);
        addPerson(4, 1, 2);
        for (int set = 1; set <= 3; ++set)
            db->Execute("INSERT INTO BACKUP (BAKKEY, JOBKEY) VALUES (?, 1)", {Variant::fromLong(set)},
                        dao::dbFailOnError);
        comPrimaryKeySetNewValue("KEY", db, 4);
        comPrimaryKeySetNewValue("BAKKEY", db, 3);
    }
    void TearDown() override { closeHandles(); }

    void addPerson(qint32 key, qint32 father, qint32 mother) {
        db->Execute("INSERT INTO PERSONEN (KEY, NAME, VKEY, MKEY) VALUES (?, 'P', ?, ?)",
                    {Variant::fromLong(key), Variant::fromLong(father), Variant::fromLong(mother)},
                    dao::dbFailOnError);
    }
    void addIndex(const QString& table, const QString& name, const QString& field) {
        dao::TableDef def = db->TableDefs(table);
        dao::Index index = def.CreateIndex(name);
        index.AppendField(field);
        def.AppendIndex(index);
    }
    bool logOpened() const {
        return openedUrls().contains(QUrl::fromLocalFile(programFolder() + "/general.log"));
    }

    dao::DatabasePtr db;
    LogCapture logs;
};

} // namespace

TEST_F(DatabaseCheck, ASoundDatabaseWithRepeatingParentAndJobKeysIsSound) {
    // An index over several columns carries a name of its own.
    dao::TableDef persons = db->TableDefs("PERSONEN");
    dao::Index byName = persons.CreateIndex("NAMEVATER");
    byName.AppendField("NAME");
    byName.AppendField("VKEY");
    persons.AppendIndex(byName);
    ScriptedAnswerer answers;
    answers.answer(1);
    EXPECT_TRUE(comDBMCheckDatabase(db, true, "USTSATZ|"));
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(answers.seen()[0].text, "Die Datenbank scheint völlig in Ordnung zu sein!");
    EXPECT_EQ(answers.seen()[0].icon, QMessageBox::Information);
    EXPECT_FALSE(logOpened());
    const QStringList log = logs.general();
    EXPECT_TRUE(log.contains("Die Tabellen der Datenbank '" + db->Name() + "' werden geprüft..."));
    EXPECT_TRUE(log.contains("- Index 'VKEY' in Tabelle 'PERSONEN' vorhanden."));
    EXPECT_TRUE(log.contains("- Index 'NAMEVATER' in Tabelle 'PERSONEN' vorhanden."));
    EXPECT_TRUE(log.contains("- Der nächste Schlüssel ist # 5"));
    EXPECT_TRUE(log.contains("- Der nächste Schlüssel ist # 4"));
    EXPECT_TRUE(log.contains("Die Tabelle 'ORTE' scheint in Ordnung zu sein!"));
}

// Keys another tool stored that name no row (2.5 beside 2, two beyond 32 bits, Null twice) are
// compared as stored: none of them is a second key 2 or 0.
TEST_F(DatabaseCheck, KeysThatNameNoRowAreNoDuplicates) {
    for (const Variant& key :
         {Variant(2.5), Variant(4294967296.0), Variant(4294967297.0), Variant::null(), Variant::null()})
        db->Execute("INSERT INTO PERSONEN (KEY, NAME) VALUES (?, 'P')", {key}, dao::dbFailOnError);
    ScriptedAnswerer answers;
    answers.answer(1);
    // Keys beyond 32 bits leave the counter no next key, which the check says; none is defective.
    EXPECT_FALSE(comDBMCheckDatabase(db, true, "USTSATZ|"));
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_TRUE(answers.seen()[0].text.startsWith("Die Tabellen der Datenbank scheinen in Ordnung zu sein."));
    for (const QString& line : logs.general())
        EXPECT_FALSE(line.contains("Doppelter Schlüssel")) << line.toStdString();
}

TEST_F(DatabaseCheck, FindingsNameTheirTableInTheLogAndInOneMessage) {
    const struct {
        const char* title;
        std::function<void(DatabaseCheck&)> damage;
        QStringList findings;
        const char* message;
        int icon;
    } cases[] = {
        {"duplicate key",
         [](DatabaseCheck& t) {
             t.addPerson(3, 0, 0);
             t.addPerson(4, 0, 0);
         },
         {"Schwerer Fehler in Tabelle 'PERSONEN': Doppelter Schlüssel 3 vorhanden!"},
         "Die Tabelle 'PERSONEN' ist defekt! Bitte entweder eine Datensicherung zurückspielen oder die "
         "Datenbank "
         "versuchen zu reparieren.",
         QMessageBox::Warning},
        {"two findings in one table",
         [](DatabaseCheck& t) {
             t.addIndex("PERSONEN", "ALTNAME", "NAME");
             t.addPerson(2, 0, 0);
         },
         {"- Ungültiger Index 'ALTNAME' in Tabelle 'PERSONEN'!",
          "Schwerer Fehler in Tabelle 'PERSONEN': Doppelter Schlüssel 2 vorhanden!"},
         "Die Tabellen 'PERSONEN, PERSONEN' sind defekt! Bitte entweder eine Datensicherung zurückspielen "
         "oder "
         "die Datenbank versuchen zu reparieren.",
         QMessageBox::Critical},
        {"two tables",
         [](DatabaseCheck& t) {
             t.addIndex("ORTE", "ALTORT", "ORT");
             t.addIndex("BACKUP", "ALTJOB", "JOBKEY");
         },
         {"- Ungültiger Index 'ALTORT' in Tabelle 'ORTE'!",
          "- Ungültiger Index 'ALTJOB' in Tabelle 'BACKUP'!"},
         "Die Tabellen 'BACKUP, ORTE' sind defekt! Bitte entweder eine Datensicherung zurückspielen oder die "
         "Datenbank versuchen zu reparieren.",
         QMessageBox::Critical},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        TearDown();
        QFile::remove(dataFolder() + "/kivra.mdb");
        SetUp();
        logs.clear();
        openedUrls().clear();
        c.damage(*this);
        ScriptedAnswerer answers;
        answers.answer(1);
        EXPECT_FALSE(comDBMCheckDatabase(db, true, "USTSATZ|"));
        ASSERT_EQ(answers.seen().size(), 1);
        EXPECT_EQ(answers.seen()[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(answers.seen()[0].icon, c.icon);
        const QStringList log = logs.general();
        for (const QString& finding : c.findings)
            EXPECT_EQ(log.count(finding), 1) << finding.toStdString();
        EXPECT_TRUE(logOpened());
    }
}

// A key another tool stored at or beyond the largest 32-bit number leaves the counter no next key:
// the check names that key, as the refusal of a new person does, and calls the table neither
// defective nor the database in order.
TEST_F(DatabaseCheck, AStoredKeyThatLeavesNoNextOneIsNamedByTheCheckAndTheRefusalAlike) {
    const struct {
        const char* what;
        const char* sql; // run by sqlite3 itself, its checks off
        const char* key;
    } cases[] = {
        {"a key beyond 32 bits", "INSERT INTO PERSONEN (KEY, NAME) VALUES (2147483648, 'fremd')",
         "2147483648"},
        {"the largest key", "INSERT INTO PERSONEN (KEY, NAME) VALUES (2147483647, 'fremd')", "2147483647"},
        {"a text of digits", "INSERT INTO PERSONEN (KEY, NAME) VALUES ('3000000000', 'fremd')", "3000000000"},
        {"a fraction above the largest key",
         "INSERT INTO PERSONEN (KEY, NAME) VALUES (2147483646.5, 'fremd')", "2147483646,5"},
        {"the counter at the largest key", "UPDATE NUMMERN SET KeyValue = 2147483647 WHERE KEYNAME = 'KEY'",
         "2147483647"},
        {"a counter beyond 32 bits", "UPDATE NUMMERN SET KeyValue = 5e9 WHERE KEYNAME = 'KEY'", "5000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        QFile::remove(dataFolder() + "/kivra.mdb");
        SetUp();
        logs.clear();
        openedUrls().clear();
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(dataFolder() + "/kivra.mdb").constData(), &other),
                  SQLITE_OK);
        // The other tool's own stand-in for the program's collation of texts (the names here are
        // plain capitals, which both order alike).
        sqlite3_create_collation(other, "GERMAN", SQLITE_UTF8, nullptr,
                                 [](void*, int n1, const void* a, int n2, const void* b) {
                                     const int c = std::memcmp(a, b, static_cast<size_t>(std::min(n1, n2)));
                                     return c != 0 ? c : n1 - n2;
                                 });
        EXPECT_EQ(sqlite3_exec(other, "PRAGMA ignore_check_constraints = 1", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
        sqlite3_close(other);
        const QString words =
            QStringLiteral("Für 'PERSONEN.KEY' kann kein neuer Schlüssel mehr vergeben werden: "
                           "Der Schlüssel %1 ist bereits vergeben, und ein größerer ist nicht "
                           "möglich.")
                .arg(QLatin1String(c.key));
        ScriptedAnswerer answers;
        answers.answer(1);
        EXPECT_FALSE(comDBMCheckDatabase(db, true, "USTSATZ|"));
        ASSERT_EQ(answers.seen().size(), 1);
        EXPECT_EQ(answers.seen()[0].text,
                  QStringLiteral("Die Tabellen der Datenbank scheinen in Ordnung zu sein.\r\n") + words);
        EXPECT_EQ(answers.seen()[0].icon, QMessageBox::Warning);
        EXPECT_TRUE(logs.general().contains(QStringLiteral("Fehler: ") + words));
        for (const QString& line : logs.general())
            EXPECT_FALSE(line.contains("Schwerer Fehler")) << line.toStdString();
        // A new person is refused with the same words.
        ScriptedAnswerer refusal;
        refusal.answer(1);
        EXPECT_EQ(comPrimaryKeyGetNewValue("KEY", db, "PERSONEN"), 0);
        EXPECT_EQ(refusal.texts(), QStringList{words});
    }
}

// A counter that lags behind the largest key harms nothing: new keys step over the rows, which the
// check says in plain words, calling no table defective. A counter text that is no whole number
// (another tool's, in a column without its type) is read as nothing: no key is handed out over it,
// and the check and the refusal of a new person name it alike.
TEST_F(DatabaseCheck, ALaggingCounterIsToldPlainlyAndACounterTextIsReadStrictly) {
    const struct {
        const char* what;
        const char* counter; // stored as a text; null: the number 2
        const char* message;
        int icon;
        qint32 handedOut;
    } cases[] = {
        {"a counter behind the largest key", nullptr,
         "Die Tabellen der Datenbank scheinen in Ordnung zu sein.\r\nDer Schlüsselzähler für 'PERSONEN.KEY' "
         "steht hinter dem größten Schlüssel der Tabelle; neue Schlüssel werden dennoch darüber vergeben "
         "(der "
         "nächste ist 5). 'Datenbanken reparieren' setzt den Zähler.",
         QMessageBox::Information, 5},
        {"a counter text with a point", "1.000",
         "Die Tabellen der Datenbank scheinen in Ordnung zu sein.\r\nFür 'PERSONEN.KEY' kann kein neuer "
         "Schlüssel vergeben werden: Der Schlüsselzähler hält '1.000', das ist keine ganze Zahl. "
         "'Datenbanken "
         "reparieren' setzt ihn über den größten Schlüssel.",
         QMessageBox::Warning, 0},
        {"a counter text with thousands marks", "2.147.483.646",
         "Die Tabellen der Datenbank scheinen in Ordnung zu sein.\r\nFür 'PERSONEN.KEY' kann kein neuer "
         "Schlüssel vergeben werden: Der Schlüsselzähler hält '2.147.483.646', das ist keine ganze Zahl. "
         "'Datenbanken reparieren' setzt ihn über den größten Schlüssel.",
         QMessageBox::Warning, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        QFile::remove(dataFolder() + "/kivra.mdb");
        SetUp();
        logs.clear();
        if (c.counter) {
            const QString path = db->Name();
            closeHandles();
            ASSERT_TRUE(untypeWholeNumberColumn(path, "NUMMERN", "KeyValue"));
            db = dao::jetWorkspace.OpenDatabase(path);
            globalDatabase = mandantDatabase = db;
            db->Execute("UPDATE NUMMERN SET KeyValue = ? WHERE KEYNAME = 'KEY'", {Variant(c.counter)},
                        dao::dbFailOnError);
        } else {
            comPrimaryKeySetNewValue("KEY", db, 2);
        }
        ScriptedAnswerer answers;
        answers.answer(1);
        EXPECT_EQ(comDBMCheckDatabase(db, true, "USTSATZ|"), c.handedOut != 0);
        ASSERT_EQ(answers.seen().size(), 1);
        EXPECT_EQ(answers.seen()[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(answers.seen()[0].icon, c.icon);
        for (const QString& line : logs.general())
            EXPECT_FALSE(line.contains("Schwerer Fehler")) << line.toStdString();
        ScriptedAnswerer refusal;
        if (!c.handedOut) refusal.answer(1);
        EXPECT_EQ(comPrimaryKeyGetNewValue("KEY", db, "PERSONEN"), c.handedOut);
        EXPECT_EQ(refusal.pending(), 0);
    }
}

TEST_F(DatabaseCheck, AnExemptTableIsReadButItsIndexesAreLeftAlone) {
    makeTable(db, "USTSATZ", {{"SATZ", dao::dbDouble}}, {"SATZ"});
    addIndex("USTSATZ", "ALT", "SATZ");
    ScriptedAnswerer answers;
    answers.answer(1);
    EXPECT_TRUE(comDBMCheckDatabase(db, true, "USTSATZ|"));
    EXPECT_TRUE(logs.general().contains("Die Tabelle 'USTSATZ' scheint in Ordnung zu sein!"));
    EXPECT_FALSE(logs.general().contains("- Ungültiger Index 'ALT' in Tabelle 'USTSATZ'!"));
}

TEST_F(DatabaseCheck, WithoutKeyChecksCountersAndDuplicatesAreNotLookedAt) {
    comPrimaryKeySetNewValue("KEY", db, 1);
    addPerson(2, 0, 0);
    ScriptedAnswerer answers;
    answers.answer(1);
    EXPECT_TRUE(comDBMCheckDatabase(db, false, QString()));
}

// ---- compaction ----------------------------------------------------------------------------

namespace {

class Compaction : public testing::Test {
protected:
    void SetUp() override {
        path = dataFolder() + "/kivra.mdb";
        dao::DatabasePtr db = dao::jetWorkspace.CreateDatabase(path);
        makeTable(db, "PERSONEN", {{"KEY", dao::dbLong}, {"NAME", dao::dbText, 200}}, {"KEY"});
        dao::jetWorkspace.BeginTrans();
        for (int i = 1; i <= 3000; ++i)
            db->Execute("INSERT INTO PERSONEN (KEY, NAME) VALUES (?, ?)",
                        {Variant::fromLong(i), QString(150, QChar('a' + i % 26))}, dao::dbFailOnError);
        dao::jetWorkspace.CommitTrans();
        db->Execute("DELETE FROM PERSONEN WHERE KEY > 100");
        db->Close();
    }
    qint32 persons() {
        dao::DatabasePtr db = dao::jetWorkspace.OpenDatabase(path);
        dao::RecordsetPtr rs = db->OpenRecordset("SELECT COUNT(*) AS N FROM PERSONEN", dao::dbOpenSnapshot);
        const qint32 n = rs->value("N").toLong();
        db->Close();
        return n;
    }
    QString copy() const { return dataFolder() + "/backupCompact_kivra.mdb"; }

    QString path;
    LogCapture logs;
};

} // namespace

TEST_F(Compaction, TheCompactedFileReplacesTheOldOneWhichStaysBesideIt) {
    const qint64 before = QFileInfo(path).size();
    const QByteArray original = readFileBytes(path);
    EXPECT_TRUE(comDBMCompactDatabase("Hauptdatenbank", path));
    EXPECT_LT(QFileInfo(path).size(), before);
    EXPECT_EQ(readFileBytes(copy()), original);
    EXPECT_EQ(persons(), 100);
    EXPECT_EQ(GetSetting("Kivra", "Eigenschaften", "Jet40"), "Ja");
    EXPECT_TRUE(logs.general().contains("Komprimiere Hauptdatenbank '" + path + "'"));
    EXPECT_FALSE(QFileInfo::exists(compactTempPath(path)));
    EXPECT_EQ(comDBMCompactLeftover(path), "");

    // The copy this compaction left gives way to the next one's.
    const QByteArray compacted = readFileBytes(path);
    EXPECT_TRUE(comDBMCompactDatabase("Hauptdatenbank", path));
    EXPECT_EQ(readFileBytes(copy()), compacted);
    EXPECT_EQ(persons(), 100);
}

// The compacted database keeps the rights of the one it replaces, whatever the umask says of
// new files.
TEST_F(Compaction, TheCompactedFileKeepsTheDatabasesRights) {
    const QByteArray name = QFile::encodeName(path);
    for (const auto& c : {std::pair<mode_t, mode_t>{0600, 022}, {0660, 007}, {0644, 077}}) {
        SCOPED_TRACE(c.first);
        ASSERT_EQ(::chmod(name.constData(), c.first), 0);
        const mode_t before = kivra::setUserFileMask(c.second);
        const bool compacted = comDBMCompactDatabase("Hauptdatenbank", path);
        kivra::setUserFileMask(before);
        ASSERT_TRUE(compacted);
        struct stat st {};
        ASSERT_EQ(::stat(name.constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.first);
        EXPECT_EQ(persons(), 100);
    }
}

// ... in a family folder (setgid, with and without the sticky bit) too, whoever of the family made
// the database and whatever the repairing member's umask: the repaired one keeps its mode and
// group, and the other member may still change it (the sqlite3 shell run as that account).
TEST_F(Compaction, ARepairedDatabaseStaysTheFamilysWhoeverMadeIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "a family of two accounts needs root";
    const test::SharedTempFolder base("kivra-familie", 0755);
    ASSERT_TRUE(base.made());
    const QString db = base.path() + "/Kartei/kivra.mdb";
    const QByteArray folder = QFile::encodeName(base.path() + "/Kartei"), name = QFile::encodeName(db);
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    ASSERT_EQ(::chown(folder.constData(), ::geteuid(), test::kFamilyGroup), 0);
    ASSERT_TRUE(QFile::copy(path, db));
    for (const mode_t folderMode : {mode_t(02770), mode_t(03770)}) {
        for (const bool byMember : {false, true}) {
            for (const mode_t mask : {mode_t(022), mode_t(002), mode_t(007), mode_t(077)}) {
                SCOPED_TRACE(QStringLiteral("folder %1, made by %2, umask %3")
                                 .arg(folderMode, 4, 8, QChar('0'))
                                 .arg(byMember ? "the other member" : "the user")
                                 .arg(mask, 3, 8, QChar('0'))
                                 .toStdString());
                ASSERT_EQ(::chmod(folder.constData(), folderMode), 0);
                ASSERT_EQ(::chown(name.constData(), byMember ? test::kGroupMember : ::geteuid(),
                                  test::kFamilyGroup),
                          0);
                ASSERT_EQ(::chmod(name.constData(), 0660), 0);
                const mode_t before = kivra::setUserFileMask(mask);
                const bool compacted = comDBMCompactDatabase("Hauptdatenbank", db);
                kivra::setUserFileMask(before);
                ASSERT_TRUE(compacted);
                struct stat st {};
                ASSERT_EQ(::stat(name.constData(), &st), 0);
                EXPECT_EQ(st.st_mode & 07777, 0660u);
                EXPECT_EQ(st.st_gid, test::kFamilyGroup);
                EXPECT_TRUE(test::memberMayWriteDatabase(db));
            }
        }
    }
}

// ... and its access list: a family member the user shut out of the database is shut out of the
// compacted one, and of the copy beside it (read with getfacl).
TEST_F(Compaction, TheCompactedFileKeepsTheDatabasesAccessList) {
    if (const QString missing = accessListsMissing(dataFolder()); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(setfacl({"-m", "u:1002:---,u:1003:r", path}));
    const QString before = getfacl(path);
    // A default list on the folder that would let account 1002 in on anything made anew there.
    ASSERT_TRUE(setfacl({"-d", "-m", "u:1002:rw", dataFolder()}));
    ASSERT_TRUE(comDBMCompactDatabase("Hauptdatenbank", path));
    EXPECT_EQ(getfacl(path), before);
    EXPECT_EQ(getfacl(copy()), before);
    EXPECT_EQ(persons(), 100);
    ASSERT_TRUE(setfacl({"-k", dataFolder()}));
}

// What another account puts under the hundred names the compaction once wrote beside the
// database (files, folders, pipes, links) neither stops nor holds it: it writes in a folder of
// its own under a name nobody foresees, and what was planted stays as it was.
TEST_F(Compaction, NothingPlantedUnderItsNamesStopsOrHoldsIt) {
    const QString temp = compactTempPath(path);
    const QString elsewhere = dataFolder() + "/anderswo.txt";
    // Another account's thing under each of the hundred names the compaction once took in turn.
    const auto plantAll = [&](const std::function<void(const QByteArray& name, int n)>& make) {
        for (int n = 0; n < 100; ++n) {
            const QByteArray name = QFile::encodeName(n == 0 ? temp : temp + "." + QString::number(n));
            make(name, n);
            ASSERT_EQ(::lchown(name.constData(), 1001, 1001), 0);
        }
    };
    const struct {
        const char* what;
        std::function<void()> plant;
    } plants[] = {
        {"another account's empty files",
         [&] {
             plantAll(
                 [](const QByteArray& name, int) { writeFileBytes(QFile::decodeName(name), QByteArray()); });
         }},
        {"another account's folders, pipes and links",
         [&] {
             writeFileBytes(elsewhere, "anderswo");
             plantAll([&](const QByteArray& name, int n) {
                 if (n % 3 == 0)
                     ASSERT_EQ(::mkdir(name.constData(), 0777), 0);
                 else if (n % 3 == 1)
                     ASSERT_EQ(::mkfifo(name.constData(), 0666), 0);
                 else
                     ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), name.constData()), 0);
             });
         }},
    };
    if (::geteuid() != 0) GTEST_SKIP() << "another account's files are made as root";
    for (const auto& p : plants) {
        SCOPED_TRACE(p.what);
        p.plant();
        const QStringList planted =
            QDir(dataFolder()).entryList({".komprimiert_*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
        ASSERT_FALSE(planted.isEmpty());
        ScriptedAnswerer answers;
        // In a process of its own: a compaction that waits on the pipe would wait for ever.
        const pid_t pid = test::forkChild();
        if (pid == 0) {
            ::alarm(120);
            ::_exit(comDBMCompactDatabase("Hauptdatenbank", path) ? 0 : 1);
        }
        ASSERT_GT(pid, 0);
        int status = -1;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(persons(), 100);
        EXPECT_EQ(
            QDir(dataFolder()).entryList({".komprimiert_*"}, QDir::AllEntries | QDir::Hidden | QDir::System),
            planted);
        if (QFileInfo::exists(elsewhere)) EXPECT_EQ(readFileBytes(elsewhere), "anderswo");
        for (const QString& name : planted) {
            const QByteArray at = QFile::encodeName(dataFolder() + "/" + name);
            if (::unlink(at.constData()) != 0) ::rmdir(at.constData());
        }
        QFile::remove(elsewhere);
    }
}

// The engine's target cannot be swapped: when the folder the compacted file is written in is
// renamed away just before the engine opens the file, and a folder with a file of the user's that
// others may write (one another account holds open) put in its place, the engine still writes
// where the program made its folder. The planted file stays empty, and the database is compacted.
TEST_F(Compaction, TheCompactedFileCannotBeSwappedForAnotherOfTheUsers) {
    const QString decoy = dataFolder() + "/offen.mdb";
    writeFileBytes(decoy, QByteArray());
    ASSERT_EQ(::chmod(QFile::encodeName(decoy).constData(), 0660), 0);
    bool swapped = false;
    dao::setCheckedOpenStep([&](const char* name) {
        if (swapped || !QByteArray(name).endsWith("kivra.mdb")) return;
        const QFileInfo target(QFileInfo(QFile::decodeName(name)).canonicalFilePath());
        if (!target.fileName().startsWith(".komprimiert_") &&
            !target.absolutePath().contains("/.komprimiert_"))
            return;
        swapped = true;
        // The file itself where it lies beside the database; its folder where it has one.
        const bool inFolder = target.absolutePath().contains("/.komprimiert_");
        const QString place = inFolder ? target.absolutePath() : target.absoluteFilePath();
        ASSERT_EQ(::rename(QFile::encodeName(place).constData(),
                           QFile::encodeName(dataFolder() + "/weg").constData()),
                  0);
        if (inFolder) ASSERT_TRUE(QDir().mkpath(place));
        ASSERT_TRUE(QFile::rename(decoy, inFolder ? place + "/" + target.fileName() : place));
    });
    const bool compacted = comDBMCompactDatabase("Hauptdatenbank", path);
    dao::setCheckedOpenStep({});
    ASSERT_TRUE(swapped);
    EXPECT_TRUE(compacted);
    EXPECT_EQ(persons(), 100);
    QString planted;
    for (const QString& name :
         QDir(dataFolder()).entryList({".komprimiert_*"}, QDir::AllEntries | QDir::Hidden)) {
        const QFileInfo info(dataFolder() + "/" + name);
        planted = info.isDir() ? info.absoluteFilePath() + "/kivra.mdb" : info.absoluteFilePath();
    }
    ASSERT_FALSE(planted.isEmpty());
    EXPECT_EQ(QFileInfo(planted).size(), 0) << "the database's pages went into the planted file";
}

// A copy that nothing proves the database to hold (left by a compaction cut short, or not a
// database the program can read) stays as it is; the compaction still runs.
TEST_F(Compaction, ACopyTheDatabaseIsNotProvenToHoldStays) {
    const auto morePersons = [this] {
        const QString other = dataFolder() + "/mehr.mdb";
        QFile::copy(path, other);
        dao::DatabasePtr db = dao::jetWorkspace.OpenDatabase(other);
        db->Execute("INSERT INTO PERSONEN (KEY, NAME) VALUES (5000, 'Nur in der Kopie')");
        db->Close();
        return readFileBytes(other);
    };
    const QByteArray cases[] = {"the copy of an earlier compaction", morePersons()};
    for (const QByteArray& earlier : cases) {
        writeFileBytes(copy(), earlier);
        EXPECT_TRUE(comDBMCompactDatabase("Hauptdatenbank", path));
        EXPECT_EQ(readFileBytes(copy()), earlier);
        EXPECT_EQ(persons(), 100);
        EXPECT_FALSE(logs.general().filter("Die Datei '" + copy() + "' bleibt erhalten").isEmpty());
    }
}

// What a start says about the copy beside the database: only where the copy holds rows the
// database lacks, and then where they are.
TEST_F(Compaction, AStartSaysWhereDataLeftByACompactionIs) {
    EXPECT_EQ(comDBMCompactLeftover(path), "");
    const QByteArray full = readFileBytes(path);
    writeFileBytes(copy(), full);
    EXPECT_EQ(comDBMCompactLeftover(path), ""); // the same rows
    writeFileBytes(copy(), "kein Datenbestand");
    EXPECT_EQ(comDBMCompactLeftover(path), ""); // nothing readable to keep

    const struct {
        const char* what;
        QByteArray database;
    } lacking[] = {
        {"cut", full.left(8192)},
        {"empty", QByteArray()},
    };
    for (const auto& c : lacking) {
        writeFileBytes(copy(), full);
        writeFileBytes(path, c.database);
        const QString message = comDBMCompactLeftover(path);
        EXPECT_TRUE(message.startsWith("Die Datei '" + copy() + "' enthält Daten, die in der Datenbank '" +
                                       path + "' fehlen"))
            << c.what << ": " << message.toStdString();
    }
    QFile::remove(path);
    EXPECT_FALSE(comDBMCompactLeftover(path).isEmpty());
}

TEST_F(Compaction, AFailedCompactionLeavesTheDatabaseUntouched) {
    // Damage the pages behind the first: opening reads only the first page, compacting all.
    QByteArray bytes = readFileBytes(path);
    ASSERT_GT(bytes.size(), 10 * 4096);
    for (int i = 4096; i < 6 * 4096; ++i)
        bytes[i] = char(0xA5);
    writeFileBytes(path, bytes);

    ScriptedAnswerer answers;
    answers.answer(1);
    EXPECT_FALSE(comDBMCompactDatabase("Hauptdatenbank", path));
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_TRUE(answers.seen()[0].text.startsWith("Unerwarteter Laufzeitfehler Nr. "))
        << answers.seen()[0].text.toStdString();
    EXPECT_TRUE(answers.seen()[0].text.contains(" in comDBMCompactDatabase() - \""));
    EXPECT_EQ(answers.seen()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(readFileBytes(path), bytes);
    EXPECT_FALSE(QFileInfo::exists(copy()));
    EXPECT_FALSE(QFileInfo::exists(compactTempPath(path)));
    EXPECT_TRUE(logs.general().contains("Komprimieren NICHT erfolgreich!"));
}

TEST_F(Compaction, AFileInUseElsewhereIsNotMoved) {
    const QByteArray bytes = readFileBytes(path);
    writeFileBytes(copy(), "earlier copy");
    dao::Workspace other;
    dao::DatabasePtr holder = other.OpenDatabase(path, true);

    ScriptedAnswerer answers;
    answers.answer(1);
    EXPECT_FALSE(comDBMCompactDatabase("Hauptdatenbank", path));
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_TRUE(
        answers.seen()[0].text.startsWith("Unerwarteter Laufzeitfehler Nr. 3045 in comDBMCompactDatabase()"))
        << answers.seen()[0].text.toStdString();
    // The program that holds it is named, with its account.
    QFile comm("/proc/self/comm");
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    EXPECT_TRUE(answers.seen()[0].text.contains(
        "in Benutzung durch das Programm '" + QString::fromLocal8Bit(comm.readAll()).trimmed() +
        "' des Benutzers '" + QString::fromLocal8Bit(getpwuid(geteuid())->pw_name) + "' (Prozess " +
        QString::number(QCoreApplication::applicationPid()) + ")"))
        << answers.seen()[0].text.toStdString();
    holder->Close();
    EXPECT_EQ(readFileBytes(path), bytes);
    EXPECT_EQ(readFileBytes(copy()), "earlier copy");
    EXPECT_FALSE(logs.general().contains("Komprimieren NICHT erfolgreich!"));
}

// Stands in for the repair command in a process of its own, which the test below kills.
TEST(CompactionDriver, CompactsTheNamedDatabase) {
    const QString named = qEnvironmentVariable("KIVRA_COMPACT_DRIVER");
    if (named.isEmpty()) GTEST_SKIP() << "runs only as the process of a killed compaction";
    // The user's settings are those of the test that starts it, as a program and its next start
    // share them.
    const QByteArray settings = qgetenv("KIVRA_COMPACT_SETTINGS");
    if (!settings.isEmpty()) qputenv("XDG_CONFIG_HOME", settings);
    comDBMCompactDatabase("Hauptdatenbank", named);
}

// Stands in for the next start of the program after a compaction was cut short: its sweep of what
// the compaction left, for the database named (run as another account's process, too).
TEST(CompactionDriver, SweepsWhatACompactionLeft) {
    const QString named = qEnvironmentVariable("KIVRA_SWEEP_DRIVER");
    if (named.isEmpty()) GTEST_SKIP() << "runs only as the process of a start";
    const QByteArray settings = qgetenv("KIVRA_COMPACT_SETTINGS");
    if (!settings.isEmpty()) qputenv("XDG_CONFIG_HOME", settings);
    std::printf("%s\n", qPrintable(comDBMCompactLeftover(named)));
}

// Stands in for another program that writes into the database while it is compacted: each
// person's name changed once, each change that was committed listed in the log file.
TEST(CompactionDriver, WritesWhileTheDatabaseIsCompacted) {
    const QString named = qEnvironmentVariable("KIVRA_WRITER_DRIVER");
    if (named.isEmpty()) GTEST_SKIP() << "runs only as the process of a second writer";
    QFile log(qEnvironmentVariable("KIVRA_WRITER_LOG"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
    const QString stop = qEnvironmentVariable("KIVRA_WRITER_STOP");
    dao::Workspace ws;
    dao::DatabasePtr db;
    for (qint32 key = 1; key <= 20000 && !QFileInfo::exists(stop); ++key) {
        try {
            // A program whose file was set aside opens it anew by its name.
            if (!db) db = ws.OpenDatabase(named);
            db->Execute("UPDATE PERSONEN SET NAME = ? WHERE KEY = ?",
                        {QString("geändert %1").arg(key), Variant::fromLong(key)}, dao::dbFailOnError);
            if (db->RecordsAffected() == 1) log.write(QByteArray::number(key) + "\n");
        } catch (const dao::DaoError&) {
            dao::closeQuietly(db);
            db.reset();
        }
        QThread::msleep(5);
    }
}

// Another program writing while the database is compacted loses nothing: each change it
// committed is in the database afterwards, whether the compaction ran or was refused.
TEST_F(Compaction, ASecondWritersChangesAreInTheDatabaseAfterwards) {
    {
        dao::DatabasePtr db = dao::jetWorkspace.OpenDatabase(path);
        dao::jetWorkspace.BeginTrans();
        for (int i = 101; i <= 20000; ++i)
            db->Execute("INSERT INTO PERSONEN (KEY, NAME) VALUES (?, ?)",
                        {Variant::fromLong(i), QString(150, QChar('a' + i % 26))}, dao::dbFailOnError);
        dao::jetWorkspace.CommitTrans();
        db->Close();
    }
    const QString logPath = dataFolder() + "/schreiber.log";
    const QString stop = dataFolder() + "/schreiber.stop";
    const auto committed = [&logPath] {
        QFile log(logPath);
        return log.open(QIODevice::ReadOnly) ? log.readAll().split('\n').size() - 1 : 0;
    };
    int compacted = 0;
    for (int round = 0; round < 20 && compacted < 2; ++round) {
        QFile::remove(logPath);
        QFile::remove(stop);
        QProcess writer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KIVRA_WRITER_DRIVER", path);
        env.insert("KIVRA_WRITER_LOG", logPath);
        env.insert("KIVRA_WRITER_STOP", stop);
        writer.setProcessEnvironment(env);
        writer.start(QCoreApplication::applicationFilePath(),
                     {"--gtest_filter=CompactionDriver.WritesWhileTheDatabaseIsCompacted"});
        ASSERT_TRUE(writer.waitForStarted());
        while (committed() < 3 && writer.state() == QProcess::Running)
            QThread::msleep(1);
        // A refusal is the only box it may show: the database in use elsewhere.
        QStringList said;
        setModalAnswerer([&said](QDialog* box) {
            said.append(static_cast<QMessageBox*>(box)->text());
            return 1;
        });
        const bool done = comDBMCompactDatabase("Hauptdatenbank", path);
        installFailingAnswerer();
        if (done) ++compacted;
        EXPECT_EQ(said.size(), done ? 0 : 1);
        for (const QString& text : said)
            EXPECT_TRUE(text.startsWith("Unerwarteter Laufzeitfehler Nr. 3045 ")) << text.toStdString();
        // The writer goes on past the rename, into whatever file it then has.
        const int before = committed();
        while (committed() < before + 3 && writer.state() == QProcess::Running)
            QThread::msleep(1);
        writeFileBytes(stop, "");
        writer.waitForFinished(-1);

        QFile log(logPath);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        dao::DatabasePtr db = dao::jetWorkspace.OpenDatabase(path);
        for (const QByteArray& line : log.readAll().split('\n')) {
            if (line.isEmpty()) continue;
            dao::RecordsetPtr rs =
                db->OpenRecordset("SELECT NAME FROM PERSONEN WHERE KEY = " + line, dao::dbOpenSnapshot);
            ASSERT_FALSE(rs->isEOF());
            EXPECT_EQ(rs->value("NAME").toString(), "geändert " + line) << "round " << round;
        }
        db->Execute("UPDATE PERSONEN SET NAME = 'x'");
        db->Close();
    }
    EXPECT_EQ(compacted, 2) << "the compaction never ran beside the writer";
}

// However the program ends during a compaction, the database keeps its name and every person,
// and a start finds nothing to warn of and nothing of the compaction left.
TEST_F(Compaction, AKilledCompactionLosesNoPerson) {
    {
        dao::DatabasePtr db = dao::jetWorkspace.OpenDatabase(path);
        dao::jetWorkspace.BeginTrans();
        for (int i = 10001; i <= 130000; ++i)
            db->Execute("INSERT INTO PERSONEN (KEY, NAME) VALUES (?, ?)",
                        {Variant::fromLong(i), QString(150, QChar('a' + i % 26))}, dao::dbFailOnError);
        dao::jetWorkspace.CommitTrans();
        db->Execute("DELETE FROM PERSONEN WHERE KEY % 3 = 0");
        db->Close();
    }
    const qint32 all = persons();
    ASSERT_GT(all, 80000);
    const auto compactIn = [this](const std::function<bool(qint64 ms)>& killNow) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KIVRA_COMPACT_DRIVER", path);
        env.insert("KIVRA_COMPACT_SETTINGS", qEnvironmentVariable("XDG_CONFIG_HOME"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=CompactionDriver.CompactsTheNamedDatabase"});
        EXPECT_TRUE(child.waitForStarted());
        QElapsedTimer running;
        running.start();
        while (!child.waitForFinished(1))
            if (killNow(running.elapsed())) {
                ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
                child.waitForFinished();
                break;
            }
        return running.elapsed();
    };
    const qint64 whole = compactIn([](qint64) { return false; });
    ASSERT_TRUE(QFileInfo::exists(copy())) << "the driver compacts";
    // The temporary in the compaction's own folder, whose name only the run knows.
    const auto temp = [] {
        const QStringList areas =
            QDir(dataFolder()).entryList({".komprimiert_kivra.mdb-*"}, QDir::Dirs | QDir::Hidden);
        return areas.isEmpty() ? QString() : dataFolder() + "/" + areas.first() + "/kivra.mdb";
    };
    const struct {
        const char* when;
        std::function<bool(qint64)> killNow;
    } kills[] = {
        {"the temporary appears", [&temp](qint64) { return QFileInfo::exists(temp()); }},
        {"the temporary holds pages", [&temp](qint64) { return QFileInfo(temp()).size() > 1 << 20; }},
        {"a fifth of the way", [whole](qint64 ms) { return ms >= whole / 5; }},
        {"half the way", [whole](qint64 ms) { return ms >= whole / 2; }},
        {"near the end", [whole](qint64 ms) { return ms >= whole * 9 / 10; }},
    };
    for (const auto& k : kills) {
        compactIn(k.killNow);
        ASSERT_TRUE(QFileInfo::exists(path)) << k.when;
        EXPECT_EQ(persons(), all) << k.when;
        EXPECT_EQ(comDBMCompactLeftover(path), "") << k.when;
        // The start removed what the killed run left under the compaction's own names.
        EXPECT_EQ(
            QDir(dataFolder()).entryList({".komprimiert_*"}, QDir::AllEntries | QDir::Hidden | QDir::System),
            QStringList())
            << k.when;
    }
    // A compaction after them finds its way past whatever they left.
    EXPECT_TRUE(comDBMCompactDatabase("Hauptdatenbank", path));
    EXPECT_EQ(persons(), all);
}

// The start's sweep of a compaction cut short removes only what the compaction makes in its own
// folder (the compacted file, the copy on its way, their journals), and only in a folder that is
// one of its own: found beside the database whatever settings the start runs with, never a folder
// of the user's that another account renamed to the leftover's name in a shared folder without the
// sticky bit, never another account's. What stands afterwards is read back.
TEST_F(Compaction, TheStartsSweepRemovesOnlyWhatTheCompactionMadeInItsOwnFolder) {
    const QString real = QFileInfo(path).canonicalFilePath();
    const QString key =
        "Ordner_" + QString::fromLatin1(
                        QCryptographicHash::hash(QFile::encodeName(real), QCryptographicHash::Sha1).toHex());
    const QStringList made = {".kivra-arbeitsordner", "kivra.mdb", "kivra.mdb-journal", "kivra.mdb.kopie"};
    enum Stands { Own, OwnUnrecorded, OwnWithUsersFile, UsersFolderRenamed, AnotherAccounts };
    const struct {
        const char* what;
        Stands stands;
        QStringList remains; // under the leftover's name, sorted; empty: the folder is gone
    } cases[] = {
        {"its own folder", Own, {}},
        {"its own folder, a start with other settings", OwnUnrecorded, {}},
        {"its own folder with a file of the user's in it",
         OwnWithUsersFile,
         {".kivra-arbeitsordner", "steuer.txt"}},
        {"the user's private folder renamed to its name",
         UsersFolderRenamed,
         {"kivra.mdb", "steuer.txt", "tagebuch.txt"}},
        {"another account's folder", AnotherAccounts, made},
    };
    for (const unsigned mask : {022u, 002u, 007u}) {
        const unsigned before = setUserFileMask(mask);
        for (const auto& c : cases) {
            SCOPED_TRACE(
                QStringLiteral("%1, umask %2").arg(c.what).arg(mask, 3, 8, QChar('0')).toStdString());
            if (c.stands == AnotherAccounts && ::geteuid() != 0) {
                std::printf("skipped '%s': another account's folder is made as root\n", c.what);
                continue;
            }
            const int parent = ::open(QFile::encodeName(dataFolder()).constData(), O_RDONLY | O_DIRECTORY);
            ASSERT_GE(parent, 0);
            QByteArray name, token;
            {
                OwnWorkFolder area;
                ASSERT_TRUE(area.make(parent, ".komprimiert_kivra.mdb-"));
                name = area.name();
                token = area.token();
            }
            const QString at = dataFolder() + "/" + QFile::decodeName(name);
            for (const QString& file : {"kivra.mdb", "kivra.mdb-journal", "kivra.mdb.kopie"})
                writeFileBytes(at + "/" + file, "Seiten");
            if (c.stands != OwnUnrecorded) {
                SaveSetting("Kivra", "Komprimieren", key, at);
                SaveSetting("Kivra", "Komprimieren", key + "_Kennung", QString::fromLatin1(token));
            }
            if (c.stands == OwnWithUsersFile) writeFileBytes(at + "/steuer.txt", "Steuer");
            if (c.stands == UsersFolderRenamed) {
                // The leftover renamed away, and the user's own private folder renamed in its place.
                const QString privat = dataFolder() + "/privat";
                ASSERT_TRUE(QDir().mkdir(privat));
                ASSERT_EQ(::chmod(QFile::encodeName(privat).constData(), 0700), 0);
                for (const QString& file : {"steuer.txt", "tagebuch.txt", "kivra.mdb"})
                    writeFileBytes(privat + "/" + file, "Eigenes");
                ASSERT_EQ(::rename(QFile::encodeName(at).constData(),
                                   QFile::encodeName(dataFolder() + "/weg").constData()),
                          0);
                ASSERT_EQ(::rename(QFile::encodeName(privat).constData(), QFile::encodeName(at).constData()),
                          0);
            }
            if (c.stands == AnotherAccounts) {
                for (const QString& file : made)
                    ASSERT_EQ(::lchown(QFile::encodeName(at + "/" + file).constData(), 1001, 1001), 0);
                ASSERT_EQ(::lchown(QFile::encodeName(at).constData(), 1001, 1001), 0);
            }

            EXPECT_EQ(comDBMCompactLeftover(path), "");
            QStringList remains = QDir(at).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            remains.sort();
            EXPECT_EQ(remains, c.remains);
            EXPECT_EQ(QFileInfo::exists(at), !c.remains.isEmpty());
            for (const QString& file : c.remains)
                if (c.stands == UsersFolderRenamed || file == "steuer.txt")
                    EXPECT_NE(readFileBytes(at + "/" + file), "Seiten") << file.toStdString();
            // The record goes with its folder; it stays while the folder it names does.
            if (c.stands == Own) EXPECT_EQ(GetSetting("Kivra", "Komprimieren", key, "weg"), "weg");
            EXPECT_EQ(persons(), 100);

            ::close(parent);
            DeleteSetting("Kivra", "Komprimieren", key);
            DeleteSetting("Kivra", "Komprimieren", key + "_Kennung");
            for (const QString& folder : {at, dataFolder() + "/weg"})
                QDir(folder).removeRecursively();
        }
        setUserFileMask(before);
    }
}

TEST(CompactCopy, LiesBesideTheDatabaseOrInTheCurrentFolder) {
    EXPECT_EQ(compactCopyPath("/daten/familie/kivra.mdb"), "/daten/familie/backupCompact_kivra.mdb");
    EXPECT_EQ(compactCopyPath("kivra.mdb"), QDir::currentPath() + "/backupCompact_kivra.mdb");
}

TEST_F(DatabaseCheck, ADatabaseOpenedReadOnlyIsNotCalledInOrder) {
    const QString name = db->Name();
    closeHandles();
    db = dao::jetWorkspace.OpenDatabase(name, false, true);
    ScriptedAnswerer answers;
    answers.answer(1);
    EXPECT_TRUE(comDBMCheckDatabase(db, true, "USTSATZ|"));
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(answers.seen()[0].text,
              "Die Tabellen der Datenbank scheinen in Ordnung zu sein.\r\nDie Datenbank '" + name +
                  "' kann nur gelesen werden: Sie wurde nur zum Lesen geöffnet.\r\n"
                  "Änderungen können nicht gespeichert werden.");
    EXPECT_EQ(answers.seen()[0].icon, QMessageBox::Warning);
    db->Close();
}

TEST_F(Compaction, AFileOrFolderThatMayNotBeWrittenStaysAsItIs) {
    const QByteArray bytes = readFileBytes(path);
    const struct {
        QString locked;
        QString why;
    } cases[] = {
        {path, "Die Datei '" + path + "' ist schreibgeschützt."},
        {dataFolder(), "In den Ordner '" + dataFolder() + "' darf nicht geschrieben werden."},
    };
    for (const auto& c : cases) {
        const QFile::Permissions before = QFile::permissions(c.locked);
        QFile::setPermissions(c.locked, QFile::ReadOwner | QFile::ExeOwner);
        {
            RightsEnforced rights;
            if (!rights.enforced()) GTEST_SKIP() << "file rights cannot be enforced here";
            ScriptedAnswerer answers;
            answers.answer(1);
            EXPECT_FALSE(comDBMCompactDatabase("Hauptdatenbank", path));
            EXPECT_EQ(answers.texts(),
                      QStringList({"Die Datenbank '" + path + "' kann nicht komprimiert werden: " + c.why}));
        }
        QFile::setPermissions(c.locked, before);
        EXPECT_EQ(readFileBytes(path), bytes);
        EXPECT_FALSE(QFile::exists(copy()));
        EXPECT_TRUE(logs.general().contains("Komprimieren NICHT erfolgreich!"));
    }
}

TEST_F(Compaction, ALinkedDatabaseIsCompactedWhereItLiesAndTheLinkStays) {
    const QString target = dataFolder() + "/woanders/echt.mdb";
    QDir().mkpath(dataFolder() + "/woanders");
    ASSERT_TRUE(QFile::rename(path, target));
    ASSERT_TRUE(QFile::link(target, path));
    EXPECT_TRUE(comDBMCompactDatabase("Hauptdatenbank", path));
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_TRUE(QFile::exists(dataFolder() + "/woanders/backupCompact_echt.mdb"));
    EXPECT_EQ(persons(), 100);
}

// The journal the engine writes beside the database holds the database's pages: whom the user shut
// out of the database is shut out of its journal too, whatever the folder's default list says, from
// the journal's first byte on (read with getfacl while a change is open).
TEST_F(Compaction, TheJournalOfAChangeHasTheDatabasesAccessList) {
    if (const QString missing = accessListsMissing(dataFolder()); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(setfacl({"-m", "u:1002:---,u:1003:r", path}));
    ASSERT_TRUE(setfacl({"-d", "-m", "u:1002:rw", dataFolder()}));
    const QString expected = getfacl(path);
    dao::DatabasePtr db = dao::jetWorkspace.OpenDatabase(path);
    dao::jetWorkspace.BeginTrans();
    db->Execute("UPDATE PERSONEN SET NAME = 'x'");
    ASSERT_TRUE(QFileInfo::exists(path + "-journal"));
    EXPECT_EQ(getfacl(path + "-journal"), expected);
    dao::jetWorkspace.CommitTrans();
    db->Close();
    ASSERT_TRUE(setfacl({"-k", dataFolder()}));
}
