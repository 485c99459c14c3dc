// The text preview: a file shown in one size and printed in another, and Escape's question.

#include "PrintFixture.h"
#include "support/ScriptedAnswerer.h"

#include "common/comModal.h"
#include "printing/comDruckvorschau.h"
#include "printing/comTDBGridPrinter.h"

#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

using namespace kivra;
using namespace kivra::test;

namespace {

class Druckvorschau : public PrintFixture {
protected:
    void SetUp() override {
        PrintFixture::SetUp();
        usePrinters({QStringLiteral("Laser"), QStringLiteral("Tinte")});
        file = dataFolder() + QStringLiteral("/details.txt");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Windows-1252, as the backup writes its details; markup stays text.
        f.write("Sicherung vom 01.02.2026\r\nDatei: M\xfcller.doc\r\n<b>kein Fett</b>\r\n");
    }

    QString file;
};

// The window's box, found by name.
QTextEdit* box(QDialog* d) {
    return d->findChild<QTextEdit*>(QStringLiteral("rtbText"));
}

} // namespace

TEST_F(Druckvorschau, ShowsInEightPointPrintsInTwelveAndAPrintLetsEscapeClose) {
    comDruckvorschau preview;
    preview.filename = file;
    ScriptedAnswerer answers;
    answers.then([&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Druckvorschau"));
        EXPECT_EQ(box(d)->font().pointSize(), 8);
        EXPECT_EQ(box(d)->toPlainText(),
                  QStringLiteral("Sicherung vom 01.02.2026\nDatei: Müller.doc\n<b>kein Fett</b>\n"));
        // Escape asks first; No keeps the window.
        answers.answer(7);
        QTest::keyClick(box(d), Qt::Key_Escape);
        EXPECT_TRUE(d->isVisible());
        // Printing on the second printer; the current one comes back afterwards.
        answers.then([](QDialog* p) {
            auto* list = p->findChild<QListWidget*>(QStringLiteral("lstPrinter"));
            list->setCurrentRow(1);
            clickButton(p, "cmdOK");
            return p->result();
        });
        d->findChild<QPushButton*>(QStringLiteral("cmdPrint"))->click();
        EXPECT_EQ(box(d)->font().pointSize(), 8);
        EXPECT_TRUE(box(d)->isVisible());
        QTest::keyClick(box(d), Qt::Key_Escape);
        return d->result();
    });
    execModal(&preview);
    EXPECT_EQ(answers.seen().size(), 3);
    EXPECT_EQ(answers.seen().value(1).text, QStringLiteral("Die Bearbeitung wirklich abbrechen?"));
    EXPECT_EQ(answers.seen().value(1).defaultAnswer, 7);
    EXPECT_EQ(stdPrinter(false), QStringLiteral("Laser"));
    const QString printed = dataFolder() + QStringLiteral("/drucker2.pdf");
    EXPECT_TRUE(pdfText(printed).contains(QStringLiteral("Datei: Müller.doc")));
    // Twelve points: the line of a word is about twelve points high.
    double height = 0;
    for (const PdfWord& w : pdfWords(printed))
        if (w.text == QLatin1String("Sicherung")) height = (w.bottom - w.top) * 72 / 25.4;
    EXPECT_NEAR(height, 12 * 1.15, 2.5);
    // Only opened, never resized: no size is stored that the user did not choose.
    EXPECT_TRUE(setting(QStringLiteral("Druckvorschau"), QStringLiteral("width")).isEmpty());
}

TEST_F(Druckvorschau, TheOpenerSetsTitleSizesAndTheFlagAndAMissingFileShowsNothing) {
    comDruckvorschau preview;
    preview.filename = dataFolder() + QStringLiteral("/fehlt.txt");
    preview.Title = QStringLiteral("Sicherungssatz");
    preview.MyFontsizeShow = 11;
    preview.setCloseWithoutConfirm(true);
    ScriptedAnswerer answers;
    answers.then([](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Sicherungssatz"));
        EXPECT_EQ(box(d)->font().pointSize(), 11);
        EXPECT_TRUE(box(d)->toPlainText().isEmpty());
        QTest::keyClick(d, Qt::Key_Escape);
        return d->result();
    });
    execModal(&preview);
    EXPECT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(preview.MyFontsize, 12);
}
