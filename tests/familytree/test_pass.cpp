// The pass over all persons on a generated forest: its pages are those of the one-page path,
// byte for byte, and another program reading or writing the database meanwhile costs none.

#include "TreeTestSupport.h"

#include "common/comConvert.h"
#include "common/comDatabaseHandles.h"
#include "common/comFileHandling.h"
#include "common/comModal.h"
#include "common/comSetting.h"
#include "common/comTempFiles.h"
#include "platform/dao/Dao.h"
#include "shell_ui/comProgressLogger.h"
#include "shell_ui/comProgressLoggerForm.h"
#include "support/HoldingChild.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"
#include "support/TurnLedger.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sqlite3.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

using namespace kivra;
using namespace kivra::test;

namespace {

constexpr qint32 kForest = 300;

// A seeded forest: fathers and mothers of earlier persons, children without birthdays and
// twins, names with umlauts and long ones (wide columns), sources, unmarked persons and some
// with a depth of their own.
std::vector<PersonRow> forest() {
    static const char* names[] = {"Jürgen", "Käthe", "Ägidius", "Maria", "Methusalem-Jünger",
                                  "Grete",  "Otto"};
    std::mt19937 rng(1234);
    std::vector<PersonRow> persons;
    for (qint32 k = 1; k <= kForest; ++k) {
        PersonRow p{.key = k,
                    .webName = QString::fromUtf8(names[rng() % 7]),
                    .sex = rng() % 2 ? QStringLiteral("W") : QStringLiteral("M"),
                    .page = rng() % 10 != 0,
                    .searchCode = QStringLiteral("S%1").arg(k)};
        if (k > 5)
            p.father = 1 + static_cast<qint32>(rng() % static_cast<unsigned>(std::min(k - 1, k / 2 + 5)));
        if (k > 5 && rng() % 3 == 0) p.mother = 1 + static_cast<qint32>(rng() % static_cast<unsigned>(k - 1));
        if (rng() % 8 != 0) p.born = 1500 + static_cast<int>(k / 4 + rng() % 3);
        if (rng() % 4 == 0) p.source = QStringLiteral("Gen %1.%2").arg(rng() % 50).arg(rng() % 30);
        if (k % 17 == 0) p.depth = 6;
        persons.push_back(p);
    }
    return persons;
}

void fillDatabase(FamilyDatabase& db, const std::vector<PersonRow>& persons) {
    dao::WriteLock lock(mandantDatabase);
    db.add(persons);
    lock.commit();
}

QStringList failures(const QStringList& log) {
    return log.filter(QStringLiteral("Fehler")) + log.filter(QStringLiteral("nicht geschrieben"));
}

// What another SQLite tool does to the test's database file, beside the program's own handle.
void anotherTool(const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(dataFolder() + QStringLiteral("/kivra.mdb")).constData(), &db),
              SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

std::map<QString, QByteArray> pages(const QString& folder) {
    std::map<QString, QByteArray> out;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        out[name] = readFileBytes(dir.filePath(name));
    return out;
}

QByteArray checksum(const std::map<QString, QByteArray>& files) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const auto& [name, bytes] : files) {
        hash.addData(name.toUtf8() + '\n');
        hash.addData(bytes);
    }
    return hash.result().toHex().left(16);
}

QString stammbaum() {
    return programFolder() + QStringLiteral("/Stammbaum");
}

qsizetype markedCount(const std::vector<PersonRow>& persons) {
    return std::count_if(persons.begin(), persons.end(), [](const PersonRow& p) { return p.page; });
}

// Another program on the database file, started and waited for until it says it is ready.
class Neighbour {
public:
    Neighbour(const QString& mode, int amount) {
        m_process.start(QStringLiteral(TREE_DATABASE_NEIGHBOUR),
                        {dataFolder() + QStringLiteral("/kivra.mdb"), mode, QString::number(amount)});
        m_ready = m_process.waitForReadyRead(10000) && m_process.readLine().startsWith("ready");
    }
    ~Neighbour() { finish(); }
    bool ready() const { return m_ready; }
    int finish() {
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(30000)) m_process.kill();
        return m_process.exitCode();
    }
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
    bool m_ready = false;
};

// A program writing the temporary file of target, as the page writer and the copier do: a
// child process that has written half of it and waits, until it is killed.
class Writer {
public:
    explicit Writer(const QString& target)
        : m_child([&](const HoldingChild::Held& held) {
              QByteArray name;
              const int fd = createLockedTemporary(QFile::encodeName(target), &name);
              if (fd >= 0 && ::write(fd, "<HTML>", 6) == 6) held(name);
          }) {}
    // The temporary file, empty when the writer failed.
    QString temporary() const { return QFile::decodeName(m_child.news()); }
    void kill() { m_child.end(); }

private:
    HoldingChild m_child;
};

} // namespace

TEST(TreePass, PagesAreThoseOfTheOnePagePathAndUnchanged) {
    const std::vector<PersonRow> persons = forest();
    FamilyDatabase db;
    fillDatabase(db, persons);
    const QStringList log = runAllTrees();
    EXPECT_TRUE(failures(log).isEmpty()) << failures(log).join(QLatin1Char('\n')).toStdString();
    const std::map<QString, QByteArray> pass = pages(stammbaum());
    ASSERT_EQ(static_cast<qsizetype>(pass.size()), markedCount(persons));
    // The pages as written (a change of the page format changes this), and, but for the two
    // lines of the head that declare the code page and let long names wrap, as they were
    // written before those lines came.
    EXPECT_EQ(checksum(pass), QByteArrayLiteral("bc34d8ab22450dc9"));
    std::map<QString, QByteArray> earlier = pass;
    for (auto& [name, bytes] : earlier) {
        bytes.replace("   <META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=windows-1252'>\r\n",
                      "");
        bytes.replace("   td.baum { max-width:128px; overflow-wrap:anywhere; }\r\n", "");
    }
    EXPECT_EQ(checksum(earlier), QByteArrayLiteral("6c2ee4a6226d43c5"));

    // Each page again on its own, with settings, reads and folder found for that page alone.
    QDir(stammbaum()).removeRecursively();
    for (const PersonRow& p : persons)
        if (p.page) makeTree(p.key, std::max(p.depth, 0), false);
    const std::map<QString, QByteArray> single = pages(stammbaum());
    ASSERT_EQ(single.size(), pass.size());
    for (const auto& [name, bytes] : pass)
        EXPECT_EQ(single.at(name), bytes) << name.toStdString();
}

// Files the program may meet, made by an older version or another program: the pass lists
// each person's children as the children statement of the one-page path does (the engine's
// order for equal birthdays, each child once per row of the parent's key), so its pages are
// those of the one-page path.
TEST(TreePass, OddFilesGiveThePagesOfTheOnePagePath) {
    // Twins and children without birthday among persons found through father and mother.
    std::vector<PersonRow> family;
    for (qint32 k = 1; k <= 14; ++k)
        family.push_back({.key = k,
                          .webName = QStringLiteral("F%1").arg(k),
                          .father = k > 2 ? (k % 3 ? 1 : 7) : 0,
                          .mother = k > 2 && k % 2 ? 2 : 0,
                          .born = k > 2 && k % 4 ? 1700 + k % 3 : 0,
                          .page = true});
    // Person 1 the father of the odd ones and the mother of the even ones, twins across both.
    std::vector<PersonRow> mixed;
    for (qint32 k = 1; k <= 14; ++k)
        mixed.push_back({.key = k,
                         .webName = QStringLiteral("M%1").arg(k),
                         .father = k > 2 ? (k % 2 ? 1 : 7) : 0,
                         .mother = k > 2 && k % 2 == 0 ? 1 : 0,
                         .born = 1700 + k / 6,
                         .page = true});
    std::vector<PersonRow> many{{.key = 1, .webName = "Vater", .page = true}};
    for (qint32 k = 2; k <= 501; ++k)
        many.push_back({.key = k,
                        .webName = QStringLiteral("K%1").arg(k),
                        .father = 1,
                        .born = 1700 + k % 7,
                        .page = k % 50 == 0});
    // More persons on the pages than the pass holds records of in one piece, and a source longer
    // than the piece it holds texts in: the fathers' pages, made first, read every child; the
    // pages of some children, made later, find them held.
    std::vector<PersonRow> crowd;
    for (qint32 f = 1; f <= 9; ++f)
        crowd.push_back({.key = f, .webName = QStringLiteral("Vater%1").arg(f), .page = true});
    for (qint32 k = 10; k < 10 + 9 * 500; ++k)
        crowd.push_back({.key = k,
                         .webName = QStringLiteral("Kind%1").arg(k),
                         .father = 1 + (k - 10) / 500,
                         .born = 1700 + k % 5,
                         .source = QStringLiteral("Gen %1.1").arg(k % 50),
                         .page = k % 50 == 0});
    const struct {
        const char* name;
        FamilyIndexes indexes;
        std::vector<PersonRow> persons;
        std::function<void(FamilyDatabase&)> alter; // what the program's own path never writes
    } cases[] = {
        {"the seeded forest without parent indexes", FamilyIndexes::KeyOnly, forest(), {}},
        {"twins without any index", FamilyIndexes::None, family, {}},
        {"a key stored twice", FamilyIndexes::Plain, family,
         [&](FamilyDatabase& db) {
             db.add({.key = 7, .webName = "Zwilling", .father = 1, .born = 1702, .page = true});
             db.add({.key = 1, .webName = "Doppelt", .born = 1650});
         }},
        // Every person marked: the pass reads every record in the table's order at once.
        {"a key stored twice, every person marked", FamilyIndexes::Plain, family,
         [&](FamilyDatabase& db) {
             db.add({.key = 1, .webName = "Doppelt", .born = 1650, .page = true});
             db.add({.key = 9, .webName = "Zweimal", .father = 1, .born = 1702, .page = true});
         }},
        {"a key stored twice without parent indexes", FamilyIndexes::KeyOnly, family,
         [&](FamilyDatabase& db) { db.add({.key = 1, .webName = "Doppelt", .born = 1650}); }},
        {"500 children of one father", FamilyIndexes::Plain, many, {}},
        {"500 children without parent indexes", FamilyIndexes::KeyOnly, many, {}},
        {"4,500 children of nine fathers, one of them with a source of 70,000 characters",
         FamilyIndexes::Plain, crowd,
         [](FamilyDatabase&) {
             anotherTool("PRAGMA ignore_check_constraints = ON;"
                         "UPDATE PERSONEN SET QUELLE = 'Gen ' || replace(hex(zeroblob(35000)), '0', 'x') || "
                         "' 1.1' WHERE KEY = 2000;");
         }},
        // Statistics the engine plans by, gathered before the parents were linked: the engine
        // then finds the children by reading the table, not through the parents' indexes.
        {"statistics from before the parents were linked", FamilyIndexes::Plain, mixed,
         [](FamilyDatabase&) {
             anotherTool("CREATE TABLE P AS SELECT rowid AS R, VKEY AS V, MKEY AS M FROM PERSONEN;"
                         "UPDATE PERSONEN SET VKEY = 0, MKEY = 0; ANALYZE;"
                         "UPDATE PERSONEN SET VKEY = (SELECT V FROM P WHERE R = PERSONEN.rowid),"
                         " MKEY = (SELECT M FROM P WHERE R = PERSONEN.rowid); DROP TABLE P;");
         }},
        {"a parent index that holds only some rows", FamilyIndexes::KeyOnly, mixed,
         [](FamilyDatabase&) {
             anotherTool("CREATE INDEX VPART ON PERSONEN (VKEY) WHERE VKEY > 100;"
                         "CREATE INDEX MALL ON PERSONEN (MKEY);");
         }},
        // Values the program never writes: a key that is Null, beyond the range of keys or
        // with a fraction, and birthdays stored as bytes.
        {"keys no statement finds", FamilyIndexes::Plain, family,
         [](FamilyDatabase&) {
             anotherTool("UPDATE PERSONEN SET KEY = NULL WHERE KEY = 7;"
                         "UPDATE PERSONEN SET KEY = 4294967297 WHERE KEY = 13;"
                         "UPDATE PERSONEN SET VKEY = 4294967297 WHERE KEY = 12;"
                         "UPDATE PERSONEN SET VKEY = 6.5, MKEY = 2.5 WHERE KEY IN (9, 10);");
         }},
        // Parents deleted by another tool: their children's keys point to nobody, whose cells the
        // pass reads apart from the persons of the table.
        {"parents who are not there", FamilyIndexes::Plain, family,
         [](FamilyDatabase&) { anotherTool("DELETE FROM PERSONEN WHERE KEY IN (1, 2);"); }},
        {"cell texts stored as numbers, bytes and Null", FamilyIndexes::Plain, family,
         [](FamilyDatabase&) {
             anotherTool("PRAGMA ignore_check_constraints = ON;"
                         "UPDATE PERSONEN SET WEBNAME = 12.5 WHERE KEY = 3;"
                         "UPDATE PERSONEN SET SUCHCODE = X'C3A4', QUELLE = 7 WHERE KEY = 4;"
                         "UPDATE PERSONEN SET GESCHLECHT = 1, WEBNAME = NULL WHERE KEY = 5;");
         }},
        {"women's names, the blank name, marks and depths of every kind", FamilyIndexes::Plain, family,
         [](FamilyDatabase&) {
             anotherTool("PRAGMA ignore_check_constraints = ON;"
                         "UPDATE PERSONEN SET GESCHLECHT = 'W' WHERE KEY IN (7, 11);"
                         "UPDATE PERSONEN SET GESCHLECHT = 'W', WEBNAME = '&nbsp;' WHERE KEY = 3;"
                         "UPDATE PERSONEN SET GESCHLECHT = X'57' WHERE KEY = 4;"
                         "UPDATE PERSONEN SET GESCHLECHT = 'W', WEBNAME = 'Müller' WHERE KEY = 5;"
                         "UPDATE PERSONEN SET GESCHLECHT = 'w', SUCHCODE = 'Ärger' WHERE KEY = 6;"
                         "UPDATE PERSONEN SET KIVRAUM = 2 WHERE KEY = 9;"
                         "UPDATE PERSONEN SET KIVRATIEFE = 3.7 WHERE KEY = 10;"
                         "UPDATE PERSONEN SET KIVRATIEFE = '2' WHERE KEY = 12;"
                         // Columns widened by a long name or source, and a name of nine characters
                         // beyond the 16-bit range that does not widen its column.
                         "UPDATE PERSONEN SET WEBNAME = 'Langername' WHERE KEY = 13;"
                         "UPDATE PERSONEN SET QUELLE = 'Gen 12.345678' WHERE KEY = 14;"
                         "UPDATE PERSONEN SET WEBNAME = 'Ab😀😀😀😀😀😀😀' WHERE KEY = 2;");
         }},
        {"birthdays stored as bytes", FamilyIndexes::Plain, family,
         [](FamilyDatabase&) {
             anotherTool("PRAGMA ignore_check_constraints = ON;"
                         "UPDATE PERSONEN SET GEBURTSTAG = X'43' WHERE KEY IN (4, 13);"
                         "UPDATE PERSONEN SET GEBURTSTAG = X'41' WHERE KEY IN (5, 14);"
                         "UPDATE PERSONEN SET GEBURTSTAG = X'42' WHERE KEY = 7;");
         }},
        // Endless numbers (as the engine keeps 9e999) among Null, numbers and texts: after Null,
        // before the texts, equal ones twins.
        {"birthdays stored as endless numbers", FamilyIndexes::Plain, family,
         [](FamilyDatabase&) {
             anotherTool("PRAGMA ignore_check_constraints = ON;"
                         "UPDATE PERSONEN SET GEBURTSTAG = 9e999 WHERE KEY IN (4, 13);"
                         "UPDATE PERSONEN SET GEBURTSTAG = -9e999 WHERE KEY IN (5, 14);"
                         "UPDATE PERSONEN SET GEBURTSTAG = 'x' WHERE KEY = 7;"
                         "UPDATE PERSONEN SET GEBURTSTAG = NULL WHERE KEY = 10;");
         }},
        {"cycles",
         FamilyIndexes::Plain,
         {{.key = 1, .webName = "A", .father = 2, .born = 1700, .page = true},
          {.key = 2, .webName = "B", .father = 1, .mother = 3, .born = 1700, .page = true},
          {.key = 3, .webName = "C", .father = 3, .mother = 3, .page = true},
          {.key = 4, .webName = "D", .father = 3, .mother = 1, .page = true},
          // His own father only, as the picker once allowed.
          {.key = 5, .webName = "E", .father = 5, .mother = 4, .page = true}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FamilyDatabase db(c.persons, c.indexes);
        if (c.alter) c.alter(db);
        QDir(stammbaum()).removeRecursively();
        const QStringList log = runAllTrees();
        EXPECT_TRUE(failures(log).isEmpty()) << failures(log).join(QLatin1Char('\n')).toStdString();
        const std::map<QString, QByteArray> pass = pages(stammbaum());
        ASSERT_FALSE(pass.empty());

        QDir(stammbaum()).removeRecursively();
        const dao::RecordsetPtr marked = mandantDatabase->OpenRecordset(
            QStringLiteral("SELECT KEY, KIVRATIEFE FROM PERSONEN WHERE KIVRAUM <> 0"), dao::dbOpenSnapshot,
            dao::dbReadOnly);
        for (; !marked->isEOF(); marked->MoveNext())
            makeTree(CLngErrorless(marked->Fields(0).Value()), CLngErrorless(marked->Fields(1).Value()),
                     false);
        marked->Close();
        const std::map<QString, QByteArray> single = pages(stammbaum());
        ASSERT_EQ(single.size(), pass.size());
        int differing = 0;
        for (const auto& [name, bytes] : pass)
            if (single.at(name) != bytes && ++differing <= 3) {
                const QList<QByteArray> a = bytes.split('\n'), b = single.at(name).split('\n');
                qsizetype at = 0;
                while (at < std::min(a.size(), b.size()) && a[at] == b[at])
                    ++at;
                ADD_FAILURE() << name.toStdString() << " differs at line " << at << ":\n pass "
                              << a.value(at).toStdString() << "\n page " << b.value(at).toStdString();
            }
        EXPECT_EQ(differing, 0);
    }
}

TEST(TreePass, AnotherProgramHoldingTheDatabaseCostsNoPage) {
    const std::vector<PersonRow> persons = forest();
    FamilyDatabase db;
    fillDatabase(db, persons);
    // The write lock keeps out other writers only; a program in the middle of its commit (the
    // exclusive lock) keeps out readers as well, for a second here: the pass waits for it.
    for (const char* mode : {"reserved", "exclusive"}) {
        SCOPED_TRACE(mode);
        QDir(stammbaum()).removeRecursively();
        Neighbour holder(QString::fromLatin1(mode), 1000);
        ASSERT_TRUE(holder.ready());
        const QStringList log = runAllTrees();
        EXPECT_EQ(holder.finish(), 0);
        EXPECT_TRUE(failures(log).isEmpty()) << failures(log).join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(static_cast<qsizetype>(pages(stammbaum()).size()), markedCount(persons));
    }
}

TEST(TreePass, AnotherProgramWritingPersonsMeanwhileCostsNoPage) {
    const std::vector<PersonRow> persons = forest();
    FamilyDatabase db;
    fillDatabase(db, persons);
    Neighbour writer(QStringLiteral("write"), 400);
    ASSERT_TRUE(writer.ready());
    const QStringList log = runAllTrees();
    const bool overlapped = writer.running();
    EXPECT_EQ(writer.finish(), 0);
    EXPECT_TRUE(failures(log).isEmpty()) << failures(log).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(static_cast<qsizetype>(pages(stammbaum()).size()), markedCount(persons));
    if (!overlapped) std::fprintf(stderr, "note: the writer ended before the pass did\n");
}

TEST(TreePass, SettingsChangedBetweenPassesTakeEffectInTheNext) {
    FamilyDatabase db;
    std::vector<PersonRow> line;
    for (qint32 k = 1; k <= 12; ++k)
        line.push_back({.key = k,
                        .webName = QStringLiteral("N%1").arg(k),
                        .father = k - 1,
                        .born = 1700 + 25 * k,
                        .page = k == 1});
    fillDatabase(db, line);
    runAllTrees();
    // Three ancestor rows (empty here), the subject and eleven generations below him.
    EXPECT_EQ(
        readFileBytes(stammbaum() + QStringLiteral("/kiv00001.htm")).count("<tr align=center valign=top>"),
        14);

    setProperty(QStringLiteral("MinRows"), QStringLiteral("4"));
    setProperty(QStringLiteral("MaxRows"), QStringLiteral("6"));
    setProperty(QStringLiteral("MakeHTML"), QStringLiteral("Nein"));
    runAllTrees();
    const QByteArray fragment = readFileBytes(programFolder() + QStringLiteral("/htt/kiv00001.htt"));
    EXPECT_TRUE(fragment.startsWith("<table"));
    EXPECT_EQ(fragment.count("<tr align=center valign=top>"), 6);
}

TEST(TreePass, TemporaryFilesOfAKilledProgramAreRemovedByTheNextRun) {
    FamilyDatabase db({{.key = 1, .webName = "Adam", .page = true}});
    const QString copies = dataFolder() + QStringLiteral("/Kopien");
    QDir().mkpath(stammbaum());
    QDir().mkpath(copies);
    writeFileBytes(dataFolder() + QStringLiteral("/quelle.txt"), "Inhalt");
    // The next run of each: a pass writes the pages, a copy goes into the folder.
    const struct {
        const char* name;
        QString folder;
        std::function<void()> nextRun;
    } cases[] = {
        {"tree pages", stammbaum(), [] { writeAllTreePages({}); }},
        {"copies", copies,
         [&] { FileCopy(dataFolder() + QStringLiteral("/quelle.txt"), copies + QStringLiteral("/a.txt")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Writer killed(c.folder + QStringLiteral("/kiv00002.htm"));
        Writer running(c.folder + QStringLiteral("/kiv00003.htm"));
        ASSERT_FALSE(killed.temporary().isEmpty());
        ASSERT_FALSE(running.temporary().isEmpty());
        writeFileBytes(c.folder + QStringLiteral("/.kiv00004.htm.kivtmp"), "kein Muster"); // not our name
        killed.kill();
        c.nextRun();
        EXPECT_FALSE(QFileInfo::exists(killed.temporary()));
        EXPECT_EQ(readFileBytes(running.temporary()), "<HTML>"); // still being written
        EXPECT_TRUE(QFileInfo::exists(c.folder + QStringLiteral("/.kiv00004.htm.kivtmp")));
    }
    EXPECT_TRUE(QFileInfo::exists(stammbaum() + QStringLiteral("/kiv00001.htm")));
    EXPECT_EQ(readFileBytes(copies + QStringLiteral("/a.txt")), "Inhalt");
}

// A person whose KEY is 0 has the children whose VKEY or MKEY is 0 (not Null), and the pass's
// reader lists them, and everybody's father, as the reader of one page does.
TEST(TreePass, KeyZeroHasTheChildrenWhoseParentKeyIsZero) {
    std::vector<PersonRow> family{{.key = 0, .webName = "Null", .father = 1, .born = 1701}};
    for (qint32 k = 1; k <= 8; ++k)
        family.push_back({.key = k,
                          .webName = QStringLiteral("F%1").arg(k),
                          .father = k > 2 ? 1 : 0,
                          .born = k % 4 ? 1700 + k % 3 : 0});
    FamilyDatabase db(family, FamilyIndexes::Plain);
    mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET VKEY = 0 WHERE KEY IN (3, 4)"),
                             dao::dbFailOnError);
    mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET MKEY = 0 WHERE KEY IN (5, 6, 7)"),
                             dao::dbFailOnError);
    const TreeSettings settings = treeSettingsFor(0);
    const TreeFamilyIndex pass = TreeReader(settings).readFamilies();
    for (qint32 k = 0; k <= 8; ++k) {
        SCOPED_TRACE(k);
        TreeReader one(settings);
        EXPECT_EQ(std::vector<qint32>(pass.children(k)), std::vector<qint32>(one.children(k)));
        EXPECT_EQ(pass.fatherKey(k), one.fatherKey(k));
    }
    EXPECT_EQ(std::vector<qint32>(pass.children(0)).size(), 5u);
}

// A second pass over the pages of the first, some of which another program changed meanwhile:
// the pages are those of the first again, a link among them is replaced, not followed, and a
// folder under a page's name costs that page alone.
TEST(TreePass, APassOverExistingPagesGivesThePagesAgain) {
    const std::vector<PersonRow> persons = forest();
    FamilyDatabase db;
    fillDatabase(db, persons);
    runAllTrees();
    const std::map<QString, QByteArray> first = pages(stammbaum());
    ASSERT_EQ(static_cast<qsizetype>(first.size()), markedCount(persons));
    const QString outside = dataFolder() + QStringLiteral("/fremd.htm");
    writeFileBytes(outside, "fremd");
    // The first five pages: shortened, grown, a link, a folder, gone.
    QStringList names;
    for (const auto& entry : first)
        if (names.size() < 5) names.append(entry.first);
    const auto page = [&](int i) { return stammbaum() + QLatin1Char('/') + names[i]; };
    writeFileBytes(page(0), "kurz");
    writeFileBytes(page(1), QByteArray(100000, 'x'));
    QFile::remove(page(2));
    ASSERT_TRUE(QFile::link(outside, page(2)));
    QFile::remove(page(3));
    QDir().mkpath(page(3));
    QFile::remove(page(4));
    test::TurnLedger ledger;
    const QStringList log = runAllTrees();
    // What the pass gives back to the system after its reads and at its end ran beside the
    // window, each wait followed by a turn (the folder's listing runs beside the reads).
    EXPECT_GE(ledger.runs().size(), 2u);
    EXPECT_EQ(ledger.runsWithoutTurns(), 0);
    EXPECT_EQ(failures(log).filter(names[3]).size(), 2) << failures(log).join('\n').toStdString();
    std::map<QString, QByteArray> again = pages(stammbaum());
    EXPECT_EQ(readFileBytes(outside), "fremd");
    EXPECT_FALSE(QFileInfo(page(2)).isSymLink());
    EXPECT_TRUE(QFileInfo(page(3)).isDir());
    again[names[3]] = first.at(names[3]);
    EXPECT_TRUE(again == first);
}

// A pass over the pages of the pass before leaves each page that comes out the same as it
// stands (same file, same time) and writes the others: after each edit the folder holds what a
// pass that replaces every page gives, byte for byte, and the last line counts both.
TEST(TreePass, APassAfterAnEditWritesOnlyThePagesThatChange) {
    struct Edit {
        const char* what;
        std::function<void(const QString& page)> apply; // page: a marked person's page
    };
    const std::vector<Edit> edits = {
        {"nothing", [](const QString&) {}},
        {"a name", [](const QString&) { anotherTool("UPDATE PERSONEN SET WEBNAME='Neuname' WHERE KEY=40"); }},
        {"a father", [](const QString&) { anotherTool("UPDATE PERSONEN SET VKEY=3 WHERE KEY=60"); }},
        {"a person unmarked",
         [](const QString&) { anotherTool("UPDATE PERSONEN SET KIVRAUM=0 WHERE KEY=7"); }},
        {"a page removed by hand", [](const QString& page) { QFile::remove(page); }},
        {"a page changed by hand",
         [](const QString& page) { writeFileBytes(page, "<html>von Hand</html>"); }},
        {"another account's page",
         [](const QString& page) {
             if (::geteuid() == 0) ASSERT_EQ(::chown(QFile::encodeName(page).constData(), 1001, 1001), 0);
         }},
    };
    const std::vector<PersonRow> persons = forest();
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        // Acting as another account needs root (the first of CI's runs); the row is left out
        // otherwise, and says so, as the two-account tests skip.
        if (QByteArray(edit.what) == "another account's page" && ::geteuid() != 0) {
            std::printf("[  SKIPPED ] row \"%s\": needs root to act as two accounts\n", edit.what);
            continue;
        }
        FamilyDatabase db;
        fillDatabase(db, persons);
        runAllTrees();
        const auto identity = [](const QString& path) {
            struct stat st {};
            ::lstat(QFile::encodeName(path).constData(), &st);
            return std::make_tuple(st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_uid);
        };
        const QString someMarked = stammbaum() + QStringLiteral("/kiv00010.htm");
        ASSERT_TRUE(QFileInfo::exists(someMarked));
        edit.apply(someMarked);
        const std::map<QString, QByteArray> before = pages(stammbaum());
        std::map<QString, decltype(identity(QString()))> identities;
        for (const auto& entry : before)
            identities[entry.first] = identity(stammbaum() + QLatin1Char('/') + entry.first);
        const QStringList log = runAllTrees();
        const std::map<QString, QByteArray> again = pages(stammbaum());

        // What a pass gives into an empty folder, over what stood there.
        ASSERT_TRUE(QDir().rename(stammbaum(), stammbaum() + QStringLiteral(".wieder")));
        runAllTrees();
        const std::map<QString, QByteArray> fresh = pages(stammbaum());
        std::map<QString, QByteArray> expected = before;
        for (const auto& [name, bytes] : fresh)
            expected[name] = bytes;
        EXPECT_TRUE(again == expected)
            << checksum(again).toStdString() << " " << checksum(expected).toStdString();

        qint64 written = 0, left = 0;
        for (const auto& [name, bytes] : fresh) {
            const QString path = stammbaum() + QStringLiteral(".wieder/") + name;
            const auto old = before.find(name);
            const bool ownSame =
                old != before.end() && old->second == bytes && std::get<3>(identities[name]) == ::geteuid();
            ++(ownSame ? left : written);
            if (ownSame)
                EXPECT_EQ(identity(path), identities[name]) << name.toStdString();
            else if (old != before.end())
                EXPECT_NE(identity(path), identities[name]) << name.toStdString();
        }
        const auto count = [](qint64 n) {
            return n == 1 ? QStringLiteral("1 Seite") : QStringLiteral("%1 Seiten").arg(n);
        };
        EXPECT_TRUE(log.contains(count(written) + QStringLiteral(" geschrieben, ") + count(left) +
                                 QStringLiteral(" unverändert gelassen.")))
            << written << " " << left << "\n"
            << log.join('\n').toStdString();
        if (QByteArray(edit.what) != "nothing")
            EXPECT_GT(written, 0);
        else
            EXPECT_EQ(written, 0);
        QDir(stammbaum()).removeRecursively();
        QDir(stammbaum() + QStringLiteral(".wieder")).removeRecursively();
    }
}

// Keys another tool stored twice give two persons one page: the pass's last line counts the
// pages in the folder, each once, into an empty folder and over its own pages alike.
TEST(TreePass, TheLastLineCountsPagesWhenKeysStandTwice) {
    std::vector<PersonRow> persons;
    for (qint32 k = 1; k <= 300; ++k)
        persons.push_back({.key = k, .webName = QStringLiteral("N%1").arg(k), .father = k / 3, .page = true});
    for (qint32 k = 11; k <= 18; ++k)
        persons.push_back({.key = k, .webName = QStringLiteral("Zweiter%1").arg(k), .page = true});
    FamilyDatabase db(persons, FamilyIndexes::Plain);
    const struct {
        const char* what;
        const char* line;
    } passes[] = {
        {"into an empty folder", "300 Seiten geschrieben, 0 Seiten unverändert gelassen."},
        {"over its own pages", "0 Seiten geschrieben, 300 Seiten unverändert gelassen."},
    };
    for (const auto& pass : passes) {
        SCOPED_TRACE(pass.what);
        const QStringList log = runAllTrees();
        EXPECT_EQ(pages(stammbaum()).size(), 300u);
        EXPECT_TRUE(log.contains(QString::fromUtf8(pass.line))) << log.join('\n').toStdString();
    }
    QDir(stammbaum()).removeRecursively();
}

// count persons, each with a page, in one tree (each the son of the person a third his key).
static std::vector<PersonRow> markedTree(qint32 count) {
    std::vector<PersonRow> persons;
    for (qint32 k = 1; k <= count; ++k)
        persons.push_back({.key = k,
                           .webName = QStringLiteral("N%1").arg(k),
                           .father = k / 3,
                           .born = 1500 + k,
                           .page = true});
    return persons;
}

// Escape in the running log (or in a window behind it) asks whether to stop the pass; once the
// user says so, no later page is begun, the pages written are whole, the log says where it
// stopped and is brought to the front for the user to read and close, as after a whole pass, and
// the key reaches no window behind the log.
TEST(TreePass, EscapeStopsThePassWithWholePages) {
    const std::vector<PersonRow> persons = markedTree(3000);
    FamilyDatabase db;
    fillDatabase(db, persons);
    QWidget behind;
    behind.setObjectName(QStringLiteral("behind"));
    behind.show();
    int keysBehind = 0;
    struct KeyCounter : QObject {
        int* count;
        explicit KeyCounter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress) ++*count;
            return false;
        }
    } counter(&keysBehind);
    behind.installEventFilter(&counter);
    ScriptedAnswerer answers;
    answers.answer(6);
    bool sent = false;
    QTimer escape;
    QObject::connect(&escape, &QTimer::timeout, [&] {
        comProgressLoggerForm* form = comProgressLoggerWindow();
        if (sent || !form || form->lineCount() < 100) return;
        sent = true;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&behind, &press);
    });
    escape.start(0);
    QStringList log;
    int waitedFor = 0;
    setWindowCloser([&](QWidget* window) {
        ++waitedFor;
        EXPECT_EQ(window, comProgressLoggerWindow());
        if (comProgressLoggerForm* form = comProgressLoggerWindow())
            for (int i = 0; i < form->lineCount(); ++i)
                log.append(form->line(i));
    });
    makeAllTrees();
    setWindowCloser([](QWidget*) {});
    escape.stop();
    EXPECT_EQ(waitedFor, 1);
    EXPECT_EQ(comProgressLoggerWindow(), nullptr);
    EXPECT_TRUE(sent);
    EXPECT_EQ(keysBehind, 0);
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Die Bearbeitung wirklich abbrechen?")});
    EXPECT_EQ(log.filter(QStringLiteral("Abgebrochen: Die Seiten ab '")).size(), 1)
        << log.join('\n').toStdString();
    const std::map<QString, QByteArray> written = pages(stammbaum());
    EXPECT_GT(written.size(), 0u);
    EXPECT_LT(written.size(), persons.size());
    // Each page written is the whole page of the one-page path.
    QDir(stammbaum()).removeRecursively();
    for (const auto& [name, bytes] : written) {
        makeTree(name.mid(3, 5).toInt(), 0, false);
        EXPECT_EQ(readFileBytes(stammbaum() + QLatin1Char('/') + name), bytes) << name.toStdString();
    }
}

// After the stop the window waits for no read of the database: the pass looks at the stop after
// each slice of its reads before the first batch and before each batch, and the batch shaped
// last, whose records are not read yet, is left unwritten and named as where the pass stopped.
// The pages on their way are finished whole, and what the pass still does after the stop (giving
// back its arrays) runs beside the window with its turns. The stop lands at the pass's own look
// at it, the nth, whatever the machine's load.
TEST(TreePass, AStopReadsNoMoreRecordsAndLeavesTheBatchShapedLast) {
    struct Row {
        qint32 persons;      // in one tree, each with a page; a slice of the reads is 8,192 rows
        int stopAtLook;      // the look at the stop that answers yes
        qint64 pagesWritten; // the batches before the one shaped last, whole
        qint32 stoppedAt;    // the first person whose page is not written
        bool recordsRead;    // whether a batch asked for any record at all
        qint64 fromDatabase; // the records read from the database (every page's: in the table's order)
    };
    const std::vector<Row> rows = {
        {9000, 1, 0, 1, false, 0},       // in the families' read, after its first slice
        {9000, 2, 0, 1, false, 0},       // after its last slice, before the steps over all rows
        {9000, 3, 0, 1, false, 8192},    // in the records' read, after its first slice
        {1000, 2, 0, 1, false, 1000},    // before the first batch: nothing shaped
        {1000, 3, 0, 1, false, 1000},    // the first batch shaped, its records never read
        {1000, 4, 256, 257, true, 1000}, // the first batch written, the second left
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.persons << " persons, look " << row.stopAtLook);
        FamilyDatabase db;
        fillDatabase(db, markedTree(row.persons));
        int looks = 0;
        std::optional<size_t> runsAtStop;
        QStringList log;
        test::TurnLedger ledger;
        const TreePass pass = writeAllTreePages([&](const QStringList& lines) { log += lines; },
                                                [&] {
                                                    if (++looks < row.stopAtLook) return false;
                                                    if (!runsAtStop) runsAtStop = ledger.runs().size();
                                                    return true;
                                                });
        EXPECT_EQ(looks, row.stopAtLook);
        EXPECT_EQ(pass.stoppedAt, QStringLiteral("'P%1' (Nr. %1)").arg(row.stoppedAt));
        EXPECT_EQ(pass.pagesWritten, row.pagesWritten);
        EXPECT_EQ(pass.recordsAsked > 0, row.recordsRead);
        EXPECT_EQ(pass.recordsRead, row.fromDatabase);
        EXPECT_EQ(log.filter(QStringLiteral(" - für ")).size(), row.pagesWritten)
            << log.join('\n').toStdString();
        // After the stop: the release of the pass's arrays, beside the window, each wait followed
        // by a turn.
        ASSERT_TRUE(runsAtStop.has_value());
        EXPECT_EQ(ledger.runs().size(), *runsAtStop + 1);
        EXPECT_EQ(ledger.runsWithoutTurns(), 0);
        const std::map<QString, QByteArray> written = pages(stammbaum());
        ASSERT_EQ(static_cast<qint64>(written.size()), row.pagesWritten);
        QDir(stammbaum()).removeRecursively();
        for (const auto& [name, bytes] : written) {
            const qint32 key = name.mid(3, 5).toInt();
            EXPECT_LT(key, row.stoppedAt);
            makeTree(key, 0, false);
            EXPECT_EQ(readFileBytes(stammbaum() + QLatin1Char('/') + name), bytes) << name.toStdString();
        }
        QDir(stammbaum()).removeRecursively();
    }
}
