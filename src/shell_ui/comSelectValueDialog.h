#pragma once

#include "shell_ui/comDialogForm.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kivra {

// "Wert eingeben": one value typed by the user; the arrow keys count a number up and down.
class comSelectValueDialog : public comDialogForm {
    Q_OBJECT
public:
    explicit comSelectValueDialog(QWidget* parent = nullptr);

    // The value shown at the start, and the one entered after OK ("" after "Abbrechen").
    QString value;

    void constructor(const QString& l_value, const QString& l_labeltxt, const QString& title);
    bool wasCanceled() const { return m_canceled; }
    // The value read as a number; a text that is no number gives 0.
    double getValue() const;

    QLabel* lbl;
    QLineEdit* fldValue;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void formLoad() override;

    QString m_label;
    QString m_title;
    bool m_canceled = true;
};

} // namespace kivra
