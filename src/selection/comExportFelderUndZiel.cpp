/*
 * Lets the user pick fields of a recordset and a target format, and keeps both for the caller to
 * read once the dialog has closed. constructor() has to run before the dialog is shown: it fills
 * the field list and loads the formats through formLoad(). The field choice travels through the
 * EXPDEFS row of the export's name, which constructor() reads, or inserts when nothing is
 * remembered, and which ok() updates. The format list also depends on one stored setting per
 * format, kept by internalCheckAndAdd().
 */
#include "selection/comExportFelderUndZiel.h"

#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comForms.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comRegistry.h"
#include "common/comSystemError.h"
#include "platform/dao/Recordset.h"
#include "selection/comExport.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivra {

namespace {

// Together with a format's list text as key, these name the setting in which internalCheckAndAdd()
// notes whether that format's last probe came back.
const QString kApp = QStringLiteral("Kivra");
const QString kSection = QStringLiteral("Exportziel");

} // namespace

comExportFelderUndZiel::comExportFelderUndZiel(QWidget* parent)
    : comDialogForm(parent, QStringLiteral("comExportFelderUndZiel"), QStringLiteral("Farbe:1")) {
    setWindowTitle(QStringLiteral("Export..."));

    auto* felder = new QGroupBox(QStringLiteral("Felder"), this);
    listFelder = new QListWidget(felder);
    listFelder->setObjectName(QStringLiteral("listFelder"));
    listFelder->setSelectionMode(QAbstractItemView::MultiSelection);
    listFelder->setMinimumSize(designPixels(3000), designPixels(3000));
    cmdSelectAll = makeButton("cmdSelectAll", QStringLiteral("&Alle wählen"), 1200, [this] { selectAll(); });
    cmdSelectNone =
        makeButton("cmdSelectNone", QStringLiteral("&Keine wählen"), 1200, [this] { selectNone(); });
    cmdSelectInvert = makeButton("cmdSelectInvert", QStringLiteral("Auswahl &invertieren"), 1200,
                                 [this] { selectInvert(); });
    auto* felderLayout = new QHBoxLayout(felder);
    felderLayout->addWidget(listFelder);
    auto* selectButtons = new QVBoxLayout;
    selectButtons->addWidget(cmdSelectAll);
    selectButtons->addWidget(cmdSelectNone);
    selectButtons->addWidget(cmdSelectInvert);
    selectButtons->addStretch();
    felderLayout->addLayout(selectButtons);

    auto* ziel = new QGroupBox(QStringLiteral("Ziel"), this);
    cmbDBFormat = new QComboBox(ziel);
    cmbDBFormat->setObjectName(QStringLiteral("cmbDBFormat"));
    auto* label = new QLabel(QStringLiteral("Format"), ziel);
    label->setBuddy(cmbDBFormat);
    auto* zielLayout = new QHBoxLayout(ziel);
    zielLayout->addWidget(label);
    zielLayout->addWidget(cmbDBFormat, 1);

    makeOkCancel(cmdOK, cmdCancel, 1200, [this] { ok(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(felder, 1);
    layout->addWidget(ziel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);
}

void comExportFelderUndZiel::formLoad() {
    // The call may come from constructor() and again from the show; the second must do nothing, or
    // the combo box would be refilled and the probes run again.
    if (m_loaded) return;
    writeTrace(QStringLiteral("comExportFelderUndZiel:Form_Load()"));
    initDBFormats();
    m_loaded = true;
}

void comExportFelderUndZiel::initDBFormats() {
    writeTrace(QStringLiteral("comExportFelderUndZiel:initDBFormats()"));
    cmbDBFormat->clear();
    // The two Access entries go in without a probe, so the list is never empty and index 0 can be
    // set at the end.
    cmbDBFormat->addItem(QStringLiteral("Access 2000"));
    cmbDBFormat->addItem(QStringLiteral("Access 97"));
    for (const ExportTargetFormat& f : exportTargetFormats()) {
        // Without this skip an Access format of the table would be listed again below the two
        // fixed entries.
        if (f.listText.contains(QLatin1String("Access"))) continue;
        internalCheckAndAdd(f.listText);
    }
    cmbDBFormat->setCurrentIndex(0);
}

void comExportFelderUndZiel::internalCheckAndAdd(const QString& format) {
    if (!GetSettingBool(kApp, kSection, format, true)) return;
    // "Nein" stands while the probe runs: a probe that never returns keeps its format out of
    // every later list.
    SaveSettingBool(kApp, kSection, format, false);
    // Our probe: the format is one this build writes itself; there is no target to open.
    if (exportFormatWritable(format))
        cmbDBFormat->addItem(format);
    else
        writeTrace(QStringLiteral("comExportFelderUndZiel:internalCheckAndAdd(") + format +
                   QStringLiteral(") - Fehler 3170: 'Installierbares ISAM nicht gefunden.'"));
    // Set back after either result: the flag says only that the probe returned, so a format this
    // build cannot write is probed again at the next load.
    SaveSettingBool(kApp, kSection, format, true);
}

void comExportFelderUndZiel::constructor(const dao::RecordsetPtr& rs, const QString& name) {
    writeTrace(QStringLiteral("comExportFelderUndZiel:constructor(") + name + QStringLiteral(")"));
    m_name = name;
    // Stays true unless ok() runs to its end, so closing the window any other way counts as
    // cancelled. m_fields and m_format are not reset here, so wasCanceled() has to be asked before
    // they are read.
    m_canceled = true;
    formLoad();
    listFelder->clear();
    for (const QString& field : rs->fieldNames())
        if (!field.startsWith(QLatin1Char('_'))) listFelder->addItem(field);

    const Variant stored =
        DLookUp(QStringLiteral("FELDER"), QStringLiteral("SELECT * FROM EXPDEFS WHERE NAME = ?"),
                globalDatabase, Variant(QString()), {name});
    const QString remembered = stored.isNull() ? QString() : stored.toString();
    writeTrace(QStringLiteral("comExportFelderUndZiel: gewählte Felder: '") + remembered +
               QStringLiteral("'"));
    // ok() only updates, so a row for this name has to exist by then; '*' stands for all fields.
    // If the insert fails, that is logged and the dialog still opens with every field selected.
    if (IsEmptyOrNull(remembered)) {
        try {
            if (globalDatabase)
                globalDatabase->Execute(
                    QStringLiteral("INSERT INTO EXPDEFS (NAME, FELDER, MANDDB) VALUES (?, '*', -1)"), {name},
                    dao::dbFailOnError);
        } catch (...) {
            writeTrace(errorLogLine(QStringLiteral("comExportFelderUndZiel.constructor"), currentFailure()));
        }
        listFelder->selectAll();
    } else if (remembered == QLatin1String("*")) {
        listFelder->selectAll();
    } else {
        // A plain substring test, as the remembered text has always been read: a name inside a
        // longer remembered name is chosen too.
        for (int i = listFelder->count() - 1; i >= 0; --i)
            listFelder->item(i)->setSelected(remembered.contains(listFelder->item(i)->text()));
    }
}

void comExportFelderUndZiel::selectAll() {
    writeTrace(QStringLiteral("comExportFelderUndZiel:cmdSelectAll_Click()"));
    for (int i = listFelder->count() - 1; i >= 0; --i)
        listFelder->item(i)->setSelected(true);
}

void comExportFelderUndZiel::selectNone() {
    for (int i = listFelder->count() - 1; i >= 0; --i)
        listFelder->item(i)->setSelected(false);
}

void comExportFelderUndZiel::selectInvert() {
    for (int i = listFelder->count() - 1; i >= 0; --i)
        listFelder->item(i)->setSelected(!listFelder->item(i)->isSelected());
}

void comExportFelderUndZiel::ok() {
    QStringList chosen;
    for (int i = 0; i < listFelder->count(); ++i)
        if (listFelder->item(i)->isSelected()) chosen << listFelder->item(i)->text();
    if (chosen.isEmpty()) {
        showMessage(
            QStringLiteral("Sie haben noch keine Felder ausgewählt! Bitte markieren Sie die gewünschten "
                           "Felder für den Export durch Klick auf das Feld!"),
            msgInformation);
        // The dialog stays open, still marked cancelled, and the remembered choice is untouched.
        return;
    }
    m_fields = chosen;
    // Chosen fields A and B are stored as "A,B,". The closing comma keeps even a single name from
    // equalling "*". Choosing every field also stores the names, so a field the source gains later
    // is not preselected unless its name occurs inside the stored text.
    const QString remembered = chosen.join(QLatin1Char(',')) + QLatin1Char(',');
    // A failed update is only logged: the export can go on with m_fields, and just the remembering
    // is lost.
    try {
        if (globalDatabase)
            globalDatabase->Execute(QStringLiteral("UPDATE EXPDEFS SET FELDER = ? WHERE NAME = ?"),
                                    {remembered, m_name}, dao::dbFailOnError);
    } catch (...) {
        writeTrace(errorLogLine(QStringLiteral("comExportFelderUndZiel.cmdOK"), currentFailure()));
    }
    m_format = cmbDBFormat->currentText();
    // Cleared before accept(), because code connected to the dialog's accepted signal can already
    // run inside that call.
    m_canceled = false;
    accept();
}

} // namespace kivra
