/*
 * Reads and writes the general print settings in one section of the application's stored settings,
 * and builds the same PrintSettings record from a PRINTDEF row. Reading is tolerant: a value that
 * cannot be converted gives the field's default, and getPrinterDef falls back on
 * getPrinterOptionen when the database, the row or the read fails. Saving is not:
 * refusedPrinterOptionen has to pass the form before savePrinterOptionen is called, because the
 * latter reports nothing. The box fillers keep a name visible even when the list does not contain
 * it.
 */
#include "printing/comPrinterOptionen.h"

#include "binding/comDAORSBindTextBox.h"
#include "common/comConvert.h"
#include "common/comDatabaseHandles.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comRegistry.h"
#include "common/comSystemError.h"
#include "platform/controls/ControlProperties.h"
#include "platform/dao/Recordset.h"
#include "platform/printer/Printers.h"
#include "printing/comPrintSettingsForm.h"
#include "printing/comPrinterOptionenDialog.h"
#include "printing/comTDBGridPrinter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <optional>

namespace kivra {

namespace {

const QString kSection = QStringLiteral("DrucklistenEinstellungen");

// Asked at each call instead of kept in a constant like kSection, which is initialised before main
// could have set the application name.
QString app() {
    return QCoreApplication::applicationName();
}

// A whole number of 16 bits from a number, halves to the even neighbour; none beyond the range.
std::optional<qint16> shortFromNumber(double value) {
    // NaN would slip through the range test below, as every comparison with it is false, and
    // converting it to an integer is undefined.
    if (!std::isfinite(value)) return std::nullopt;
    const double rounded = std::nearbyint(value); // the default rounding mode: halves to even
    // The range is tested after rounding: 32767.4 becomes 32767 and is kept, while 32767.5 becomes
    // 32768 and gives no value.
    if (rounded < std::numeric_limits<qint16>::min() || rounded > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return static_cast<qint16>(rounded);
}

std::optional<qint16> shortFromText(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok); // the stored form: a point before the fraction
    if (!ok) return std::nullopt;
    return shortFromNumber(value);
}

std::optional<bool> boolFromText(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    // Other numbers count by being zero or not: "0" is false, "1" and "-1" are true. A word such
    // as "ja" gives no value.
    const double value = t.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value != 0;
}

// Values of a PRINTDEF row: Null (or a value of no readable kind) gives the field's default.
qint16 shortFromValue(const Variant& v, qint16 fallback) {
    // Text in a column goes through the same reading as a stored setting, so "abc" or "40000" ends
    // at the fallback.
    if (v.isString()) return shortFromText(v.text()).value_or(fallback);
    if (v.isNumeric()) return shortFromNumber(v.number()).value_or(fallback);
    return fallback;
}

bool boolFromValue(const Variant& v, bool fallback) {
    if (v.isString()) return boolFromText(v.text()).value_or(fallback);
    if (v.isNumeric()) return v.number() != 0;
    return fallback;
}

QString textFromValue(const Variant& v, const QString& fallback) {
    if (v.isNull() || v.isEmpty() || v.isMissing()) return fallback;
    return v.isString() ? v.text() : v.toString();
}

QString readText(const QString& key, const QString& fallback) {
    return GetSetting(app(), kSection, key, fallback);
}

qint16 readShort(const QString& key, qint16 fallback) {
    // The fallback is used twice: as text for a key that is not there, and as a number for stored
    // text that is unreadable or beyond 16 bits.
    return shortFromText(GetSetting(app(), kSection, key, QString::number(fallback))).value_or(fallback);
}

bool readBool(const QString& key, bool fallback) {
    // The fallback is passed in the form saveBool writes, "1" or "0".
    return boolFromText(
               GetSetting(app(), kSection, key, fallback ? QStringLiteral("1") : QStringLiteral("0")))
        .value_or(fallback);
}

void saveText(const QString& key, const QString& value) {
    SaveSetting(app(), kSection, key, value);
}

void saveBool(const QString& key, const QCheckBox* box) {
    saveText(key, box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

// A box's number as the one reader of typed numbers reads it; refusedPrinterOptionen has
// refused every other text before anything is saved.
void saveNumber(const QString& key, const QLineEdit* field) {
    const std::optional<double> number = wholeNumberFromTypedText(field->text());
    // A text without a number writes nothing, so the earlier setting stays.
    if (number) saveText(key, storedNumberText(*number));
}

// The caption the user reads beside the box (its buddy label).
QString captionBeside(const QWidget* box) {
    for (const QLabel* label : box->window()->findChildren<QLabel*>())
        if (label->buddy() == box) return label->text().remove(QLatin1Char('&')).trimmed();
    return box->objectName();
}

// Fills a box from a list and selects the first entry equal to the name, with case.
void fillBox(QComboBox* box, const QStringList& entries, const QString& name) {
    box->clear();
    box->addItems(entries);
    const int index = entries.indexOf(name);
    // Without a match the index is -1, which deselects everything. The name is then put in as edit
    // text, so a printer that is no longer installed is still shown and not silently replaced by
    // the first entry.
    box->setCurrentIndex(index);
    if (index < 0) box->setEditText(name);
}

} // namespace

double numericValueOfText(const QString& text) {
    // Takes the number a text begins with and ignores the rest: "12.5 cm" gives 12.5, "12,5" gives
    // 12, ".5" gives 0.5. Exponents are not part of the pattern, so "1e5" gives 1, and a text with
    // no leading number gives 0.
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+))"));
    const QRegularExpressionMatch m = leading.match(text);
    if (!m.hasMatch()) return 0;
    bool ok = false;
    const double value = m.captured(1).toDouble(&ok);
    // A run of digits too long for a double also gives 0.
    return ok && std::isfinite(value) ? value : 0;
}

QString storedNumberText(double value) {
    // Below 1e15 a whole number fits qint64 and is written with plain digits: 12.0 becomes "12".
    // Others take up to 15 significant digits with a point, such as "2.5", which shortFromText can
    // read back.
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15);
}

PrintSettings getPrinterOptionen() {
    // A fresh record supplies the defaults, so they are defined in PrintSettings alone. The
    // printer is the exception: its default is the current printer, asked at the time of reading.
    const PrintSettings d;
    PrintSettings s;
    s.printerName = readText(QStringLiteral("Drucker"), stdPrinter(false));
    s.printWithoutDialog = readBool(QStringLiteral("SofortDrucken"), d.printWithoutDialog);
    s.fontName = readText(QStringLiteral("Schriftart"), d.fontName);
    s.fontSizeTitle = readShort(QStringLiteral("SchriftgrößeTitel"), d.fontSizeTitle);
    s.fontSizeHeading = readShort(QStringLiteral("SchriftgrößeÜberschrift"), d.fontSizeHeading);
    s.fontSizeData = readShort(QStringLiteral("SchriftgrößeDatenzeile"), d.fontSizeData);
    s.boldTitle = readBool(QStringLiteral("SchriftartTitelFett"), d.boldTitle);
    s.boldHeading = readBool(QStringLiteral("SchriftartÜberschriftFett"), d.boldHeading);
    s.boldData = readBool(QStringLiteral("SchriftartDatenzeileFett"), d.boldData);
    s.underlineTitle = readBool(QStringLiteral("SchriftartTitelUnterstrichen"), d.underlineTitle);
    s.underlineHeading = readBool(QStringLiteral("SchriftartÜberschriftUnterstrichen"), d.underlineHeading);
    s.underlineData = readBool(QStringLiteral("SchriftartDatenzeileUnterstrichen"), d.underlineData);
    s.linesPerPage = readShort(QStringLiteral("ZeilenProSeite"), d.linesPerPage);
    s.marginLeft = readShort(QStringLiteral("RandLinks"), d.marginLeft);
    s.marginTop = readShort(QStringLiteral("RandOben"), d.marginTop);
    s.spacing = readShort(QStringLiteral("Abstand"), d.spacing);
    s.paperFormat = readShort(QStringLiteral("Papierformat"), d.paperFormat);
    return s;
}

std::optional<PrintSettingRefusal> refusedPrinterOptionen(const comPrintSettingsForm& f) {
    // Stops at the first refused box in this order and returns it together with the words for the
    // user.
    for (QLineEdit* box :
         {f.fldTitel, f.fldCaption, f.fldData, f.fldZeilen, f.fldRandLinks, f.fldRandOben, f.fldAbstand}) {
        const QString text = box->text();
        const QString caption = captionBeside(box);
        QString words = typedNumberRefusal(text, caption, true);
        // The range is checked only when the first test has no objection, because the number is
        // dereferenced without a check of its own: a text that typedNumberRefusal accepts must be
        // one that wholeNumberFromTypedText can read. dbInteger is the 16-bit DAO type, the same
        // width readShort accepts later.
        if (words.isEmpty())
            words = outsideRangeRefusal(text, caption, *wholeNumberFromTypedText(text),
                                        wholeNumberRange(dao::dbInteger));
        if (!words.isEmpty()) return PrintSettingRefusal{box, words};
    }
    return std::nullopt;
}

void savePrinterOptionen(const comPrintSettingsForm& f) {
    // A beginning still typed in a box counts as the entry it names, as on leaving the box.
    settleClosedListText(f.cbPrinter);
    // Both boxes have to be settled before the first setting is written, since their currentText
    // is what gets saved.
    settleClosedListText(f.cbFont);
    saveText(QStringLiteral("Drucker"), f.cbPrinter->currentText());
    saveBool(QStringLiteral("SofortDrucken"), f.chkAuswahl);
    saveText(QStringLiteral("Schriftart"), f.cbFont->currentText());
    saveNumber(QStringLiteral("SchriftgrößeTitel"), f.fldTitel);
    saveNumber(QStringLiteral("SchriftgrößeÜberschrift"), f.fldCaption);
    saveNumber(QStringLiteral("SchriftgrößeDatenzeile"), f.fldData);
    saveBool(QStringLiteral("SchriftartTitelFett"), f.chkFett1);
    saveBool(QStringLiteral("SchriftartÜberschriftFett"), f.chkFett2);
    saveBool(QStringLiteral("SchriftartDatenzeileFett"), f.chkFett3);
    saveBool(QStringLiteral("SchriftartTitelUnterstrichen"), f.chkUL1);
    saveBool(QStringLiteral("SchriftartÜberschriftUnterstrichen"), f.chkUL2);
    saveBool(QStringLiteral("SchriftartDatenzeileUnterstrichen"), f.chkUL3);
    saveNumber(QStringLiteral("ZeilenProSeite"), f.fldZeilen);
    saveNumber(QStringLiteral("RandLinks"), f.fldRandLinks);
    saveNumber(QStringLiteral("RandOben"), f.fldRandOben);
    saveNumber(QStringLiteral("Abstand"), f.fldAbstand);
    // The same codes the printer definition keeps in its FORMAT column, so both sources fill
    // paperFormat alike.
    saveText(QStringLiteral("Papierformat"),
             f.optQuer->isChecked() ? QStringLiteral("2") : QStringLiteral("1"));
}

PrintSettings getPrinterDef(qint32 printdef) {
    try {
        if (!globalDatabase) return getPrinterOptionen();
        dao::RecordsetPtr rs = globalDatabase->OpenRecordset(
            QStringLiteral("SELECT * FROM PRINTDEF WHERE PRINTDEF=") + QString::number(printdef),
            dao::dbOpenDynaset);
        // A key whose row no longer exists is not an error: the general settings stand in for the
        // definition.
        if (rs->isEOF()) {
            rs->Close();
            return getPrinterOptionen();
        }
        // A column without a value takes the field's default; the printer's is the current one.
        const PrintSettings d;
        PrintSettings s;
        const Variant printer = rs->value(QStringLiteral("Drucker"));
        // Null means no printer was set for this definition, so the one current at the time of the
        // call is used.
        s.printerName = printer.isNull() ? stdPrinter(false) : textFromValue(printer, QString());
        s.printWithoutDialog = boolFromValue(rs->value(QStringLiteral("Drucken")), d.printWithoutDialog);
        s.fontName = textFromValue(rs->value(QStringLiteral("Schriftart")), d.fontName);
        s.fontSizeTitle = shortFromValue(rs->value(QStringLiteral("fontsize1")), d.fontSizeTitle);
        s.fontSizeHeading = shortFromValue(rs->value(QStringLiteral("fontsize2")), d.fontSizeHeading);
        s.fontSizeData = shortFromValue(rs->value(QStringLiteral("fontsize3")), d.fontSizeData);
        s.boldTitle = boolFromValue(rs->value(QStringLiteral("bold1")), d.boldTitle);
        s.boldHeading = boolFromValue(rs->value(QStringLiteral("bold2")), d.boldHeading);
        s.boldData = boolFromValue(rs->value(QStringLiteral("bold3")), d.boldData);
        s.underlineTitle = boolFromValue(rs->value(QStringLiteral("underline1")), d.underlineTitle);
        s.underlineHeading = boolFromValue(rs->value(QStringLiteral("underline2")), d.underlineHeading);
        s.underlineData = boolFromValue(rs->value(QStringLiteral("underline3")), d.underlineData);
        s.linesPerPage = shortFromValue(rs->value(QStringLiteral("Zeilen")), d.linesPerPage);
        s.marginLeft = shortFromValue(rs->value(QStringLiteral("RandLinks")), d.marginLeft);
        s.marginTop = shortFromValue(rs->value(QStringLiteral("RandOben")), d.marginTop);
        s.spacing = shortFromValue(rs->value(QStringLiteral("Abstand")), d.spacing);
        s.paperFormat = shortFromValue(rs->value(QStringLiteral("Format")), d.paperFormat);
        rs->Close();
        return s;
    } catch (...) {
        // The failure is only logged and the caller still gets a complete record. Values already
        // read from the row are dropped with the local record, so the result never mixes both
        // sources.
        writeLog(errorLogLine(QStringLiteral("getPrinterDef"), currentFailure()));
        return getPrinterOptionen();
    }
}

void fillPrinterBox(QComboBox* box, const QString& name) {
    // The installed printers are asked for on each call, so a reopened dialog shows the present
    // list.
    fillBox(box, printer::printerNames(), name);
}

void fillFontBox(QComboBox* box, const QString& name) {
    fillBox(box, printer::fontNames(), name);
}

void showPrinterOptionen() {
    comPrinterOptionenDialog dialog;
    execModal(&dialog);
}

} // namespace kivra
