// The driver: one page with its file name, folder and errors, and the pass over all persons
// with its progress log.

#include "TreeTestSupport.h"

#include "common/comDatabaseHandles.h"
#include "common/comModal.h"
#include "common/comSetting.h"
#include "shell_ui/comProgressLogger.h"
#include "shell_ui/comProgressLoggerForm.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace kivra;
using namespace kivra::test;

namespace {

// Builds the path only and creates nothing, so tests can use it both to look for a page and to put
// something in its place beforehand.
QString stammbaum(const QString& name) {
    return programFolder() + QStringLiteral("/Stammbaum/") + name;
}

// Turns the recorded URLs into local paths, so that they compare directly with stammbaum(). The
// record keeps growing until a test clears it, so a list of one entry also proves that earlier
// calls opened nothing.
QStringList openedFiles() {
    QStringList files;
    for (const QUrl& url : openedUrls())
        files.append(url.toLocalFile());
    return files;
}

// Runs makeAllTrees; the user reads the log and closes it once the pass has ended.
int personRows(const QByteArray& page) {
    // Matches the row tag byte for byte: a change of case, attribute order or spacing in the
    // written page brings the count to 0.
    return static_cast<int>(page.count("<tr align=center valign=top>"));
}

} // namespace

TEST(TreeDriver, KeyZeroDoesNothing) {
    FamilyDatabase db({{.key = 1, .webName = "Adam"}});
    // The third argument asks for the page to be shown, and still nothing is opened, no folder
    // appears and no override cursor is left behind.
    makeTree(0, 0, true);
    EXPECT_FALSE(QFileInfo::exists(programFolder() + QStringLiteral("/Stammbaum")));
    EXPECT_TRUE(openedUrls().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(TreeDriver, PagesAreNamedByKeyAndReplaced) {
    // The two keys cover both sides of the padding: 42 is filled up to five digits as 00042, while
    // 123456 already has six and is kept whole.
    FamilyDatabase db({{.key = 42, .webName = "Adam"}, {.key = 123456, .webName = "Set", .father = 42}});
    makeTree(123456, 0, false);
    EXPECT_TRUE(QFileInfo::exists(stammbaum(QStringLiteral("kiv123456.htm"))));
    // Shown when asked; an existing page is replaced.
    writeFileBytes(stammbaum(QStringLiteral("kiv00042.htm")), "old");
    makeTree(42, 0, true);
    EXPECT_TRUE(readFileBytes(stammbaum(QStringLiteral("kiv00042.htm"))).startsWith("<HTML>"));
    // The page of 123456 is missing here because its call passed false: it was written but not
    // shown.
    EXPECT_EQ(openedFiles(), QStringList{stammbaum(QStringLiteral("kiv00042.htm"))});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // With "Nein" both the folder and the ending change, from Stammbaum and ".htm" to htt and
    // ".htt".
    setProperty(QStringLiteral("MakeHTML"), QStringLiteral("Nein"));
    makeTree(42, 0, false);
    EXPECT_TRUE(QFileInfo::exists(programFolder() + QStringLiteral("/htt/kiv00042.htt")));
    // The first page and the Bible index are always the ".htm" pages.
    writeFileBytes(stammbaum(QStringLiteral("kiv00001.htm")), "x");
    writeFileBytes(programFolder() + QStringLiteral("/Bibeltext/Index.htm"), "x");
    // The page of 42 is still in the record from above and would otherwise stand first in the
    // list. MakeHTML also stays "Nein", so the two calls below must ignore it.
    openedUrls().clear();
    showFirstTreePage();
    showBibleIndex();
    EXPECT_EQ(openedFiles(), (QStringList{stammbaum(QStringLiteral("kiv00001.htm")),
                                          programFolder() + QStringLiteral("/Bibeltext/Index.htm")}));
}

TEST(TreeDriver, AFailureIsShownAndTheHourglassRestored) {
    FamilyDatabase db({{.key = 1, .webName = "Adam"}});
    // The rows are stored first and the handle closed afterwards, so it is the making of the page
    // that fails and not the setup.
    mandantDatabase->Close();
    ScriptedAnswerer answers;
    // The answer is queued before the call, because the message comes up while makeTree is still
    // running.
    answers.answer(1);
    makeTree(1, 0, true);
    // Must stop the test on a mismatch, since front() on an empty list is undefined.
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_TRUE(answers.seen().front().text.startsWith(
        QStringLiteral("Der Stammbaum von Nr. 1 konnte nicht erstellt werden:")));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(openedUrls().isEmpty());
}

TEST(TreeDriver, AllMarkedPersonsWithTheirOwnDepth) {
    // A line of ten generations; the first and third are marked, the first with depth 7.
    std::vector<PersonRow> line;
    // Person 1 gets father 0, which means none; births run from 1725 to 1950 in steps of 25. Depth
    // -1 leaves a person without a limit of its own.
    for (qint32 k = 1; k <= 10; ++k)
        line.push_back({.key = k,
                        .webName = QStringLiteral("Nr%1").arg(k),
                        .father = k - 1,
                        .born = 1700 + 25 * k,
                        .page = k == 1 || k == 3,
                        .depth = k == 1 ? 7 : -1,
                        .searchCode = QStringLiteral("S%1").arg(k)});
    FamilyDatabase db(line);
    const QStringList log = runAllTrees();
    // The persons are logged by search code and key, not by name. Unmarked persons get no line and
    // are not counted as left unchanged.
    EXPECT_EQ(log,
              (QStringList{"Erstelle den Stammbaum:", "", " - für 'S1' (Nr. 1)", " - für 'S3' (Nr. 3)",
                           "2 Seiten geschrieben, 0 Seiten unverändert gelassen.", "", "Fertig...", ""}));
    EXPECT_EQ(QDir(programFolder() + QStringLiteral("/Stammbaum")).entryList(QDir::Files),
              (QStringList{"kiv00001.htm", "kiv00003.htm"}));
    // Ten rows for person 3 are its grandfather 1, its father 2 and the eight generations from 3
    // to 10; a depth of 7 carried over would give 7.
    EXPECT_EQ(personRows(readFileBytes(stammbaum(QStringLiteral("kiv00001.htm")))), 7);
    // The depth of the first does not carry over: the third runs to the end of the line.
    EXPECT_EQ(personRows(readFileBytes(stammbaum(QStringLiteral("kiv00003.htm")))), 10);
    // Two pages were written, but just the one of the table's first row is opened.
    EXPECT_EQ(openedFiles(), QStringList{stammbaum(QStringLiteral("kiv00001.htm"))});
}

TEST(TreeDriver, MakeAllWritesEveryPersonOnlyForWholePages) {
    FamilyDatabase db(
        {{.key = 1, .webName = "Adam"}, {.key = 2, .webName = "Set", .father = 1, .page = true}});
    setProperty(QStringLiteral("MakeAll"), QStringLiteral("Ja"));
    setProperty(QStringLiteral("MakeHTML"), QStringLiteral("Nein"));
    runAllTrees();
    // Person 1 is not marked, so MakeAll has no effect as long as MakeHTML is "Nein".
    EXPECT_EQ(QDir(programFolder() + QStringLiteral("/htt")).entryList(QDir::Files),
              QStringList{"kiv00002.htt"});

    setProperty(QStringLiteral("MakeHTML"), QStringLiteral("Ja"));
    // Drops whatever the first pass recorded, so the last check sees the second pass alone.
    openedUrls().clear();
    runAllTrees();
    EXPECT_EQ(QDir(programFolder() + QStringLiteral("/Stammbaum")).entryList(QDir::Files),
              (QStringList{"kiv00001.htm", "kiv00002.htm"}));
    EXPECT_EQ(openedFiles(), QStringList{stammbaum(QStringLiteral("kiv00001.htm"))});
}

TEST(TreeDriver, TheFirstRowsPageIsOpenedOnlyWhenItExists) {
    FamilyDatabase db({{.key = 1, .webName = "Adam", .searchCode = "A"},
                       {.key = 2, .webName = "Set", .father = 1, .page = true, .searchCode = "B"}});
    QStringList log = runAllTrees();
    // Person 1 is first in the table but unmarked, so the pass writes no page for it and logs the
    // full path it looked for.
    EXPECT_TRUE(log.contains(QStringLiteral("Die Seite '") + stammbaum(QStringLiteral("kiv00001.htm")) +
                             QStringLiteral("' gibt es nicht, sie wird nicht angezeigt.")))
        << log.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(openedUrls().isEmpty());

    // A page of the first row from an earlier run is opened, though the person is not marked.
    writeFileBytes(stammbaum(QStringLiteral("kiv00001.htm")), "earlier");
    runAllTrees();
    EXPECT_EQ(openedFiles(), QStringList{stammbaum(QStringLiteral("kiv00001.htm"))});
}

TEST(TreeDriver, AnEmptyTableIsReported) {
    FamilyDatabase db;
    const QStringList log = runAllTrees();
    // The notice stands in place of the person lines and the count of written pages; heading and
    // closing lines stay the same.
    EXPECT_EQ(log, (QStringList{"Erstelle den Stammbaum:", "",
                                "Es gibt keine Personen, daher wird kein Stammbaum angezeigt.", "",
                                "Fertig...", ""}));
    EXPECT_TRUE(openedUrls().isEmpty());
}

TEST(TreeDriver, OnePersonsFailureIsLoggedAndThePassGoesOn) {
    FamilyDatabase db({{.key = 1, .webName = "Adam", .page = true, .searchCode = "A"},
                       {.key = 2, .webName = "Set", .father = 1, .page = true, .searchCode = "B"}});
    // A file can't be written over a folder of the same name, so exactly this one page fails and
    // the other is unaffected.
    QDir().mkpath(stammbaum(QStringLiteral("kiv00001.htm"))); // a folder where the page belongs
    const QStringList log = runAllTrees();
    // Guards the fixed indexes 2 to 4 used below.
    ASSERT_GE(log.size(), 5);
    EXPECT_EQ(log[2], QStringLiteral(" - für 'A' (Nr. 1)"));
    // The person's line is logged before its page is tried, so the error follows directly beneath
    // it. The comparison ends at the opening quote, before the path and the reason.
    EXPECT_TRUE(log[3].startsWith(QStringLiteral("   Fehler bei 'A' (Nr. 1): Die Datei '")))
        << log[3].toStdString();
    EXPECT_EQ(log[4], QStringLiteral(" - für 'B' (Nr. 2)"));
    // The end of the pass names the failure again, below the thousands of lines of a real pass.
    const qsizetype summary = log.indexOf(QStringLiteral("1 Seite konnte nicht geschrieben werden:"));
    // indexOf gives -1 when the line is missing; a value above 4 also places the summary after
    // both persons' lines.
    ASSERT_GT(summary, 4);
    // value() returns an empty string past the end, so a missing line fails the comparison without
    // an invalid access.
    EXPECT_EQ(log.value(summary + 1), QStringLiteral("   'A' (Nr. 1)"));
    EXPECT_TRUE(QFileInfo(stammbaum(QStringLiteral("kiv00002.htm"))).isFile());
    // Something does exist at the path of the first row's page, but it is the folder, and that is
    // not opened.
    EXPECT_TRUE(openedUrls().isEmpty());
}
