#pragma once

#include "shell_ui/comDialogForm.h"

class QGroupBox;
class QPushButton;
class QRadioButton;

namespace kivra {

// "Auswahlliste": asks which of the two whole-list operations the edit menu's mark command
// runs. Shown modal; getSelection is read after it closed.
class comMarkieren : public comDialogForm {
    Q_OBJECT
public:
    explicit comMarkieren(QWidget* parent = nullptr);

    // 1 "alle Datensätze markieren", 2 "alle Markierungen entfernen" after OK; 0 after
    // "Abbrechen" or any other way of closing.
    int getSelection() const { return markSelection; }

    QGroupBox* frmSelectAuswahl = nullptr;
    QRadioButton* optAlle = nullptr;
    QRadioButton* optKeine = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    int markSelection = 0;
};

} // namespace kivra
