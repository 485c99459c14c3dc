// The delivered Bible-text pages and the tree pages' source links that lead to them: the
// pages the build wrote into the program folder, the generator on small inputs, and the links
// followed in the internal browser and in headless Chromium.

#include "TreeTestSupport.h"

#include "common/comSetting.h"
#include "platform/variant/comCodepage.h"
#include "shell/comBrowser.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

using namespace kivra;
using namespace kivra::test;

namespace {

const QString kBuiltPages = QStringLiteral(KIVRA_PROGRAM_DIR);
const QString kBibleSource = QStringLiteral(KIVRA_SOURCE_DIR "/resources/bibeltext");
const QByteArray kCredit = "Elberfelder Bibel 1905 (unrevidiert), gemeinfrei";

struct BookRow {
    int number;
    QString shortName;
    QString longName;
};

std::vector<BookRow> books() {
    std::vector<BookRow> rows;
    const QStringList lines = QString::fromUtf8(readFileBytes(kBibleSource + "/books.tsv")).split('\n');
    for (const QString& line : lines.mid(1)) {
        const QStringList f = line.split('\t');
        if (f.size() == 3) rows.push_back({f[0].toInt(), f[1], f[2]});
    }
    return rows;
}

QByteArray gunzip(const QString& path) {
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
    gzip.waitForFinished(60000);
    return gzip.readAllStandardOutput();
}

QByteArray gzip(const QByteArray& bytes) {
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-c")});
    gzip.write(bytes);
    gzip.closeWriteChannel();
    gzip.waitForFinished(60000);
    return gzip.readAllStandardOutput();
}

// The tree pages of a test link "../Bibeltext/" and "../bibeltxt/" from the program folder:
// there they find the pages the build wrote.
void linkBuiltPages() {
    for (const char* name : {"Bibeltext", "bibeltxt"})
        QFile::link(kBuiltPages + "/" + name, programFolder() + "/" + name);
}

QString treePage(qint32 key, const char* folder = "Stammbaum", const char* suffix = "htm") {
    return programFolder() +
           QStringLiteral("/%1/kiv%2.%3").arg(folder).arg(key, 5, 10, QLatin1Char('0')).arg(suffix);
}

// A father whose children each carry one of the references: the subject's page shows them all.
std::vector<PersonRow> childrenCiting(const QStringList& references) {
    std::vector<PersonRow> rows{{.key = 1, .webName = "Vater"}};
    for (int i = 0; i < references.size(); ++i)
        rows.push_back({.key = 2 + i,
                        .webName = QStringLiteral("Kind %1").arg(i + 1),
                        .father = 1,
                        .born = 1900 + i,
                        .source = references[i]});
    return rows;
}

struct Target {
    QString shown; // the reference as the page shows it
    QString link;  // the address as it stands in the page
    QUrl url;      // where a browser goes
};

// The source links of a written page or fragment, resolved against the page's own place.
std::vector<Target> sourceLinks(const QString& page) {
    const QString text = fromWindows1252(readFileBytes(page));
    static const QRegularExpression pageLink(
        QStringLiteral("<a id='quelle' href=\"([^\"]+)\" target=\"Bibel\">([^<]*)</a>"));
    static const QRegularExpression fragmentLink(
        QStringLiteral("<a id='quelle' href=\"javascript:Quelle\\('([^']+)'\\)\">([^<]*)</a>"));
    std::vector<Target> links;
    for (const auto* pattern : {&pageLink, &fragmentLink}) {
        for (auto it = pattern->globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            QString link = m.captured(1);
            // The script string's escapes, as the script reads them.
            static const QRegularExpression escape(QStringLiteral("\\\\x([0-9a-f]{2})"));
            for (auto e = escape.match(link); e.hasMatch(); e = escape.match(link))
                link.replace(e.capturedStart(), e.capturedLength(), QChar(e.captured(1).toUInt(nullptr, 16)));
            links.push_back({m.captured(2), link, QUrl::fromLocalFile(page).resolved(QUrl(link))});
        }
    }
    return links;
}

bool hasAnchor(const QString& file, const QString& id) {
    return readFileBytes(file).contains(("id=\"" + id + "\"").toUtf8());
}

} // namespace

TEST(BibleText, EveryBookHasItsPageUnderBothNamesWithAllItsVerses) {
    const auto rows = books();
    ASSERT_EQ(rows.size(), 66u);
    // First and last verse of each book, and the number of verses, from the text itself.
    std::map<int, std::pair<QString, QString>> firstLast;
    std::map<int, int> verses;
    for (const QByteArray& line : gunzip(kBibleSource + "/elberfelder1905.tsv.gz").split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() != 5) continue;
        const int book = f[0].toInt();
        const QString anchor = QString::fromLatin1(f[2] + '_' + f[3]);
        if (!firstLast.count(book)) firstLast[book].first = anchor;
        firstLast[book].second = anchor;
        ++verses[book];
    }
    ASSERT_EQ(firstLast.size(), 66u);

    for (const BookRow& book : rows) {
        SCOPED_TRACE(book.shortName.toStdString());
        const QString page = kBuiltPages + "/Bibeltext/" + book.shortName + ".htm";
        const QByteArray bytes = readFileBytes(page);
        ASSERT_FALSE(bytes.isEmpty()) << "no page " << page.toStdString();
        EXPECT_TRUE(bytes.contains("<meta charset=\"utf-8\">"));
        EXPECT_TRUE(bytes.contains("<title>" + book.longName.toUtf8() + "</title>"));
        EXPECT_TRUE(bytes.contains("<a href=\"Index.htm\">"));
        EXPECT_TRUE(bytes.contains(kCredit));
        EXPECT_TRUE(hasAnchor(page, firstLast[book.number].first));
        EXPECT_TRUE(hasAnchor(page, firstLast[book.number].second));
        EXPECT_EQ(bytes.count("<p id=\""), verses[book.number]);
        EXPECT_EQ(readFileBytes(kBuiltPages + "/bibeltxt/" + book.shortName + ".htm"), bytes);
    }
    // The text's own quotes are text, not the end of an attribute.
    EXPECT_TRUE(readFileBytes(kBuiltPages + "/Bibeltext/2 Mo.htm")
                    .contains("sagen: &quot;Ich bin&quot; hat mich zu euch gesandt.</p>"));
}

TEST(BibleText, TheIndexListsBothTestamentsWithEveryChapter) {
    const QString index = kBuiltPages + "/Bibeltext/Index.htm";
    const QString text = QString::fromUtf8(readFileBytes(index));
    ASSERT_FALSE(text.isEmpty());
    const qsizetype newTestament = text.indexOf("<h2>Neues Testament</h2>");
    EXPECT_GT(newTestament, text.indexOf("<h2>Altes Testament</h2>"));
    EXPECT_TRUE(text.contains("englischen Z&auml;hlung"));
    EXPECT_TRUE(text.contains(QString::fromUtf8(kCredit)));
    // Every link of the index leads to a page and, for a chapter, to its heading.
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]+)\""));
    std::map<QString, int> chapters;
    for (auto it = href.globalMatch(text); it.hasNext();) {
        const QString link = it.next().captured(1);
        const QUrl url = QUrl::fromLocalFile(index).resolved(QUrl(link));
        ASSERT_TRUE(QFileInfo::exists(url.toLocalFile())) << link.toStdString();
        if (url.hasFragment()) {
            EXPECT_TRUE(hasAnchor(url.toLocalFile(), url.fragment())) << link.toStdString();
            ++chapters[QFileInfo(url.toLocalFile()).completeBaseName()];
        }
    }
    EXPECT_EQ(chapters.size(), 66u);
    EXPECT_EQ(chapters["1 Mo"], 50);
    EXPECT_EQ(chapters["Ps"], 150);
    EXPECT_EQ(chapters["Röm"], 16);
    EXPECT_EQ(chapters["Jud"], 1);
    // Matthew opens the second list.
    EXPECT_GT(text.indexOf("href=\"Mt.htm\""), newTestament);
    EXPECT_LT(text.indexOf("href=\"Mal.htm\""), newTestament);
}

TEST(BibleText, ASourceLinkOfEveryBookLeadsToItsPageAndVerse) {
    linkBuiltPages();
    QStringList references;
    for (const BookRow& book : books())
        references << book.shortName + " 1.1";
    FamilyDatabase db(childrenCiting(references));

    for (const char* makeHtml : {"Ja", "Nein"}) {
        SCOPED_TRACE(makeHtml);
        setProperty(QStringLiteral("MakeHTML"), QString::fromLatin1(makeHtml));
        makeTree(1, 0, false);
        const QString page =
            QLatin1String(makeHtml) == QLatin1String("Ja") ? treePage(1) : treePage(1, "htt", "htt");
        QStringList reached;
        for (const Target& t : sourceLinks(page)) {
            if (t.shown.isEmpty()) continue; // the subject cites nothing
            SCOPED_TRACE(t.link.toStdString());
            // ASCII only: the link reads the same in whatever character set the page is read.
            EXPECT_TRUE(
                std::all_of(t.link.begin(), t.link.end(), [](QChar c) { return c.unicode() < 0x80; }));
            EXPECT_TRUE(QFileInfo::exists(t.url.toLocalFile()));
            EXPECT_EQ(t.url.fragment(), "1_1");
            EXPECT_TRUE(hasAnchor(t.url.toLocalFile(), t.url.fragment()));
            reached << t.shown;
        }
        EXPECT_EQ(reached, references);
    }
}

TEST(BibleText, TheGeneratorEscapesTheTextAndRefusesBrokenInput) {
    QTemporaryDir dir;
    const QString booksFile = dir.filePath("books.tsv");
    const QString versesFile = dir.filePath("verses.tsv.gz");
    const QString out = dir.filePath("out");
    auto run = [&](const QByteArray& bookList, const QByteArray& verses, QString* errors = nullptr) {
        writeFileBytes(booksFile, bookList);
        writeFileBytes(versesFile, gzip(verses));
        QProcess p;
        p.start(QStringLiteral(KIVRA_BIBLE_GENERATOR), {booksFile, versesFile, out});
        p.waitForFinished(60000);
        if (errors) *errors = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    const QByteArray twoBooks =
        "book_no\tshort_name\tlong_name\n1\t1 Mo\t1. Mose\n2\tR\xC3\xB6m\tR\xC3\xB6mer\n";
    ASSERT_EQ(run(twoBooks, "1\t1. Mose\t2\t1\tSo wurden vollendet.\n"
                            "1\t1. Mose\t1\t1\tEr sprach: \"Licht\" & <b>'Tag'</b>\n"
                            "2\tR\xC3\xB6mer\t1\t1\tPaulus\n"),
              0);
    const QByteArray page = readFileBytes(out + "/1 Mo.htm");
    EXPECT_TRUE(page.contains("<p id=\"1_1\"><sup>1</sup> Er sprach: &quot;Licht&quot; &amp; "
                              "&lt;b&gt;&#39;Tag&#39;&lt;/b&gt;</p>\n"
                              "<h2 id=\"2\">Kapitel 2</h2>\n"
                              "<p id=\"2_1\">"));
    EXPECT_TRUE(readFileBytes(out + "/R\u00f6m.htm").contains("<p id=\"1_1\"><sup>1</sup> Paulus</p>"));
    EXPECT_TRUE(readFileBytes(out + "/Index.htm").contains("<a href=\"R%C3%B6m.htm#1\">1</a>"));

    // Input the generator cannot use fails the build with the place named.
    const struct {
        const char* why;
        QByteArray books;
        QByteArray verses;
        const char* message;
    } broken[] = {
        {"unknown book", twoBooks, "1\t1. Mose\t1\t1\ta\n2\tR\xC3\xB6mer\t1\t1\tb\n3\tX\t1\t1\tc\n",
         "verses.tsv.gz:3: book 3 is not in the book list"},
        {"book without verses", twoBooks, "1\t1. Mose\t1\t1\ta\n", "no verses for R\xC3\xB6m"},
        {"verse twice", twoBooks, "1\t1. Mose\t1\t1\ta\n1\t1. Mose\t1\t1\ta\n2\tR\xC3\xB6mer\t1\t1\tb\n",
         "verse 1 Mo 1,1 twice"},
        {"no verse number", twoBooks, "1\t1. Mose\t1\tx\ta\n", "verses.tsv.gz:1: 'x' is not a number"},
        {"a path as book name", "no\tshort\tlong\n1\t../x\tX\n", "1\tX\t1\t1\ta\n", "books.tsv:2: unusable"},
    };
    for (const auto& c : broken) {
        QString errors;
        EXPECT_EQ(run(c.books, c.verses, &errors), 1) << c.why;
        EXPECT_TRUE(errors.contains(QString::fromUtf8(c.message))) << c.why << ": " << errors.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x.htm")));
}

// The link as the user follows it: a click in the internal browser on a tree page's source
// reference (target "Bibel") opens the verse in the same window, scrolled to it.
TEST(BibleText, TheInternalBrowserFollowsASourceLinkToItsVerse) {
    linkBuiltPages();
    FamilyDatabase db(childrenCiting({QStringLiteral("1 Mo 5.3"), QStringLiteral("Röm 8.28")}));
    makeTree(1, 0, false);

    comBrowser b;
    b.StartingAddress = treePage(1);
    b.show();
    QWebEngineView* view = b.brwWebBrowser;
    for (const auto& [reference, file, anchor] :
         {std::tuple{"1 Mo 5.3", "1 Mo.htm", "5_3"}, std::tuple{"Röm 8.28", "Röm.htm", "8_28"}}) {
        SCOPED_TRACE(reference);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return view->url().fileName() == "kiv00001.htm" && view->title().startsWith("Stammbaum"); },
            test::kOtherProcessBoundMs));
        // Where the reference lies on the page, to click it as the user does.
        QVariant where;
        view->page()->runJavaScript(
            QStringLiteral("(() => { for (const a of document.querySelectorAll('a#quelle'))"
                           " if (a.textContent === '%1') { const r = a.getBoundingClientRect();"
                           " return [r.left + r.width / 2, r.top + r.height / 2]; } return null; })()")
                .arg(QString::fromUtf8(reference)),
            [&](const QVariant& v) { where = v; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return where.isValid(); }, test::kOtherProcessBoundMs));
        const QVariantList xy = where.toList();
        ASSERT_EQ(xy.size(), 2);
        QWidget* surface = view->focusProxy() ? view->focusProxy() : view;
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(xy[0].toInt(), xy[1].toInt()));

        // A structured binding is no variable a lambda may take along: its copy is.
        const QString page = QString::fromUtf8(file);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return view->url().fileName() == page; }, test::kOtherProcessBoundMs))
            << view->url().toString().toStdString();
        EXPECT_EQ(view->url().fragment(), anchor);
        // The verse stands in the window, the page scrolled down to it.
        QVariant shown;
        const auto ask = QStringLiteral("(() => { const v = document.getElementById('%1');"
                                        " if (!v) return false; const r = v.getBoundingClientRect();"
                                        " return r.top >= 0 && r.bottom <= innerHeight && scrollY > 0; })()")
                             .arg(QString::fromUtf8(anchor));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                shown = QVariant();
                view->page()->runJavaScript(ask, [&](const QVariant& v) { shown = v; });
                return QTest::qWaitFor([&] { return shown.isValid(); }, test::kOtherProcessBoundMs) &&
                       shown.toBool();
            },
            test::kOtherProcessBoundMs));
        // Back leads to the tree page again, for the next reference.
        b.cmdBack->click();
    }
}

namespace {

// Follows each source link of the tree page in headless Chromium: a page beside it holds the
// tree page and a frame named "Bibel", clicks the links one after the other and writes where
// each one landed into its own text, which the browser gives back.
const char* kFollower = R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<iframe id="baum" src="kiv00001.htm"></iframe>
<iframe name="Bibel" id="bibel" style="width:800px;height:300px"></iframe>
<pre id="out"></pre>
<script>
const out = document.getElementById('out');
const bibel = document.getElementById('bibel');
document.getElementById('baum').onload = function () {
  const links = Array.from(this.contentDocument.querySelectorAll('a#quelle')).filter(a => a.textContent);
  let i = 0;
  const next = () => {
    if (i >= links.length) { out.textContent += 'END\n'; return; }
    const a = links[i++];
    bibel.onload = () => setTimeout(() => {
      let seen = 'not reached';
      try {
        const w = bibel.contentWindow, d = bibel.contentDocument;
        const id = decodeURIComponent(w.location.hash.slice(1));
        const verse = d.getElementById(id);
        const r = verse ? verse.getBoundingClientRect() : null;
        seen = decodeURIComponent(w.location.pathname.split('/').pop()) + '#' + id + ' ' +
               (r && r.top >= 0 && r.bottom <= w.innerHeight && w.scrollY > 0 ? 'shown' : 'not shown');
      } catch (e) {}
      out.textContent += 'LINK ' + a.textContent + ' = ' + seen + '\n';
      next();
    }, 100);
    a.click();
  };
  next();
};
</script></body></html>
)";

QString chromium() {
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty()) return path;
    }
    return QString();
}

} // namespace

TEST(BibleText, ChromiumFollowsSourceLinksWithBlanksAndUmlautsToTheirVerses) {
    const QString browser = chromium();
    if (browser.isEmpty())
        GTEST_SKIP() << "Chromium is not installed (Debian package chromium): the links are not followed";
    linkBuiltPages();
    FamilyDatabase db(childrenCiting({QStringLiteral("1 Mo 5.3"), QStringLiteral("Röm 8.28")}));
    makeTree(1, 0, false);
    const QString follower = programFolder() + "/Stammbaum/follow.html";
    writeFileBytes(follower, kFollower);

    QTemporaryDir profile;
    QStringList args{"--headless", "--disable-gpu", "--no-first-run", "--user-data-dir=" + profile.path(),
                     // The follower reads the frames' pages: file pages are one origin here.
                     "--allow-file-access-from-files", "--virtual-time-budget=20000", "--dump-dom"};
    if (geteuid() == 0) args << "--no-sandbox"; // the browser refuses root otherwise
    args << QUrl::fromLocalFile(follower).toString();
    QProcess process;
    process.start(browser, args);
    if (!process.waitForFinished(120000)) process.kill();
    const QString dom = QString::fromUtf8(process.readAllStandardOutput());
    // Whatever character set the Windows-1252 tree page is read in (a frame whose page names
    // none takes its parent's UTF-8), its links lead to the same files.
    EXPECT_TRUE(dom.contains("LINK 1 Mo 5.3 = 1 Mo.htm#5_3 shown\n")) << dom.right(1500).toStdString();
    EXPECT_TRUE(dom.contains(" 8.28 = Röm.htm#8_28 shown\n")) << dom.right(1500).toStdString();
    EXPECT_TRUE(dom.contains("END")) << process.readAllStandardError().right(1500).toStdString();
}
