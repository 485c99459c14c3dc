// A data folder shared with another account, which may swap any name at any step of a backup
// or restore: nothing of the user's is packed into a file the other may read, no archive is
// wider than the umask, nothing is written outside the folder chosen. The other account's files
// are made as root and handed over with lchown; without root those cases are skipped.

#include "backup/comBackup.h"
#include "backup/comZIP32.h"
#include "common/comFileHandling.h"
#include "database/comDBMMaintenance.h"
#include "platform/dao/Dao.h"
#include "platform/variant/comWholeFile.h"
#include "platform/zip/ZipArchive.h"
#include "support/ForkedChild.h"
#include "support/LogCapture.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

using namespace kivra;

namespace {

constexpr uid_t kOther = 1001;

QString root() {
    return test::dataFolder();
}

void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    test::writeFileBytes(path, bytes);
}

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// Every regular file below folder (links not followed) that holds the text.
QStringList filesHolding(const QString& folder, const QByteArray& text) {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (test::readFileBytes(path).contains(text)) out.append(path);
    }
    return out;
}

QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

// The swaps another account may make while a zip backup runs, each done when the archive's
// entries are listed and libzip is about to read them, and what the run must make of them.
TEST(SharedFolder, ASwapAtEachStepOfABackupTakesNothingOfTheUsers) {
    const bool asRoot = ::geteuid() == 0;
    const mode_t before = kivra::setUserFileMask(077);
    struct Case {
        const char* what;
        bool needsRoot;
        bool placeholder;
        std::function<void(const QString& src, const QString& archive)> swap;
        bool packed;
    };
    const QString privat = root() + "/Privat";
    const QList<Case> cases = {
        {"listing -> pack: a file swapped for the other's link to the user's key", true, false,
         [&](const QString& src, const QString&) {
             QFile::remove(src + "/zzz.txt");
             ASSERT_EQ(
                 ::symlink(encoded(privat + "/id_rsa").constData(), encoded(src + "/zzz.txt").constData()),
                 0);
             ASSERT_EQ(::lchown(encoded(src + "/zzz.txt").constData(), kOther, kOther), 0);
         },
         false},
        {"listing -> pack: a subfolder swapped for a link to the user's private folder", false, false,
         [&](const QString& src, const QString&) {
             ASSERT_EQ(::rename(encoded(src + "/Unter").constData(), encoded(src + "/Weg").constData()), 0);
             ASSERT_EQ(::symlink(encoded(privat).constData(), encoded(src + "/Unter").constData()), 0);
         },
         false},
        {"placeholder -> close: an empty 0777 file renamed over the placeholder", false, true,
         [&](const QString&, const QString& archive) {
             const QString other = root() + "/Ziel/offen";
             put(other, "");
             ASSERT_EQ(::chmod(encoded(other).constData(), 0777), 0);
             if (::geteuid() == 0) ASSERT_EQ(::lchown(encoded(other).constData(), kOther, kOther), 0);
             ASSERT_EQ(::rename(encoded(other).constData(), encoded(archive).constData()), 0);
         },
         false},
        {"nothing swapped: the archive over its placeholder has the umask's mode", false, true,
         [](const QString&, const QString&) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !asRoot) {
            std::fprintf(stderr, "übersprungen (nur root legt Dateien eines anderen Kontos an): %s\n",
                         c.what);
            continue;
        }
        QDir(root()).removeRecursively();
        const QString src = root() + "/Quelle";
        put(src + "/a.txt", "A");
        put(src + "/zzz.txt", "eigene Datei des anderen Kontos");
        put(src + "/Unter/id_rsa", "Unterordner");
        put(privat + "/id_rsa", "GEHEIMER SCHLUESSEL");
        ::chmod(encoded(privat + "/id_rsa").constData(), 0600);
        ::chmod(encoded(privat).constData(), 0700);
        QDir().mkpath(root() + "/Ziel");
        const QString archive = root() + "/Ziel/Backup.zip";
        if (c.placeholder) put(archive, "");
        bool swapped = false;
        const ZipProgress progress = [&](int) {
            if (!swapped) c.swap(src, archive);
            swapped = true;
        };
        // The archive's own layer, where the progress comes from inside the packing: the backup
        // runs it beside the window, and its progress arrives too late to swap at the step.
        QList<kivra::zip::FileEntry> files;
        QString listError;
        ASSERT_TRUE(kivra::zip::collectFiles(src, true, {}, {archive}, files, &listError))
            << listError.toStdString();
        const kivra::zip::PackResult packed = kivra::zip::pack(archive, files, 6, progress, c.placeholder);
        EXPECT_TRUE(swapped);
        EXPECT_EQ(packed.files > 0, c.packed) << packed.error.toStdString();
        // Nothing of the user's in any file outside the private folder, no temporary left.
        EXPECT_EQ(filesHolding(root() + "/Ziel", "GEHEIMER"), QStringList());
        for (const QString& name : namesIn(root() + "/Ziel"))
            EXPECT_TRUE(name == "Backup.zip") << name.toStdString();
        struct stat st {};
        if (c.packed) {
            ASSERT_EQ(::lstat(encoded(archive).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        } else if (c.placeholder) {
            // What stands at the name is left as it was: empty, and as open as its owner made it.
            ASSERT_EQ(::lstat(encoded(archive).constData(), &st), 0);
            EXPECT_EQ(st.st_size, 0);
            EXPECT_EQ(st.st_mode & 0777, 0777u);
        } else {
            EXPECT_FALSE(QFileInfo::exists(archive));
        }
    }
    kivra::setUserFileMask(before);
}

// The entries of an archive with their bytes.
std::map<QString, QByteArray> entriesOf(const QString& archive) {
    std::map<QString, QByteArray> out;
    int code = 0;
    zip_t* za = zip_open(encoded(archive).constData(), ZIP_RDONLY, &code);
    if (!za) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        QByteArray bytes(qsizetype(st.size), '\0');
        zip_file_t* file = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (file) zip_fread(file, bytes.data(), st.size);
        if (file) zip_fclose(file);
        out[QString::fromUtf8(st.name)] = bytes;
    }
    zip_discard(za);
    return out;
}

// Every file below a folder with its bytes (links not followed).
std::map<QString, QByteArray> filesBelow(const QString& folder) {
    std::map<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out[path.mid(folder.size() + 1)] = test::readFileBytes(path);
    }
    return out;
}

// A set's source holds a link to a folder: the user's own to his folder is backed up as that
// folder; a link into the folders being walked or another account's link is left out, and the
// log and the set's result say which and why. Each kind of set alike.
TEST(SharedFolder, ABackupFollowsTheUsersOwnFolderLinksAndSaysWhichItLeftOut) {
    const bool asRoot = ::geteuid() == 0;
    struct Case {
        const char* what;
        bool needsRoot;
        std::function<void(const QString& link)> make;
        QString why; // "" followed
    };
    const QString privat = root() + "/Privat";
    const QList<Case> cases = {
        {"the user's own link to his folder", false,
         [&](const QString& link) {
             ASSERT_EQ(::symlink(encoded(privat).constData(), encoded(link).constData()), 0);
         },
         ""},
        {"a link back into the source", false,
         [&](const QString& link) { ASSERT_EQ(::symlink("..", encoded(link).constData()), 0); },
         "eine Verknüpfung zu einem Ordner, der schon gesichert wird (im Kreis)"},
        {"another account's link to the user's folder", true,
         [&](const QString& link) {
             ASSERT_EQ(::symlink(encoded(privat).constData(), encoded(link).constData()), 0);
             ASSERT_EQ(::lchown(encoded(link).constData(), kOther, kOther), 0);
         },
         "eine Verknüpfung eines anderen Kontos oder Verknüpfungen im Kreis"},
    };
    struct Kind {
        const char* what;
        bool zip, all;
    };
    for (const Case& c : cases) {
        for (const Kind& k :
             {Kind{"zip", true, true}, Kind{"copy", false, true}, Kind{"changed", false, false}}) {
            SCOPED_TRACE(std::string(c.what) + ", " + k.what);
            if (c.needsRoot && !asRoot) {
                std::fprintf(stderr, "übersprungen (nur root legt Dateien eines anderen Kontos an): %s\n",
                             c.what);
                continue;
            }
            QDir(root()).removeRecursively();
            const QString src = root() + "/Quelle";
            put(src + "/a.txt", "A");
            put(src + "/Unter/b.txt", "B");
            put(privat + "/bild.jpg", "Bild");
            c.make(src + "/Unter/Bilder");
            test::LogCapture log(test::LogCapture::GeneralOnly);
            log.clear();
            QString archive = "Backup.zip";
            bool incomplete = false;
            const bool ok = comBackupRunSet(src, "*.*", root() + "/Ziel", k.zip, k.all, true, archive, {},
                                            nullptr, &incomplete);
            const std::map<QString, QByteArray> copied =
                k.zip ? entriesOf(root() + "/Ziel/" + archive) : filesBelow(root() + "/Ziel");
            std::map<QString, QByteArray> expected = {{"a.txt", "A"}, {"Unter/b.txt", "B"}};
            if (c.why.isEmpty()) expected["Unter/Bilder/bild.jpg"] = "Bild";
            EXPECT_EQ(copied, expected);
            const QStringList said = log.generalContaining(
                "Fehler: Der Ordner '" + src + "/Unter/Bilder' wurde nicht gesichert: " + c.why + "!");
            EXPECT_EQ(said.size(), c.why.isEmpty() ? 0 : 1) << log.general().join("\n").toStdString();
            // Not told as whole: a zip set keeps its archive, named for a restore, and says it is not.
            EXPECT_EQ(ok, k.zip || c.why.isEmpty());
            EXPECT_EQ(incomplete, k.zip && !c.why.isEmpty());
        }
    }
}

// A link at the top of a set's source is followed only when it is the user's own: another
// account's link there (its owner renamed the folder away and pointed the name at the user's
// private folder) packs and copies nothing of what it leads to. Each kind of set alike.
TEST(SharedFolder, ALinkAtTheTopOfASetIsFollowedOnlyWhenItIsTheUsers) {
    const QString privat = root() + "/Privat";
    const struct {
        const char* what;
        uid_t owner; // of the link; 0: the user's (made as he is)
        bool followed;
    } cases[] = {
        {"the user's own link", 0, true},
        {"another account's link", kOther, false},
    };
    for (const auto& c : cases) {
        for (const bool zip : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (zip ? ", zip" : ", copy"));
            if (c.owner != 0 && ::geteuid() != 0) continue; // another account's link is made as root
            QDir(root()).removeRecursively();
            put(privat + "/tagebuch.txt", "GEHEIMES TAGEBUCH");
            QDir().mkpath(root() + "/Kartei");
            const QString src = root() + "/Kartei/Dokumente";
            ASSERT_EQ(::symlink(encoded(privat).constData(), encoded(src).constData()), 0);
            if (c.owner != 0) ASSERT_EQ(::lchown(encoded(src).constData(), c.owner, c.owner), 0);
            QString archive = "Backup.zip";
            comBackupRunSet(src, "*.*", root() + "/Ziel", zip, true, true, archive);
            const std::map<QString, QByteArray> copied =
                zip ? (QFileInfo::exists(root() + "/Ziel/" + archive) ? entriesOf(root() + "/Ziel/" + archive)
                                                                      : std::map<QString, QByteArray>{})
                    : filesBelow(root() + "/Ziel");
            EXPECT_EQ(copied.count("tagebuch.txt"), c.followed ? 1u : 0u);
            if (!c.followed) EXPECT_EQ(filesHolding(root() + "/Ziel", "GEHEIMES"), QStringList());
        }
    }
}

// A folder swapped for a link after the walk listed it is not entered: a copy set copies
// nothing of what the link leads to, the folder is named as left out; a zip set's source
// swapped as a whole is still read where the walk began.
TEST(SharedFolder, AWalkEntersOnlyTheFoldersItListed) {
    const QString src = root() + "/Quelle";
    const QString privat = root() + "/Privat";
    const auto prepare = [&] {
        QDir(root()).removeRecursively();
        put(src + "/a.txt", "A");
        put(src + "/Unter/b.txt", "B");
        put(privat + "/geheim.txt", "GEHEIMER SCHLUESSEL");
        put(root() + "/Ziel/a.txt", "alt");
    };
    const auto swapUnter = [&] {
        if (QFileInfo(src + "/Weg").exists()) return;
        ASSERT_EQ(::rename(encoded(src + "/Unter").constData(), encoded(src + "/Weg").constData()), 0);
        ASSERT_EQ(::symlink(encoded(privat).constData(), encoded(src + "/Unter").constData()), 0);
    };
    {
        SCOPED_TRACE("copy, swapped while the user is asked about a.txt");
        prepare();
        test::LogCapture log(test::LogCapture::GeneralOnly);
        test::ScriptedAnswerer answers;
        answers.then([&](QDialog* d) {
            swapUnter();
            static_cast<QMessageBox*>(d)->button(QMessageBox::Yes)->click();
            return 6;
        });
        EXPECT_NE(FilesCopy(src + "/*.*", root() + "/Ziel", true, 1), 0);
        EXPECT_EQ(filesHolding(root() + "/Ziel", "GEHEIMER"), QStringList());
        EXPECT_EQ(log.generalContaining("Fehler: Der Ordner '" + src +
                                        "/Unter' wurde nicht gesichert: der Ordner wurde während der "
                                        "Sicherung ausgetauscht!")
                      .size(),
                  1)
            << log.general().join("\n").toStdString();
    }
    {
        SCOPED_TRACE("changed files, swapped after the folders were listed");
        prepare();
        QDir(root() + "/Ziel").removeRecursively();
        test::LogCapture log(test::LogCapture::GeneralOnly);
        QLineEdit progress;
        QObject::connect(&progress, &QLineEdit::textChanged, swapUnter);
        EXPECT_NE(FilesCopyChanged(src + "/*.*", root() + "/Ziel", true, &progress, 0, 0), 0);
        EXPECT_EQ(filesHolding(root() + "/Ziel", "GEHEIMER"), QStringList());
        EXPECT_EQ(test::readFileBytes(root() + "/Ziel/a.txt"), "A");
    }
    {
        SCOPED_TRACE("zip, the source itself swapped after the listing");
        prepare();
        put(privat + "/a.txt", "GEHEIMER SCHLUESSEL");
        QList<kivra::zip::FileEntry> files;
        ASSERT_TRUE(kivra::zip::collectFiles(src, true, {}, {}, files));
        ASSERT_EQ(::rename(encoded(src).constData(), encoded(root() + "/Alt").constData()), 0);
        ASSERT_EQ(::symlink(encoded(privat).constData(), encoded(src).constData()), 0);
        const kivra::zip::PackResult packed = kivra::zip::pack(root() + "/Ziel/Backup.zip", files, 6, {});
        EXPECT_EQ(packed.files, 2) << packed.error.toStdString();
        EXPECT_EQ(entriesOf(root() + "/Ziel/Backup.zip"),
                  (std::map<QString, QByteArray>{{"a.txt", "A"}, {"Unter/b.txt", "B"}}));
    }
}

// An archive made by libzip itself from (name, bytes) pairs.
void craft(const QString& archive, const QList<std::pair<QByteArray, QByteArray>>& entries) {
    int code = 0;
    zip_t* za = zip_open(encoded(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    for (const auto& [name, data] : entries) {
        zip_source_t* source =
            zip_source_buffer(za, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
        ASSERT_GE(zip_file_add(za, name.constData(), source, ZIP_FL_ENC_RAW), 0);
    }
    ASSERT_EQ(zip_close(za), 0);
}

TEST(SharedFolder, AStagingFolderSwappedForALinkBeforeTheUnpackingIsStillTheOneWrittenInto) {
    const QString archive = root() + "/Backup.zip";
    craft(archive, {{"a.txt", "A"}, {"Unter/privat.txt", "privat"}});
    const QString stage = root() + "/Daten/.kivra-wiederherstellung/neu-abcdef";
    const QString elsewhere = root() + "/Fremd";
    QDir().mkpath(stage);
    QDir().mkpath(elsewhere);
    const int fd = ::open(encoded(stage).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The other account renames the folder away and puts a link to its own in its place.
    const QString area = root() + "/Daten/.kivra-wiederherstellung";
    ASSERT_EQ(::rename(encoded(area).constData(), encoded(root() + "/Daten/weg").constData()), 0);
    ASSERT_EQ(::symlink(encoded(elsewhere).constData(), encoded(area).constData()), 0);
    QDir().mkpath(elsewhere + "/neu-abcdef");
    qint16 always = 2;
    EXPECT_EQ(comUnzipFiles(archive, stage, {}, always, {}, nullptr, {}, false, fd), 2);
    ::close(fd);
    EXPECT_EQ(namesIn(elsewhere + "/neu-abcdef"), QStringList());
    EXPECT_EQ(test::readFileBytes(root() + "/Daten/weg/neu-abcdef/Unter/privat.txt"), "privat");
}

// A directory of 65,537 entries whose end record says 1, as a writer without 64-bit records
// counts them: every entry names the one local header, so the archive unpacks far beyond its
// size. libzip reads every entry of the directory, so the check must count them all.
TEST(SharedFolder, AnArchiveWhoseCountWrappedIsRefused) {
    test::LogCapture log(test::LogCapture::GeneralOnly);
    const QByteArray name = "e";
    QByteArray bytes;
    auto le = [&bytes](quint64 value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.append(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    const QByteArray data(1000, 'x');
    quint32 crc = 0xffffffffu;
    for (const char byte : data) {
        crc ^= static_cast<uchar>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    le(0x04034b50, 4), le(10, 2), le(0, 2), le(0, 2), le(0, 4), le(crc, 4), le(1000, 4), le(1000, 4);
    le(name.size(), 2), le(0, 2);
    bytes += name + data;
    const quint64 directoryOffset = static_cast<quint64>(bytes.size());
    constexpr int kEntries = 65537;
    for (int i = 0; i < kEntries; ++i) {
        const QByteArray entry = QByteArray::number(i).rightJustified(6, '0');
        le(0x02014b50, 4), le(20, 2), le(10, 2), le(0, 2), le(0, 2), le(0, 4), le(crc, 4), le(1000, 4),
            le(1000, 4);
        le(entry.size(), 2), le(0, 2), le(0, 2), le(0, 2), le(0, 2), le(0, 4), le(0, 4);
        bytes += entry;
    }
    const quint64 directorySize = static_cast<quint64>(bytes.size()) - directoryOffset;
    le(0x06054b50, 4), le(0, 2), le(0, 2), le(kEntries & 0xffff, 2), le(kEntries & 0xffff, 2);
    le(directorySize, 4), le(directoryOffset, 4), le(0, 2);
    const QString archive = root() + "/Gewickelt.zip";
    test::writeFileBytes(archive, bytes);

    const QString target = root() + "/Ziel";
    qint16 always = 2;
    EXPECT_EQ(comUnzipFiles(archive, target, {}, always), 0);
    EXPECT_FALSE(QFileInfo::exists(target + "/000001"));
    EXPECT_EQ(log.generalContaining("Sein Verzeichnis hält 65537 Einträge, sein Ende nennt 1").size(), 1)
        << log.general().join("\n").toStdString();
}

// Unpacking where every write fails (a file-size limit stands in for a full disk) says so once,
// not once for every entry left.
TEST(SharedFolder, UnpackingStopsAtTheFirstWriteThatFails) {
    QList<std::pair<QByteArray, QByteArray>> entries;
    for (int i = 0; i < 20; ++i)
        entries.append({"datei" + QByteArray::number(i) + ".bin", QByteArray(64 * 1024, char('a' + i))});
    const QString archive = root() + "/Gross.zip";
    craft(archive, entries);
    test::LogCapture log(test::LogCapture::GeneralOnly);
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    const auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 16 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    qint16 always = 2;
    const qint32 count = comUnzipFiles(archive, root() + "/Ziel", {}, always);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(log.generalContaining("konnte nicht geschrieben werden").size(), 1)
        << log.general().join("\n").toStdString();
    EXPECT_EQ(log.generalContaining("nach dem ersten Schreibfehler abgebrochen").size(), 1)
        << log.general().join("\n").toStdString();
    EXPECT_EQ(namesIn(root() + "/Ziel"), QStringList());
}

// Two runs of one second add to one restore-set file at once: each keeps its lines.
// What another account plants under a name the program makes neither blocks the program nor
// points the user at it: the planted file stays as it is, and the work goes on.
TEST(SharedFolder, AnotherAccountsFileUnderAProgramsNameIsNotTheProgramsOwn) {
    if (::geteuid() != 0) GTEST_SKIP() << "another account's files are made as root";
    const QString folder = root() + "/Gepflanzt";
    const QString db = folder + "/kivra.mdb";
    const auto database = [](const QString& path, int persons) {
        QFile::remove(path);
        dao::Workspace ws;
        dao::DatabasePtr d = ws.CreateDatabase(path);
        d->Execute("CREATE TABLE PERSONEN (KEY INTEGER, NAME TEXT)");
        for (int key = 1; key <= persons; ++key)
            d->Execute("INSERT INTO PERSONEN (KEY, NAME) VALUES (?, 'P')", {Variant::fromLong(key)});
        d->Close();
    };
    const auto plant = [](const QString& path, const QByteArray& bytes) {
        put(path, bytes);
        ASSERT_EQ(::lchown(encoded(path).constData(), kOther, kOther), 0);
        ASSERT_EQ(::chmod(encoded(path).constData(), 0666), 0);
    };
    QDir().mkpath(folder);
    database(db, 3);
    database(folder + "/mehr.mdb", 50);
    const QByteArray more = test::readFileBytes(folder + "/mehr.mdb");
    QFile::remove(folder + "/mehr.mdb");
    const QString stamped = folder + "/Backup20261213_110751.bak";
    const struct {
        const char* what;
        QString name;
        QByteArray bytes;
        std::function<void()> run; // the program's work, checked inside
    } cases[] = {
        {"an empty log beside the database", db + "-wal", "",
         [&] {
             QString archive = "Backup20261213_110751.zip";
             EXPECT_TRUE(
                 comBackupRunSet(folder, "*.*", root() + "/Ziel", true, true, false, archive, {}, nullptr));
         }},
        {"an empty file under the compaction's temporary name", folder + "/.komprimiert_kivra.mdb", "",
         [&] {
             test::ScriptedAnswerer answers;
             EXPECT_TRUE(comDBMCompactDatabase("Hauptdatenbank", db));
         }},
        {"a copy with rows the database lacks under the compaction's copy name",
         folder + "/backupCompact_kivra.mdb", more, [&] { EXPECT_EQ(comDBMCompactLeftover(db), ""); }},
        {"a file under the restore set's name", stamped, "[Step]Fremd\r\n",
         [&] {
             EXPECT_TRUE(comBackupAddToRestoreSet(stamped, {"[zipFile]Backup20261213_110751.zip"}));
             EXPECT_EQ(test::readFileBytes(folder + "/Backup20261213_110751_1.bak"),
                       "[zipFile]Backup20261213_110751.zip\r\n");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plant(c.name, c.bytes);
        c.run();
        struct stat st {};
        ASSERT_EQ(::lstat(encoded(c.name).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, kOther);
        EXPECT_EQ(test::readFileBytes(c.name), c.bytes);
        QFile::remove(c.name);
    }
}

TEST(SharedFolder, RacingCommitsOfOneRestoreSetNameEveryArchive) {
    const QString set = root() + "/Backup20240101_120000.bak";
    constexpr int kRuns = 8;
    for (int round = 0; round < 5; ++round) {
        QFile::remove(set);
        std::vector<pid_t> children;
        for (int run = 0; run < kRuns; ++run) {
            const pid_t pid = test::forkChild();
            if (pid == 0) {
                const bool ok =
                    comBackupAddToRestoreSet(set, {QStringLiteral("[zipFile]Backup_%1.zip").arg(run)});
                ::_exit(ok ? 0 : 1);
            }
            ASSERT_GT(pid, 0);
            children.push_back(pid);
        }
        for (const pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        const QByteArray lines = test::readFileBytes(set);
        for (int run = 0; run < kRuns; ++run)
            EXPECT_TRUE(lines.contains("[zipFile]Backup_" + QByteArray::number(run) + ".zip\r\n"))
                << "Durchgang " << round << ":\n"
                << lines.constData();
    }
}

} // namespace
