#include "PrintFixture.h"

#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "platform/dao/Dao.h"

#include <QDialog>
#include <QProcess>
#include <QPushButton>

namespace kivra::test {

void PrintFixture::TearDown() {
    printer::removeTestPrinters();
    MainWindowFixture::TearDown();
}

void PrintFixture::usePrinters(const QStringList& names) {
    QList<printer::TestPrinter> printers;
    for (int i = 0; i < names.size(); ++i)
        printers.append({names[i], test::dataFolder() + QStringLiteral("/drucker%1.pdf").arg(i + 1)});
    printer::installTestPrinters(printers);
}

void PrintFixture::addPrinterDef(int key, const QString& name) {
    globalDatabase->Execute(
        QStringLiteral(
            "INSERT INTO PRINTDEF (PRINTDEF, NAME, DRUCKER, DRUCKEN, SCHRIFTART, FONTSIZE1, FONTSIZE2, "
            "FONTSIZE3, BOLD1, BOLD2, BOLD3, UNDERLINE1, UNDERLINE2, UNDERLINE3, ZEILEN, RANDLINKS, "
            "RANDOBEN, ABSTAND, FORMAT) VALUES (?, ?, 'Laser', True, 'Courier', 14, 11, 10, False, "
            "False, True, False, True, True, 50, 20, 25, 5, 2)"),
        {Variant(key), Variant(name)}, dao::dbFailOnError);
}

int PrintFixture::count(const QString& statement) {
    return DCount(statement, globalDatabase);
}

QString PrintFixture::pdfText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

void clickButton(QDialog* dialog, const char* name) {
    auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

} // namespace kivra::test
