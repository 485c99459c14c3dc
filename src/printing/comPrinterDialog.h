#pragma once

#include "shell_ui/comDialogForm.h"

class QListWidget;
class QPushButton;

namespace kivra {

// "Drucker wählen...": the installed printers; OK or a double click makes the chosen one the
// program's current printer. The caller sets StandardPrinter before showing it and reads
// PrinterSelected afterwards.
class comPrinterDialog : public comDialogForm {
    Q_OBJECT
public:
    explicit comPrinterDialog(QWidget* parent = nullptr);

    // The device name to preselect; blank: the current printer.
    QString StandardPrinter;
    // True when OK made a printer current.
    bool PrinterSelected = false;

    QListWidget* lstPrinter;
    QPushButton* cmdOK;
    QPushButton* cmdAbbrechen;

private:
    // The list is read when the dialog is first shown: the caller sets StandardPrinter before.
    void formLoad() override;
    void confirm();
};

} // namespace kivra
