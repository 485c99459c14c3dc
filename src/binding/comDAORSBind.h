#pragma once

#include "platform/dao/DaoTypes.h"
#include "platform/variant/Variant.h"

#include <QObject>
#include <QString>

namespace kivra {

// The field binder contract: one binder ties one edit control of a property dialog to one column
// of the row the dialog edits. It reads and writes the current row only; moving the recordset,
// putting it into edit or add mode and storing it are the dialog's work.
//
// initFieldWithSrcRS, fillFieldToSrcRS and isCtrlChanged catch their errors and log them
// ("<member>():  Feld '<column>', Err.Number '<n>', Err.Description '<text>'"); the setters, the
// display texts and the list members let their errors reach the caller. The list members belong
// to the combo and list box binders; the others answer them with runtime error 438.
class comDAORSBind : public QObject {
    Q_OBJECT
public:
    ~comDAORSBind() override;

    // The bound column; the binder's key in its controller.
    QString srcField;

    virtual void initFieldWithSrcRS() = 0;
    virtual void fillFieldToSrcRS() = 0;
    virtual void setFieldValueText(const QString& x) = 0;
    virtual void setFieldValueLong(qint32 x) = 0;
    virtual void setFieldValueDouble(double x) = 0;
    virtual bool isCtrlChanged() = 0;
    virtual QString getOldValue() = 0;
    virtual QString getNewValue() = 0;
    virtual QString getNewValueDisplayText(const Variant& newValue) = 0;

    virtual Variant getCurrentValue();
    virtual void updateRS(const dao::RecordsetPtr& l_fillRS);
    virtual void refreshFillRS();
    virtual void fillComboBox();

protected:
    comDAORSBind() = default;
    // Inside a catch block: writes the member's failure line for this binder's column.
    void logFailure(const char* member) const;
    // The bound column's value in the current row (the edit buffer while editing).
    Variant columnValue() const;
    int columnType() const;
    void writeColumn(const Variant& value) const;
    // Writes the trace line of a control found changed and answers true.
    bool reportChanged() const;

    dao::RecordsetPtr m_srcRS;
};

// Raises the runtime error of the number with its German text (13 conversion, 6 overflow, 438
// member not supported, 457 duplicate key, 5 invalid argument, 9 out of range, 94 Null, 380
// invalid property value).
[[noreturn]] void throwRuntimeError(int number);

// A number as the binders read a text by the user's locale: a 32-bit whole number rounded with
// halves to the even neighbour; a text that is no number raises 13, one beyond 32 bits 6.
qint32 roundToLong(double value);
qint32 textToLong(const QString& text);

} // namespace kivra
