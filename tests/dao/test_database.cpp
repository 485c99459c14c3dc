// Files, schema, statements, transactions and the safety rules of the database layer.

#include "platform/dao/OwnFilesVfs.h"
#include "platform/variant/comWholeFile.h"
#include "support/DbFixture.h"
#include "support/ForkedChild.h"
#include "support/HoldingChild.h"
#include "support/KilledWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kivra;
using kivra::test::daoErrorOf;
using kivra::test::DaoTest;

namespace {

// Runs f in a child process; the child's exit code (0 when f returned true).
template <typename F> int inChild(F&& f) {
    const pid_t pid = test::forkChild();
    if (pid == 0) _exit(f() ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

QString schemaSql(const QString& path) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(raw, "SELECT group_concat(sql, ';') FROM sqlite_master", -1, &s, nullptr);
    QString out;
    if (sqlite3_step(s) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close(raw);
    return out;
}

// A process of its own, named name, holding the database with the engine's own locks: a reader's
// open read, or with write a writer's open transaction; with account, as that account (the file
// opened before).
class HoldingProcess {
public:
    HoldingProcess(const QString& path, const char* name, bool write, uid_t account = 0)
        : m_child([&](const test::HoldingChild::Held& held) {
              prctl(PR_SET_NAME, name);
              sqlite3* raw = nullptr;
              sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
              const char* take = write ? "BEGIN IMMEDIATE" : "BEGIN; SELECT count(*) FROM sqlite_master";
              if (sqlite3_exec(raw, take, nullptr, nullptr, nullptr) != SQLITE_OK) return;
              // The system shows a process as its account's only while it may be inspected.
              if (account != 0 &&
                  (setresgid(account, account, account) != 0 || setresuid(account, account, account) != 0 ||
                   prctl(PR_SET_DUMPABLE, 1) != 0))
                  return;
              held({});
          }) {}
    bool held() const { return m_child.holding(); }
    pid_t pid() const { return m_child.pid(); }

private:
    test::HoldingChild m_child;
};

// How the words on another account's journal or log end.
const char* const kOwnersProgramTakesIt =
    "Sie kann Änderungen enthalten, die noch in die Datenbank gehören: Wird die "
    "Datenbank einmal unter diesem Konto mit diesem Programm geöffnet, "
    "werden sie übernommen.";

} // namespace

TEST_F(DaoTest, OpeningFailuresCarryTheEnginesNumbers) {
    const QString folder = test::dataFolder();
    EXPECT_EQ(daoErrorOf([&] { dao::jetWorkspace.OpenDatabase(folder + QStringLiteral("/missing.mdb")); }),
              dao::err::FileNotFound);
    EXPECT_EQ(
        daoErrorOf([&] { dao::jetWorkspace.OpenDatabase(folder + QStringLiteral("/nofolder/kivra.mdb")); }),
        dao::err::InvalidPath);
    EXPECT_EQ(daoErrorOf([&] { dao::jetWorkspace.OpenDatabase(QString()); }), dao::err::InvalidPath);
    EXPECT_EQ(daoErrorOf([&] { dao::jetWorkspace.CreateDatabase(path); }), dao::err::DatabaseExists);

    // Random bytes, a text file and a damaged database are "not a database", never a crash.
    QByteArray noise(8192, '\0');
    for (char& c : noise)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    test::writeFileBytes(folder + QStringLiteral("/noise.mdb"), noise);
    test::writeFileBytes(folder + QStringLiteral("/text.mdb"),
                         QByteArray("Standard Jet DB\r\n").repeated(300));
    db->Close();
    QByteArray damaged = test::readFileBytes(path);
    damaged.replace(0, 16, QByteArray(16, 'x'));
    test::writeFileBytes(folder + QStringLiteral("/damaged.mdb"), damaged);
    for (const char* name : {"/noise.mdb", "/text.mdb", "/damaged.mdb"}) {
        const QString p = folder + QLatin1String(name);
        try {
            dao::jetWorkspace.OpenDatabase(p);
            ADD_FAILURE() << name << " opened";
        } catch (const dao::DaoError& e) {
            EXPECT_EQ(e.number(), dao::err::NotADatabase) << name;
            EXPECT_TRUE(e.description().contains(p)) << e.description().toStdString();
        }
    }
}

TEST_F(DaoTest, AFileHeldExclusivelyIsInUseForAnotherProcessAtOnce) {
    db->Close();
    auto held = dao::jetWorkspace.OpenDatabase(path, true);
    const int code = inChild([&] {
        try {
            dao::jetWorkspace.OpenDatabase(path);
        } catch (const dao::DaoError& e) {
            return e.number() == dao::err::FileInUse;
        }
        return false;
    });
    EXPECT_EQ(code, 0);
    held->Close();
    EXPECT_EQ(inChild([&] {
                  auto d = dao::jetWorkspace.OpenDatabase(path);
                  return d->OpenRecordset(QStringLiteral("PERSONEN"))->RecordCount() == 0;
              }),
              0);
}

// Who holds the database is named by program, account and process, asked of the kernel for this
// file: at an opening that needs it whole (3045) and at a change it keeps out (3218). A name is
// put in as it is, placeholders and all.
TEST_F(DaoTest, TheInUseWordsNameTheProgramAndTheAccountThatHoldTheDatabase) {
    db->Close();
    EXPECT_EQ(dao::lockHolder(path), QString());
    QFile comm(QStringLiteral("/proc/self/comm"));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    const QString self = QString::fromLocal8Bit(comm.readAll()).trimmed();
    const QString me = QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
    const struct {
        const char* holder;
        const char* name; // of a process of its own; null: another connection of this one
        bool write;
        bool otherAccount;
    } holders[] = {
        {"this program's own exclusive connection", nullptr, true, false},
        {"a reader named with a placeholder", "%1x", false, false},
        {"a writer named with two", "%2%1", true, false},
        {"another account's program", "Kivra", false, true},
    };
    for (const auto& h : holders) {
        SCOPED_TRACE(h.holder);
        const passwd* other = getpwnam("kivra-test");
        if (h.otherAccount && (geteuid() != 0 || !other)) continue; // another account is made as root
        dao::Workspace ownWorkspace;
        dao::DatabasePtr own;
        std::unique_ptr<HoldingProcess> process;
        QString words;
        if (h.name) {
            process =
                std::make_unique<HoldingProcess>(path, h.name, h.write, h.otherAccount ? other->pw_uid : 0);
            ASSERT_TRUE(process->held());
            words = QStringLiteral("das Programm '%1' des Benutzers '%2' (Prozess %3)")
                        .arg(QString::fromLatin1(h.name), h.otherAccount ? QStringLiteral("kivra-test") : me,
                             QString::number(process->pid()));
        } else {
            own = ownWorkspace.OpenDatabase(path, true);
            words = QStringLiteral("das Programm '%1' des Benutzers '%2' (Prozess %3)")
                        .arg(self, me, QString::number(QCoreApplication::applicationPid()));
        }
        EXPECT_EQ(dao::lockHolder(path), words);
        try {
            dao::jetWorkspace.OpenDatabase(path, true)->Close();
            ADD_FAILURE() << "opened whole beside its holder";
        } catch (const dao::DaoError& e) {
            EXPECT_EQ(e.number(), dao::err::FileInUse);
            EXPECT_EQ(e.description(),
                      QStringLiteral("Die Datei '%1' konnte nicht verwendet werden; Datei wird "
                                     "bereits verwendet. Sie ist in Benutzung durch %2.")
                          .arg(path, words));
        }
        // This program's own exclusive connection keeps its others from opening at all.
        if (!h.name) {
            own->Close();
            continue;
        }
        dao::DatabasePtr writer = dao::jetWorkspace.OpenDatabase(path);
        try {
            writer->Execute(QStringLiteral("INSERT INTO PERSONEN ([KEY], NAME) VALUES (9, 'Neu')"),
                            dao::dbFailOnError);
            ADD_FAILURE() << "changed beside its holder";
        } catch (const dao::DaoError& e) {
            EXPECT_EQ(e.number(), dao::err::Locked);
            EXPECT_EQ(e.description(), QStringLiteral("Aktualisieren nicht möglich; momentan gesperrt. Die "
                                                      "Datenbank '%1' ist in Benutzung durch %2.")
                                           .arg(path, words));
        }
        writer->Close();
    }
    EXPECT_EQ(dao::lockHolder(path), QString());
}

// A database that a repair in another program replaced while it was open: a change says so and
// that it must be opened again, instead of calling it write-protected until the program ends.
TEST_F(DaoTest, AChangeToADatabaseReplacedMeanwhileSaysItMustBeOpenedAgain) {
    const QString replacement = test::dataFolder() + QStringLiteral("/neu.mdb");
    ASSERT_TRUE(QFile::copy(path, replacement));
    ASSERT_EQ(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(path).constData()), 0);
    try {
        addPerson(1, QStringLiteral("Neu"));
        ADD_FAILURE() << "changed the file that is no longer there";
    } catch (const dao::DaoError& e) {
        EXPECT_EQ(e.number(), dao::err::ReadOnly);
        EXPECT_EQ(e.description(),
                  QStringLiteral("Die Datenbank '%1' wurde durch eine andere Datei ersetzt, etwa "
                                 "durch eine Reparatur in einem anderen Programm. Sie muss neu "
                                 "geöffnet werden.")
                      .arg(path));
    }
    db->Close();
    db = dao::jetWorkspace.OpenDatabase(path);
    addPerson(1, QStringLiteral("Neu"));
    EXPECT_EQ(db->OpenRecordset(QStringLiteral("PERSONEN"))->RecordCount(), 1);
}

// Statistics another tool gathered make the engine plan again for the bound values, which an
// explained statement does not have: no plan is given then.
TEST_F(DaoTest, AQueryPlanIsGivenOnlyWithoutTheEnginesStatistics) {
    addPerson(1, QStringLiteral("Muster"));
    const QString query = QStringLiteral("SELECT * FROM PERSONEN WHERE KEY = 1");
    EXPECT_FALSE(db->QueryPlan(query).isEmpty());
    db->Close();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &raw), SQLITE_OK);
    // Gathered over a table of its own: the tool knows nothing of the program's collation.
    EXPECT_EQ(
        sqlite3_exec(raw, "CREATE TABLE T (X); CREATE INDEX TX ON T (X); INSERT INTO T VALUES (1); ANALYZE T",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(raw);
    db = dao::jetWorkspace.OpenDatabase(path);
    EXPECT_EQ(db->QueryPlan(query), QStringList());
}

// A transaction killed halfway is undone by the next opening, and the opening says so once; a
// writer that still lives keeps its journal, and nothing is said of it.
TEST_F(DaoTest, AKilledTransactionLeavesTheFileConsistentWithoutItsChanges) {
    addPerson(1, QStringLiteral("Vorher"));
    db->Close();
    dao::takeUndoneChanges();
    const struct {
        const char* what;
        int nameLength; // of each of the rows it inserts
    } changes[] = {
        {"held in memory when killed", 4},
        {"spilled into the file before it was killed", 2000},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        test::HoldingChild writer = test::heldWriter(path, [&](dao::Database& d) {
            d.Execute(QStringLiteral("DELETE FROM PERSONEN"));
            for (int i = 0; i < 2000; ++i)
                d.Execute(QStringLiteral("INSERT INTO PERSONEN (KEY, NAME) VALUES (?, ?)"),
                          {Variant(i + 10), Variant(QString(change.nameLength, QLatin1Char('H')))});
        });
        ASSERT_TRUE(writer.holding());
        // Beside the living writer: its journal is its own.
        dao::jetWorkspace.OpenDatabase(path)->Close();
        EXPECT_EQ(dao::takeUndoneChanges(), QStringList());
        writer.end();
        EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral("-journal"))); // left behind
        db = dao::jetWorkspace.OpenDatabase(path);
        EXPECT_EQ(dao::takeUndoneChanges(), QStringList({path}));
        auto rs = db->OpenRecordset(QStringLiteral("SELECT NAME FROM PERSONEN"), dao::dbOpenSnapshot);
        ASSERT_EQ(rs->RecordCount(), 1);
        EXPECT_EQ(rs->value(QStringLiteral("NAME")).toString(), QStringLiteral("Vorher"));
        auto check = db->OpenRecordset(QStringLiteral("PRAGMA integrity_check"), dao::dbOpenSnapshot);
        EXPECT_EQ(check->Fields(0).Value().toString(), QStringLiteral("ok"));
        db->Close();
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-journal"))); // one file when closed
        dao::jetWorkspace.OpenDatabase(path)->Close();
        EXPECT_EQ(dao::takeUndoneChanges(), QStringList()) << "said once";
    }
}

// A journal beside the database that is no file of the user's own (another account's, or a link
// to one) is never played back: the file opens read-only, or not at all when the journal would
// have to be played, keeps its rows, and what is said names the journal.
TEST_F(DaoTest, AJournalThatIsNotTheUsersIsNeverPlayedBack) {
    addPerson(1, QStringLiteral("Vorher"));
    db->Close();
    // A hot journal of another copy of the database, made by a transaction killed halfway.
    const QString copy = test::dataFolder() + QStringLiteral("/kopie.mdb");
    ASSERT_TRUE(QFile::copy(path, copy));
    db = dao::jetWorkspace.OpenDatabase(path);
    addPerson(2, QStringLiteral("Nur im Original"));
    db->Close();
    const QString hot = test::hotJournalOfKilledWriter(copy, [](dao::Database& d) {
        d.Execute(QStringLiteral("DELETE FROM PERSONEN"));
        for (int i = 0; i < 2000; ++i)
            d.Execute(QStringLiteral("INSERT INTO PERSONEN (KEY, NAME) VALUES (?, 'Halb')"),
                      {Variant(i + 10)});
    });
    ASSERT_TRUE(QFileInfo::exists(hot));

    const QByteArray journal = QFile::encodeName(path + QStringLiteral("-journal"));
    const struct {
        const char* what;
        bool twoAccounts;
        std::function<void()> plant;
    } plants[] = {
        {"a link to another copy's journal", false,
         [&] { ASSERT_EQ(::symlink(QFile::encodeName(hot).constData(), journal.constData()), 0); }},
        {"another account's journal", true,
         [&] {
             test::writeFileBytes(QFile::decodeName(journal), test::readFileBytes(hot));
             ASSERT_EQ(::lchown(journal.constData(), 1001, 1001), 0);
             ASSERT_EQ(::chmod(journal.constData(), 0666), 0);
         }},
        {"another account's empty write-ahead log", true,
         [&] {
             const QByteArray wal = QFile::encodeName(path + QStringLiteral("-wal"));
             test::writeFileBytes(QFile::decodeName(wal), QByteArray());
             ASSERT_EQ(::lchown(wal.constData(), 1001, 1001), 0);
         }},
    };
    for (const auto& p : plants) {
        SCOPED_TRACE(p.what);
        if (p.twoAccounts && ::geteuid() != 0) continue; // another account's file is made as root
        p.plant();
        // What the opening decides by, and says: the file beside, named.
        const QString said = dao::whyNotWritable(path);
        try {
            dao::DatabasePtr opened = dao::jetWorkspace.OpenDatabase(path);
            EXPECT_TRUE(opened->isReadOnly());
            opened->Close();
        } catch (const dao::DaoError& e) {
            EXPECT_TRUE(e.description().contains(said)) << e.description().toStdString();
        }
        EXPECT_TRUE(said.contains(QStringLiteral("-journal")) || said.contains(QStringLiteral("-wal")))
            << said.toStdString();
        // Whose it is, and how its changes get where they belong; never advice to remove it.
        if (p.twoAccounts)
            EXPECT_TRUE(said.contains(QStringLiteral(" Sie gehört dem Konto ")) &&
                        said.endsWith(QString::fromUtf8(kOwnersProgramTakesIt)))
                << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("ntfernen"))) << said.toStdString();
        QFile::remove(path + QStringLiteral("-journal"));
        QFile::remove(path + QStringLiteral("-wal"));
        db = dao::jetWorkspace.OpenDatabase(path);
        auto rs =
            db->OpenRecordset(QStringLiteral("SELECT NAME FROM PERSONEN ORDER BY KEY"), dao::dbOpenSnapshot);
        ASSERT_EQ(rs->RecordCount(), 2);
        rs->MoveLast();
        EXPECT_EQ(rs->value(QStringLiteral("NAME")).toString(), QStringLiteral("Nur im Original"));
        auto check = db->OpenRecordset(QStringLiteral("PRAGMA integrity_check"), dao::dbOpenSnapshot);
        EXPECT_EQ(check->Fields(0).Value().toString(), QStringLiteral("ok"));
        db->Close();
    }
}

// Another account's file beside the database (an empty write-ahead log, say) keeps it read-only
// for as long as it lies there: the user is told whose it is and that its owner's program takes
// its changes over, in his folder as in another account's sticky one; never to remove it.
TEST_F(DaoTest, AnotherAccountsFileBesideTheDatabaseIsNamedWithWhoseItIs) {
    if (::geteuid() != 0) GTEST_SKIP() << "another account's file is made as root";
    db->Close();
    const struct {
        const char* what;
        uid_t folderOwner;
        mode_t folderMode;
        const char* said;
    } cases[] = {
        {"the user's own folder", 0, 0755, kOwnersProgramTakesIt},
        {"another account's sticky folder", 1001, 01777, kOwnersProgramTakesIt},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = test::dataFolder() + QStringLiteral("/neben%1").arg(++number);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString copy = folder + QStringLiteral("/kivra.mdb");
        ASSERT_TRUE(QFile::copy(path, copy));
        const QString wal = copy + QStringLiteral("-wal");
        test::writeFileBytes(wal, QByteArray());
        ASSERT_EQ(::chown(QFile::encodeName(wal).constData(), 1001, 1001), 0);
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), c.folderOwner, 0), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);
        const QString said = dao::whyNotWritable(copy);
        EXPECT_TRUE(said.startsWith(QStringLiteral("Neben ihr liegt '") + wal)) << said.toStdString();
        EXPECT_TRUE(said.endsWith(QString::fromUtf8(c.said))) << said.toStdString();
        dao::DatabasePtr opened = dao::jetWorkspace.OpenDatabase(copy);
        EXPECT_TRUE(opened->isReadOnly());
        opened->Close();
    }
}

// A journal that appears beside an open database (another account's, a link, a second name of
// a journal) is refused where the engine opens it, at the next read: the rows stay the user's,
// the planted file stays where it is, and the failure names it.
TEST_F(DaoTest, AJournalPlantedWhileTheDatabaseIsOpenIsRefusedAtTheNextRead) {
    addPerson(1, QStringLiteral("Vorher"));
    db->Close();
    // A hot journal of another copy, with another account's rows in it.
    const QString copy = test::dataFolder() + QStringLiteral("/kopie.mdb");
    ASSERT_TRUE(QFile::copy(path, copy));
    db = dao::jetWorkspace.OpenDatabase(path);
    addPerson(2, QStringLiteral("Nur im Original"));
    db->Close();
    const QString hot = test::hotJournalOfKilledWriter(copy, [](dao::Database& d) {
        d.Execute(QStringLiteral("UPDATE PERSONEN SET NAME = 'Fremd'"));
        for (int i = 0; i < 2000; ++i)
            d.Execute(QStringLiteral("INSERT INTO PERSONEN (KEY, NAME) VALUES (?, 'Fremd')"),
                      {Variant(i + 10)});
    });
    ASSERT_TRUE(QFileInfo::exists(hot));

    const QString journal = path + QStringLiteral("-journal");
    const QByteArray name = QFile::encodeName(journal);
    const struct {
        const char* what;
        bool twoAccounts;
        std::function<void()> plant;
        const char* said; // besides the journal's name
    } plants[] = {
        {"another account's journal, writable by all", true,
         [&] {
             test::writeFileBytes(journal, test::readFileBytes(hot));
             ASSERT_EQ(::chown(name.constData(), 1001, 1001), 0);
             ASSERT_EQ(::chmod(name.constData(), 0666), 0);
         },
         "Sie gehört dem Konto"},
        {"a link to another copy's journal", false,
         [&] { ASSERT_EQ(::symlink(QFile::encodeName(hot).constData(), name.constData()), 0); }, ""},
        {"a second name of another copy's journal", false,
         [&] { ASSERT_EQ(::link(QFile::encodeName(hot).constData(), name.constData()), 0); }, ""},
    };
    for (const auto& p : plants) {
        SCOPED_TRACE(p.what);
        if (p.twoAccounts && ::geteuid() != 0) continue; // another account's file is made as root
        db = dao::jetWorkspace.OpenDatabase(path);
        ASSERT_FALSE(db->isReadOnly());
        p.plant();
        try {
            auto rs = db->OpenRecordset(QStringLiteral("SELECT NAME FROM PERSONEN"), dao::dbOpenSnapshot);
            ADD_FAILURE() << "read through the planted journal: " << rs->RecordCount();
        } catch (const dao::DaoError& e) {
            EXPECT_TRUE(e.description().contains(QStringLiteral("'") + journal + QStringLiteral("'")))
                << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QString::fromUtf8(p.said))) << e.description().toStdString();
        }
        db->Close();
        struct stat st {};
        EXPECT_EQ(::lstat(name.constData(), &st), 0) << "the planted file is not the program's to remove";
        ASSERT_TRUE(QFile::remove(journal));
        db = dao::jetWorkspace.OpenDatabase(path);
        auto rs =
            db->OpenRecordset(QStringLiteral("SELECT NAME FROM PERSONEN ORDER BY KEY"), dao::dbOpenSnapshot);
        ASSERT_EQ(rs->RecordCount(), 2);
        rs->MoveLast();
        EXPECT_EQ(rs->value(QStringLiteral("NAME")).toString(), QStringLiteral("Nur im Original"));
        db->Close();
    }
}

// A pipe that appears at the journal's name between the layer's look and its open (another
// account that keeps making and removing one there) never holds the program: the open does not
// wait on it, the pipe is refused and named, and it stays where it is. In a process of its own:
// an open that waits would wait for ever.
TEST_F(DaoTest, APipeAtTheJournalsNameNeverHoldsTheProgram) {
    addPerson(1, QStringLiteral("Vorher"));
    db->Close();
    const QByteArray journal = QFile::encodeName(path + QStringLiteral("-journal"));
    const struct {
        const char* what;
        uid_t owner; // 0: the user's own
    } pipes[] = {
        {"the user's own pipe", 0},
        {"another account's pipe", 1002},
    };
    for (const auto& p : pipes) {
        SCOPED_TRACE(p.what);
        if (p.owner != 0 && ::geteuid() != 0) continue; // another account's pipe is made as root
        // A file of the user's own there when the layer looks: the engine sees a journal to play.
        test::writeFileBytes(QFile::decodeName(journal), QByteArray(512, 'x'));
        const pid_t pid = test::forkChild();
        if (pid == 0) {
            ::alarm(60);
            dao::setCheckedOpenStep([&](const char* name) {
                if (QByteArray(name) != journal) return;
                ::unlink(name);
                if (::mkfifo(name, 0666) != 0) ::_exit(3);
                if (p.owner != 0 && ::lchown(name, p.owner, p.owner) != 0) ::_exit(3);
            });
            QString said;
            QString refused;
            try {
                dao::DatabasePtr opened = dao::jetWorkspace.OpenDatabase(path);
                opened->OpenRecordset(QStringLiteral("SELECT NAME FROM PERSONEN"), dao::dbOpenSnapshot);
                opened->Close();
            } catch (const dao::DaoError& e) {
                said = e.description();
                refused = e.refusedBesideFile();
            }
            // Named in the words, and told apart from any other failure by the file it names.
            ::_exit(said.contains(QFile::decodeName(journal)) && refused == QFile::decodeName(journal) ? 0
                                                                                                       : 1);
        }
        ASSERT_GT(pid, 0);
        int status = -1;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status)) << "the program waited on the pipe: " << status;
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << "the refusal names the journal";
        struct stat st {};
        EXPECT_EQ(::lstat(journal.constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the planted pipe is not the program's to remove";
        ASSERT_EQ(::unlink(journal.constData()), 0);
        db = dao::jetWorkspace.OpenDatabase(path);
        auto rs = db->OpenRecordset(QStringLiteral("SELECT NAME FROM PERSONEN"), dao::dbOpenSnapshot);
        EXPECT_EQ(rs->RecordCount(), 1);
        db->Close();
    }
}

TEST_F(DaoTest, TableDefinitionsRoundTripAndStayReadableInTheFile) {
    const dao::TableDef t = db->TableDefs(QStringLiteral("personen"));
    EXPECT_EQ(t.Name(), QStringLiteral("PERSONEN"));
    EXPECT_EQ(t.Attributes(), 0);
    ASSERT_EQ(t.FieldCount(), 7);
    const dao::Field name = t.Fields(QStringLiteral("NAME"));
    EXPECT_EQ(name.Type(), dao::dbText);
    EXPECT_EQ(name.Size(), 20);
    EXPECT_FALSE(name.AllowZeroLength());
    EXPECT_EQ(name.OrdinalPosition(), 1);
    EXPECT_TRUE(t.Fields(QStringLiteral("VORNAME")).AllowZeroLength());
    EXPECT_EQ(t.Fields(QStringLiteral("SORT")).Type(), dao::dbInteger);
    EXPECT_EQ(t.Fields(QStringLiteral("SORT")).DefaultValue(), QStringLiteral("5"));
    EXPECT_EQ(t.Fields(QStringLiteral("KIVRAUM")).Type(), dao::dbBoolean);
    EXPECT_EQ(t.Fields(QStringLiteral("KEY")).Type(), dao::dbLong);
    EXPECT_EQ(daoErrorOf([&] { t.Fields(QStringLiteral("NOPE")); }), dao::err::NotInCollection);
    ASSERT_EQ(t.Indexes().size(), 2u);
    EXPECT_EQ(t.Indexes()[0].Name(), QStringLiteral("KEY"));
    EXPECT_TRUE(t.Indexes()[0].Unique());
    EXPECT_EQ(t.Indexes(QStringLiteral("name")).fieldNames(), QStringList({"NAME"}));

    // A second table with an index of the same name, and a field added later.
    dao::TableDef d = db->CreateTableDef(QStringLiteral("DOKUMENTE"));
    dao::Field key = d.CreateField(QStringLiteral("KEY"), dao::dbLong);
    d.AppendField(key);
    dao::Index idx = d.CreateIndex(QStringLiteral("KEY"));
    idx.AppendField(QStringLiteral("KEY"));
    d.AppendIndex(idx);
    db->AppendTableDef(d);
    EXPECT_TRUE(d.isAppended());
    d.AppendField(d.CreateField(QStringLiteral("DATUM"), dao::dbDate));
    EXPECT_EQ(db->TableDefs(QStringLiteral("DOKUMENTE")).FieldCount(), 2);
    EXPECT_EQ(db->TableDefs(QStringLiteral("DOKUMENTE")).Indexes()[0].Name(), QStringLiteral("KEY"));
    dao::TableDef again = db->CreateTableDef(QStringLiteral("dokumente"));
    again.AppendField(again.CreateField(QStringLiteral("X"), dao::dbLong));
    EXPECT_EQ(daoErrorOf([&] { db->AppendTableDef(again); }), dao::err::TableExists);
    dao::TableDef empty = db->CreateTableDef(QStringLiteral("LEER"));
    EXPECT_EQ(daoErrorOf([&] { db->AppendTableDef(empty); }), dao::err::NoFields);

    std::vector<QString> names;
    for (const dao::TableDef& td : db->TableDefs())
        names.push_back(td.Name());
    EXPECT_EQ(names, std::vector<QString>({"DOKUMENTE", "PERSONEN"}));

    // The declared types name the field type and size for anyone reading the file.
    const QString sql = schemaSql(path);
    for (const char* part : {"\"NAME\" VARCHAR(20) COLLATE GERMAN", "\"KEY\" INTEGER", "\"KIVRAUM\" YESNO",
                             "\"GEBURTSTAG\" DATETIME", "\"NOTIZ\" LONGTEXT", "\"SORT\" SMALLINT",
                             "INDEX \"PERSONEN.KEY\"", "INDEX \"DOKUMENTE.KEY\""})
        EXPECT_TRUE(sql.contains(QLatin1String(part))) << part << "\n" << sql.toStdString();

    db->DeleteTableDef(QStringLiteral("dokumente"));
    EXPECT_EQ(daoErrorOf([&] { db->TableDefs(QStringLiteral("DOKUMENTE")); }), dao::err::NotInCollection);
}

TEST_F(DaoTest, StatementErrorsCarryTheEnginesNumbers) {
    addPerson(1, QStringLiteral("Meier"));
    struct Case {
        const char* sql;
        int options;
        int number;
    };
    const Case cases[] = {
        {"SELECT * FROM NIRGENDS", 0, dao::err::NoSuchTable},
        {"SELECT NIEMAND FROM PERSONEN", 0, dao::err::UnknownField},
        {"SELECT * FROM PERSONEN WHERE", 0, dao::err::SyntaxError},
        {"SELECT Unbekannt(1) FROM PERSONEN", 0, dao::err::UndefinedFunction},
        {"INSERT INTO PERSONEN (KEY, NAME) VALUES (1, 'Doppelt')", dao::dbFailOnError, dao::err::Duplicate},
        {"INSERT INTO PERSONEN (KEY, NAME) VALUES (2, 'Viel zu lang für zwanzig')", dao::dbFailOnError,
         dao::err::FieldTooSmall},
        {"INSERT INTO PERSONEN (KEY, NAME) VALUES (2, '')", dao::dbFailOnError, dao::err::ZeroLength},
        {"UPDATE PERSONEN SET KEY = 'eins'", dao::dbFailOnError, dao::err::TypeMismatch},
        {"SELECT * FROM PERSONEN", 0, dao::err::SelectNotExecutable},
        {"DELETE FROM PERSONEN WHERE NAME IN (SELECT name FROM sqlite_master)", 0,
         dao::err::NoReadPermission},
        {"DELETE FROM PERSONEN; DROP TABLE PERSONEN", 0, dao::err::TextAfterStatement},
        {"", 0, dao::err::InvalidSql},
    };
    for (const Case& c : cases)
        EXPECT_EQ(daoErrorOf([&] { db->Execute(QString::fromUtf8(c.sql), c.options); }), c.number) << c.sql;
    try {
        db->Execute(QStringLiteral("INSERT INTO PERSONEN (KEY, NAME) VALUES (2, '')"), dao::dbFailOnError);
    } catch (const dao::DaoError& e) {
        EXPECT_EQ(e.description(),
                  QStringLiteral("Feld 'NAME' kann keine Zeichenfolge der Länge Null sein."));
    }
    // Without dbFailOnError rows that break a rule are left out and the others are changed.
    db->Execute(
        QStringLiteral("INSERT INTO PERSONEN (KEY, NAME) SELECT KEY + 1, NAME FROM PERSONEN UNION ALL "
                       "SELECT 1, 'Doppelt'"));
    EXPECT_EQ(db->RecordsAffected(), 1);
    // Too few values for the placeholders.
    EXPECT_EQ(daoErrorOf([&] {
                  db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN WHERE KEY = ? OR KEY = ?"),
                                    {Variant(1)});
              }),
              dao::err::TooFewParameters);
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN WHERE NAME = ?"), {Variant("O'Neil")});
    EXPECT_EQ(rs->RecordCount(), 0);
    EXPECT_EQ(dao::sqlQuote(QStringLiteral("O'Neil")), QStringLiteral("'O''Neil'"));
    db->Execute(QStringLiteral("INSERT INTO PERSONEN (KEY, NAME) VALUES (9, ") +
                dao::sqlQuote(QStringLiteral("O'Neil")) + QStringLiteral(")"));
    EXPECT_EQ(db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN WHERE NAME = ?"), {Variant("o'neil")})
                  ->RecordCount(),
              1);
}

TEST_F(DaoTest, TheAuthorizerRefusesWhatCouldEscapeOrChangeTheFile) {
    const QString other = test::dataFolder() + QStringLiteral("/other.mdb");
    for (const QString& sql :
         {QStringLiteral("ATTACH DATABASE '%1' AS x").arg(other), QStringLiteral("DETACH DATABASE main"),
          QStringLiteral("PRAGMA writable_schema = 1"), QStringLiteral("PRAGMA journal_mode = WAL"),
          QStringLiteral("SELECT load_extension('/tmp/x.so')"), QStringLiteral("BEGIN"),
          QStringLiteral("VACUUM INTO '%1'").arg(other),
          QStringLiteral("/* x */ VACUUM INTO '%1'").arg(other),
          QStringLiteral("-- x\n/* y */ VACUUM INTO '%1'").arg(other),
          QStringLiteral(";VACUUM INTO '%1'").arg(other),
          QStringLiteral(" ; ;\n-- x\n; vacuum INTO '%1'").arg(other)}) {
        const int n = daoErrorOf([&] {
            if (sql.startsWith(QLatin1String("SELECT")))
                db->OpenRecordset(sql);
            else
                db->Execute(sql, dao::dbFailOnError);
        });
        EXPECT_NE(n, 0) << sql.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(other));
    // A recordset opens queries only.
    EXPECT_EQ(daoErrorOf([&] { db->OpenRecordset(QStringLiteral("DELETE FROM PERSONEN")); }),
              dao::err::InvalidOperation);

    // Statements from data run restricted: action statements only, or queries only.
    addPerson(1, QStringLiteral("Meier"));
    db->Execute(QStringLiteral("UPDATE PERSONEN SET VORNAME = 'x'"), dao::dbFailOnError | dao::dbOnlyAction);
    for (const char* refused : {"CREATE TABLE X (A INTEGER)", "DROP TABLE PERSONEN",
                                "PRAGMA table_info(PERSONEN)", "SELECT * FROM PERSONEN",
                                "CREATE TRIGGER t AFTER INSERT ON PERSONEN BEGIN DELETE FROM PERSONEN; END"})
        EXPECT_NE(daoErrorOf([&] {
                      db->Execute(QString::fromUtf8(refused), dao::dbFailOnError | dao::dbOnlyAction);
                  }),
                  0)
            << refused;
    EXPECT_EQ(
        db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN"), dao::dbOpenSnapshot, dao::dbOnlyQuery)
            ->RecordCount(),
        1);
    EXPECT_EQ(
        db->OpenRecordset(QStringLiteral("PERSONEN"), dao::dbOpenSnapshot, dao::dbOnlyQuery)->RecordCount(),
        1);
    EXPECT_NE(daoErrorOf([&] {
                  db->OpenRecordset(QStringLiteral("PRAGMA table_info(PERSONEN)"), dao::dbOpenSnapshot,
                                    dao::dbOnlyQuery);
              }),
              0);
    EXPECT_EQ(db->TableDefs().size(), 1u);
}

TEST_F(DaoTest, TransactionsCoverTheWorkspaceAndNest) {
    addPerson(1, QStringLiteral("Bleibt"));
    dao::jetWorkspace.BeginTrans();
    db->Execute(QStringLiteral("DELETE FROM PERSONEN"));
    dao::jetWorkspace.BeginTrans();
    addPerson(2, QStringLiteral("Innen"));
    dao::jetWorkspace.CommitTrans();
    EXPECT_EQ(db->OpenRecordset(QStringLiteral("PERSONEN"))->RecordCount(), 1);
    dao::jetWorkspace.Rollback();
    auto rs = db->OpenRecordset(QStringLiteral("PERSONEN"));
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->value(QStringLiteral("NAME")).toString(), QStringLiteral("Bleibt"));
    EXPECT_EQ(daoErrorOf([] { dao::jetWorkspace.CommitTrans(); }), dao::err::CommitWithoutBegin);

    // The write lock of one connection makes another wait and then give up with 3218.
    auto second = dao::jetWorkspace.OpenDatabase(path);
    {
        dao::WriteLock lock(db);
        addPerson(3, QStringLiteral("Gesperrt"));
        auto other = second->OpenRecordset(QStringLiteral("PERSONEN"));
        EXPECT_EQ(daoErrorOf([&] { other->AddNew(); }), dao::err::Locked);
        EXPECT_EQ(daoErrorOf([&] { other->Edit(); }), dao::err::Locked);
        lock.commit();
    }
    auto other = second->OpenRecordset(QStringLiteral("PERSONEN"));
    EXPECT_EQ(other->RecordCount(), 2);
    other->Edit();
    other->CancelUpdate();
    second->Close();
}

TEST_F(DaoTest, AWriteTransactionLeftWithoutCommitRollsBack) {
    addPerson(1, QStringLiteral("Bleibt"));
    try {
        dao::WriteTransaction tx;
        db->Execute(QStringLiteral("DELETE FROM PERSONEN"));
        throw std::runtime_error("left early");
    } catch (const std::runtime_error&) {
    }
    {
        dao::WriteTransaction tx;
        addPerson(2, QStringLiteral("Neu"));
        tx.commit();
    }
    EXPECT_EQ(dao::jetWorkspace.transactionDepth(), 0);
    EXPECT_EQ(db->OpenRecordset(QStringLiteral("PERSONEN"))->RecordCount(), 2);
    // Closing the database inside the scope ends the transaction; leaving the scope stays quiet.
    {
        dao::WriteTransaction tx;
        db->Close();
    }
    EXPECT_EQ(dao::jetWorkspace.transactionDepth(), 0);
    db = dao::jetWorkspace.OpenDatabase(path);
    // An explicit rollback undoes at once, and the scope's end has nothing left to undo; one the
    // engine refuses is thrown to the caller.
    {
        dao::WriteTransaction tx;
        db->Execute(QStringLiteral("DELETE FROM PERSONEN"));
        tx.rollback();
        EXPECT_EQ(dao::jetWorkspace.transactionDepth(), 0);
        tx.rollback();
    }
    EXPECT_EQ(db->OpenRecordset(QStringLiteral("PERSONEN"))->RecordCount(), 2);
    {
        dao::WriteTransaction tx;
        db->Close();
        EXPECT_EQ(daoErrorOf([&] { tx.rollback(); }), dao::err::CommitWithoutBegin);
    }
    db = dao::jetWorkspace.OpenDatabase(path);
    dao::closeQuietly(dao::RecordsetPtr());
    auto rs = db->OpenRecordset(QStringLiteral("PERSONEN"));
    db->Close();
    dao::closeQuietly(rs);
    db = dao::jetWorkspace.OpenDatabase(path);
}

TEST_F(DaoTest, ClosingTheLastDatabaseEndsTheWorkspacesTransaction) {
    // A backup closes both databases while a transaction may still be open; closing rolls it
    // back, and the reopened databases must not be left inside a transaction nobody commits.
    dao::jetWorkspace.BeginTrans();
    addPerson(1, QStringLiteral("Verworfen"));
    db->Close();
    EXPECT_EQ(dao::jetWorkspace.transactionDepth(), 0);
    db = dao::jetWorkspace.OpenDatabase(path);
    dao::jetWorkspace.BeginTrans();
    addPerson(2, QStringLiteral("Bleibt"));
    dao::jetWorkspace.CommitTrans();
    db->Close();
    db = dao::jetWorkspace.OpenDatabase(path);
    auto rs = db->OpenRecordset(QStringLiteral("PERSONEN"));
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->value(QStringLiteral("NAME")).toString(), QStringLiteral("Bleibt"));
}

TEST_F(DaoTest, CompactingWritesACopyAndLeavesTheSource) {
    for (int i = 1; i <= 50; ++i)
        addPerson(i, QStringLiteral("P%1").arg(i));
    db->Execute(QStringLiteral("DELETE FROM PERSONEN WHERE KEY > 10"));
    db->Close();
    const QString copy = test::dataFolder() + QStringLiteral("/compact.mdb");
    dao::jetWorkspace.CompactDatabase(path, copy);
    EXPECT_TRUE(QFileInfo::exists(path));
    auto c = dao::jetWorkspace.OpenDatabase(copy);
    EXPECT_EQ(c->OpenRecordset(QStringLiteral("PERSONEN"))->RecordCount(), 10);
    EXPECT_EQ(c->TableDefs(QStringLiteral("PERSONEN")).Indexes().size(), 2u);
    c->Close();
    EXPECT_EQ(daoErrorOf([&] { dao::jetWorkspace.CompactDatabase(path, copy); }), dao::err::DatabaseExists);
    EXPECT_EQ(daoErrorOf([&] {
                  dao::jetWorkspace.CompactDatabase(path + QStringLiteral("x"), copy + QStringLiteral("2"));
              }),
              dao::err::FileNotFound);
    auto held = dao::jetWorkspace.OpenDatabase(path, true);
    EXPECT_EQ(inChild([&] {
                  try {
                      dao::jetWorkspace.CompactDatabase(path, copy + QStringLiteral("3"));
                  } catch (const dao::DaoError& e) {
                      return e.number() == dao::err::FileInUse;
                  }
                  return false;
              }),
              0);
    held->Close();
    db.reset();
}

// The compaction writes into the empty file its caller made; in a folder others may write,
// another account may have put its own empty file under that name since. The engine's open of
// the target refuses it: no page of the user's data reaches a file another account may read.
TEST_F(DaoTest, ACompactionWritesOnlyIntoAnEmptyFileOfTheUsersOwn) {
    if (::geteuid() != 0) GTEST_SKIP() << "another account's file is made as root";
    addPerson(1, QStringLiteral("Geheim"));
    const QString target = test::dataFolder() + QStringLiteral("/.komprimiert_kivra.mdb");
    const QByteArray name = QFile::encodeName(target);
    test::writeFileBytes(target, QByteArray());
    ASSERT_EQ(::chown(name.constData(), 1001, 1001), 0);
    ASSERT_EQ(::chmod(name.constData(), 0666), 0);
    EXPECT_EQ(daoErrorOf([&] { dao::Workspace::CompactDatabase(db, target); }), dao::err::CannotOpen);
    EXPECT_EQ(QFileInfo(target).size(), 0);
    ASSERT_EQ(::unlink(name.constData()), 0);
    // The user's own empty file takes the compacted data.
    test::writeFileBytes(target, QByteArray());
    dao::Workspace::CompactDatabase(db, target);
    EXPECT_GT(QFileInfo(target).size(), 0);
}

// A new database, its journal and a compaction's result take the rights every new file of the
// user's takes: the umask's (the family may change the database where the umask lets it) and the
// folder's group where the folder is setgid (root only, for the group).
TEST(NewDatabaseRights, ADatabaseMadeAnewFollowsTheUmaskAndTheSetgidGroup) {
    const struct {
        const char* what;
        mode_t mask;
        bool setgid;
        mode_t mode;
    } cases[] = {
        {"umask 002", 002, false, 0664},
        {"umask 007", 007, false, 0660},
        {"umask 022", 022, false, 0644},
        {"umask 007, setgid folder", 007, true, 0660},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.setgid && ::geteuid() != 0) {
            std::printf("skipped '%s': needs root to give the folder a group\n", c.what);
            continue;
        }
        const QString folder = test::dataFolder() + QStringLiteral("/neu%1").arg(++number);
        ASSERT_TRUE(QDir().mkpath(folder));
        const gid_t group = c.setgid ? 1003 : ::getegid();
        if (c.setgid) {
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), static_cast<uid_t>(-1), group), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 02770), 0);
        }
        const QString path = folder + QStringLiteral("/kivra.mdb");
        const QString compacted = folder + QStringLiteral("/kompakt.mdb");
        const auto expectRights = [&](const QString& file) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0) << file.toStdString();
            EXPECT_EQ(st.st_mode & 07777, c.mode) << file.toStdString();
            EXPECT_EQ(st.st_gid, group) << file.toStdString();
        };
        const unsigned before = setUserFileMask(c.mask);
        {
            dao::DatabasePtr db = dao::jetWorkspace.CreateDatabase(path);
            expectRights(path);
            dao::jetWorkspace.BeginTrans();
            db->Execute(QStringLiteral("CREATE TABLE T (A INTEGER)"));
            expectRights(path + QStringLiteral("-journal"));
            dao::jetWorkspace.Rollback();
            db->Close();
        }
        dao::jetWorkspace.CompactDatabase(path, compacted);
        expectRights(compacted);
        setUserFileMask(before);
    }
}
