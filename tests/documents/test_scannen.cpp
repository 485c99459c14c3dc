/*
 * These tests drive the scan dialog through its widgets against a test backend and judge it by
 * what it shows, stores and leaves on disk. Apart from the first test, which calls the resolution
 * rule directly, each one picks the backend and writes the stored settings before the dialog is
 * built and shown. Scanning adds paths to strResultList. Cancel then closes the dialog, and with
 * the PDF format it is also the moment the images are turned into the document.
 */
#include "documents/comScannen.h"

#include "ScanBackend.h"
#include "common/comRegistry.h"
#include "platform/scan/TiffPages.h"
#include "shell_ui/comSystemInfo.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

using namespace kivra;
using namespace kivra::test;

namespace {

QStringList entries(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out.append(combo->itemText(i));
    return out;
}

int pdfPages(const QString& path) {
    const QByteArray data = readFileBytes(path);
    // Searches the raw bytes for page objects, so it counts only those stored uncompressed. The
    // lookahead rejects "/Type /Pages", the page tree node, which would otherwise add one to the
    // count. Latin-1 maps each byte to one character, so binary streams do no harm.
    return static_cast<int>(
        QString::fromLatin1(data).count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?![s\\w])"))));
}

} // namespace

// The expected lists pin down the rule: a fine step is widened to 50, while a step of 100 is kept.
// From 75 the entries run 75, 125 and so on up to 575, as 625 would pass the maximum of 600. A
// minimum of 1 is not offered and the list begins at 50; a minimum of 30 is offered and then
// followed by 50, 100, 150.
TEST(Scannen, ResolutionEntriesFollowTheRangeRule) {
    auto range = [](double min, double max, double step) {
        scan::ResolutionCapability c;
        c.isRange = true;
        c.minimum = min;
        c.maximum = max;
        c.step = step;
        return c;
    };
    auto dpis = [](std::initializer_list<int> values) {
        QStringList out;
        for (int v : values)
            out.append(QString::number(v) + QStringLiteral(" DPI"));
        return out;
    };
    scan::ResolutionCapability list;
    list.values = {300, 100, 600};
    QString log;
    EXPECT_EQ(resolutionEntries(range(75, 600, 1), &log),
              dpis({75, 125, 175, 225, 275, 325, 375, 425, 475, 525, 575}));
    EXPECT_EQ(log, QStringLiteral("Auflösung als Range von 75 bis 600 in 1er Schritten."));
    EXPECT_EQ(resolutionEntries(range(1, 600, 1)),
              dpis({50, 100, 150, 200, 250, 300, 350, 400, 450, 500, 550, 600}));
    EXPECT_EQ(resolutionEntries(range(30, 300, 1)), dpis({30, 50, 100, 150, 200, 250, 300}));
    EXPECT_EQ(resolutionEntries(range(100, 400, 100)), dpis({100, 200, 300, 400}));
    // Single values keep the order in which the device names them; they are neither sorted nor
    // filled up.
    EXPECT_EQ(resolutionEntries(list), dpis({300, 100, 600}));
}

TEST(Scannen, TheTestDeviceFillsTheSettings) {
    useTestBackend();
    setScan("Einzugsverfahren", "1");
    // The stored colour counts from 1, so "2" selects the second entry, "Farbe", as checked below.
    setScan("Farbe", "2");
    installFailingAnswerer();
    comScannen dialog;
    dialog.strStorePath = scanFolder();
    dialog.show();
    EXPECT_EQ(comDLLAvailable(QStringLiteral("libsane.so.1")), 1); // what the document dialog asks
    ASSERT_GE(dialog.cboDevice->count(), 1);
    EXPECT_TRUE(dialog.cboDevice->itemText(0).contains(QStringLiteral("(test:0)")));
    EXPECT_TRUE(dialog.frameSettings->isEnabled());
    EXPECT_EQ(dialog.strFileName, QStringLiteral("Scan"));
    EXPECT_EQ(dialog.cboDPI->itemText(0), QStringLiteral("75 DPI"));
    EXPECT_EQ(dialog.cboDPI->currentText(), QStringLiteral("75 DPI")); // no "300 DPI" in this range
    EXPECT_EQ(entries(dialog.cboColor), (QStringList{"Graustufen", "Farbe"}));
    EXPECT_EQ(dialog.cboColor->currentText(), QStringLiteral("Farbe"));
    EXPECT_FALSE(dialog.chkDuplex->isEnabled());
    // isHidden asks for the label's own state, so the result does not depend on whether its
    // parents are visible.
    EXPECT_FALSE(dialog.lblNoDuplex->isHidden());
    EXPECT_TRUE(dialog.optADF[1]->isChecked());
    // The caption follows the paper source: "Stapelscan" for the feeder, "Mehrfach-Scan" once the
    // flatbed is chosen.
    EXPECT_EQ(dialog.chkStapel->text(), QStringLiteral("Stapelscan"));
    EXPECT_TRUE(dialog.chkStapel->isEnabled());

    // Flatbed with a format other than PDF leaves no batch.
    dialog.optADF[0]->setChecked(true);
    EXPECT_EQ(dialog.chkStapel->text(), QStringLiteral("Mehrfach-Scan"));
    EXPECT_TRUE(dialog.chkStapel->isEnabled());
    // Index 1 is JPG, as the stored "Bildformat" shows after the dialog has closed.
    dialog.cboFormat->setCurrentIndex(1);
    EXPECT_FALSE(dialog.chkStapel->isEnabled());
    // Cancel stores the choices too, so the settings are read only after this click. The
    // resolution is stored as the bare number, without " DPI".
    dialog.cmdCancel->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(GetSetting("Kivra", "Scanning", "Bildformat"), QStringLiteral("JPG"));
    EXPECT_EQ(GetSetting("Kivra", "Scanning", "Einzugsverfahren"), QStringLiteral("0"));
    EXPECT_EQ(GetSetting("Kivra", "Scanning", "Auflösung"), QStringLiteral("75"));
}

TEST(Scannen, FlatbedPagesTakeTheFirstFreeNames) {
    useTestBackend();
    setScan("Bildformat", "JPG");
    setScan("Einzugsverfahren", "0");
    installFailingAnswerer();
    comScannen dialog;
    dialog.strStorePath = scanFolder();
    // A name with a parent folder and a colon, to show that neither leads out of the scan folder
    // or stops the file from being written.
    dialog.strFileName = QStringLiteral("../Brief: Mai");
    dialog.show();
    dialog.cmdScannen->click();
    dialog.cmdScannen->click();
    // The format is locked once pages exist, so one result list cannot mix formats.
    EXPECT_FALSE(dialog.cboFormat->isEnabled());
    dialog.cmdCancel->click();
    const QStringList files = listOf(dialog.strResultList);
    // This must stop the test on failure, because the lines below index both entries.
    ASSERT_EQ(files.size(), 2) << dialog.strResultList.toStdString();
    EXPECT_TRUE(dialog.strResultList.startsWith(QLatin1Char('\t')));
    // The caller's name stays inside the scan folder.
    EXPECT_EQ(QFileInfo(files[0]).absolutePath(), QFileInfo(scanFolder()).absolutePath());
    EXPECT_TRUE(files[0].endsWith(QStringLiteral(".jpg")));
    // Cutting four characters removes ".jpg", so a first file X.jpg must be followed by X_1.jpg.
    EXPECT_EQ(files[1], files[0].chopped(4) + QStringLiteral("_1.jpg"));
    EXPECT_FALSE(QImage(files[1]).isNull());
}

TEST(Scannen, FeederBatchBecomesOnePdfAfterTheExistingOne) {
    useTestBackend();
    setScan("Bildformat", "PDF");
    setScan("Einzugsverfahren", "1");
    setScan("Farbe", "1");
    setScan("Stapelscan", "1");
    installFailingAnswerer();
    // Occupies the name Scan.pdf, so that the new document has to move on to Scan_1.pdf.
    writeFileBytes(scanFolder() + QStringLiteral("Scan.pdf"), "%PDF-alt");
    comScannen dialog;
    dialog.strStorePath = scanFolder();
    dialog.show();
    ASSERT_TRUE(dialog.chkStapel->isChecked());
    dialog.cmdScannen->click();
    // The image paths are taken before Cancel, which replaces the list with the PDF's path; they
    // are needed afterwards to check that the images are gone.
    const QStringList images = listOf(dialog.strResultList);
    ASSERT_EQ(images.size(), 10);                                // the test feeder holds ten pages
    EXPECT_TRUE(images[0].endsWith(QStringLiteral("Scan.tif"))); // grey, the first colour entry
    dialog.cmdCancel->click();
    // After the conversion the list is the bare path, without the leading tab that scanned images
    // have.
    EXPECT_EQ(dialog.strResultList, scanFolder() + QStringLiteral("Scan_1.pdf"));
    EXPECT_EQ(pdfPages(dialog.strResultList), 10);
    for (const QString& image : images)
        EXPECT_FALSE(QFile::exists(image)) << image.toStdString();
}

TEST(Scannen, APdfThatCannotBeWrittenKeepsTheImages) {
    useTestBackend();
    setScan("Bildformat", "PDF");
    setScan("Einzugsverfahren", "0");
    setScan("Stapelscan", "0");
    // Unlike the existing file in the test above, a folder of this name does not make the dialog
    // choose another one: the message below still names Scan.pdf, and the writing fails.
    QDir().mkpath(scanFolder() + QStringLiteral("Scan.pdf")); // a folder where the PDF must go
    comScannen dialog;
    dialog.strStorePath = scanFolder();
    {
        installFailingAnswerer();
        dialog.show();
        dialog.cmdScannen->click();
    }
    const QString image = listOf(dialog.strResultList).value(0);
    // Takes over only after the scan, so the one scripted answer is meant for the message that
    // Cancel brings up.
    ScriptedAnswerer answers;
    answers.answer(1);
    dialog.cmdCancel->click();
    EXPECT_EQ(answers.texts(),
              QStringList{"Die PDF-Datei '" + scanFolder() +
                          "Scan.pdf' konnte nicht erstellt werden! Die eingescannten Bilddateien "
                          "bleiben erhalten."});
    EXPECT_EQ(answers.seen().value(0).icon, 3);
    // The list must still hold exactly the path noted before Cancel, so the caller can reach the
    // image although no PDF was made.
    EXPECT_EQ(listOf(dialog.strResultList), QStringList{image});
    EXPECT_TRUE(QFile::exists(image));
}

TEST(Scannen, FeederBatchIntoOneTifFile) {
    useTestBackend();
    setScan("Bildformat", "TIF");
    setScan("Einzugsverfahren", "1");
    setScan("Stapelscan", "1");
    installFailingAnswerer();
    comScannen dialog;
    dialog.strStorePath = scanFolder();
    dialog.show();
    dialog.cmdScannen->click();
    dialog.cmdCancel->click();
    const QStringList files = listOf(dialog.strResultList);
    // The ten feeder pages must end up inside a single file, where the PDF test above starts from
    // ten separate images.
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(scan::tiffPageCount(files[0]), 10);
}
