#pragma once

#include "common/comForms.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kivra {

// "Wert eingeben": one value typed by the user; the arrow keys count a number up and down.
class comSelectValueDialog : public QDialog {
    Q_OBJECT
public:
    explicit comSelectValueDialog(QWidget* parent = nullptr);

    // The value shown at the start, and the one entered after OK ("" after "Abbrechen").
    QString value;

    void constructor(const QString& l_value, const QString& l_labeltxt, const QString& title);
    bool wasCanceled() const { return m_canceled; }
    // The value read as a number; a text that is no number gives 0.
    double getValue() const;

    void setVisible(bool visible) override;

    QLabel* lbl;
    QLineEdit* fldValue;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void formLoad();

    QString m_label;
    QString m_title;
    bool m_canceled = true;
    comFirstShow m_firstShow;
};

} // namespace kivra
