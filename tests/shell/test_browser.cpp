/*
 * Drives the browser window against small HTML pages written into the program folder, and the
 * address conversion on plain strings. Pages load asynchronously, so the tests act first, by key,
 * click, script or address, and then spin the event loop until the address, title or caption shows
 * the result. The fixture provides two linked pages; tests that need anchors, new windows or
 * missing targets write their own beside them. Where nothing should happen, a fixed wait gives a
 * wrong navigation time to show itself.
 */
#include "common/comForms.h"
#include "common/comModal.h"
#include "common/comRegistry.h"
#include "shell/comBrowser.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace kivra;

namespace {

// An upper bound, not a delay: qWaitFor returns as soon as its condition holds, so the full time
// passes only when a test fails.
constexpr int kLoadTimeout = test::kOtherProcessBoundMs;

// Title and body go into the markup unescaped, so a body may hold links and scripts. Give a title
// that isn't empty: waitForUrl takes an empty one as a page still loading.
QString writePage(const QString& name, const QString& title, const QString& body = QString()) {
    const QString path = test::programFolder() + "/" + name;
    test::writeFileBytes(
        path, ("<html><head><title>" + title + "</title></head><body>" + body + "</body></html>").toUtf8());
    return path;
}

// Compares the file name alone, so "ziel.htm#5_3" counts as "ziel.htm". The title is demanded too
// because the address can be there before the page's head is read.
bool waitForUrl(comBrowser& b, const QString& fileName) {
    return QTest::qWaitFor(
        [&] { return b.brwWebBrowser->url().fileName() == fileName && !b.brwWebBrowser->title().isEmpty(); },
        kLoadTimeout);
}

// The address the page itself shows, asked of it: its answer comes after whatever the page was
// doing when asked.
QString shownPath(comBrowser& b) {
    QString path;
    bool answered = false;
    // runJavaScript returns at once and hands its answer to the callback from the event loop,
    // which the wait below keeps running. If no answer comes in time, the path stays empty.
    b.brwWebBrowser->page()->runJavaScript(QStringLiteral("location.pathname"), [&](const QVariant& value) {
        path = value.toString();
        answered = true;
    });
    QTest::qWaitFor([&] { return answered; }, kLoadTimeout);
    return path;
}

bool waitForCaption(comBrowser& b, const QString& caption) {
    return QTest::qWaitFor([&] { return b.windowTitle() == caption; }, kLoadTimeout);
}

void keyRelease(comBrowser& b, Qt::Key key) {
    // The keys reach the page, not the window; the window sees them first.
    QWidget* target = b.brwWebBrowser->focusProxy() ? b.brwWebBrowser->focusProxy() : b.brwWebBrowser;
    // Only the release is sent, without a press, so the window has to act on the release alone.
    QTest::keyRelease(target, key);
}

class Browser : public testing::Test {
protected:
    void SetUp() override {
        // The link is relative, so both pages must lie in the same folder. Tests find it by the id
        // "next".
        pageA = writePage("a.htm", "Seite A", "<a id='next' href='b.htm'>weiter</a>");
        pageB = writePage("b.htm", "Seite B");
    }
    QString pageA, pageB;
};

} // namespace

TEST_F(Browser, AnEmptyTitleLetsTheCaptionFollowThePagesAndTheKeysLeafThroughThem) {
    comBrowser b;
    b.StartingAddress = pageA;
    b.show();
    ASSERT_TRUE(waitForCaption(b, "Seite A"));
    // A page's script may not add history the back key returns through, so the next page is
    // loaded as a typed address would be.
    b.brwWebBrowser->setUrl(QUrl::fromLocalFile(pageB));
    ASSERT_TRUE(waitForCaption(b, "Seite B"));
    // The back and forward tabs are for clicks: the page has the focus, and Enter there leaves
    // it where it is.
    QWidget* focused = b.focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_NE(focused, b.cmdBack);
    EXPECT_NE(focused, b.cmdForward);
    // Were a button focused, Enter would click it, and the back button would lead to a.htm.
    QTest::keyClick(focused, Qt::Key_Return);
    QTest::qWait(300);
    EXPECT_EQ(b.brwWebBrowser->url().fileName(), QStringLiteral("b.htm"));

    // The history is a, b. Page Up goes back to a, Right forward to b, Left back to a, and the
    // forward button ends on b.
    keyRelease(b, Qt::Key_PageUp);
    ASSERT_TRUE(waitForUrl(b, "a.htm"));
    EXPECT_TRUE(waitForCaption(b, "Seite A"));
    keyRelease(b, Qt::Key_Right);
    ASSERT_TRUE(waitForUrl(b, "b.htm"));
    keyRelease(b, Qt::Key_Left);
    ASSERT_TRUE(waitForUrl(b, "a.htm"));
    b.cmdForward->click();
    EXPECT_TRUE(waitForUrl(b, "b.htm"));
}

TEST_F(Browser, ASetTitleStaysTheCaptionWhileTheUserFollowsLinks) {
    comBrowser b;
    b.Title = "Stammbaum";
    b.StartingAddress = pageA;
    b.show();
    // Checked before a page has loaded and again on b.htm, whose own title "Seite B" would appear
    // if the caption still followed the pages.
    EXPECT_EQ(b.windowTitle(), "Stammbaum");
    ASSERT_TRUE(waitForUrl(b, "a.htm"));
    b.brwWebBrowser->page()->runJavaScript("document.getElementById('next').click();");
    ASSERT_TRUE(waitForUrl(b, "b.htm"));
    EXPECT_EQ(b.windowTitle(), "Stammbaum");
}

TEST_F(Browser, BackOnTheFirstPageDoesNothing) {
    comBrowser b;
    b.StartingAddress = pageA;
    b.show();
    ASSERT_TRUE(waitForUrl(b, "a.htm"));
    // The history has a single entry, so button and key both have nowhere to go; neither may leave
    // the page or close the window.
    b.cmdBack->click();
    keyRelease(b, Qt::Key_Left);
    QTest::qWait(200);
    EXPECT_EQ(b.brwWebBrowser->url().fileName(), "a.htm");
    EXPECT_TRUE(b.isVisible());
}

TEST_F(Browser, EscapeClosesAndTheNextOpeningHasTheSizeTheUserLeft) {
    {
        // Made on the heap and deleted before the settings are read, so the size is checked after
        // the window is completely gone.
        auto* b = new comBrowser;
        b->StartingAddress = pageA;
        test::ScriptedAnswerer answers;
        answers.then([&](QDialog*) {
            EXPECT_TRUE(waitForUrl(*b, "a.htm"));
            b->resize(500, 400);
            keyRelease(*b, Qt::Key_Escape);
            EXPECT_FALSE(b->isVisible());
            return b->result();
        });
        execModal(b);
        delete b;
    }
    // The size is stored in twips, not pixels: a width of 500 is kept as 500 times twipsPerPixel.
    EXPECT_EQ(GetSetting("Kivra", "InternalBrowser", "width"), QString::number(500 * twipsPerPixel));
    EXPECT_EQ(GetSetting("Kivra", "InternalBrowser", "height"), QString::number(400 * twipsPerPixel));

    comBrowser again;
    again.show();
    EXPECT_EQ(again.size(), QSize(500, 400));
    // The page fills the window below the buttons but for a small margin on the right and at the
    // bottom.
    EXPECT_EQ(again.brwWebBrowser->width(), 500 - pixelsFromTwips(60));
    // The 500 twips cover the row of buttons as well as the margin at the bottom, while the width
    // loses only the 60 twips on the right.
    EXPECT_EQ(again.brwWebBrowser->height(), 400 - pixelsFromTwips(500));
    EXPECT_GT(again.brwWebBrowser->y(), again.cmdBack->geometry().bottom());
}

TEST_F(Browser, AVerySmallWindowLeavesThePageAtItsSmallestSize) {
    comBrowser b;
    b.show();
    // At 3 by 3 pixels, taking off the margins and the button row can give a negative size, so the
    // layout needs a lower limit.
    b.resize(3, 3);
    QApplication::processEvents();
    EXPECT_GE(b.brwWebBrowser->width(), 0);
    EXPECT_GE(b.brwWebBrowser->height(), 0);
}

TEST(BrowserAddress, WebAddressesStayFilePathsBecomeFileAddresses) {
    EXPECT_EQ(browserAddress("https://x.example/y?z=1"), QUrl("https://x.example/y?z=1"));
    EXPECT_EQ(browserAddress("/tmp/a b/c.htm"), QUrl::fromLocalFile("/tmp/a b/c.htm"));
    // Each doubled backslash is one in the string; they become slashes before the path is turned
    // into a file address.
    EXPECT_EQ(browserAddress("/tmp\\Stammbaum\\1.htm"), QUrl::fromLocalFile("/tmp/Stammbaum/1.htm"));
}

TEST_F(Browser, ALinkAimedAtAnotherWindowOpensHereAndBackReturns) {
    // Far enough down that landing on the anchor scrolls the page.
    writePage("ziel.htm", "Ziel", "<div style='height:3000px'></div><p id='5_3'>Vers</p>");
    writePage(
        "start.htm", "Start",
        "<a id='bibel' href='ziel.htm#5_3' target='Bibel'>Bibel</a> "
        "<a id='fenster' href='#' onclick=\"window.open('ziel.htm#5_3', 'Neu'); return false;\">neu</a>");
    comBrowser b;
    b.StartingAddress = test::programFolder() + "/start.htm";
    b.show();
    // Both ways of asking for another window run in the same browser. The click on back at the end
    // of a round brings up start.htm, which the next round waits for.
    for (const char* link : {"bibel", "fenster"}) {
        SCOPED_TRACE(link);
        ASSERT_TRUE(waitForUrl(b, "start.htm"));
        b.brwWebBrowser->page()->runJavaScript(
            QStringLiteral("document.getElementById('%1').click();").arg(link));
        ASSERT_TRUE(waitForUrl(b, "ziel.htm"));
        EXPECT_EQ(b.brwWebBrowser->url().fragment(), "5_3");
        EXPECT_TRUE(QTest::qWaitFor([&] { return b.brwWebBrowser->page()->scrollPosition().y() > 1000; },
                                    kLoadTimeout));
        b.cmdBack->click();
    }
    EXPECT_TRUE(waitForUrl(b, "start.htm"));
}

TEST_F(Browser, AMissingPageGivesTheMissingFileBoxAndTheShownPageStays) {
    writePage(
        "start.htm", "Start",
        "<a id='hier' href='fehlt.htm'>hier</a> <a id='bibel' href='fehlt.htm#1_1' target='Bibel'>dort</a>");
    const QString missing = test::programFolder() + "/fehlt.htm";
    comBrowser b;
    b.StartingAddress = test::programFolder() + "/start.htm";
    b.show();
    ASSERT_TRUE(waitForUrl(b, "start.htm"));
    for (const char* link : {"hier", "bibel"}) {
        SCOPED_TRACE(link);
        test::ScriptedAnswerer answers;
        answers.answer(1);
        b.brwWebBrowser->page()->runJavaScript(
            QStringLiteral("document.getElementById('%1').click();").arg(link));
        // The script only starts the navigation; the box comes later from the event loop. No
        // pending answer means the box has been shown and closed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers.pending() == 0; }, kLoadTimeout));
        EXPECT_EQ(answers.texts(), QStringList{"Datei '" + missing + "' nicht gefunden!"});
        EXPECT_EQ(answers.seen().front().icon, int(QMessageBox::Critical));
        EXPECT_TRUE(shownPath(b).endsWith(QStringLiteral("/start.htm")));
        EXPECT_EQ(b.brwWebBrowser->url().fileName(), "start.htm");
        EXPECT_EQ(b.brwWebBrowser->title(), "Start");
    }
}
