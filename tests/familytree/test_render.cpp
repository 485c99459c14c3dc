// A written page opened in a real browser: headless Chromium, where it is installed.

#include "TreeTestSupport.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kivra;
using namespace kivra::test;

namespace {

QString chromium() {
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty()) return path;
    }
    return QString();
}

// Runs the browser headless on the page with the extra arguments; its standard output, and
// what it said on its error output into errors.
QByteArray runBrowser(const QString& browser, const QString& page, const QStringList& extra,
                      QByteArray* errors) {
    QTemporaryDir profile;
    QStringList args{QStringLiteral("--headless"),
                     QStringLiteral("--disable-gpu"),
                     QStringLiteral("--no-first-run"),
                     QStringLiteral("--hide-scrollbars"),
                     QStringLiteral("--force-device-scale-factor=1"),
                     QStringLiteral("--user-data-dir=") + profile.path()};
    if (geteuid() == 0) args << QStringLiteral("--no-sandbox"); // the browser refuses root otherwise
    args << extra << QUrl::fromLocalFile(page).toString();
    QProcess process;
    process.start(browser, args);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
    }
    if (errors) *errors = process.readAllStandardError().right(2000);
    return process.readAllStandardOutput();
}

// The longest horizontal run of pixels in the colour of the line pieces.
int longestLine(const QImage& image) {
    int longest = 0;
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const bool line = std::abs(qRed(p) - 0x80) <= 8 && qGreen(p) <= 8 && qBlue(p) <= 8;
            run = line ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

} // namespace

TEST(TreeRender, PageReadsRightAndItsLinesJoinInARealBrowser) {
    const QString browser = chromium();
    if (browser.isEmpty())
        GTEST_SKIP() << "Chromium is not installed (Debian package chromium): the page is not rendered";
    const QString images = QStringLiteral(KIVRA_PROGRAM_DIR "/Stammbaum/IMG");
    ASSERT_TRUE(QFile::exists(images + QStringLiteral("/our.gif"))) << "connector images not built";
    QDir().mkpath(programFolder() + QStringLiteral("/Stammbaum/IMG"));
    for (const QString& name : QDir(images).entryList(QDir::Files))
        QFile::copy(images + QLatin1Char('/') + name,
                    programFolder() + QStringLiteral("/Stammbaum/IMG/") + name);

    // Jakob's line joins three children across a wide column, that of a name without blanks
    // wider than the wide piece: the name wraps inside its cell.
    FamilyDatabase db({{.key = 1, .webName = "Terach"},
                       {.key = 2, .webName = "Jürgen", .father = 1, .born = 1900, .source = "Gen 11.26"},
                       {.key = 4, .webName = "Isaak", .father = 2, .born = 1930, .searchCode = "Isaak"},
                       {.key = 7, .webName = "Jakob", .father = 4, .born = 1961, .page = true},
                       {.key = 8, .webName = "Ruben", .father = 7, .born = 1990},
                       {.key = 10, .webName = "JosefZafenatPaneachÄgyptenland", .father = 7, .born = 1992},
                       {.key = 9, .webName = "Dina ש", .father = 7, .born = 1995, .sex = "W"}});
    makeTree(7, 0, false);
    makeTree(4, 0, false);
    const QString page = programFolder() + QStringLiteral("/Stammbaum/kiv00004.htm");

    QByteArray errors;
    const QString dom = QString::fromUtf8(runBrowser(browser, page, {QStringLiteral("--dump-dom")}, &errors));
    ASSERT_FALSE(dom.isEmpty()) << "the browser gave no page: " << errors.toStdString();
    EXPECT_TRUE(dom.contains(QStringLiteral("<title>Stammbaum 'Isaak'</title>")))
        << dom.left(400).toStdString();
    EXPECT_TRUE(dom.contains(QStringLiteral(">Jürgen</a>")) || dom.contains(QStringLiteral(">Jürgen<br>")));
    EXPECT_TRUE(dom.contains(QStringLiteral("Dina ש (w)")));
    EXPECT_TRUE(dom.contains(QStringLiteral("href=\"kiv00007.htm\">Jakob</a>")));
    EXPECT_TRUE(
        QFile::exists(programFolder() + QStringLiteral("/Stammbaum/kiv00007.htm"))); // where the link leads

    const QString shot = programFolder() + QStringLiteral("/shot.png");
    runBrowser(browser, page,
               {QStringLiteral("--window-size=800,600"), QStringLiteral("--screenshot=") + shot}, &errors);
    const QImage image(shot);
    ASSERT_FALSE(image.isNull()) << "no screenshot: " << errors.toStdString();
    // From the middle of Jakob's column over Josef's wide one to the middle of
    // Dina's: 32 + 128 + 32 pixels in one piece, were the pieces not to join it would break.
    EXPECT_GE(longestLine(image), 190);
}
