#pragma once

#include "grids/comRecordListDialog.h"

namespace kivra {

// "Export...": the stored export definitions (rows of EXPDEFS with a query) by name; the one
// chosen is left in retVal.
class comExportQuelle : public comRecordListDialog {
    Q_OBJECT
public:
    explicit comExportQuelle(QWidget* parent = nullptr);

    // The NAME of the chosen definition; empty when left without choice.
    QString retVal;

    QPushButton* cmdNeu;
    QPushButton* cmdAendern;
    QPushButton* cmdLoeschen;

private:
    void load() override;
    void ok();
};

} // namespace kivra
