#include "printing/comPrinterDefEigenschaften.h"

#include "common/comConvert.h"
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
#include "shell/comFormResizeController.h"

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
        loadControls();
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
    m_bound = {{fldNAME, QStringLiteral("NAME")},           {cbPrinter, QStringLiteral("DRUCKER")},
               {chkAuswahl, QStringLiteral("DRUCKEN")},     {cbFont, QStringLiteral("SCHRIFTART")},
               {fldTitel, QStringLiteral("FONTSIZE1")},     {fldCaption, QStringLiteral("FONTSIZE2")},
               {fldData, QStringLiteral("FONTSIZE3")},      {chkFett1, QStringLiteral("BOLD1")},
               {chkFett2, QStringLiteral("BOLD2")},         {chkFett3, QStringLiteral("BOLD3")},
               {chkUL1, QStringLiteral("UNDERLINE1")},      {chkUL2, QStringLiteral("UNDERLINE2")},
               {chkUL3, QStringLiteral("UNDERLINE3")},      {fldZeilen, QStringLiteral("ZEILEN")},
               {fldRandLinks, QStringLiteral("RANDLINKS")}, {fldRandOben, QStringLiteral("RANDOBEN")},
               {fldAbstand, QStringLiteral("ABSTAND")},     {fldFormat, QStringLiteral("FORMAT")}};
}

void comPrinterDefEigenschaften::loadControls() {
    for (const auto& [control, column] : m_bound) {
        try {
            if (!m_rs) break;
            const Variant value = m_rs->value(column);
            if (auto* line = qobject_cast<QLineEdit*>(control))
                line->setText(CStrErrorless(value));
            else if (auto* box = qobject_cast<QComboBox*>(control))
                box->setEditText(CStrErrorless(value));
            else if (auto* check = qobject_cast<QCheckBox*>(control))
                check->setChecked(CBoolErrorless(value));
        } catch (...) {
            writeLog(
                errorLogLine(QStringLiteral("comPrinterDefEigenschaften.loadControls"), currentFailure()));
        }
    }
}

void comPrinterDefEigenschaften::writeControls() {
    for (const auto& [control, column] : m_bound) {
        try {
            if (auto* check = qobject_cast<QCheckBox*>(control)) {
                m_rs->setValue(column, Variant(check->isChecked()));
                continue;
            }
            QString text;
            if (auto* line = qobject_cast<QLineEdit*>(control)) text = line->text();
            if (auto* box = qobject_cast<QComboBox*>(control)) text = box->currentText();
            if (text.isEmpty())
                m_rs->setValue(column, Variant::null());
            else if (m_rs->Fields(column).Type() == dao::dbText)
                m_rs->setValue(column, Variant(text));
            else
                m_rs->setValue(column, Variant::fromLong(CLngErrorless(Variant(text))));
        } catch (...) {
            writeLog(
                errorLogLine(QStringLiteral("comPrinterDefEigenschaften.writeControls"), currentFailure()));
        }
    }
}

void comPrinterDefEigenschaften::confirm() {
    if (fldNAME->text().isEmpty()) {
        showMessage(QStringLiteral("Bitte geben Sie eine Bezeichnung zu dieser Druckerdefinition ein!"),
                    msgCritical);
        return;
    }
    m_open = false;
    writeControls();
    bool stored = false;
    if (m_printdef != 0) {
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
