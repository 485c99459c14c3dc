#pragma once

#include "binding/comDAORSBind.h"

#include <QPointer>

namespace kivra {

// Binds a text box: a QLineEdit (single-line) or a QPlainTextEdit (multi-line). The column is shown
// as its text form and written back by the column's type: text as typed, whole numbers and
// numbers by the one reader of typed text (wholeNumberFromTypedText, numberFromTypedText), a text
// that does not read refused with a word and the column left as it was; every other type converted
// by the engine; an empty box writes Null. A box with a non-empty "DataFormat" property counts as
// formatted.
// The words that refuse a number typed into a box (caption: the field the user knows), as every
// number box says them; empty when the one reader reads it (whole: as a whole number).
QString typedNumberRefusal(const QString& text, const QString& caption, bool whole);
// The whole numbers a column of type holds (dbByte, dbInteger, dbLong; every other type as dbLong).
struct WholeNumberRange {
    double lowest;
    double highest;
};
WholeNumberRange wholeNumberRange(int type);
// The words that refuse a whole number beyond its field's range, naming the range, as every
// whole-number box and the mass change say them; empty when the number lies within it.
QString outsideRangeRefusal(const QString& text, const QString& caption, double number,
                            const WholeNumberRange& range);

class comDAORSBindTextBox : public comDAORSBind {
    Q_OBJECT
public:
    void Init(QWidget* l_tb, const dao::RecordsetPtr& l_srcRS, const QString& l_srcField);

    void initFieldWithSrcRS() override;
    void fillFieldToSrcRS() override;
    void setFieldValueText(const QString& x) override;
    void setFieldValueLong(qint32 x) override;
    void setFieldValueDouble(double x) override;
    bool isCtrlChanged() override;
    QString getOldValue() override;
    QString getNewValue() override;
    QString getNewValueDisplayText(const Variant& newValue) override;

private:
    QString boxText() const;
    void setBoxText(const QString& text);
    bool isMultiLine() const;
    // What loading the value shows in this box.
    QString loadedText(const Variant& value) const;
    bool showsReshapedLines(const Variant& value) const;
    bool changed();
    void writeNumber(const QString& text, bool whole);

    QPointer<QWidget> m_box;
};

} // namespace kivra
