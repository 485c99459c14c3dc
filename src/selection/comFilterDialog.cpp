/*
 * Lists one table's stored filters and turns the chosen one into a condition ready for use.
 * constructor sets the table and resets the result, load restores the last display option, and an
 * option click goes through optAnzeigeClick to updateFilterliste, which builds the query from
 * m_mode. The buttons act on the current row's key, where 0 means no row. Editing and deleting go
 * out to the comFilter functions, which come back through updateFilterliste and selectFilter.
 * m_canceled is cleared only by the two buttons that give a result.
 */
#include "selection/comFilterDialog.h"

#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comRegistry.h"
#include "common/comSystemError.h"
#include "platform/dao/Recordset.h"
#include "selection/comFilter.h"
#include "selection/prgKomfortfilter.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>

namespace kivra {

namespace {

const QString delivered = QStringLiteral(
    "Dieser Filter wird im Produkt mitgeliefert. Eine Änderung oder Löschung wirkt sich also nur bis zum "
    "nächsten Update aus. Empfehlung: teilen Sie uns Ihren Änderungswunsch mit oder erstellen Sie einen "
    "eigenen "
    "Filter!");

// Covers 1 to 998, so key 0 for no current row draws no notice, and neither does a user's key such
// as 1000.
bool isDelivered(qint32 key) {
    return key >= 1 && key <= 998;
}

// Reads one column by key from the database, not from the row the list holds; an empty text is
// passed as the fallback.
QString filterValue(const QString& field, qint32 key) {
    return CStrErrorless(DLookUp(field,
                                 QStringLiteral("SELECT * FROM FILTER WHERE FIKEY=") + QString::number(key),
                                 globalDatabase, Variant(QString())));
}

} // namespace

comFilterDialog::comFilterDialog(QWidget* parent)
    : comRecordListDialog(parent, QStringLiteral("comFilterDialog"), QStringLiteral("Filterliste"), 1500) {
    makeChooserList(QStringLiteral("Filter"), QStringLiteral("AUSWAHL"));
    setKeyColumn(QStringLiteral("FIKEY"));

    fraAnzeige = new QGroupBox(this);
    fraAnzeige->setObjectName(QStringLiteral("fraAnzeige"));
    auto* options = new QHBoxLayout(fraAnzeige);
    const QString captions[3] = {QStringLiteral("nur &eigene Filter"),
                                 QStringLiteral("nur &mitgelieferte Filter"),
                                 QStringLiteral("&alles anzeigen")};
    // The index is at once the option's place, m_mode and the stored setting, so reordering the
    // captions would change what a saved 0, 1 or 2 shows.
    for (int i = 0; i < 3; ++i) {
        optAnzeige[i] = new QRadioButton(captions[i], fraAnzeige);
        optAnzeige[i]->setObjectName(QStringLiteral("optAnzeige") + QString::number(i));
        options->addWidget(optAnzeige[i]);
        connect(optAnzeige[i], &QRadioButton::clicked, this, [this, i] { optAnzeigeClick(i); });
    }

    cmdNeu = makeButton("cmdNeu", QStringLiteral("&Neu"), [this] { cmdNeuClick(); });
    cmdAendern = makeButton("cmdAendern", QStringLiteral("&Ändern"), [this] { cmdAendernClick(); });
    cmdLoeschen = makeButton("cmdLoeschen", QStringLiteral("&Löschen"), [this] { cmdLoeschenClick(); });
    cmdOK = makeButton("cmdOK", QStringLiteral("&Filter anwenden"), [this] { cmdOKClick(); });
    cmdNoFilter = makeButton("cmdNoFilter", QStringLiteral("&Ohne Filter"), [this] { cmdNoFilterClick(); });
    // Escape and the close box reject as well; the cancel flag stays set either way.
    cmdCancel = makeButton("cmdCancel", QStringLiteral("Abbrechen"), [this] { reject(); });
    cmdOK->setDefault(true);
    layOutBelow(fraAnzeige, {cmdNeu, cmdAendern, cmdLoeschen}, {cmdOK, cmdNoFilter, cmdCancel}, nullptr,
                true);
    setKeyActions([this] { cmdNeuClick(); }, [this] { cmdLoeschenClick(); });
    connect(dbgListe, &QTableView::doubleClicked, this, &comFilterDialog::cmdOKClick);
}

// Must run before the dialog is shown, since load queries with m_tablename. It is needed again
// before a second showing: load clears the two result texts but leaves m_canceled alone.
void comFilterDialog::constructor(const QString& l_tablename) {
    m_tablename = l_tablename;
    whereClause.clear();
    filterName.clear();
    m_canceled = true;
}

void comFilterDialog::load() {
    int mode = CLngErrorless(Variant(GetSetting(QCoreApplication::applicationName(), QStringLiteral("Global"),
                                                QStringLiteral("AnzeigeFilter"), QStringLiteral("2"))));
    // A stored value that names no option shows all filters, as the default does.
    if (mode < 0 || mode > 2) mode = 2;
    optAnzeige[mode]->setChecked(true);
    // setChecked does not emit clicked, so the handler is called directly; it fills the list and
    // writes the mode back, which turns a stored 7 into 2.
    optAnzeigeClick(mode);
    whereClause.clear();
    filterName.clear();
}

void comFilterDialog::optAnzeigeClick(int index) {
    m_mode = index;
    SaveSetting(QCoreApplication::applicationName(), QStringLiteral("Global"),
                QStringLiteral("AnzeigeFilter"), QString::number(index));
    updateFilterliste();
}

void comFilterDialog::updateFilterliste() {
    QString statement =
        QStringLiteral("SELECT * FROM FILTER WHERE [TABLENAME]=") + dao::sqlQuote(m_tablename);
    // Of the keys 12 and 1000, mode 0 keeps 1000, mode 1 keeps 12, and mode 2 adds no key test and
    // shows both.
    if (m_mode == 0)
        statement += QStringLiteral(" AND FIKEY > 999 ORDER BY AUSWAHL");
    else if (m_mode == 1)
        statement += QStringLiteral(" AND FIKEY < 999 ORDER BY AUSWAHL");
    else
        statement += QStringLiteral(" ORDER BY AUSWAHL");
    reopen(statement, 0, QStringLiteral("comFilterDialog.updateFilterliste"));
}

void comFilterDialog::selectFilter(qint32 fikey) {
    findKey(fikey);
}

// Stays open without a result when no row is current, the condition is empty or the translation
// comes back empty, which is what the criteria dialog returns on cancel. The public results are
// set only after these tests, so an attempt that stops early leaves them as they were.
void comFilterDialog::cmdOKClick() {
    const qint32 key = currentKey();
    if (key == 0) return;
    const QString condition = filterValue(QStringLiteral("WHERE"), key);
    if (IsEmptyOrNull(Variant(condition))) return;
    const QString translated = prgKomfortfilterTranslate(condition, this);
    if (IsEmptyOrNull(Variant(translated))) return;
    whereClause = translated;
    filterName = filterValue(QStringLiteral("AUSWAHL"), key);
    m_canceled = false;
    accept();
}

void comFilterDialog::cmdNoFilterClick() {
    whereClause.clear();
    filterName.clear();
    // The flag is what tells this choice from a cancel, since the condition is empty in both
    // cases.
    m_canceled = false;
    accept();
}

void comFilterDialog::cmdAendernClick() {
    const qint32 key = currentKey();
    // The notice informs but does not stop: once it is closed, the properties open for a delivered
    // filter too.
    if (isDelivered(key)) showMessage(delivered, msgInformation);
    if (key != 0) comFilterEdit(key);
}

void comFilterDialog::cmdLoeschenClick() {
    const qint32 key = currentKey();
    // A delivered filter brings two messages, this notice and then the question in
    // comFilterDelete, where the user can still keep it.
    if (isDelivered(key)) showMessage(delivered, msgInformation);
    if (key != 0) comFilterDelete(key, true);
}

// Offers a copy only when the current row has a name; No is the default button and leads to an
// empty new filter.
void comFilterDialog::cmdNeuClick() {
    const qint32 key = currentKey();
    const Variant name = currentValue(QStringLiteral("AUSWAHL"));
    if (key != 0 && !IsEmptyOrNull(name) &&
        showMessage(
            msgText(QStringLiteral("Für den neuen Filter den aktuell markierten Filter '$0' kopieren?"),
                    {name}),
            msgYesNo | msgQuestion | msgDefaultButton2) == ansYes) {
        qint32 copy = 0;
        try {
            if (!globalDatabase) throw RuntimeException(runtimeError(91));
            copy = copyRecord(globalDatabase, QStringLiteral("FILTER"), QStringLiteral("FIKEY"), key,
                              QStringLiteral("AUSWAHL"));
        } catch (...) {
            writeLog(errorLogLine(QStringLiteral("comFilterDialog.cmdNeu"), currentFailure()));
        }
        // A failed copy is logged and ends here, without going on to the empty new filter the user
        // did not ask for.
        if (copy <= 0) return;
        // The copy is already a stored row: the list marks it first, then its properties open, and
        // cancelling there keeps the copy.
        comFilterUpdateList(copy);
        comFilterEdit(copy);
        return;
    }
    comFilterNew(m_tablename);
}

} // namespace kivra
