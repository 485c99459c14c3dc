#pragma once

#include "binding/comDAORSBind.h"

#include <QPointer>

class QComboBox;

namespace kivra {

// Binds a combo box whose list comes from a list recordset: entry i is row i of that recordset,
// showing its shown column and standing for its bound column. The style (kivra::comboStyle)
// decides the binding: 0 and 1 store the text, 2 (a drop-down list) stores the chosen row's bound
// value. Without a list recordset the dialog's own entries stay.
//
// A drop-down list over a value no row has selects nothing, shows the value as its placeholder
// and keeps it (getCurrentValue answers it, the column is left as it is) until a row is chosen.
class comDAORSBindComboBox : public comDAORSBind {
    Q_OBJECT
public:
    void Init(QComboBox* l_cb, const dao::RecordsetPtr& l_srcRS, const QString& l_srcField,
              const dao::RecordsetPtr& l_fillRS, const QString& l_showField, const QString& l_boundField,
              qint16 l_maxLen);
    void updateRS(const dao::RecordsetPtr& l_fillRS) override;
    void refreshFillRS() override;
    void fillComboBox() override;

    void initFieldWithSrcRS() override;
    void fillFieldToSrcRS() override;
    void setFieldValueText(const QString& x) override;
    void setFieldValueLong(qint32 x) override;
    void setFieldValueDouble(double x) override;
    Variant getCurrentValue() override;
    bool isCtrlChanged() override;
    QString getOldValue() override;
    QString getNewValue() override;
    QString getNewValueDisplayText(const Variant& newValue) override;

private:
    QComboBox* combo() const;
    int style() const;
    bool isDropDownList() const { return style() == 2; }
    // Selects the first row whose bound column equals the value; false when none does.
    bool selectBoundValue(const Variant& value);
    QString cutText(const QString& text) const;
    void moveFillFirst();
    void keepValue(const Variant& value);
    void forgetKeptValue();
    bool keepsValue() const;

    QPointer<QComboBox> m_combo;
    dao::RecordsetPtr m_fillRS;
    QString m_showField;
    QString m_boundField;
    qint16 m_maxLen = 0;
    // The stored value no row has, while nothing is chosen.
    bool m_hasKept = false;
    Variant m_kept;
    QString m_placeholder;
    bool m_filling = false;
};

} // namespace kivra
