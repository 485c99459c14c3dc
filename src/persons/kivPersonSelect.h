#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kivra {

// "Person auswählen": one person chosen by number.
class kivPersonSelect : public QDialog {
    Q_OBJECT
    Q_PROPERTY(qint32 key MEMBER key)
public:
    explicit kivPersonSelect(QWidget* parent = nullptr);

    // The chosen person's key; 0 until OK with a known number, and after "Abbrechen".
    qint32 key = 0;

    QLineEdit* fldKEY;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

private:
    void confirm();
};

} // namespace kivra
