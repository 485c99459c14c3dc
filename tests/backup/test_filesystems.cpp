// The program's own writing into a backup or target folder on every file system a user keeps
// data on: ext4; ext4 answering EINVAL to rename flags with no modes kept (the seam); a real exFAT
// stick through exfat-fuse; a folder seen through bindfs with a stick's fixed modes. Each writer
// succeeds there and leaves nothing of its own work behind.

#include "BackupFixture.h"

#include "backup/comBackup.h"
#include "common/comFolderTrust.h"
#include "common/comFolders.h"
#include "familytree/prgStammbaumSteps.h"
#include "platform/isam/ExportWriter.h"
#include "platform/variant/comFileSystemKinds.h"
#include "support/ScriptedAnswerer.h"
#include "support/StickMount.h"

#include <zip.h>

#include <ctime>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>

using namespace kivra;

namespace {

class FileSystems : public test::BackupFixture {};

QStringList everythingIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QStringList archiveEntries(const QString& archive) {
    QStringList names;
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!za) return {QStringLiteral("<kein Archiv: %1>").arg(code)};
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i)
        names.append(QString::fromUtf8(zip_get_name(za, i, 0)));
    zip_discard(za);
    names.sort();
    return names;
}

// Mounts a stick of kind into stick: its path, or nothing (said as a skipped row) where it cannot
// be mounted here.
QString mountedStick(std::optional<test::StickMount>& stick, test::StickMount::Kind kind, const char* what) {
    stick.emplace(kind);
    if (stick->available()) return stick->path();
    std::printf("skipped '%s': %s\n", what, qPrintable(stick->skipReason()));
    return QString();
}

} // namespace

TEST_F(FileSystems, BackupsCopiesExportsAndTreePagesWriteWholeAndLeaveNothingBehind) {
    enum Where { Ext4, Ext4FlagsRefused, ExfatStick, FixedModes };
    const struct {
        const char* what;
        Where where;
    } systems[] = {{"ext4", Ext4},
                   {"ext4, rename flags refused, modes not kept", Ext4FlagsRefused},
                   {"exFAT stick", ExfatStick},
                   {"fixed modes (bindfs)", FixedModes}};
    const QString data = expandPlaceholders("[Kartei]");
    put(data + "/Briefe/brief.doc", "Brief");
    put(data + "/notiz.txt", "Notiz");
    for (const auto& fs : systems) {
        SCOPED_TRACE(fs.what);
        std::optional<test::StickMount> stick;
        QString top = backup + QStringLiteral("/fs%1").arg(int(fs.where));
        const bool fuse = fs.where == ExfatStick || fs.where == FixedModes;
        if (fuse) {
            top = mountedStick(
                stick, fs.where == ExfatStick ? test::StickMount::ExfatStick : test::StickMount::FixedModes,
                fs.what);
            if (top.isEmpty()) continue;
        }
        // Undone however the row ends: a later test must meet the file system as it is.
        const std::unique_ptr<void, void (*)(void*)> seams(reinterpret_cast<void*>(1), [](void*) {
            setRenameFlagsRefusedForTests(false);
            setModesNotKeptForTests(false);
        });
        setRenameFlagsRefusedForTests(fs.where == Ext4FlagsRefused);
        setModesNotKeptForTests(fs.where == Ext4FlagsRefused);
        const QString zipped = top + "/Archiv", copied = top + "/Kopie", job = top + "/Auftrag",
                      lists = top + "/Listen";
        for (const QString& folder : {zipped, copied, job, lists}) {
            ASSERT_TRUE(QDir().mkpath(folder));
            // The question of a FUSE folder, answered once as the user would.
            test::ScriptedAnswerer trust;
            if (fuse) trust.answer(6);
            EXPECT_TRUE(comFolderTrust(folder));
        }

        // A zip set.
        QString archive = QStringLiteral("Sicherung.zip");
        test::LogCapture log(test::LogCapture::GeneralOnly);
        EXPECT_TRUE(comBackupRunSet(data + "/Briefe", "*.doc", zipped, true, true, false, archive))
            << log.general().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(everythingIn(zipped), QStringList{archive});
        EXPECT_EQ(archiveEntries(zipped + "/" + archive), QStringList{"brief.doc"});

        // A copy set.
        EXPECT_TRUE(comBackupRunSet(data, "*.txt", copied, false, true, false, archive));
        EXPECT_EQ(everythingIn(copied), QStringList{"notiz.txt"});
        EXPECT_EQ(test::readFileBytes(copied + "/notiz.txt"), "Notiz");

        // A job whose first set goes here, its second to the home folder: the restore-set file
        // here names both archives, and both stay.
        const QString home = backup + QStringLiteral("/Heim%1").arg(int(fs.where));
        addJob(10 + int(fs.where), "Stick");
        addSet(100 + 10 * int(fs.where), 10 + int(fs.where), "Briefe", "[Kartei]/Briefe", "*.doc", job, true,
               true, false);
        addSet(101 + 10 * int(fs.where), 10 + int(fs.where), "Notizen", "[Kartei]", "*.txt", home, true, true,
               false);
        EXPECT_TRUE(comBackupRunJob(10 + int(fs.where), "Stick"));
        EXPECT_EQ(everythingIn(job), QStringList({"Backup20261213_110751.bak", "Backup20261213_110751.zip"}));
        EXPECT_EQ(everythingIn(home), QStringList{"Backup20261213_110751.zip"});
        const QByteArray set = bakOf(job);
        EXPECT_TRUE(set.contains("[Target]" + job.toUtf8() + "\r\n[zipFile]Backup20261213_110751.zip"));
        EXPECT_TRUE(set.contains("[Target]" + home.toUtf8() + "\r\n[zipFile]Backup20261213_110751.zip"));

        // An export, written anew over the one before.
        const QString list = lists + "/liste.txt";
        for (const char* name : {"Erst", "Zweit"}) {
            auto writer = isam::createExportWriter(isam::ExportFormat::Text);
            writer->begin(list, QStringLiteral("liste"));
            isam::ExportField field;
            field.name = QStringLiteral("NAME");
            field.size = 20;
            writer->field(field);
            writer->row({Variant(QString::fromLatin1(name))});
            writer->finish();
        }
        EXPECT_EQ(test::readFileBytes(list), "\"NAME\"\r\n\"Zweit\"\r\n");

        // A tree page, written anew over the one before.
        const QString page = lists + "/seite.htm";
        replaceFile(page, "<p>alt</p>");
        EXPECT_EQ(replaceFile(page, "<p>neu</p>"), PageWritten::Replaced);
        EXPECT_EQ(test::readFileBytes(page), "<p>neu</p>");
        EXPECT_EQ(everythingIn(lists), QStringList({"liste.txt", "seite.htm"}));

        if (!fuse) QDir(top).removeRecursively();
        QDir(home).removeRecursively();
    }
}

// Files whose names differ only in case, as Linux keeps them, copied by a copy set (every file,
// and the changed ones only) onto a stick that keeps one file for all of them: the first stays,
// the others are not written over it and the log names both; the run is not called whole. Folders
// of such names are one folder there: the files of all land in it, with no false cause. A second
// run over the first one's files refuses alike, also a newer file whose other spelling the run
// finds up to date and leaves. Umlauts fold as the stick folds them. Where the names are kept
// apart (ext4, bindfs over it) every file is copied.
TEST_F(FileSystems, ACopySetNeverMakesTwoFilesOneOnACaseBlindStick) {
    enum Where { Ext4, ExfatStick, FixedModes };
    const struct {
        const char* what;
        Where where;
        bool caseBlind;
    } systems[] = {{"ext4", Ext4, false},
                   {"exFAT stick", ExfatStick, true},
                   {"fixed modes (bindfs)", FixedModes, false}};
    const QString source = backup + "/Quelle";
    const struct {
        const char* name;
        const char* bytes;
        bool keptOnStick; // the first of its spellings in the listing
    } files[] = {{"Dokumente/BRIEF.DOC", "GROSS", true},
                 {"Dokumente/Brief.doc", "groß", false},
                 {"Dokumente/brief.doc", "klein", false},
                 {"Dokumente/Übersicht.doc", "Ü", true},
                 {"Dokumente/übersicht.doc", "ü", false},
                 {"FOTOS/c.jpg", "C", true},
                 {"Fotos/a.jpg", "A", true},
                 {"fotos/b.jpg", "B", true}};
    const std::time_t now = std::time(nullptr);
    for (const auto& f : files) {
        put(source + "/" + f.name, f.bytes);
        // The last spelling changed since: newer than the file the stick keeps for all three.
        const bool later = QByteArray(f.name) == "Dokumente/brief.doc";
        const timespec when{now + (later ? 3600 : -3600), 0};
        const timespec times[] = {when, when};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(source + "/" + f.name).constData(), times, 0), 0);
    }
    for (const auto& fs : systems) {
        std::optional<test::StickMount> stick;
        QString top = backup + QStringLiteral("/ziel%1").arg(int(fs.where));
        if (fs.where != Ext4) {
            top = mountedStick(
                stick, fs.where == ExfatStick ? test::StickMount::ExfatStick : test::StickMount::FixedModes,
                fs.what);
            if (top.isEmpty()) continue;
        }
        for (const bool allFiles : {true, false}) {
            for (const int run : {1, 2}) {
                SCOPED_TRACE(std::string(fs.what) + (allFiles ? ", every file" : ", changed files") +
                             ", run " + std::to_string(run));
                const QString target = top + (allFiles ? "/Alle" : "/Neuere");
                ASSERT_TRUE(QDir().mkpath(target));
                test::ScriptedAnswerer trust;
                if (stick && run == 1) trust.answer(6);
                EXPECT_TRUE(comFolderTrust(target));
                test::LogCapture log(test::LogCapture::GeneralOnly);
                QString archive;
                bool incomplete = false;
                FilesCopyTally tally;
                const bool whole = comBackupRunSet(source, "*.*", target, false, allFiles, true, archive, {},
                                                   nullptr, &incomplete, &tally);
                const QString lines = log.general().join('\n');
                EXPECT_FALSE(lines.contains("Fehler 53")) << lines.toStdString();
                int kept = 0;
                for (const auto& f : files) {
                    if (!fs.caseBlind || f.keptOnStick)
                        EXPECT_EQ(test::readFileBytes(target + "/" + f.name), f.bytes) << f.name;
                    kept += f.keptOnStick ? 1 : 0;
                }
                const int copied = run == 2 && !allFiles ? 0 : fs.caseBlind ? kept : int(std::size(files));
                EXPECT_EQ(tally.copied, copied);
                if (fs.caseBlind) {
                    EXPECT_FALSE(whole);
                    EXPECT_EQ(QDir(target + "/Dokumente").entryList(QDir::Files | QDir::Hidden),
                              (QStringList{"BRIEF.DOC", "Übersicht.doc"}));
                    EXPECT_TRUE(lines.contains(source + "/Dokumente/brief.doc") &&
                                lines.contains(source + "/Dokumente/übersicht.doc") &&
                                lines.contains("BRIEF.DOC") && lines.contains("Groß- und Kleinschreibung"))
                        << lines.toStdString();
                } else {
                    EXPECT_TRUE(whole) << lines.toStdString();
                }
            }
        }
    }
}
