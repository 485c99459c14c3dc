#pragma once

#include "binding/comDAORSBind.h"

#include <QPointer>

namespace kivra {

class TimePicker;

// Binds a time picker to a time column; the time of day alone is shown and stored (a new time
// with the date part 30.12.1899). A stored date part stays while the picker shows that time.
class comDAORSBindDTPickerTime : public comDAORSBind {
    Q_OBJECT
public:
    void Init(TimePicker* l_dtp, const dao::RecordsetPtr& l_srcRS, const QString& l_srcField);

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
    TimePicker* picker() const;
    void showTime(double days);

    QPointer<TimePicker> m_dtp;
};

} // namespace kivra
