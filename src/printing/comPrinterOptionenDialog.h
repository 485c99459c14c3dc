#pragma once

#include "printing/comPrintSettingsForm.h"

namespace kivra {

// "Allgemeine Drucklisten-Einstellungen": the user's general print settings. OK stores them,
// Abbrechen and the close box store nothing.
class comPrinterOptionenDialog : public comPrintSettingsForm {
    Q_OBJECT
public:
    explicit comPrinterOptionenDialog(QWidget* parent = nullptr);

private:
    void confirm() override;
};

} // namespace kivra
