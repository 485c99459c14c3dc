#pragma once

#include "shell_ui/comDialogForm.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kivra {

// "Person auswählen": one person chosen by number (KEY) or by search term (SUCHCODE). The caller
// shows the dialog modal and reads key afterwards.
class kivPersonSelect : public comDialogForm {
    Q_OBJECT
    Q_PROPERTY(qint32 key MEMBER key)
public:
    explicit kivPersonSelect(QWidget* parent = nullptr);

    // The chosen person's key; 0 until OK with a valid choice, and after "Abbrechen".
    qint32 key = 0;

    QLineEdit* fldKEY;
    QComboBox* fldSUCHCODE;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void formLoad() override;
    void nameCheck();
    void numberCheck();
    void confirm();

    // The texts of the name box and of the number box matched an entry.
    bool m_nameFound = false;
    bool m_numberFound = false;
    // The chosen entry is a person whose stored key names nobody, which the user was told.
    bool m_refused = false;
};

} // namespace kivra
