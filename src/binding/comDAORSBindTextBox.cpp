#include "binding/comDAORSBindTextBox.h"

#include "common/comConvert.h"
#include "common/comMessage.h"
#include "platform/controls/ControlProperties.h"
#include "platform/dao/Recordset.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace kivra {

namespace {
// A value read as a number by the user's locale; false when it is none.
bool valueAsNumber(const Variant& value, double& out) {
    if (value.isString()) return textToNumber(value.text(), out);
    if (!value.isNumeric()) return false;
    out = value.number();
    return true;
}

bool isWholeNumberType(int type) {
    return type == dao::dbByte || type == dao::dbInteger || type == dao::dbLong;
}

bool isNumberType(int type) {
    return type == dao::dbSingle || type == dao::dbDouble || type == dao::dbCurrency;
}

// The caption the user reads beside the box (its buddy label, without the mnemonic mark); the
// column's name where the box has none.
QString captionOf(const QWidget* box, const QString& column) {
    if (box && box->window())
        for (const QLabel* label : box->window()->findChildren<QLabel*>())
            if (label->buddy() == box) return label->text().remove(QLatin1Char('&'));
    return column;
}
} // namespace

QString typedNumberRefusal(const QString& text, const QString& caption, bool whole) {
    if (whole ? wholeNumberFromTypedText(text) : numberFromTypedText(text)) return QString();
    return whole && numberFromTypedText(text)
               ? msgText(QStringLiteral("Der Wert '$0' ist keine ganze Zahl: das Feld '$1' nimmt nur ganze "
                                        "Zahlen auf. Es behält seinen bisherigen Wert."),
                         {text, caption})
               : msgText(QStringLiteral("Der Wert '$0' ist für das Zahlenfeld '$1' nicht lesbar. Es behält "
                                        "seinen bisherigen Wert."),
                         {text, caption});
}

WholeNumberRange wholeNumberRange(int type) {
    if (type == dao::dbByte) return {0, 255};
    if (type == dao::dbInteger) return {-32768, 32767};
    return {-2147483648.0, 2147483647.0};
}

QString outsideRangeRefusal(const QString& text, const QString& caption, double number,
                            const WholeNumberRange& range) {
    if (number >= range.lowest && number <= range.highest) return QString();
    return msgText(
        QStringLiteral("Der Wert '$0' liegt außerhalb des Zahlenbereichs des Feldes '$1': es nimmt "
                       "ganze Zahlen von $2 bis $3 auf."),
        {text, caption, QString::number(static_cast<qint64>(range.lowest)),
         QString::number(static_cast<qint64>(range.highest))});
}

void comDAORSBindTextBox::Init(QWidget* l_tb, const dao::RecordsetPtr& l_srcRS, const QString& l_srcField) {
    m_box = l_tb;
    m_srcRS = l_srcRS;
    srcField = l_srcField;
    try {
        if (!m_box || !m_srcRS) throwRuntimeError(91);
        const dao::Field field = m_srcRS->Fields(srcField);
        if (field.Type() != dao::dbText) return;
        if (auto* line = qobject_cast<QLineEdit*>(m_box.data()))
            line->setMaxLength(field.Size());
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_box.data()))
            setPlainTextMaxLength(plain, field.Size());
    } catch (...) {
        logFailure("init");
    }
}

bool comDAORSBindTextBox::isMultiLine() const {
    return qobject_cast<QPlainTextEdit*>(m_box.data()) != nullptr;
}

QString comDAORSBindTextBox::boxText() const {
    if (auto* line = qobject_cast<QLineEdit*>(m_box.data())) return line->text();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(m_box.data())) return plain->toPlainText();
    throwRuntimeError(91);
}

void comDAORSBindTextBox::setBoxText(const QString& text) {
    if (auto* line = qobject_cast<QLineEdit*>(m_box.data()))
        line->setText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_box.data()))
        plain->setPlainText(text);
    else
        throwRuntimeError(91);
}

QString comDAORSBindTextBox::loadedText(const Variant& value) const {
    QString text = CStrErrorless(value);
    if (isMultiLine()) {
        // The multi-line box holds a line break as one character, whichever the column has.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    } else {
        text.remove(QLatin1Char('\r'));
        text.remove(QLatin1Char('\n'));
    }
    return text;
}

bool comDAORSBindTextBox::showsReshapedLines(const Variant& value) const {
    // A box cannot show a column's line breaks as they are stored (a single-line box joins the
    // lines, a multi-line box holds LF alone); while it shows them as loading did the user has
    // not touched them, and the column keeps its breaks.
    if (value.isNull()) return false;
    const QString stored = CStrErrorless(value);
    if (!stored.contains(QLatin1Char('\r')) && !stored.contains(QLatin1Char('\n'))) return false;
    return boxText() == loadedText(value);
}

void comDAORSBindTextBox::initFieldWithSrcRS() {
    try {
        setBoxText(loadedText(columnValue()));
    } catch (...) {
        logFailure("initFieldWithSrcRS");
    }
}

void comDAORSBindTextBox::fillFieldToSrcRS() {
    try {
        if (showsReshapedLines(columnValue())) return;
        const QString text = boxText();
        const int type = columnType();
        const bool number = isWholeNumberType(type) || isNumberType(type);
        // Blanks alone are no number: the box is empty.
        if (text.isEmpty() || (number && text.trimmed().isEmpty())) {
            writeColumn(Variant::null());
            return;
        }
        if (number) {
            // A box that still shows the stored value leaves it as stored: a key another tool
            // stored as 2.5 (a father's, say) is not rewritten as another person's 2.
            if (text == loadedText(columnValue())) return;
            writeNumber(text, isWholeNumberType(type));
            return;
        }
        writeColumn(text);
    } catch (...) {
        logFailure("fillFieldToSrcRS");
    }
}

void comDAORSBindTextBox::writeNumber(const QString& text, bool whole) {
    // Typed numbers are read by the one reader of typed text: "2.5" is no 25 and "2,5" no 2.
    // What does not read is refused with a word, and the column keeps what it held.
    const std::optional<double> number = whole ? wholeNumberFromTypedText(text) : numberFromTypedText(text);
    if (!number) {
        showMessage(typedNumberRefusal(text, captionOf(m_box, srcField), whole), msgExclamation);
        return;
    }
    if (whole) {
        // Said here, where it was typed: the engine's overflow would only be logged.
        const QString beyond =
            outsideRangeRefusal(text, captionOf(m_box, srcField), *number, wholeNumberRange(columnType()));
        if (!beyond.isEmpty()) {
            showMessage(beyond + QStringLiteral(" Es behält seinen bisherigen Wert."), msgExclamation);
            return;
        }
    }
    writeColumn(whole ? Variant::fromLong(roundToLong(*number)) : Variant(*number));
}

void comDAORSBindTextBox::setFieldValueText(const QString& x) {
    setBoxText(x);
}

void comDAORSBindTextBox::setFieldValueLong(qint32 x) {
    setBoxText(QString::number(x));
}

void comDAORSBindTextBox::setFieldValueDouble(double x) {
    setBoxText(numberToText(x));
}

bool comDAORSBindTextBox::changed() {
    const Variant value = columnValue();
    const QString text = boxText();
    const bool formatted = hasDataFormat(m_box);
    if (value.isNull()) {
        if (text.isEmpty()) return false;
        return !(formatted && CDblErrorless(text) == 0);
    }
    if (formatted) {
        double stored = 0;
        const bool storedIsNumber = valueAsNumber(value, stored);
        if (text.isEmpty()) return storedIsNumber && stored != 0;
        double shown = 0;
        if (!storedIsNumber || !textToNumber(text, shown)) return false;
        return shown != stored;
    }
    if (showsReshapedLines(value)) return false;
    return text != CStrErrorless(value);
}

bool comDAORSBindTextBox::isCtrlChanged() {
    try {
        return changed() && reportChanged();
    } catch (...) {
        logFailure("isCtrlChanged");
        return false;
    }
}

QString comDAORSBindTextBox::getOldValue() {
    return CStrErrorless(columnValue());
}

QString comDAORSBindTextBox::getNewValue() {
    return boxText();
}

QString comDAORSBindTextBox::getNewValueDisplayText(const Variant& newValue) {
    return CStrErrorless(newValue);
}

} // namespace kivra
