#pragma once

#include "binding/comDAORSBind.h"

#include <QPointer>
#include <optional>

class QCheckBox;

namespace kivra {

// Binds a check box to a yes/no column with three states: unchecked (false), checked (true) and
// grey (Qt::PartiallyChecked, a Null column). Only loading makes a box grey; the setters check or
// uncheck it. Use kivra::CheckBox, whose clicks never lead back into grey. A stored value that
// reads as no yes or no stays as stored until the user checks or unchecks the box.
class comDAORSBindCheckBox : public comDAORSBind {
    Q_OBJECT
public:
    void Init(QCheckBox* l_cb, const dao::RecordsetPtr& l_srcRS, const QString& l_srcField);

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
    QCheckBox* box() const;
    void setState(Qt::CheckState state);
    // The state loading the value gives.
    static Qt::CheckState stateOf(const Variant& value);

    QPointer<QCheckBox> m_box;
    // The state the box kept when the stored value read as no yes or no; none otherwise.
    std::optional<Qt::CheckState> m_unreadKeptAt;
};

// A stored value read as yes/no: a number is true when it is not 0, a text "Wahr"/"True",
// "Falsch"/"False" or a number; anything else raises 13.
bool columnAsBool(const Variant& value);

} // namespace kivra
