#include "database/comKarteiListe.h"

#include "common/comConvert.h"
#include "common/comFolders.h"
#include "common/comForms.h"
#include "common/comMessage.h"
#include "database/comKartei.h"
#include "platform/grid/ArrayTableModel.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>

namespace kivra {

namespace {

// Whether an entry's folder, as stored, names the folder.
bool sameFolder(const QString& stored, const QString& folder) {
    if (IsEmptyOrNull(stored) || IsEmptyOrNull(folder)) return false;
    const auto clean = [](const QString& path) {
        return QDir::cleanPath(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
    };
    return clean(expandPlaceholdersWithoutCreating(stored)) == clean(folder);
}

} // namespace

comKarteiListe::comKarteiListe(QWidget* parent)
    : comRecordListDialog(parent, QStringLiteral("comKarteiListe"), QStringLiteral("Kartei wählen..."),
                          1050) {
    m_array =
        new ArrayTableModel({QStringLiteral("Nr."), QStringLiteral("Name"), QStringLiteral("Ordner")}, this);
    QList<KivGridColumn> columns;
    for (const QString& field : m_array->fieldNames()) {
        KivGridColumn column;
        column.caption = column.dataField = field;
        columns << column;
    }
    columns[0].width = 500;
    columns[1].width = 1800;
    // The entries stay in the order of their numbers: a click on a heading does nothing.
    makeColumnList(columns, 6105, m_array);
    dbgKarteiliste = dbgListe;
    dbgKarteiliste->setObjectName(QStringLiteral("dbgKarteiliste"));
    // One entry is chosen, none marked: the current row shows in the current-row colours.
    dbgKarteiliste->setMarksMode(0);
    dbgKarteiliste->setMarqueeStyle(3);

    cmdNeu = makeButton("cmdNeu", QStringLiteral("&Neu"), [this] { neu(); });
    cmdDetails = makeButton("cmdDetails", QStringLiteral("&Ändern"), [this] { details(); });
    cmdLoeschen = makeButton("cmdLoeschen", QStringLiteral("&Löschen"), [this] { loeschen(); });
    cmdOK = comDialogForm::makeButton(
        "cmdOK", QStringLiteral("Öffnen"), 1050, [this] { oeffnen(); }, Role::Default);
    cmdCancel = makeButton("cmdCancel", QStringLiteral("Abbrechen"), {});
    cmdDetails->setProperty("tag", QStringLiteral("2"));
    for (QPushButton* b : {cmdOK, cmdCancel})
        b->setProperty("tag", QStringLiteral("3"));

    // Rows as high as their text needs, and the grid high enough for every entry the card
    // index can hold: the list never scrolls. The window keeps the size the layout gives it.
    dbgKarteiliste->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dbgKarteiliste->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layOutBelow(nullptr, {cmdNeu, cmdDetails, cmdLoeschen}, {cmdOK, cmdCancel});

    connect(dbgKarteiliste, &QTableView::doubleClicked, this, &comKarteiListe::oeffnen);
    connect(dbgKarteiliste->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &comKarteiListe::updateButtons);
    connect(m_array, &QAbstractItemModel::modelReset, this, &comKarteiListe::updateButtons);
    setKeyActions({}, [this] { loeschen(); });

    // The entries are listed at once, in the grid fitted to the scaled font.
    setSettingsSection(QStringLiteral("KarteiListe"), QStringLiteral("Liste"));
    scaleNow();
    fitGridToEntries();
    makeLayoutNow();
    fillKarteiList();
    // The entry of the data folder open now is the one the user comes from. A folder open that
    // no entry names leaves no entry current: Return then opens none the user did not choose.
    if (!IsEmptyOrNull(dataFolder) &&
        !selectEntry([](int, const QString& folder) { return sameFolder(folder, dataFolder); }))
        dbgKarteiliste->setCurrentIndex(QModelIndex());
}

bool comKarteiListe::selectEntry(const std::function<bool(int row, const QString& folder)>& wanted) {
    for (int row = 1; row <= rowCount(); ++row) {
        if (!wanted(row, cell(row, 2))) continue;
        setCurrentRow(row - 1);
        return true;
    }
    return false;
}

void comKarteiListe::fitGridToEntries() {
    // After the form's font is final: the rows follow it.
    QHeaderView* rows = dbgKarteiliste->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(dbgKarteiliste->fontMetrics().height() + 6);
    const int frame = 2 * dbgKarteiliste->frameWidth();
    const int height = dbgKarteiliste->horizontalHeader()->sizeHint().height() +
                       karteiMaxEntries * rows->defaultSectionSize();
    dbgKarteiliste->setMinimumSize(designPixels(6105), qMax(designPixels(2475), height + frame));
}

QString comKarteiListe::getOrdner() const {
    return karteiFolderWithSeparator(m_folder);
}

int comKarteiListe::rowCount() const {
    return m_array->rowCount();
}

int comKarteiListe::columnCount() const {
    return m_array->columnCount() - 1;
}

QString comKarteiListe::cell(int row, int column) const {
    if (row < 1 || row > rowCount()) return QString();
    return m_array->value(row - 1, column).toString();
}

void comKarteiListe::fillKarteiList() {
    const int before = currentRow() + 1;
    std::vector<std::vector<Variant>> rows;
    for (int i = 1; i <= karteiMaxEntries; ++i) {
        const QString number = karteiNumber(i);
        const QString name = karteiValue(number, QStringLiteral("Kartei"));
        const QString folder = karteiValue(number, QStringLiteral("Ordner"));
        if (IsEmptyOrNull(name) || IsEmptyOrNull(folder)) continue;
        rows.push_back({Variant(number), Variant(name), Variant(folder)});
    }
    m_array->setRows(std::move(rows));
    setCurrentRow(qMax(1, qMin(before, rowCount())) - 1);
    updateButtons();
}

int comKarteiListe::readKarteiSelection() {
    const int row = currentRow() + 1;
    if (row != 0 && !IsEmptyOrNull(cell(row, 1))) {
        m_number = cell(row, 0);
        m_folder = cell(row, 2);
    } else {
        m_number.clear();
        m_folder.clear();
    }
    return row;
}

void comKarteiListe::updateButtons() {
    const bool rows = rowCount() > 0;
    for (QPushButton* b : {cmdDetails, cmdLoeschen, cmdOK})
        b->setEnabled(rows);
}

void comKarteiListe::showEvent(QShowEvent* event) {
    comRecordListDialog::showEvent(event);
    // After the window is on screen, so the message stands over it.
    m_firstShow.runWhenShown(this, [this] { activated(); });
}

void comKarteiListe::activated() {
    if (rowCount() == 0) {
        showMessage(msgText(QStringLiteral("Keine Karteien definiert!")), msgInformation);
        reject();
    }
}

void comKarteiListe::neu() {
    QString number;
    if (IsEmptyOrNull(comKarteiNew(&number))) return;
    fillKarteiList();
    // The entry just made is the one the user opens next.
    selectEntry([this, &number](int row, const QString&) { return cell(row, 0) == number; });
}

void comKarteiListe::details() {
    readKarteiSelection();
    if (IsEmptyOrNull(m_number)) {
        QApplication::beep();
        return;
    }
    if (comKarteiEdit(m_number)) fillKarteiList();
}

void comKarteiListe::loeschen() {
    const int row = readKarteiSelection();
    if (row == 0) return;
    if (IsEmptyOrNull(m_number)) {
        QApplication::beep();
    } else if (cell(row, 1) == QLatin1String("Standard") && m_number == QLatin1String("01")) {
        showMessage(msgText(QStringLiteral("Die Standard-Kartei kann nicht gelöscht werden!")),
                    msgInformation);
    } else if (askYesNo(msgText(QStringLiteral("Die Kartei '$0' wirklich löschen?"), {cell(row, 1)}))) {
        comKarteiDelete(m_number);
        fillKarteiList();
    }
    if (rowCount() == 0) {
        showMessage(msgText(QStringLiteral("Keine Karteien definiert!")), msgInformation);
        reject();
    }
}

void comKarteiListe::oeffnen() {
    readKarteiSelection();
    m_canceled = false;
    accept();
}

void comKarteiListe::reject() {
    // Abbrechen, Escape and the close box alike: nothing is chosen.
    m_number.clear();
    m_folder.clear();
    m_canceled = true;
    comRecordListDialog::reject();
}

} // namespace kivra
