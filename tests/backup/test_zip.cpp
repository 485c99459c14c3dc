/*
 * Packs and unpacks real files below the test data folder and compares counts, contents, modes and
 * log lines. Archives come from comZipFiles, or from craft, which has libzip write names and modes
 * exactly as given; some tests then patch header bytes at fixed offsets. Results are read back by
 * separate means: entriesOf opens an archive with libzip, and filesBelow lists a whole tree, so a
 * leftover temporary shows as an extra name. The choice handed to comUnzipFiles by reference runs
 * through the unpacking tests: 0 asks first, 1 asks for each existing file, 2 overwrites and 3
 * keeps what is there.
 */
#include "backup/comZIP32.h"
#include "platform/variant/comWholeFile.h"
#include "shell_ui/comSelectOptionDialog.h"
#include "support/LogCapture.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

using namespace kivra;

namespace {

QString root() {
    return test::dataFolder();
}

void put(const QString& path, const QByteArray& bytes) {
    // The parent folders are made first, so callers can name a file in a tree that does not exist
    // yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    test::writeFileBytes(path, bytes);
}

// The entries of an archive: name -> (compression method, contents).
std::map<QString, std::pair<int, QByteArray>> entriesOf(const QString& archive) {
    std::map<QString, std::pair<int, QByteArray>> out;
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function with a result. The return below then hands the caller an empty map.
    EXPECT_NE(za, nullptr) << archive.toStdString();
    if (!za) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, i, 0, &st);
        QByteArray data(static_cast<qsizetype>(st.size), '\0');
        zip_file_t* f = zip_fopen_index(za, i, 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        // The map sorts by name, so callers compare names in a fixed order whatever the order in
        // the archive. Two entries of one name would leave just the later one here.
        out[QString::fromUtf8(st.name)] = {st.comp_method, data};
    }
    // Closes the archive without writing anything back; it was only read.
    zip_discard(za);
    return out;
}

// A crafted archive: (name, contents, unix mode or 0) for each entry, stored as given.
void craft(const QString& archive, const QList<std::tuple<QByteArray, QByteArray, unsigned>>& entries) {
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    for (const auto& [name, data, mode] : entries) {
        // libzip reads the buffer only in zip_close, so the bytes must outlive this loop step. The
        // last argument of zip_source_buffer, 1, passes ownership to libzip, which releases it
        // with free; hence malloc and not new. The extra byte keeps the allocation from being of
        // size zero for empty contents.
        auto* copy = static_cast<char*>(malloc(static_cast<size_t>(data.size()) + 1));
        memcpy(copy, data.constData(), static_cast<size_t>(data.size()));
        zip_source_t* src = zip_source_buffer(za, copy, static_cast<zip_uint64_t>(data.size()), 1);
        const zip_int64_t index = zip_file_add(za, name.constData(), src, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0) << name.constData() << zip_strerror(za);
        // The upper 16 bits of the external attributes hold the Unix mode, file type included:
        // 0100644 is 0x81a4 and becomes 0x81a40000. With mode 0 nothing is set, so the entry
        // carries no mode of the test's choosing.
        if (mode) zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, mode << 16);
    }
    // The archive is written to disk here; until then the entries are only queued.
    ASSERT_EQ(zip_close(za), 0);
}

QStringList filesBelow(const QString& folder) {
    QStringList out;
    // Folders and links are listed as well as files, hidden ones too. Without FollowSymlinks a
    // link is named but not entered, so what lies behind it has to be listed by a call of its own.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(QDir(folder).relativeFilePath(it.next()));
    // The iterator promises no order, so the list is sorted for comparison with a fixed one.
    out.sort();
    return out;
}

int pickOption(QDialog* dialog, int option) {
    auto* d = static_cast<comSelectOptionDialog*>(dialog);
    // Options count from 1 as the choice values do, while the Option array counts from 0. 0 stands
    // for the cancel button, after which no option may be touched.
    if (option == 0) {
        dialog->findChild<QPushButton*>("cmdCancel")->click();
        return dialog->result();
    }
    d->Option[option - 1]->setChecked(true);
    dialog->findChild<QPushButton*>("cmdOK")->click();
    return dialog->result();
}

} // namespace

TEST(ZipFiles, EntriesAreRelativeToThePatternFolderWithTheMaskInEveryFolder) {
    const QString src = root() + "/Quelle";
    put(src + "/a.txt", "A");
    put(src + "/b.doc", "B");
    put(src + "/.versteckt.txt", "H");
    put(src + "/Unter/c.txt", QByteArray(100000, 'c'));
    put(src + "/Unter/e.doc", "E");
    put(src + "/Unter/Tiefer/d.txt", "D");
    put(root() + "/Draussen/x.txt", "X");
    QFile::link(root() + "/Draussen", src + "/Verweis"); // the user's own link: packed as his folder

    std::vector<int> percents;
    const QString withSubfolders = src + "/Backup1.zip"; // inside the source: never packs itself
    EXPECT_EQ(comZipFiles(src + "/*.txt", withSubfolders, true, [&](int p) { percents.push_back(p); }), 5);
    const auto entries = entriesOf(withSubfolders);
    QStringList names;
    for (const auto& [name, e] : entries) {
        names.append(name);
        EXPECT_EQ(e.first, ZIP_CM_DEFLATE) << name.toStdString();
    }
    // The order is by character code, capitals before small letters: "Unter/Tiefer/d.txt" comes
    // before "Unter/c.txt" because T is less than c. The two .doc files are missing because the
    // mask applies in subfolders too.
    EXPECT_EQ(names,
              QStringList({".versteckt.txt", "Unter/Tiefer/d.txt", "Unter/c.txt", "Verweis/x.txt", "a.txt"}));
    EXPECT_EQ(entries.at("Unter/c.txt").second, QByteArray(100000, 'c'));
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
    // Progress may repeat a value but must not fall back, and the last report must be 100.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));

    // Again into the source, now with the first archive lying there: it is not a .txt, but "*.*"
    // takes it, and never the one being written.
    EXPECT_EQ(comZipFiles(src + "\\*.*", src + "/Backup2.zip", false), 4);
    names.clear();
    for (const auto& [name, e] : entriesOf(src + "/Backup2.zip"))
        names.append(name);
    // Without subfolders neither Unter nor the link Verweis is entered, which leaves the four
    // files directly in the source. The pattern was given with a backslash here, so that separator
    // must work like the slash above.
    EXPECT_EQ(names, QStringList({".versteckt.txt", "Backup1.zip", "a.txt", "b.doc"}));
}

TEST(ZipFiles, ALinkToAFileIsPackedOnlyWhenItIsTheUsersOwn) {
    const QString src = root() + "/Quelle";
    put(src + "/a.txt", "A");
    put(root() + "/Privat/geheim.txt", "geheim");
    ASSERT_TRUE(QFile::link(root() + "/Privat/geheim.txt", src + "/eigen.txt"));
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        // Another account's link in a shared folder, pointing at a file of the user's.
        ASSERT_TRUE(QFile::link(root() + "/Privat/geheim.txt", src + "/fremd.txt"));
        // lchown changes the owner of the link itself; chown would follow it and give away
        // geheim.txt instead.
        ASSERT_EQ(::lchown(QFile::encodeName(src + "/fremd.txt").constData(), 1001, 1001), 0);
    }
    // Two in either case: a.txt and eigen.txt. As root the source holds a third name, fremd.txt,
    // which must not count.
    ASSERT_EQ(comZipFiles(src + "/*.*", root() + "/Backup.zip", false), 2);
    const auto entries = entriesOf(root() + "/Backup.zip");
    EXPECT_EQ(entries.count("fremd.txt"), 0u);
    ASSERT_EQ(entries.count("eigen.txt"), 1u);
    EXPECT_EQ(entries.at("eigen.txt").second, "geheim");
    // The skip comes last, so the user's own link has been checked by then; only the other
    // account's link goes untested without root.
    if (!asRoot) GTEST_SKIP() << "Nur root kann einen Verweis eines anderen Kontos anlegen.";
}

TEST(ZipFiles, FailuresGiveZeroLeaveNoArchiveAndAreLogged) {
    test::LogCapture log(test::LogCapture::GeneralOnly);
    const QString src = root() + "/Quelle";
    put(src + "/a.txt", "A");
    const QString archive = root() + "/Ziel/Backup.zip";
    QDir().mkpath(root() + "/Ziel");

    EXPECT_EQ(comZipFiles(src + "/*.pdf", archive, true), 0); // nothing to pack
    EXPECT_EQ(comZipFiles(root() + "/Fehlt/*.*", archive, true), 0);
    put(archive, "alt");
    EXPECT_EQ(comZipFiles(src + "/*.*", archive, true), 0); // an existing file is never replaced
    EXPECT_EQ(test::readFileBytes(archive), "alt");
    // The old archive must go first, or the next run would fail because of it and not because of
    // the unreadable file.
    QFile::remove(archive);
    // A file that cannot be read (even by root) fails the archive and is named.
    QFile::link("/proc/self/clear_refs", src + "/unlesbar.txt");
    EXPECT_EQ(comZipFiles(src + "/*.*", archive, true), 0);
    EXPECT_FALSE(QFile::exists(archive));
    // The folder must be empty, not merely lack Backup.zip: this also catches a partly written
    // file under a temporary name.
    EXPECT_EQ(filesBelow(root() + "/Ziel"), QStringList());
    // Each of the four failures says why, nothing to pack too.
    EXPECT_EQ(log.generalContaining("comZipFiles() Fehler").size(), 4)
        << log.general().join("\n").toStdString();
    EXPECT_EQ(log.generalContaining("Es wurde keine Datei '" + src + "/*.pdf' gefunden.").size(), 1);
    EXPECT_EQ(log.generalContaining("unlesbar.txt").size(), 1) << log.general().join("\n").toStdString();
}

TEST(UnzipFiles, ARoundTripKeepsContentsAndTimes) {
    const QString src = root() + "/Quelle";
    put(src + "/a.txt", "Inhalt a");
    put(src + "/Ä ö/b b.txt", QByteArray(300000, 'b'));
    // The classic time field of a zip entry counts in steps of two seconds. This time is an even
    // number of seconds, so it can come back exactly; an odd one could return a second off and
    // break the comparison below.
    const QDateTime then = QDateTime::fromSecsSinceEpoch(1700000000);
    {
        QFile f(src + "/a.txt");
        // setFileTime needs an open file, and ReadWrite opens it without emptying it as WriteOnly
        // would. The block closes it before the packing starts.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(then, QFileDevice::FileModificationTime);
    }
    const QString archive = root() + "/Backup.zip";
    ASSERT_EQ(comZipFiles(src + "/*.*", archive, true), 2);
    qint16 choice = 0; // the target does not exist yet: no question
    std::vector<int> percents;
    EXPECT_EQ(comUnzipFiles(
                  archive, root() + "/Zurueck", [&](int p) { percents.push_back(p); }, choice),
              2);
    // Still 0 shows that no option was chosen along the way; a question would have set it to the
    // answer.
    EXPECT_EQ(choice, 0);
    EXPECT_EQ(test::readFileBytes(root() + "/Zurueck/a.txt"), "Inhalt a");
    EXPECT_EQ(test::readFileBytes(root() + "/Zurueck/Ä ö/b b.txt"), QByteArray(300000, 'b'));
    EXPECT_EQ(QFileInfo(root() + "/Zurueck/a.txt").lastModified(), then);
    EXPECT_EQ(percents.back(), 100);
    // Three names for a count of two: the listing includes the folder, the count does not.
    EXPECT_EQ(filesBelow(root() + "/Zurueck"), QStringList({"a.txt", "Ä ö", "Ä ö/b b.txt"}));

    qint16 none = 3;
    EXPECT_EQ(comUnzipFiles(root() + "/Fehlt.zip", root() + "/Zurueck", {}, none), 0); // no message
}

TEST(UnzipFiles, EntriesLeavingTheTargetAndLinksAreRefusedAndLogged) {
    test::LogCapture log(test::LogCapture::GeneralOnly);
    const QString archive = root() + "/Boese.zip";
    // The names try each way out: a step up, an absolute path, backslashes, a drive letter and a
    // detour through a subfolder. "a\..\..\x3" enters a, leaves it and leaves the target as well.
    // The link is one only through S_IFLNK in its mode, its contents being the path it points to.
    craft(archive, {{"../x1", "1", 0},
                    {"/tmp/x2", "2", 0},
                    {"a\\..\\..\\x3", "3", 0},
                    {"C:\\x4", "4", 0},
                    {"Unter/../../x5", "5", 0},
                    {"verweis", "../..", S_IFLNK | 0777},
                    {"Aussen/x6", "6", 0},
                    {"gut.txt", "gut", 0100644},
                    {"Ordner\\innen.txt", "innen", 0}});
    // The target lies one level down, so an entry that climbs out by one step, such as "../x1",
    // would land in Wurzel and show in the listing of that folder.
    const QString target = root() + "/Wurzel/Ziel";
    QDir().mkpath(target);
    QDir().mkpath(root() + "/Wurzel/Draussen");
    // A link already in the target would carry an entry out of it.
    QFile::link(root() + "/Wurzel/Draussen", target + "/Aussen");

    qint16 choice = 2;
    EXPECT_EQ(comUnzipFiles(archive, target, {}, choice), 2);
    EXPECT_EQ(filesBelow(root() + "/Wurzel"), QStringList({"Draussen", "Ziel", "Ziel/Aussen", "Ziel/Ordner",
                                                           "Ziel/Ordner/innen.txt", "Ziel/gut.txt"}));
    EXPECT_EQ(filesBelow(root() + "/Wurzel/Draussen"), QStringList());
    EXPECT_FALSE(QFile::exists("/tmp/x2"));
    // The nine entries add up: five names lead outside, one entry is a link, one would pass
    // through the link already in the target, and two are written. "Ordner\innen.txt" is among the
    // two, its backslash read as a folder separator.
    EXPECT_EQ(log.generalContaining("führt aus dem Zielordner hinaus").size(), 5)
        << log.general().join("\n").toStdString();
    EXPECT_EQ(log.generalContaining("ist eine symbolische Verknüpfung").size(), 1);
    EXPECT_EQ(log.generalContaining("'Aussen/x6'").size(), 1);
}

TEST(UnzipFiles, ADamagedEntryLeavesTheOldFileWholeAndNoTemporaryFile) {
    test::LogCapture log(test::LogCapture::GeneralOnly);
    const QString archive = root() + "/Kaputt.zip";
    // The lines differ, so even compressed the entry stays longer than the 200 bytes skipped
    // below.
    QByteArray text;
    for (int i = 0; i < 2000; ++i)
        text += "Zeile " + QByteArray::number(i) + "\n";
    craft(archive, {{"a.txt", text, 0}, {"b.txt", "heil", 0}});
    // Flip a byte inside the first entry's stored data: its checksum no longer matches.
    QByteArray bytes = test::readFileBytes(archive);
    // The first "a.txt" in the archive is the name in the local header. Adding its five letters
    // and another 200 bytes lands within the entry's data, past the header, so the directory stays
    // readable and only this entry fails.
    const qsizetype at = bytes.indexOf("a.txt") + 5 + 200;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    test::writeFileBytes(archive, bytes);

    const QString target = root() + "/Ziel";
    put(target + "/a.txt", "alt");
    qint16 choice = 2;
    // One, for b.txt: a damaged entry does not stop those after it.
    EXPECT_EQ(comUnzipFiles(archive, target, {}, choice), 1);
    EXPECT_EQ(test::readFileBytes(target + "/a.txt"), "alt");
    EXPECT_EQ(test::readFileBytes(target + "/b.txt"), "heil");
    EXPECT_EQ(filesBelow(target), QStringList({"a.txt", "b.txt"}));
    EXPECT_EQ(log.generalContaining("'a.txt' im Archiv").size(), 1) << log.general().join("\n").toStdString();
}

TEST(UnzipFiles, TheOverwriteChoiceIsAskedOnceAndFollowed) {
    const QString src = root() + "/Quelle";
    put(src + "/a.txt", "neu a");
    put(src + "/b.txt", "neu b");
    const QString archive = root() + "/Backup.zip";
    ASSERT_EQ(comZipFiles(src + "/*.*", archive, false), 2);
    const QString target = root() + "/Ziel";
    // Only a.txt exists beforehand, so the choice can matter for a.txt alone while b.txt is simply
    // new. It must run before each case, since the previous one may have written both.
    auto reset = [&] {
        put(target + "/a.txt", "alt a");
        QFile::remove(target + "/b.txt");
    };

    struct Case {
        int picked; // the option chosen in the question, 0 cancel
        QList<int> perFile;
        int count;
        QByteArray a;
    };
    // Cancel unpacks nothing, not even the new b.txt. Option 3 still writes b.txt, hence count 1.
    // Option 1 asks about a.txt alone: 7 keeps it, count 1, and 6 replaces it, count 2.
    for (const Case& c : {Case{0, {}, 0, "alt a"}, Case{2, {}, 2, "neu a"}, Case{3, {}, 1, "alt a"},
                          Case{1, {7}, 1, "alt a"}, Case{1, {6}, 2, "neu a"}}) {
        reset();
        test::ScriptedAnswerer answers;
        answers.then([&](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), "Wiederherstellungs-Optionen");
            auto* dialog = static_cast<comSelectOptionDialog*>(d);
            EXPECT_EQ(dialog->Option[0]->text(), "Hinweis, falls Datei bereits existiert");
            EXPECT_EQ(dialog->Option[1]->text(), "Dateien immer überschreiben");
            EXPECT_EQ(dialog->Option[2]->text(), "Dateien niemals überschreiben");
            return pickOption(d, c.picked);
        });
        // Queued after the options dialog, because answers are used up in the order they were
        // added.
        for (int answer : c.perFile)
            answers.answer(answer);
        qint16 choice = 0;
        EXPECT_EQ(comUnzipFiles(archive, target, {}, choice), c.count) << c.picked;
        EXPECT_EQ(choice, c.picked);
        EXPECT_EQ(test::readFileBytes(target + "/a.txt"), c.a) << c.picked;
        // Nothing left over means every scripted question was really asked, the one for the file
        // included.
        EXPECT_EQ(answers.pending(), 0);
        if (!c.perFile.isEmpty()) {
            EXPECT_EQ(answers.seen().last().text, "Soll die bereits existierende Datei '" + target +
                                                      "/a.txt' mit der Datei '" + archive +
                                                      "/a.txt' überschrieben werden?");
            // The preset answer is 7, the one that keeps the existing file.
            EXPECT_EQ(answers.seen().last().defaultAnswer, 7);
        }
    }
}

TEST(UnzipFiles, HeldEntriesStayUnderTheirTemporaryNames) {
    const QString src = root() + "/Quelle";
    put(src + "/kivra.mdb", "neue Datenbank");
    put(src + "/a.txt", "a");
    const QString archive = root() + "/Backup.zip";
    ASSERT_EQ(comZipFiles(src + "/*.*", archive, false), 2);
    const QString target = root() + "/Ziel";
    put(target + "/kivra.mdb", "offene Datenbank");
    qint16 choice = 2;
    QList<kivra::zip::HeldEntry> held;
    // The held entry counts as unpacked although it is not in place yet, so two. It is held even
    // with choice 2, which would otherwise overwrite the open database.
    EXPECT_EQ(comUnzipFiles(archive, target, {}, choice, {"kivra.mdb"}, &held), 2);
    EXPECT_EQ(test::readFileBytes(target + "/kivra.mdb"), "offene Datenbank");
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(held[0].name, "kivra.mdb");
    EXPECT_EQ(held[0].target, target + "/kivra.mdb");
    // The temporary lies in the target's own folder, so a later rename onto the real name stays
    // within one file system.
    EXPECT_EQ(QFileInfo(held[0].temporary).absolutePath(), target);
    EXPECT_EQ(test::readFileBytes(held[0].temporary), "neue Datenbank");
}

namespace {

// Makes every entry of an archive declare size bytes unpacked, in its local and its central
// header, as a hostile archive would.
void declareSize(const QString& archive, quint32 size) {
    QByteArray bytes = test::readFileBytes(archive);
    auto patch = [&](const QByteArray& signature, int offset) {
        // Each search resumes after the four signature bytes, so every header is patched once.
        // Contents packed for this must not hold a signature themselves, as they would be patched
        // too.
        for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4))
            for (int i = 0; i < 4; ++i)
                bytes[at + offset + i] = static_cast<char>((size >> (8 * i)) & 0xff);
    };
    // The unpacked size is a four-byte field, lowest byte first, at offset 22 of a local header
    // and 24 of a directory record. Both get the same value so that they agree with each other.
    patch(QByteArray("PK\x03\x04", 4), 22);
    patch(QByteArray("PK\x01\x02", 4), 24);
    test::writeFileBytes(archive, bytes);
}

} // namespace

TEST(UnzipFiles, FilesGetTheArchivesModesButNeverMoreThanTheUsersMaskAllows) {
    const QString archive = root() + "/Rechte.zip";
    craft(archive, {{"weit.txt", "a", 0100666},
                    {"alle.sh", "b", 0100777},
                    {"setuid", "c", 0104755},
                    {"eng.txt", "d", 0100600},
                    {"lesen.txt", "f", 0100444},
                    {"ohne.txt", "e", 0}});
    struct Case {
        QString name;
        mode_t mode;
    };
    // With 027 the group loses write and others lose everything: 0666 becomes 0640, 0777 becomes
    // 0750 and 0444 becomes 0440. The setuid bit of 04755 is dropped as well, leaving 0750, and an
    // entry without a mode gets 0640, as if it were 0666.
    const mode_t before = kivra::setUserFileMask(027);
    const QString target = root() + "/Rechte";
    qint16 choice = 2;
    EXPECT_EQ(comUnzipFiles(archive, target, {}, choice), 6);
    // Put back before the checks, since a failing ASSERT leaves the test at once and the mask
    // would stay set for later tests.
    kivra::setUserFileMask(before);
    for (const Case& c : {Case{"weit.txt", 0640}, Case{"alle.sh", 0750}, Case{"setuid", 0750},
                          Case{"eng.txt", 0600}, Case{"lesen.txt", 0440}, Case{"ohne.txt", 0640}}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(target + "/" + c.name).constData(), &st), 0)
            << c.name.toStdString();
        // 07777 and not 0777, so that a surviving setuid bit would show.
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name.toStdString();
    }
}

TEST(UnzipFiles, AnArchiveLargerThanItsTargetsRoomOrAnEntryBeyondItsSizeIsStopped) {
    test::LogCapture log(test::LogCapture::GeneralOnly);
    // One entry that claims ten bytes but holds a megabyte.
    const QString bomb = root() + "/Bombe.zip";
    craft(bomb, {{"gross.bin", QByteArray(1 << 20, 'x'), 0}, {"klein.txt", "klein", 0}});
    {
        QByteArray bytes = test::readFileBytes(bomb);
        // indexOf finds the first header of each kind, which is gross.bin's; klein.txt keeps its
        // true size and must still unpack. Ten is written as the bytes 10, 0, 0, 0.
        const qsizetype local = bytes.indexOf(QByteArray("PK\x03\x04", 4));
        const qsizetype central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
        for (int i = 0; i < 4; ++i) {
            bytes[local + 22 + i] = i == 0 ? 10 : 0;
            bytes[central + 24 + i] = i == 0 ? 10 : 0;
        }
        test::writeFileBytes(bomb, bytes);
    }
    // Thousands of entries that together claim more than any disk here holds.
    const QString huge = root() + "/Riesig.zip";
    QList<std::tuple<QByteArray, QByteArray, unsigned>> many;
    for (int i = 0; i < 1000; ++i)
        many.append({"d" + QByteArray::number(i), "x", 0});
    craft(huge, many);
    // A thousand times 4,294,967,280 bytes is about 4.3 terabytes. The value stays below
    // 0xffffffff, which in this field means that the size is found in a 64-bit record instead.
    declareSize(huge, 0xfffffff0u);

    struct Case {
        QString archive;
        qint32 count;
        QStringList files;
        QString logged;
    };
    const QList<Case> cases = {
        {bomb, 1, {"klein.txt"}, "'gross.bin' im Archiv"},
        {huge, 0, {}, " Bytes frei."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive.toStdString());
        // A disk with that much room would not refuse the archive. The skip ends the whole test,
        // but this case is the last, so the first has already run.
        if (c.archive == huge && kivra::zip::freeSpace(root()) >= 1000LL * 0xfffffff0LL) GTEST_SKIP();
        const QString target = root() + "/Ziel-" + QFileInfo(c.archive).baseName();
        QDir().mkpath(target);
        qint16 choice = 2;
        EXPECT_EQ(comUnzipFiles(c.archive, target, {}, choice), c.count);
        EXPECT_EQ(filesBelow(target), c.files);
        EXPECT_EQ(log.generalContaining(c.logged).size(), 1) << log.general().join("\n").toStdString();
    }
}

TEST(UnzipFiles, AnArchiveWhoseEntriesShareBytesIsNotUnpackedAtAll) {
    test::LogCapture log(test::LogCapture::GeneralOnly);
    auto refused = [&log](const QString& archive, const QString& name) {
        const QString target = root() + "/Ziel-" + name;
        qint16 choice = 2;
        EXPECT_EQ(comUnzipFiles(archive, target, {}, choice), 0);
        // The refusal must come before any writing: not even the target folder is made.
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_EQ(log.generalContaining("Seine Einträge überlappen sich ('a.bin', 'b.bin')").size(), 1)
            << log.general().join("\n").toStdString();
        // The next archive is refused in the same words, so the log is emptied for its count to be
        // 1 again.
        log.clear();
    };
    // Two entries, the second's directory record bent onto the first's bytes: read as it says, a
    // small archive unpacks its one compressed megabyte twice, or once from inside the other.
    struct Case {
        const char* name;
        quint32 offset;  // where the second entry's record says its header lies
        bool sameStream; // and it claims the first's sizes and checksum too
    };
    const QList<Case> cases = {{"Zweimal", 0, true}, {"Mittendrin", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = root() + "/" + c.name + ".zip";
        craft(archive, {{"a.bin", QByteArray(1 << 20, '\0'), 0}, {"b.bin", "b", 0}});
        QByteArray bytes = test::readFileBytes(archive);
        const qsizetype first = bytes.indexOf(QByteArray("PK\x01\x02", 4));
        const qsizetype second = bytes.indexOf(QByteArray("PK\x01\x02", 4), first + 4);
        ASSERT_GT(second, first);
        if (c.sameStream)
            for (int field : {16, 20, 24}) // checksum, compressed and full size
                bytes.replace(second + field, 4, bytes.mid(first + field, 4));
        // Offset 42 of a directory record says where the entry's local header lies. 0 is the
        // header of a.bin at the start of the archive; 1 is a place inside it.
        for (int i = 0; i < 4; ++i)
            bytes[second + 42 + i] = static_cast<char>((c.offset >> (8 * i)) & 0xff);
        test::writeFileBytes(archive, bytes);
        refused(archive, c.name);
    }
    // The same overlap behind a directory that names only one entry: a reader takes the whole
    // one that a second end record or a 64-bit one names.
    struct Hidden {
        const char* name;
        bool zip64; // else a second end record in the comment
    };
    for (const Hidden& h : {Hidden{"Kommentar", false}, Hidden{"Zip64", true}}) {
        SCOPED_TRACE(h.name);
        const QString archive = root() + "/" + h.name + ".zip";
        craft(archive, {{"a.bin", QByteArray(1 << 20, '\0'), 0}, {"b.bin", "b", 0}});
        QByteArray bytes = test::readFileBytes(archive);
        const qsizetype first = bytes.indexOf(QByteArray("PK\x01\x02", 4));
        const qsizetype second = bytes.indexOf(QByteArray("PK\x01\x02", 4), first + 4);
        // craft writes no archive comment, so the end record is exactly the last 22 bytes. The
        // check below guards that, as all later offsets count from here.
        const qsizetype end = bytes.size() - 22;
        ASSERT_EQ(bytes.mid(end, 4), QByteArray("PK\x05\x06", 4));
        for (int field : {16, 20, 24})
            bytes.replace(second + field, 4, bytes.mid(first + field, 4));
        for (int i = 0; i < 4; ++i)
            bytes[second + 42 + i] = 0;
        auto le = [](quint64 v, int n) {
            QByteArray out;
            for (int i = 0; i < n; ++i)
                out += static_cast<char>((v >> (8 * i)) & 0xff);
            return out;
        };
        QByteArray shortEnd = bytes.mid(end);
        if (h.zip64) {
            // The short record names the first entry alone; the 64-bit one both.
            shortEnd.replace(8, 8, le(1, 2) + le(1, 2) + le(static_cast<quint64>(second - first), 4));
            // The 64-bit end record is 56 bytes long and states its length without the first 12,
            // hence 44. It names two entries and the whole directory, from first up to end.
            const QByteArray end64 = QByteArray("PK\x06\x06", 4) + le(44, 8) + le(45, 2) + le(45, 2) +
                                     le(0, 4) + le(0, 4) + le(2, 8) + le(2, 8) +
                                     le(static_cast<quint64>(end - first), 8) +
                                     le(static_cast<quint64>(first), 8);
            // A reader looks for the locator directly before the short end record. It gives the
            // position of the 64-bit record, which is end because that record takes the place
            // where the short one stood.
            const QByteArray locator =
                QByteArray("PK\x06\x07", 4) + le(0, 4) + le(static_cast<quint64>(end), 8) + le(1, 4);
            bytes = bytes.left(end) + end64 + locator + shortEnd;
        } else {
            // The whole directory's record carries, as its comment, a record naming the second
            // entry alone.
            QByteArray other = shortEnd;
            // Twelve bytes from offset 8: both entry counts, the directory's size and its start.
            // They now describe b.bin's record alone.
            other.replace(8, 12,
                          le(1, 2) + le(1, 2) + le(static_cast<quint64>(end - second), 4) +
                              le(static_cast<quint64>(second), 4));
            // The comment length becomes 22, the size of the record appended behind it. The
            // archive therefore ends in two end records, and a search from the back meets the one
            // for b.bin first.
            shortEnd.replace(20, 2, le(22, 2));
            bytes = bytes.left(end) + shortEnd + other;
        }
        test::writeFileBytes(archive, bytes);
        // Here a reader that weighs both records finds the whole one inconsistent and opens
        // nothing; one that takes the first would unpack it.
        if (h.zip64)
            refused(archive, h.name);
        else
            EXPECT_TRUE(kivra::zip::entriesOverlap(archive));
    }
    // A whole archive of the same files is no overlap.
    craft(root() + "/Gut.zip", {{"a.bin", QByteArray(1 << 20, '\0'), 0}, {"b.bin", "b", 0}});
    // The counter-check: a test for overlap that reported every archive would pass all the cases
    // above.
    EXPECT_FALSE(kivra::zip::entriesOverlap(root() + "/Gut.zip"));
}
