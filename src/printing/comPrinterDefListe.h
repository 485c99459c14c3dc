#pragma once

#include "common/comFormMembers.h"
#include "grids/comRecordListDialog.h"

namespace kivra {

// "Drucker-Definitionen...": every printer definition by name, to manage them or, in select
// mode, to choose one. The caller calls constructor, shows the window and reads printdef.
class comPrinterDefListe : public comRecordListDialog, public comFormRefresh {
    Q_OBJECT
public:
    explicit comPrinterDefListe(QWidget* parent = nullptr);

    void constructor(qint32 l_printdef, bool l_selectMode);
    // Reloads the list, keeping the current row's place.
    void updatePrinterDefListe() override;

    // The chosen key in select mode; closing by the close box leaves it as last set.
    qint32 printdef = 0;

    QPushButton* cmdNeu;
    QPushButton* cmdAendern;
    QPushButton* cmdLoeschen;

private:
    void load() override;
    void neu();
    void aendern();
    void loeschen();
    void ok();
    void cancel();

    bool m_selectMode = false;
};

} // namespace kivra
