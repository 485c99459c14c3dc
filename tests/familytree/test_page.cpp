// Tree pages of small families, compared byte for byte.

#include "TreeTestSupport.h"
#include "platform/variant/comWholeFile.h"

#include "common/comDatabaseHandles.h"
#include "common/comFileHandling.h"
#include "common/comLogFile.h"
#include "common/comSetting.h"
#include "platform/dao/Dao.h"
#include "platform/variant/comCodepage.h"
#include "support/AccessLists.h"
#include "support/ForkedChild.h"
#include "support/OtherAccount.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kivra;
using namespace kivra::test;

namespace {

// Lines of an expected page: "\n" in the text stands for CR LF.
QByteArray pageBytes(const char* text) {
    QString s = QString::fromUtf8(text);
    s.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return toWindows1252(s, Unmappable::HtmlReference);
}

QString pagePath(qint32 key) {
    return programFolder() + QStringLiteral("/Stammbaum/kiv%1.htm").arg(key, 5, 10, QLatin1Char('0'));
}

const char* kHead = R"P(<HTML>
<HEAD>
   <META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=windows-1252'>
   <TITLE>Stammbaum 'Isaak'</TITLE>
   <META NAME='AUTHOR' CONTENT='Kivra 2.2.0  -  Stammbaum-Erstellung'>
<STYLE>
<!--
   a:hover { color:#A28484; }
   #nav { text-decoration:underline; }
   #quelle { text-decoration:none; font-size:7pt; color:#999999; }
   td.standard { font-family: Verdana,Arial; font-size:10pt; color:#800000; }
   td.baum { font-family: Arial; font-size:8pt; color:#800000; }
   td.baum { max-width:128px; overflow-wrap:anywhere; }
   .ich { font-family: Arial; font-size:8pt; color:#dd0000; text-decoration:overline; }
-->
</STYLE>
</HEAD>
<BODY TEXT='#000000' BGCOLOR='#FFFFFF' LINK='#B80000' VLINK='#B80000' ALINK='#A28484'>
<center>
<FONT FACE="Verdana,Arial,Helvetica" SIZE="3" COLOR="#800000">
Stammbaum 'Isaak'
</FONT>
<P>
)P";

// Grandfather, father and uncle, the subject and his brother, two sons, three grandsons.
std::vector<PersonRow> isaaksFamily() {
    return {{.key = 1, .webName = "Terach", .source = "Gen 11.24", .page = true},
            {.key = 2, .webName = "Abraham", .father = 1, .born = 1900, .source = "Gen 11.26", .page = true},
            {.key = 3, .webName = "Nahor", .father = 1, .born = 1902},
            {.key = 4,
             .webName = "Isaak",
             .father = 2,
             .born = 1930,
             .source = "Gen 21.3",
             .page = true,
             .searchCode = "Isaak"},
            {.key = 5, .webName = "Ismael", .father = 2, .born = 1925, .source = "Gen 16.15"},
            {.key = 6, .webName = "Esau", .father = 4, .born = 1960},
            {.key = 7, .webName = "Jakob", .father = 4, .born = 1961, .page = true},
            {.key = 8, .webName = "Ruben", .father = 7, .born = 1990},
            {.key = 9, .webName = "Dina", .father = 7, .born = 1995, .sex = "W", .source = "Gen 30.21-24"},
            {.key = 10, .webName = "Josef Zafenat", .father = 7, .born = 1992}};
}

class TreePageFile : public ::testing::Test {
protected:
    void TearDown() override { debugMode = false; }
    TestTempFolder temp;
};

} // namespace

TEST_F(TreePageFile, WholePage) {
    FamilyDatabase db(isaaksFamily());
    makeTree(4, 0, false);
    const QByteArray expected =
        pageBytes((std::string(kHead) + R"P(<table border=0 cellpadding=0 cellspacing=0>
<tr align=center valign=top>
<td class='baum'>&nbsp;</td>
<td class='baum'><a id='nav' href='kiv00001.htm'>Terach</a><br>
<a id='quelle' href="../Bibeltext/Gen.htm#11_24" target="Bibel">Gen 11.24</a></td>
<td class='baum'>&nbsp;</td>
<td class='baum'>&nbsp;</td>
</tr>
<tr align=center valign=center>
<td></td>
<td><IMG SRC='IMG/our.gif' BORDER=0></td>
<td><IMG SRC='IMG/lu2.gif' BORDER=0></td>
<td></td>
</tr>
<tr align=center valign=top>
<td class='baum'>&nbsp;</td>
<td class='baum'><a id='nav' href='kiv00002.htm'>Abraham</a><br>
<a id='quelle' href="../Bibeltext/Gen.htm#11_26" target="Bibel">Gen 11.26</a></td>
<td class='baum'>Nahor</td>
<td class='baum'>&nbsp;</td>
</tr>
<tr align=center valign=center>
<td><IMG SRC='IMG/ru.gif' BORDER=0></td>
<td><IMG SRC='IMG/oul.gif' BORDER=0></td>
<td></td>
<td></td>
</tr>
<tr align=center valign=top>
<td class='baum'>Ismael<br>
<a id='quelle' href="../Bibeltext/Gen.htm#16_15" target="Bibel">Gen 16.15</a></td>
<td class='baum'><font class='ich'>Isaak</font><br>
<a id='quelle' href="../Bibeltext/Gen.htm#21_3" target="Bibel">Gen 21.3</a></td>
<td class='baum'>&nbsp;</td>
<td class='baum'>&nbsp;</td>
</tr>
<tr align=center valign=center>
<td><IMG SRC='IMG/ru.gif' BORDER=0></td>
<td><IMG SRC='IMG/oul.gif' BORDER=0></td>
<td></td>
<td></td>
</tr>
<tr align=center valign=top>
<td class='baum'>Esau</td>
<td class='baum'><a id='nav' href='kiv00007.htm'>Jakob</a></td>
<td class='baum'>&nbsp;</td>
<td class='baum'>&nbsp;</td>
</tr>
<tr align=center valign=center>
<td></td>
<td><IMG SRC='IMG/our.gif' BORDER=0></td>
<td><IMG SRC='IMG/lru2.gif' BORDER=0></td>
<td><IMG SRC='IMG/lu.gif' BORDER=0></td>
</tr>
<tr align=center valign=top>
<td class='baum'>&nbsp;</td>
<td class='baum'>Ruben</td>
<td class='baum'>Josef Zafenat</td>
<td class='baum'>Dina (w)<br>
<a id='quelle' href="../Bibeltext/Gen.htm#30_21-24" target="Bibel">Gen 30.21-24</a></td>
</tr>
<tr align=center valign=center>
<td></td>
<td></td>
<td></td>
<td></td>
</tr>
</table>
</center>
</BODY>
</HTML>
)P")
                      .c_str());
    EXPECT_EQ(readFileBytes(pagePath(4)), expected);
    EXPECT_TRUE(openedUrls().isEmpty()); // written, not shown
}

TEST_F(TreePageFile, FragmentIsTheTableAloneWithScriptLinks) {
    setProperty(QStringLiteral("MakeHTML"), QStringLiteral("Nein"));
    FamilyDatabase db(
        {{.key = 1, .webName = "Adam", .source = "Gen 5.3", .searchCode = "Adam"},
         {.key = 2, .webName = "Set", .father = 1, .born = 1930, .source = "Gen 5.6", .page = true}});
    makeTree(1, 0, false);
    EXPECT_FALSE(QFileInfo::exists(pagePath(1)));
    const QByteArray expected = pageBytes(R"P(<table border=0 cellpadding=0 cellspacing=0>
<tr align=center valign=top>
<td class='baum'>&nbsp;</td>
</tr>
<tr align=center valign=center>
<td></td>
</tr>
<tr align=center valign=top>
<td class='baum'>&nbsp;</td>
</tr>
<tr align=center valign=center>
<td></td>
</tr>
<tr align=center valign=top>
<td class='baum'><font class='ich'>Adam</font><br>
<a id='quelle' href="javascript:Quelle('../bibeltxt/Gen.htm#5_3')">Gen 5.3</a></td>
</tr>
<tr align=center valign=center>
<td><IMG SRC='IMG/ou.gif' BORDER=0></td>
</tr>
<tr align=center valign=top>
<td class='baum'><a id='nav' href='kiv00002.htm'>Set</a><br>
<a id='quelle' href="javascript:Quelle('../bibeltxt/Gen.htm#5_6')">Gen 5.6</a></td>
</tr>
<tr align=center valign=center>
<td></td>
</tr>
</table>
)P");
    EXPECT_EQ(readFileBytes(programFolder() + QStringLiteral("/htt/kiv00001.htt")), expected);
}

TEST_F(TreePageFile, DebugModeShowsKeysAndDumpsEveryStep) {
    debugMode = true;
    FamilyDatabase db({{.key = 1, .webName = "Adam", .source = "Gen 5.3", .searchCode = "Isaak"},
                       {.key = 2, .webName = "Set", .father = 1, .born = 1930, .page = true},
                       {.key = 3, .webName = "Kain", .father = 1, .born = 1920}});
    makeTree(1, 0, true);
    const QByteArray expected =
        pageBytes((std::string(kHead) + R"P(<table border=0 cellpadding=0 cellspacing=0>
<tr align=center valign=top>
<td class='baum'>&nbsp;</td>
<td class='baum'>&nbsp;</td>
</tr>
<tr align=center valign=center>
<td></td>
<td></td>
</tr>
<tr align=center valign=top>
<td class='baum'>&nbsp;</td>
<td class='baum'>&nbsp;</td>
</tr>
<tr align=center valign=center>
<td></td>
<td></td>
</tr>
<tr align=center valign=top>
<td class='baum'><font class='ich'>Adam</font><br>
<a id='quelle' href='kiv00001.htm'>1</a></td>
<td class='baum'>&nbsp;</td>
</tr>
<tr align=center valign=center>
<td><IMG SRC='IMG/our.gif' BORDER=0></td>
<td><IMG SRC='IMG/lu.gif' BORDER=0></td>
</tr>
<tr align=center valign=top>
<td class='baum'>Kain<br>
<a id='quelle' href='kiv00003.htm'>3</a></td>
<td class='baum'><a id='nav' href='kiv00002.htm'>Set</a><br>
<a id='quelle' href='kiv00002.htm'>2</a></td>
</tr>
<tr align=center valign=center>
<td></td>
<td></td>
</tr>
</table>
</center>
</BODY>
</HTML>
)P")
                      .c_str());
    EXPECT_EQ(readFileBytes(pagePath(1)), expected);
    // Six dumps, then the page itself.
    QStringList opened;
    for (const QUrl& url : openedUrls())
        opened.append(QFileInfo(url.toLocalFile()).fileName());
    EXPECT_EQ(opened, (QStringList{"kivra10.htm", "kivra11.htm", "kivra12.htm", "kivra13.htm", "kivra20.htm",
                                   "kivra30.htm", "kiv00001.htm"}));
    EXPECT_EQ(readTreeDump(30), (Grid{{0, 0}, {0, 0}, {1, 0}, {3, 2}}));
}

TEST_F(TreePageFile, CellRules) {
    FamilyDatabase db({{.key = 1, .webName = "Abraham", .searchCode = "Abraham"},
                       {.key = 12, .webName = "Sara", .father = 1, .born = 1900, .sex = "W", .page = true},
                       {.key = 13, .father = 1, .born = 1901, .source = "Gen 5.3", .page = true}});
    makeTree(1, 0, false);
    const QByteArray page = readFileBytes(pagePath(1));
    // The subject without a source still gets the source line, empty.
    EXPECT_TRUE(page.contains("<td class='baum'><font class='ich'>Abraham</font><br>\r\n"
                              "<a id='quelle' href=\"../Bibeltext/\" target=\"Bibel\"></a></td>\r\n"));
    // A woman with a page of her own and no source: one line.
    EXPECT_TRUE(page.contains("\r\n<td class='baum'><a id='nav' href='kiv00012.htm'>Sara (w)</a></td>\r\n"));
    // No WEBNAME: an empty cell, though marked and with a source.
    EXPECT_FALSE(page.contains("kiv00013.htm"));
    EXPECT_FALSE(page.contains("Gen.htm#5_3"));
    EXPECT_EQ(page.count("<td class='baum'>&nbsp;</td>"), 2 + 2 + 1 + 1);
}

// The link of a source reference: dots to underscores, the last blank the anchor's "#" after
// ".htm", other blanks, "%" and every byte beyond ASCII percent-encoded (UTF-8), then escaped for
// the attribute. The usual ASCII reference and any other take the same rules.
TEST_F(TreePageFile, SourceLinksOfEveryKind) {
    const struct {
        const char* source;
        const char* link;
    } rows[] = {
        {"Gen 5.3", "Gen.htm#5_3"},
        {"1 Mo 5.3", "1%20Mo.htm#5_3"},
        {"1.Mo 3 4", "1_Mo%203.htm#4"},
        {"Gen", "Gen"},
        {"Gen 5.3 ", "Gen%205_3.htm#"},
        {"100% 1.1", "100%25.htm#1_1"},
        {"a&b<c>\"d\"'e 2.2", "a&amp;b&lt;c&gt;&quot;d&quot;&#39;e.htm#2_2"},
        {"Röm 8.28", "R%C3%B6m.htm#8_28"},
        {"Röm 100% 1.1", "R%C3%B6m%20100%25.htm#1_1"},
        {"Ijob&Hiob 1.1 ü", "Ijob&amp;Hiob%201_1.htm#%C3%BC"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        FamilyDatabase db({{.key = 1, .webName = "Abraham", .source = QString::fromUtf8(row.source)}});
        makeTree(1, 0, false);
        const QByteArray page = readFileBytes(pagePath(1));
        const QByteArray link =
            QByteArray("<a id='quelle' href=\"../Bibeltext/") + row.link + "\" target=\"Bibel\">";
        EXPECT_TRUE(page.contains(link)) << page.mid(page.indexOf("<a id='quelle'"), 120).toStdString();
    }
}

TEST_F(TreePageFile, NamesAreTextNeverMarkup) {
    // Data holding markup or quotes is shown as it stands and breaks nothing; characters
    // outside the page's code page become references instead of being lost.
    FamilyDatabase db({{.key = 1,
                        .webName = "Jürgen & <i>\"Jo\"</i>",
                        .source = "Gen 1.1');alert('x",
                        .searchCode = "<script>x</script>"},
                       {.key = 2,
                        .webName = "Łukasz שלום",
                        .father = 1,
                        .born = 1950,
                        .source = "1 Mo 5.3",
                        .page = true}});
    makeTree(1, 0, false);
    const QByteArray page = readFileBytes(pagePath(1));
    EXPECT_TRUE(page.contains("   <TITLE>Stammbaum '&lt;script&gt;x&lt;/script&gt;'</TITLE>\r\n"));
    EXPECT_TRUE(page.contains("<font class='ich'>J\xFCrgen &amp; &lt;i&gt;&quot;Jo&quot;&lt;/i&gt;</font>"));
    EXPECT_TRUE(
        page.contains("<a id='quelle' href=\"../Bibeltext/Gen.htm#1_1&#39;);alert(&#39;x\" target=\"Bibel\">"
                      "Gen 1.1&#39;);alert(&#39;x</a></td>"));
    EXPECT_TRUE(
        page.contains("<a id='nav' href='kiv00002.htm'>&#321;ukasz &#1513;&#1500;&#1493;&#1501;</a><br>"));
    // A book name with a blank: one anchor, the blank percent-encoded in the link.
    EXPECT_TRUE(page.contains(
        "<a id='quelle' href=\"../Bibeltext/1%20Mo.htm#5_3\" target=\"Bibel\">1 Mo 5.3</a></td>"));
    EXPECT_FALSE(page.contains("<script>"));

    setProperty(QStringLiteral("MakeHTML"), QStringLiteral("Nein"));
    makeTree(1, 0, false);
    const QByteArray fragment = readFileBytes(programFolder() + QStringLiteral("/htt/kiv00001.htt"));
    EXPECT_TRUE(fragment.contains(
        "<a id='quelle' href=\"javascript:Quelle('../bibeltxt/Gen.htm#1_1\\x27);alert(\\x27x')\">"
        "Gen 1.1&#39;);alert(&#39;x</a></td>"));
    EXPECT_TRUE(
        fragment.contains("href=\"javascript:Quelle('../bibeltxt/1\\x2520Mo.htm#5_3')\">1 Mo 5.3</a>"));
}

TEST(TreePageAnchor, LastBlankSeparatesBookAndChapter) {
    EXPECT_EQ(bibleAnchor(QStringLiteral("Gen 5.3")), QStringLiteral("Gen.htm#5_3"));
    EXPECT_EQ(bibleAnchor(QStringLiteral("1 Mo 5.3")), QStringLiteral("1 Mo.htm#5_3"));
    EXPECT_EQ(bibleAnchor(QStringLiteral("Offb 1.1.2")), QStringLiteral("Offb.htm#1_1_2"));
    EXPECT_EQ(bibleAnchor(QStringLiteral("Gen5.3")), QStringLiteral("Gen5_3"));
    EXPECT_EQ(bibleAnchor(QString()), QString());
}

TEST_F(TreePageFile, AFailedWriteLeavesTheOldPage) {
    FamilyDatabase db(isaaksFamily());
    makeTree(4, 0, false);
    const QByteArray good = readFileBytes(pagePath(4));
    ASSERT_FALSE(good.isEmpty());
    // The database goes away before the page is made.
    mandantDatabase->Close();
    ScriptedAnswerer answers;
    answers.answer(1);
    makeTree(4, 0, false);
    EXPECT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(readFileBytes(pagePath(4)), good);
    // Nor does a file that cannot be put in place leave anything behind.
    const QString blocked = programFolder() + QStringLiteral("/Stammbaum/kiv00099.htm");
    QDir().mkpath(blocked + QStringLiteral("/inside"));
    EXPECT_THROW(replaceFile(blocked, "page"), TreePageError);
    EXPECT_EQ(QDir(programFolder() + QStringLiteral("/Stammbaum")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("kiv00004.htm")});
}

// A page written over whatever stands under its name: the new bytes exactly, or (where a folder
// stands) an error and nothing changed; never a link followed, never a leftover temporary file,
// never half a page for a reader. Both ways: a page the pass's listing showed, and one it did not.
TEST(TreePageReplace, WhateverStandsThereIsReplacedWholeOrLeft) {
    const QString folder = programFolder() + QStringLiteral("/Stammbaum");
    const QString outside = programFolder() + QStringLiteral("/fremd.txt");
    const QString same = programFolder() + QStringLiteral("/gleich.htm"); // holds the page's bytes
    const QByteArray page("<table>\r\n" + QByteArray(5000, 'x') + "\r\n</table>\r\n");
    const QByteArray small("alt"), large(200000, 'o');
    const struct {
        const char* name;
        std::function<void(const QString& path)> before; // what stands at path
        bool written;
    } cases[] = {
        {"nothing", [](const QString&) {}, true},
        {"a smaller page", [&](const QString& p) { writeFileBytes(p, small); }, true},
        {"a larger page", [&](const QString& p) { writeFileBytes(p, large); }, true},
        {"a link to a file elsewhere",
         [&](const QString& p) {
             ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(p).constData()),
                       0);
         },
         true},
        {"a link to nowhere",
         [&](const QString& p) {
             ASSERT_EQ(::symlink("/nowhere/x.htm", QFile::encodeName(p).constData()), 0);
         },
         true},
        {"a second name of a file elsewhere",
         [&](const QString& p) {
             ASSERT_EQ(::link(QFile::encodeName(outside).constData(), QFile::encodeName(p).constData()), 0);
         },
         true},
        // The page's bytes elsewhere, under the page's name: never left as if it were the page.
        {"a link to a file elsewhere with the page's bytes",
         [&](const QString& p) {
             ASSERT_EQ(::symlink(QFile::encodeName(same).constData(), QFile::encodeName(p).constData()), 0);
         },
         true},
        {"a second name of a file elsewhere with the page's bytes",
         [&](const QString& p) {
             ASSERT_EQ(::link(QFile::encodeName(same).constData(), QFile::encodeName(p).constData()), 0);
         },
         true},
        {"a folder", [](const QString& p) { QDir().mkpath(p + QStringLiteral("/inside")); }, false},
    };
    // Named first, known from the folder's listing, and that looked at through the pass's
    // descriptor of its folder.
    for (const int way : {0, 1, 2}) {
        const PageFile listed = way == 0 ? PageFile::Unknown : PageFile::Listed;
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name
                                            << (way == 1   ? ", listed"
                                                : way == 2 ? ", in the folder"
                                                           : ""));
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
            writeFileBytes(outside, large);
            writeFileBytes(same, page);
            PageFolder pagesFolder;
            pagesFolder.fd =
                way == 2 ? ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY) : -1;
            pagesFolder.user = ::geteuid();
            const PageFolder* pass = way == 2 ? &pagesFolder : nullptr;
            const QString path = folder + QStringLiteral("/kiv00001.htm");
            c.before(path);
            // A reader that has the old page open keeps reading it whole.
            QFile reader(path);
            const bool reading = QFileInfo(path).isFile() && reader.open(QIODevice::ReadOnly);
            const QByteArray old = reading ? readFileBytes(path) : QByteArray();
            if (c.written) {
                EXPECT_EQ(replaceFile(path, page, listed, nullptr, pass), PageWritten::Replaced);
                const QFileInfo info(path);
                EXPECT_TRUE(info.isFile() && !info.isSymLink());
                EXPECT_EQ(readFileBytes(path), page);
                struct stat st {};
                ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
                EXPECT_EQ(st.st_nlink, 1u);
            } else {
                EXPECT_THROW(replaceFile(path, page, listed, nullptr, pass), TreePageError);
                EXPECT_TRUE(QFileInfo(path + QStringLiteral("/inside")).isDir());
            }
            if (pagesFolder.fd >= 0) ::close(pagesFolder.fd);
            if (reading) {
                EXPECT_EQ(reader.readAll(), old);
            }
            EXPECT_EQ(readFileBytes(outside), large);
            EXPECT_EQ(readFileBytes(same), page);
            EXPECT_EQ(
                QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                QStringList{QStringLiteral("kiv00001.htm")});
        }
    }
}

// A page's rights follow the umask the pass found, whichever way the page was written (named at
// once, or renamed over a page listed or found there); a page of the user's that is replaced
// keeps its rights. Only the rights change: the bytes are those of the page.
TEST(TreePageReplace, APageTakesTheUmaskAndAReplacedPageKeepsItsRights) {
    const QString folder = dataFolder() + QStringLiteral("/Rechte");
    const QByteArray page = "<html>Seite</html>\r\n";
    const struct {
        const char* what;
        mode_t mask;
        int oldMode; // -1: no page there
        PageFile listed;
        mode_t mode;
    } cases[] = {
        {"new, umask 022", 022, -1, PageFile::Unknown, 0644},
        {"new, umask 077", 077, -1, PageFile::Unknown, 0600},
        {"new, umask 007", 007, -1, PageFile::Unknown, 0660},
        {"replaced 0600, umask 022", 022, 0600, PageFile::Unknown, 0600},
        {"replaced 0640 listed, umask 077", 077, 0640, PageFile::Listed, 0640},
        {"replaced 0644, umask 007", 007, 0644, PageFile::Unknown, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/kiv00001.htm");
        if (c.oldMode >= 0) {
            writeFileBytes(path, "alt");
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(c.oldMode)), 0);
        }
        const mode_t before = kivra::setUserFileMask(c.mask);
        const NewFileRights rights = newFileRights(QFile::encodeName(folder));
        replaceFile(path, page, c.listed, &rights);
        kivra::setUserFileMask(before);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(readFileBytes(path), page);
    }
}

// ... and its access list, whichever way it is written: a family member the user shut out of a
// page is shut out of the new one; a new page in a folder with a default access list gets what a
// plain create gives there (read with getfacl beside a file the system made).
TEST(TreePageReplace, APageKeepsTheAccessListsTheUserGave) {
    const QString folder = dataFolder() + QStringLiteral("/Listen");
    QDir().mkpath(folder);
    if (const QString missing = accessListsMissing(folder); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const QByteArray page = "<html>Seite</html>\r\n";
    const struct {
        const char* what;
        bool old;
        PageFile listed;
    } cases[] = {
        {"a new page", false, PageFile::Unknown},
        {"a page with a list, found there", true, PageFile::Unknown},
        {"a page with a list, listed", true, PageFile::Listed},
    };
    const mode_t mask = kivra::setUserFileMask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        ASSERT_TRUE(setfacl(
            {QStringLiteral("-d"), QStringLiteral("-m"), QStringLiteral("u:1001:rw,o::---"), folder}));
        const QString path = folder + QStringLiteral("/kiv00001.htm");
        if (c.old) {
            writeFileBytes(path, "alt");
            ASSERT_TRUE(setfacl(
                {QStringLiteral("-b"), QStringLiteral("-m"), QStringLiteral("u:1002:---,u:1003:r"), path}));
        }
        const QString expected = c.old ? getfacl(path) : plainCreateList(folder);
        const NewFileRights rights = newFileRights(QFile::encodeName(folder));
        replaceFile(path, page, c.listed, &rights);
        EXPECT_EQ(getfacl(path), expected);
        EXPECT_EQ(readFileBytes(path), page);
    }
    kivra::setUserFileMask(mask);
}

// In a sticky folder of pages shared by a group, another account's page the user may write but
// not replace is written over where it stands, and the writer learns so. The user is a child
// process that takes account 1002; without root the case is skipped.
TEST(TreePageReplace, AnotherAccountsPageInAStickyFolderIsWrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two accounts";
    const SharedTempFolder top("kivra-seiten");
    ASSERT_TRUE(top.made());
    const QString folder = top.path() + QStringLiteral("/Seiten");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 1001, kFamilyGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 03770), 0);
    const QString path = folder + QStringLiteral("/kiv00001.htm");
    writeFileBytes(path, "alt");
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 1001, kFamilyGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0664), 0);
    for (const PageFile listed : {PageFile::Unknown, PageFile::Listed}) {
        const pid_t child = test::forkChild();
        if (child == 0) {
            if (!becomeGroupMember()) ::_exit(2);
            try {
                ::_exit(replaceFile(path, "<html>neu</html>", listed) == PageWritten::InPlace ? 0 : 3);
            } catch (...) {
                ::_exit(4);
            }
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
        EXPECT_EQ(readFileBytes(path), QByteArray("<html>neu</html>"));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, 1001u);
        EXPECT_EQ(
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("kiv00001.htm")});
        writeFileBytes(path, "alt");
    }
}
