#pragma once

#include "shell_ui/comDialogForm.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kivra {

struct PrintSettings;

// The controls both print-settings dialogs share: the general print settings and the printer
// definition show the same fields under the same names, and savePrinterOptionen reads either.
class comPrintSettingsForm : public comDialogForm {
    Q_OBJECT
public:
    QComboBox* cbPrinter;
    QCheckBox* chkAuswahl;
    QComboBox* cbFont;
    QLineEdit* fldTitel;
    QLineEdit* fldCaption;
    QLineEdit* fldData;
    QCheckBox* chkFett1;
    QCheckBox* chkFett2;
    QCheckBox* chkFett3;
    QCheckBox* chkUL1;
    QCheckBox* chkUL2;
    QCheckBox* chkUL3;
    QLineEdit* fldZeilen;
    QLineEdit* fldRandLinks;
    QLineEdit* fldRandOben;
    QLineEdit* fldAbstand;
    QRadioButton* optHoch;
    QRadioButton* optQuer;
    QPushButton* cmdOK;
    QPushButton* cmdAbbrechen;

protected:
    comPrintSettingsForm(QWidget* parent, const QString& name);

    // What OK does.
    virtual void confirm() = 0;
    // The rows from "Drucker" to "Papierformat", from the given row of the grid on. The printer
    // definition groups its margins under "Ränder" with "links" and "oben".
    void addSettingsRows(QGridLayout* grid, int row, bool marginsGrouped);
    // The buttons OK and Abbrechen under everything, then the window's fixed size.
    void finishLayout(QGridLayout* grid, int row);
    // Fills the two boxes, selects their names and shows every other field of the record.
    void showSettings(const PrintSettings& settings);
};

} // namespace kivra
