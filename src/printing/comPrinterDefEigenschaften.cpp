#include "printing/comPrinterDefEigenschaften.h"

#include "binding/comFormDAORSBindController.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comNetwork.h"
#include "common/comNurDeutsch.h"
#include "common/comOptionen.h"
#include "common/comSystemError.h"
#include "database/comPrimaryKey.h"
#include "platform/dao/Recordset.h"
#include "printing/comPrinterOptionen.h"
#include "printing/comTDBGridPrinter.h"
#include "shell_ui/comFormResizeController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace kivra {

comPrinterDefEigenschaften::comPrinterDefEigenschaften(QWidget* parent) : comPrintSettingsForm(parent) {
    setObjectName(QStringLiteral("comPrinterDefEigenschaften"));
    registerForm(this);

    fldNAME = new QLineEdit(this);
    fldNAME->setObjectName(QStringLiteral("fldNAME"));
    fldFormat = new QLineEdit(this);
    fldFormat->setObjectName(QStringLiteral("fldFormat"));
    fldFormat->hide();

    auto* grid = new QGridLayout(this);
    auto* name = new QLabel(QStringLiteral("Bezeichnung"), this);
    name->setBuddy(fldNAME);
    grid->addWidget(name, 0, 0);
    grid->addWidget(fldNAME, 0, 1, 1, 4);
    grid->setRowMinimumHeight(1, designPixels(120));
    addSettingsRows(grid, 2, true);
    finishLayout(grid, grid->rowCount());
    // The name comes first, also for the keyboard.
    setTabOrder(fldNAME, cbPrinter);
    fldNAME->setFocus();

    connect(optHoch, &QRadioButton::toggled, this, [this](bool on) {
        if (on) fldFormat->setText(QStringLiteral("1"));
    });
    connect(optQuer, &QRadioButton::toggled, this, [this](bool on) {
        if (on) fldFormat->setText(QStringLiteral("2"));
    });
    connect(cmdOK, &QPushButton::clicked, this, &comPrinterDefEigenschaften::confirm);
}

comPrinterDefEigenschaften::~comPrinterDefEigenschaften() {
    if (!m_rs) return;
    try {
        if (m_probeOk && m_open) m_rs->CancelUpdate();
        m_rs->Close();
    } catch (...) {
        writeLog(errorLogLine(QStringLiteral("comPrinterDefEigenschaften.Unload"), currentFailure()));
    }
}

void comPrinterDefEigenschaften::constructor(qint32 l_printdef) {
    m_printdef = l_printdef;
}

void comPrinterDefEigenschaften::setVisible(bool visible) {
    // Loaded when first shown: the caller's constructor call comes before.
    m_firstShow.run(visible, [this] { formLoad(); });
    QDialog::setVisible(visible);
}

void comPrinterDefEigenschaften::formLoad() {
    auto* resizer = new comFormResizeController(this);
    resizer->loadInitialValues(this, nullptr, comOptScaleFactor(-1), true);
    comSetLocals(this, true);
    QString caption;
    try {
        if (!globalDatabase) throw RuntimeException(runtimeError(91));
        if (m_printdef != 0) {
            caption = QStringLiteral("Druckerdefinition bearbeiten...");
            m_rs = globalDatabase->OpenRecordset(QStringLiteral("SELECT * FROM PRINTDEF WHERE [PRINTDEF]=") +
                                                     QString::number(m_printdef),
                                                 dao::dbOpenDynaset);
            m_probeOk = comTryEdit(*m_rs);
        } else {
            caption = QStringLiteral("Neue Druckerdefinition...");
            m_rs = globalDatabase->OpenRecordset(QStringLiteral("PRINTDEF"), dao::dbOpenTable);
            m_probeOk = comTryAddNew(*m_rs);
            if (m_probeOk) m_rs->setValue(QStringLiteral("PRINTDEF"), Variant::fromLong(0));
        }
    } catch (...) {
        writeLog(errorLogLine(QStringLiteral("comPrinterDefEigenschaften.Load"), currentFailure()));
        if (caption.isEmpty())
            caption = m_printdef != 0 ? QStringLiteral("Druckerdefinition bearbeiten...")
                                      : QStringLiteral("Neue Druckerdefinition...");
        m_probeOk = false;
    }
    if (!m_probeOk) {
        caption += QStringLiteral("  (schreibgeschützt)");
        cmdOK->setEnabled(false);
    }
    setWindowTitle(caption);

    bindControls();
    if (m_printdef != 0) {
        if (m_rs) m_ctl->initFieldsWithSrcRS();
        fillPrinterBox(cbPrinter, cbPrinter->currentText());
        fillFontBox(cbFont, cbFont->currentText());
    } else {
        const PrintSettings s = getPrinterOptionen();
        const qint32 stored =
            globalDatabase ? DCount(QStringLiteral("SELECT PRINTDEF FROM PRINTDEF"), globalDatabase) : 0;
        fldNAME->setText(stdPrinter(false) + QStringLiteral(" (") + QString::number(stored) +
                         QStringLiteral(")"));
        showSettings(s);
        fldFormat->setText(QString::number(s.paperFormat));
    }
    (numericValueOfText(fldFormat->text()) == 2 ? optQuer : optHoch)->setChecked(true);
    m_open = true;
    m_loaded = true;
}

void comPrinterDefEigenschaften::bindControls() {
    m_ctl = new comFormDAORSBindController(this);
    if (!m_rs) return;
    m_ctl->addTextBox(fldNAME, m_rs, QStringLiteral("NAME"));
    // The printer box has no list source: its entries are the installed printers.
    m_ctl->addComboBox(cbPrinter, m_rs, QStringLiteral("DRUCKER"), nullptr, QString(), QString(), 0);
    m_ctl->addCheckBox(chkAuswahl, m_rs, QStringLiteral("DRUCKEN"));
    m_ctl->addComboBox(cbFont, m_rs, QStringLiteral("SCHRIFTART"), nullptr, QString(), QString(), 0);
    m_ctl->addTextBox(fldTitel, m_rs, QStringLiteral("FONTSIZE1"));
    m_ctl->addTextBox(fldCaption, m_rs, QStringLiteral("FONTSIZE2"));
    m_ctl->addTextBox(fldData, m_rs, QStringLiteral("FONTSIZE3"));
    m_ctl->addCheckBox(chkFett1, m_rs, QStringLiteral("BOLD1"));
    m_ctl->addCheckBox(chkFett2, m_rs, QStringLiteral("BOLD2"));
    m_ctl->addCheckBox(chkFett3, m_rs, QStringLiteral("BOLD3"));
    m_ctl->addCheckBox(chkUL1, m_rs, QStringLiteral("UNDERLINE1"));
    m_ctl->addCheckBox(chkUL2, m_rs, QStringLiteral("UNDERLINE2"));
    m_ctl->addCheckBox(chkUL3, m_rs, QStringLiteral("UNDERLINE3"));
    m_ctl->addTextBox(fldZeilen, m_rs, QStringLiteral("ZEILEN"));
    m_ctl->addTextBox(fldRandLinks, m_rs, QStringLiteral("RANDLINKS"));
    m_ctl->addTextBox(fldRandOben, m_rs, QStringLiteral("RANDOBEN"));
    m_ctl->addTextBox(fldAbstand, m_rs, QStringLiteral("ABSTAND"));
    m_ctl->addTextBox(fldFormat, m_rs, QStringLiteral("FORMAT"));
    m_ctl->addingFinished();
}

void comPrinterDefEigenschaften::confirm() {
    if (fldNAME->text().isEmpty()) {
        showMessage(QStringLiteral("Bitte geben Sie eine Bezeichnung zu dieser Druckerdefinition ein!"),
                    msgCritical);
        return;
    }
    m_open = false;
    if (m_rs) m_ctl->fillFieldsToSrcRS();
    bool stored = false;
    if (!m_rs) {
        // Nothing was opened to store into; OK is off then, this only guards.
    } else if (m_printdef != 0) {
        try {
            m_rs->Update();
            stored = true;
        } catch (...) {
            writeLog(errorLogLine(QStringLiteral("comPrinterDefEigenschaften.cmdOK"), currentFailure()));
        }
    } else {
        stored = comPrimaryKeyUpdateAndGenerate(m_rs, QStringLiteral("PRINTDEF"), QStringLiteral("PRINTDEF"),
                                                globalDatabase) != 0;
    }
    if (!stored) {
        showMessage(QStringLiteral("Es ist ein Fehler beim Speichern aufgetreten! Der Datensatz wurde nicht "
                                   "gespeichert!"),
                    msgCritical);
        return;
    }
    accept();
}

} // namespace kivra
