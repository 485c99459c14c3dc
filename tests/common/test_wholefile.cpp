// Writing a file whole: the replacement beside the target, the files the program holds open, the
// leftovers of a killed run and the reasons of a failed write in the user's words.

#include "FileFixture.h"

#include "platform/variant/comTempFiles.h"
#include "platform/variant/comWholeFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace kivra;
using namespace kivra::test;

namespace {

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

// Under a size limit of one byte less than the new file, exactly its size and one more: the old
// file or the whole new one, and a reason naming the file when the old one stays.
TEST(WholeFile, AFillingDiskLeavesTheOldFileOrTheWholeNewOne) {
    const QString folder = makeFolder(QStringLiteral("voll"));
    const QString path = folder + QStringLiteral("/Brief.txt");
    const QByteArray fresh(5000, 'n');
    for (const qint64 room : {qint64{0}, fresh.size() - 1, fresh.size(), fresh.size() + 1}) {
        SCOPED_TRACE(room);
        writeFileBytes(path, "alt");
        QString error;
        bool written = false;
        {
            FileSizeLimit full(static_cast<rlim_t>(room));
            written = writeWholeFile(path, fresh, &error);
        }
        EXPECT_EQ(written, room >= fresh.size());
        EXPECT_EQ(readFileBytes(path), written ? fresh : QByteArray("alt"));
        if (!written)
            EXPECT_EQ(error, QStringLiteral("Die Datei '%1' kann nicht geschrieben werden: Die Datei "
                                            "überschreitet die zulässige Größe.")
                                 .arg(path));
        EXPECT_EQ(entries(folder), QStringList{"Brief.txt"});
    }
}

// A held file is refused under each of its names, also before it exists; a file of its own
// name elsewhere is not.
TEST(WholeFile, AHeldFileIsRefusedUnderEveryName) {
    const QString held = makeFile(QStringLiteral("daten/kivra.mdb"), "DB");
    const QString link = dataPath(QStringLiteral("verweis.mdb"));
    const QString hard = dataPath(QStringLiteral("zweitname.mdb"));
    ASSERT_TRUE(QFile::link(held, link));
    ASSERT_EQ(::link(QFile::encodeName(held).constData(), QFile::encodeName(hard).constData()), 0);
    const QString later = dataPath(QStringLiteral("daten/spaeter.log"));
    const QString other = makeFile(QStringLiteral("anders/kivra.mdb"), "anders");
    holdFile(held);
    holdFile(later);
    for (const QString& name :
         {held, link, hard, dataPath(QStringLiteral("anders/../daten/kivra.mdb")), later}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(heldFileRefusal(name).isEmpty());
        QString error;
        EXPECT_FALSE(writeWholeFile(name, "neu", &error));
        EXPECT_TRUE(error.contains(QStringLiteral("wird vom laufenden Programm benutzt")))
            << error.toStdString();
    }
    EXPECT_EQ(readFileBytes(held), QByteArray("DB"));
    EXPECT_FALSE(QFileInfo::exists(later));
    EXPECT_TRUE(writeWholeFile(other, "neu"));
    // The program's own write of a held file (its settings) passes.
    EXPECT_TRUE(writeWholeFile(later, "Zeile", nullptr, WriteTarget::Own));
    releaseFile(held);
    releaseFile(later);
    EXPECT_TRUE(heldFileRefusal(link).isEmpty());
    // A source asked at each check (it stays for the rest of the run, asking an empty name).
    static QString moving;
    moving = held;
    addHeldFiles([] { return QStringList{moving}; });
    EXPECT_FALSE(heldFileRefusal(hard).isEmpty());
    moving.clear();
    EXPECT_TRUE(heldFileRefusal(hard).isEmpty());
}

// What a killed run left beside a target goes with the next write into that folder: only the
// program's own names, only plain files of the user that no running program holds, never a link
// or a file with a second name.
TEST(WholeFile, TheNextWriteRemovesTheLeftoversOfAKilledRun) {
    const QString folder = makeFolder(QStringLiteral("ziel"));
    const QByteArray target = QFile::encodeName(folder + QStringLiteral("/liste.txt"));
    QByteArray abandoned, held;
    ::close(createLockedTemporary(target, &abandoned, 0600, ".txt"));
    const int holding = createLockedTemporary(target, &held, 0600, ".txt");
    ASSERT_GE(holding, 0);
    const QString user = makeFile(QStringLiteral("ziel/.liste.txt.kivtmp-ab12CD.txt~"), "Benutzer");
    const QString kept = makeFile(QStringLiteral("ziel/behalten.txt"), "behalten");
    const QString pointing = folder + QStringLiteral("/.liste.txt.kivtmp-Zz99zz.txt");
    ASSERT_TRUE(QFile::link(kept, pointing));
    const QString second = folder + QStringLiteral("/.zweit.txt.kivtmp-Yy88yy.txt");
    ASSERT_EQ(::link(QFile::encodeName(kept).constData(), QFile::encodeName(second).constData()), 0);
    const QString wrong = makeFile(QStringLiteral("ziel/.liste.txt.kivtmp-ab12CD.t-t"), "kein Muster");

    EXPECT_TRUE(writeWholeFile(QFile::decodeName(target), "neu"));
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(abandoned)));
    EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(held)));
    for (const QString& stays : {user, kept, second, wrong})
        EXPECT_TRUE(QFileInfo::exists(stays)) << stays.toStdString();
    EXPECT_TRUE(QFileInfo(pointing).isSymLink());
    EXPECT_EQ(readFileBytes(kept), QByteArray("behalten"));
    ::close(holding);
}

TEST(WholeFile, ReasonsAreGerman) {
    EXPECT_EQ(fileErrorReason(ENOSPC), QStringLiteral("Der Datenträger ist voll"));
    EXPECT_EQ(fileErrorReason(EDQUOT), QStringLiteral("Der Datenträger ist voll"));
    EXPECT_EQ(fileErrorReason(EACCES), QStringLiteral("Keine Berechtigung"));
    EXPECT_EQ(fileErrorReason(EROFS), QStringLiteral("Der Datenträger ist schreibgeschützt"));
    EXPECT_EQ(fileErrorReason(EPROTO), QStringLiteral("Systemfehler %1").arg(EPROTO));
    EXPECT_EQ(
        cannotWriteText(QStringLiteral("/x/Brief.rtf"), ENOSPC),
        QStringLiteral("Die Datei '/x/Brief.rtf' kann nicht geschrieben werden: Der Datenträger ist voll."));
}
