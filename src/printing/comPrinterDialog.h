#pragma once

#include "common/comForms.h"

#include <QDialog>

class QListWidget;
class QPushButton;

namespace kivra {

// "Drucker wählen...": the installed printers; OK or a double click makes the chosen one the
// program's current printer. The caller sets StandardPrinter before showing it and reads
// PrinterSelected afterwards.
class comPrinterDialog : public QDialog {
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

    void setVisible(bool visible) override;

private:
    void formLoad();
    void confirm();

    comFirstShow m_firstShow;
};

} // namespace kivra
