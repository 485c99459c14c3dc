#pragma once

#include <QString>
#include <optional>

class QComboBox;
class QWidget;

namespace kivra {

class comPrintSettingsForm;

// The settings a list or grid is printed with: the general print settings of the user, or one
// printer definition. Copied by value.
struct PrintSettings {
    QString printerName;
    bool printWithoutDialog = false;
    QString fontName = QStringLiteral("Arial");
    qint16 fontSizeTitle = 12;
    qint16 fontSizeHeading = 9;
    qint16 fontSizeData = 8;
    bool boldTitle = true;
    bool boldHeading = true;
    bool boldData = false;
    bool underlineTitle = true;
    bool underlineHeading = false;
    bool underlineData = false;
    qint16 linesPerPage = 72;
    qint16 marginLeft = 15;
    qint16 marginTop = 10;
    qint16 spacing = 3;
    qint16 paperFormat = 1; // 1 portrait, 2 landscape
};

// The dialog of the general print settings, modal over the main window.
void showPrinterOptionen();
// The general print settings, read afresh from section "DrucklistenEinstellungen": a missing or
// blank value, or one that cannot be read as its type, gives the default; the printer's default
// is the current printer.
PrintSettings getPrinterOptionen();
// Stores the dialog's controls as the general print settings, unchecked.
void savePrinterOptionen(const comPrintSettingsForm& form);
// The first number box of the form whose text the settings cannot hold: one the one reader of
// typed numbers does not read as a whole number ("zwei", "10,5", said in the words of every
// number box), or one beyond their range; none when every box holds one. Asked before saving,
// so that nothing is saved in the stead of what was typed.
struct PrintSettingRefusal {
    QWidget* box = nullptr;
    QString words;
};
std::optional<PrintSettingRefusal> refusedPrinterOptionen(const comPrintSettingsForm& form);
// The settings of one printer definition; the general settings when the key names none (0, a
// deleted definition) or the table cannot be read.
PrintSettings getPrinterDef(qint32 printdef);

// The installed printers, the given name selected when one equals it exactly; otherwise nothing
// is selected and the box shows the name.
void fillPrinterBox(QComboBox* box, const QString& name);
// The current printer's fonts, the given name selected in the same way.
void fillFontBox(QComboBox* box, const QString& name);

// The number a typed text stands for: its leading digits with an optional sign and a point as
// decimal separator; 0 when it starts with none.
double numericValueOfText(const QString& text);
// A number as stored in the settings: decimal, a point before any fraction.
QString storedNumberText(double value);

} // namespace kivra
