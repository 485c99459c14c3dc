/*
 * Lists the PRINTDEF rows by name, either to manage them or to choose one. constructor has to run
 * before the window loads, because load reads the mode and the key to preselect. Adding, editing
 * and deleting go through the functions of comPrinterDef, which call back into
 * updatePrinterDefListe when the rows have changed. The result travels in printdef.
 */
#include "printing/comPrinterDefListe.h"

#include "printing/comPrinterDef.h"

#include <QPushButton>

namespace kivra {

comPrinterDefListe::comPrinterDefListe(QWidget* parent)
    : comRecordListDialog(parent, QStringLiteral("comPrinterDefListe"),
                          QStringLiteral("Drucker-Definitionen..."), 1200) {
    makeChooserList(QStringLiteral("Name"), QStringLiteral("NAME"));
    setKeyColumn(QStringLiteral("PRINTDEF"));
    cmdNeu = makeButton("cmdNeu", QStringLiteral("&Neu"), [this] { neu(); });
    cmdAendern = makeButton("cmdAendern", QStringLiteral("&Ändern"), [this] { aendern(); });
    cmdLoeschen = makeButton("cmdLoeschen", QStringLiteral("&Löschen"), [this] { loeschen(); });
    cmdOK = makeButton("cmdOK", QStringLiteral("OK"), [this] { ok(); });
    cmdCancel = makeButton("cmdCancel", QStringLiteral("Schliessen"), [this] { cancel(); });
    cmdAendern->setDefault(true);
    // The window is built for managing; load shows this button and makes it the default when
    // choosing.
    cmdOK->hide();
    layOutBelow(nullptr, {cmdNeu, cmdAendern, cmdLoeschen}, {cmdOK, cmdCancel});
    // Insert and Delete in both modes.
    setKeyActions([this] { neu(); }, [this] { loeschen(); });
    // The mode is looked up at the time of the click, since constructor sets it only after this
    // connection is made.
    connect(dbgListe, &QTableView::doubleClicked, this, [this] { m_selectMode ? ok() : aendern(); });
}

void comPrinterDefListe::constructor(qint32 l_printdef, bool l_selectMode) {
    printdef = l_printdef;
    m_selectMode = l_selectMode;
}

void comPrinterDefListe::load() {
    updatePrinterDefListe();
    if (m_selectMode) {
        // Works on the rows just loaded, so it has to follow updatePrinterDefListe.
        if (printdef > 0) openOnKey(printdef);
        cmdOK->show();
        cmdAendern->setDefault(false);
        cmdOK->setDefault(true);
        cmdCancel->setText(QStringLiteral("&Abbrechen"));
        cmdLoeschen->hide();
    }
}

void comPrinterDefListe::updatePrinterDefListe() {
    reopen(QStringLiteral("SELECT * FROM PRINTDEF ORDER BY NAME"), 0,
           QStringLiteral("comPrinterDefListe.loadList"));
}

void comPrinterDefListe::neu() {
    newPrinterDef();
}

void comPrinterDefListe::aendern() {
    printdef = currentKey();
    if (printdef > 0) editPrinterDef(printdef);
}

void comPrinterDefListe::loeschen() {
    const qint32 key = currentKey();
    if (key < 1) return;
    deletePrinterDef(key, true);
    // The row may be gone, so its key must not remain as the result.
    printdef = 0;
}

void comPrinterDefListe::ok() {
    printdef = currentKey();
    // Without a current row the window stays open.
    if (printdef > 0) accept();
}

void comPrinterDefListe::cancel() {
    printdef = 0;
    reject();
}

} // namespace kivra
