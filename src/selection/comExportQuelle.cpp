#include "selection/comExportQuelle.h"

#include "common/comConvert.h"
#include "common/comMessage.h"

#include <QPushButton>

namespace kivra {

comExportQuelle::comExportQuelle(QWidget* parent)
    : comRecordListDialog(parent, QStringLiteral("comExportQuelle"), QStringLiteral("Export..."), 1200) {
    makeChooserList(QStringLiteral("Name"), QStringLiteral("NAME"));
    // The program has no editor for export definitions.
    cmdNeu = makeButton("cmdNeu", QStringLiteral("&Neu"), showNotPossible);
    cmdAendern = makeButton("cmdAendern", QStringLiteral("&Ändern"), showNotPossible);
    cmdLoeschen = makeButton("cmdLoeschen", QStringLiteral("&Löschen"), showNotPossible);
    for (QPushButton* b : {cmdNeu, cmdAendern, cmdLoeschen})
        b->setEnabled(false);
    cmdOK = makeButton("cmdOK", QStringLiteral("OK"), [this] { ok(); });
    cmdCancel = makeButton("cmdCancel", QStringLiteral("Abbrechen"), [this] {
        retVal.clear();
        reject();
    });
    cmdOK->setDefault(true);
    layOutBelow(nullptr, {cmdNeu, cmdAendern, cmdLoeschen}, {cmdOK, cmdCancel});
    setKeyActions(showNotPossible, showNotPossible);
    connect(dbgListe, &QTableView::doubleClicked, this, &comExportQuelle::ok);
}

void comExportQuelle::load() {
    retVal.clear();
    reopen(QStringLiteral("SELECT * FROM EXPDEFS WHERE SQLSTMT <> '' ORDER BY NAME"), 0,
           QStringLiteral("comExportQuelle.loadList"));
}

void comExportQuelle::ok() {
    Variant name;
    try {
        name = currentValue(QStringLiteral("NAME"));
    } catch (...) {
        // No row to read: as no choice.
    }
    if (IsEmptyOrNull(name)) {
        showMessage(
            QStringLiteral("Sie haben noch keine Datenquelle angewählt! Bitte wählen Sie eine Datenquelle "
                           "an!"),
            msgCritical);
        return;
    }
    retVal = name.toString();
    accept();
}

} // namespace kivra
