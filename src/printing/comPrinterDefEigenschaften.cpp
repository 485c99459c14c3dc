/*
 * Edits one PRINTDEF row, or a new one for key 0, on the shared print settings form. constructor
 * only keeps the key; formLoad then opens the row in m_edit, binds the controls and fills them,
 * from the row itself or, for a new one, from the general print settings. confirm checks the name
 * and stores, and done cancels the session on the way out. m_loaded and m_open together decide
 * what wasChanged answers.
 */
#include "printing/comPrinterDefEigenschaften.h"

#include "binding/comFormDAORSBindController.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comNetwork.h"
#include "common/comSystemError.h"
#include "database/comPrimaryKey.h"
#include "platform/dao/Recordset.h"
#include "printing/comPrinterOptionen.h"
#include "printing/comTDBGridPrinter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace kivra {

comPrinterDefEigenschaften::comPrinterDefEigenschaften(QWidget* parent)
    : comPrintSettingsForm(parent, QStringLiteral("comPrinterDefEigenschaften")) {

    fldNAME = new QLineEdit(this);
    fldNAME->setObjectName(QStringLiteral("fldNAME"));
    fldFormat = new QLineEdit(this);
    fldFormat->setObjectName(QStringLiteral("fldFormat"));
    // Never seen by the user: it carries the paper format as text, "1" for optHoch and "2" for
    // optQuer, because the binding below knows this box and not the radio buttons.
    fldFormat->hide();

    auto* grid = new QGridLayout(this);
    auto* name = new QLabel(QStringLiteral("Bezeichnung"), this);
    name->setBuddy(fldNAME);
    grid->addWidget(name, 0, 0);
    grid->addWidget(fldNAME, 0, 1, 1, 4);
    grid->setRowMinimumHeight(1, designPixels(120));
    addSettingsRows(grid, 2, true);
    // rowCount is asked after addSettingsRows has run, so the buttons land below the last settings
    // row.
    finishLayout(grid, grid->rowCount());
    // The name comes first, also for the keyboard.
    setTabOrder(fldNAME, cbPrinter);
    fldNAME->setFocus();

    // Both buttons emit toggled when the choice changes, and only the one switched on may write.
    // Going from optHoch to optQuer, the false from optHoch is ignored and the true from optQuer
    // writes "2".
    connect(optHoch, &QRadioButton::toggled, this, [this](bool on) {
        if (on) fldFormat->setText(QStringLiteral("1"));
    });
    connect(optQuer, &QRadioButton::toggled, this, [this](bool on) {
        if (on) fldFormat->setText(QStringLiteral("2"));
    });
}

comPrinterDefEigenschaften::~comPrinterDefEigenschaften() = default;

void comPrinterDefEigenschaften::constructor(qint32 l_printdef) {
    m_printdef = l_printdef;
}

void comPrinterDefEigenschaften::done(int result) {
    // However the dialog ends, a row it did not store is let go.
    m_edit.cancel();
    comPrintSettingsForm::done(result);
}

void comPrinterDefEigenschaften::formLoad() {
    if (m_printdef != 0)
        m_edit.openForEdit(globalDatabase,
                           QStringLiteral("SELECT * FROM PRINTDEF WHERE [PRINTDEF]=") +
                               QString::number(m_printdef),
                           QStringLiteral("PRINTDEF"));
    else
        m_edit.openForAdd(globalDatabase, QStringLiteral("PRINTDEF"), QStringLiteral("PRINTDEF"));
    cmdOK->setEnabled(m_edit.isEditable());
    setWindowTitle(m_edit.caption(m_printdef != 0 ? QStringLiteral("Druckerdefinition bearbeiten...")
                                                  : QStringLiteral("Neue Druckerdefinition...")));

    // Binding needs the recordset opened above, and loadControls below fills only what has been
    // bound.
    bindControls();
    if (m_printdef != 0) {
        m_edit.loadControls();
        // The stored name is already in the box, and filling clears the box first. currentText
        // returns a copy, so the name survives the clearing and is selected again, or shown as
        // typed text when no such printer is installed.
        fillPrinterBox(cbPrinter, cbPrinter->currentText());
        fillFontBox(cbFont, cbFont->currentText());
    } else {
        const PrintSettings s = getPrinterOptionen();
        const qint32 stored =
            globalDatabase ? DCount(QStringLiteral("SELECT PRINTDEF FROM PRINTDEF"), globalDatabase) : 0;
        // Suggests a name from the current printer and the number of definitions already stored:
        // with three rows and a printer called Laser it reads "Laser (3)".
        fldNAME->setText(stdPrinter(false) + QStringLiteral(" (") + QString::number(stored) +
                         QStringLiteral(")"));
        showSettings(s);
        // Written directly because toggled stays silent when the button chosen below is already
        // checked. The choice below also reads this text: 2 selects optQuer, and everything else,
        // blank included, selects optHoch.
        fldFormat->setText(QString::number(s.paperFormat));
    }
    (numericValueOfText(fldFormat->text()) == 2 ? optQuer : optHoch)->setChecked(true);
    // Set last, so wasChanged stays false until the form is fully loaded and confirm has cleared
    // m_open.
    m_open = true;
    m_loaded = true;
}

void comPrinterDefEigenschaften::bindControls() {
    // Without an open session there is no recordset to bind to.
    if (!m_edit.isOpen()) return;
    const dao::RecordsetPtr& rs = m_edit.recordset();
    comFormDAORSBindController& ctl = m_edit.binder();
    ctl.addTextBox(fldNAME, rs, QStringLiteral("NAME"));
    // The printer box has no list source: its entries are the installed printers.
    ctl.addComboBox(cbPrinter, rs, QStringLiteral("DRUCKER"), nullptr, QString(), QString(), 0);
    ctl.addCheckBox(chkAuswahl, rs, QStringLiteral("DRUCKEN"));
    ctl.addComboBox(cbFont, rs, QStringLiteral("SCHRIFTART"), nullptr, QString(), QString(), 0);
    ctl.addTextBox(fldTitel, rs, QStringLiteral("FONTSIZE1"));
    ctl.addTextBox(fldCaption, rs, QStringLiteral("FONTSIZE2"));
    ctl.addTextBox(fldData, rs, QStringLiteral("FONTSIZE3"));
    ctl.addCheckBox(chkFett1, rs, QStringLiteral("BOLD1"));
    ctl.addCheckBox(chkFett2, rs, QStringLiteral("BOLD2"));
    ctl.addCheckBox(chkFett3, rs, QStringLiteral("BOLD3"));
    ctl.addCheckBox(chkUL1, rs, QStringLiteral("UNDERLINE1"));
    ctl.addCheckBox(chkUL2, rs, QStringLiteral("UNDERLINE2"));
    ctl.addCheckBox(chkUL3, rs, QStringLiteral("UNDERLINE3"));
    ctl.addTextBox(fldZeilen, rs, QStringLiteral("ZEILEN"));
    ctl.addTextBox(fldRandLinks, rs, QStringLiteral("RANDLINKS"));
    ctl.addTextBox(fldRandOben, rs, QStringLiteral("RANDOBEN"));
    ctl.addTextBox(fldAbstand, rs, QStringLiteral("ABSTAND"));
    ctl.addTextBox(fldFormat, rs, QStringLiteral("FORMAT"));
    ctl.addingFinished();
}

void comPrinterDefEigenschaften::confirm() {
    if (fldNAME->text().isEmpty()) {
        showMessage(QStringLiteral("Bitte geben Sie eine Bezeichnung zu dieser Druckerdefinition ein!"),
                    msgCritical);
        return;
    }
    // Cleared before the attempt, not after it, so a store that fails halfway still makes the
    // caller reload the list. On failure the dialog stays open with the entries as typed.
    m_open = false;
    if (!m_edit.store(QStringLiteral("cmdOK"))) return;
    accept();
}

} // namespace kivra
