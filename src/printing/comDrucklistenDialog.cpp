#include "printing/comDrucklistenDialog.h"

#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comRegistry.h"
#include "platform/dao/Recordset.h"
#include "printing/comDrucklisten.h"
#include "printing/comDrucklistenPflege.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kivra {

namespace {

const QString deliveredNote = QStringLiteral(
    "Diese Druckliste wird im Produkt mitgeliefert. Eine Änderung oder Löschung wirkt sich also nur "
    "bis zum nächsten Update aus. Empfehlung: teilen Sie uns Ihren Änderungswunsch mit oder "
    "erstellen Sie eine eigene Druckliste!");

} // namespace

qint32 selectDruckliste(QString& category) {
    comDrucklistenDialog dialog;
    dialog.constructor(category);
    execModal(&dialog);
    category = dialog.getCategory();
    return dialog.getListkey();
}

comDrucklistenDialog::comDrucklistenDialog(QWidget* parent)
    : comRecordListDialog(parent, QStringLiteral("comDrucklistenDialog"),
                          QStringLiteral("Druckliste wählen..."), 1200) {
    makeChooserList(QStringLiteral("Name"), QStringLiteral("NAME"));
    setKeyColumn(QStringLiteral("LSTKEY"));

    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("fraAnzeige"));
    auto* frameLayout = new QVBoxLayout(frame);
    const QStringList captions = {QStringLiteral("nur &eigene Drucklisten"),
                                  QStringLiteral("nur &mitgelieferte Drucklisten"),
                                  QStringLiteral("&alles anzeigen")};
    for (int i = 0; i < captions.size(); ++i) {
        auto* opt = new QRadioButton(captions[i], frame);
        opt->setObjectName(QStringLiteral("optAnzeige(%1)").arg(i));
        optAnzeige.append(opt);
        frameLayout->addWidget(opt);
        connect(opt, &QRadioButton::clicked, this, [this, i] { anzeigeClicked(i); });
    }

    cmdNeu = makeButton("cmdNeu", QStringLiteral("&Neu"), [this] { neu(); });
    cmdAendern = makeButton("cmdAendern", QStringLiteral("&Ändern"), [this] { aendern(); });
    cmdLoeschen = makeButton("cmdLoeschen", QStringLiteral("&Löschen"), [this] { loeschen(); });
    cmdOK = makeButton("cmdOK", QStringLiteral("Drucken"), [this] { ok(); });
    cmdCancel = makeButton("cmdCancel", QStringLiteral("Abbrechen"), [this] { cancel(); });
    cmdOK->setDefault(true);
    layOutBeside(frame, {cmdOK, cmdCancel}, {cmdNeu, cmdAendern, cmdLoeschen});
    setKeyActions([this] { neu(); }, [this] { loeschen(); });
    connect(dbgListe, &QTableView::doubleClicked, this, &comDrucklistenDialog::ok);
}

void comDrucklistenDialog::constructor(const QString& l_category) {
    m_category = l_category;
}

void comDrucklistenDialog::load() {
    // A stored value that names no option shows everything, as the default does.
    bool number = false;
    const int stored = GetSetting(QCoreApplication::applicationName(), QStringLiteral("Global"),
                                  QStringLiteral("AnzeigeDrucklisten"), QStringLiteral("2"))
                           .trimmed()
                           .toInt(&number);
    m_mode = number && stored >= 0 && stored <= 2 ? stored : 2;
    optAnzeige[m_mode]->setChecked(true);
    anzeigeClicked(m_mode);
}

void comDrucklistenDialog::anzeigeClicked(int index) {
    m_mode = index;
    SaveSetting(QCoreApplication::applicationName(), QStringLiteral("Global"),
                QStringLiteral("AnzeigeDrucklisten"), QString::number(index));
    updateDruckliste();
}

void comDrucklistenDialog::updateDruckliste() {
    QString statement;
    if (m_category.isEmpty()) {
        for (QPushButton* b : {cmdNeu, cmdAendern, cmdLoeschen}) {
            b->setEnabled(false);
            b->hide();
        }
        switch (m_mode) {
        case 0:
            statement =
                QStringLiteral("SELECT * FROM DRUCKLISTEN WHERE LSTKEY > 999 ORDER BY CATEGORY, NAME");
            break;
        case 1:
            statement =
                QStringLiteral("SELECT * FROM DRUCKLISTEN WHERE LSTKEY < 999 ORDER BY CATEGORY, NAME");
            break;
        default:
            statement = QStringLiteral("SELECT * FROM DRUCKLISTEN ORDER BY CATEGORY, NAME");
            break;
        }
    } else {
        statement = QStringLiteral("SELECT * FROM DRUCKLISTEN WHERE [category]=") + dao::sqlQuote(m_category);
        switch (m_mode) {
        case 0:
            statement += QStringLiteral(" AND LSTKEY > 999 ORDER BY NAME");
            break;
        case 1:
            statement += QStringLiteral(" AND LSTKEY < 999 ORDER BY NAME");
            break;
        default:
            statement += QStringLiteral(" ORDER BY NAME");
            break;
        }
    }
    reopen(statement, 0, QStringLiteral("comDrucklistenDialog.loadDrucklisten"));
}

void comDrucklistenDialog::ok() {
    m_listkey = currentKey();
    if (m_listkey <= 0) return;
    if (m_category.isEmpty())
        m_category = CStrErrorless(DLookUp(QStringLiteral("CATEGORY"),
                                           QStringLiteral("SELECT CATEGORY FROM DRUCKLISTEN WHERE LSTKEY=") +
                                               QString::number(m_listkey),
                                           globalDatabase, Variant(QString())));
    accept();
}

void comDrucklistenDialog::cancel() {
    m_listkey = 0;
    reject();
}

void comDrucklistenDialog::aendern() {
    if (!cmdAendern->isEnabled()) return;
    const qint32 key = currentKey();
    if (key >= 1 && key <= 998) showMessage(deliveredNote, msgInformation);
    m_listkey = key;
    if (key > 0) editDruckliste(key);
}

void comDrucklistenDialog::loeschen() {
    if (!cmdLoeschen->isEnabled()) return;
    const qint32 key = currentKey();
    if (key < 1) return;
    if (key < 999) showMessage(deliveredNote, msgInformation);
    m_listkey = 0;
    deleteDruckliste(key, true);
}

void comDrucklistenDialog::neu() {
    if (!cmdNeu->isEnabled()) return;
    const qint32 key = currentKey();
    const Variant name = key != 0 ? currentValue(QStringLiteral("NAME")) : Variant::null();
    if (key != 0 && !IsEmptyOrNull(name) &&
        askYesNo(
            msgText(QStringLiteral("Für die neue Druckliste die aktuell markierte Druckliste '$0' kopieren?"),
                    {name}))) {
        m_listkey = copyRecord(globalDatabase, QStringLiteral("DRUCKLISTEN"), QStringLiteral("LSTKEY"), key,
                               QStringLiteral("NAME"));
        if (m_listkey <= 0) return;
        refreshDrucklistenDialog();
        editDruckliste(m_listkey);
        return;
    }
    newDruckliste(m_category);
}

} // namespace kivra
