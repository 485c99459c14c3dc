#pragma once

#include "binding/comDAORSBind.h"

#include <QPointer>

class QListWidget;

namespace kivra {

// Binds a single-selection list box whose entries the dialog put in: the column holds the chosen
// entry's text, found by exact text; no selection writes the empty text. A stored text no entry
// has is kept (answered by getCurrentValue, the column left as it is) while no entry is selected.
class comDAORSBindListBox : public comDAORSBind {
    Q_OBJECT
public:
    void Init(QListWidget* l_lb, const dao::RecordsetPtr& l_srcRS, const QString& l_srcField);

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
    QListWidget* list() const;
    // Selects the last entry equal to the text; false when none is.
    bool selectText(const QString& x);
    QString selectedText() const;
    bool keepsValue() const;

    QPointer<QListWidget> m_list;
    bool m_hasKept = false;
    QString m_kept;
};

} // namespace kivra
