#include "selection/comFilterDialog.h"

#include "common/comControls.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comNurDeutsch.h"
#include "common/comOptionen.h"
#include "common/comRegistry.h"
#include "common/comSystemError.h"
#include "grids/comGridActions.h"
#include "grids/comTDBGridLayoutUB.h"
#include "grids/comTDBGridSelController.h"
#include "platform/dao/Recordset.h"
#include "platform/grid/KivGridView.h"
#include "platform/grid/RecordsetTableModel.h"
#include "selection/comFilter.h"
#include "selection/prgKomfortfilter.h"
#include "shell_ui/comFormResizeController.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kivra {

namespace {

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumSize(designPixels(1500), designPixels(375));
    b->setAutoDefault(false);
    return b;
}

const QString delivered = QStringLiteral(
    "Dieser Filter wird im Produkt mitgeliefert. Eine Änderung oder Löschung wirkt sich also nur bis zum "
    "nächsten Update aus. Empfehlung: teilen Sie uns Ihren Änderungswunsch mit oder erstellen Sie einen "
    "eigenen "
    "Filter!");

bool isDelivered(qint32 key) {
    return key >= 1 && key <= 998;
}

QString filterValue(const QString& field, qint32 key) {
    return CStrErrorless(DLookUp(field,
                                 QStringLiteral("SELECT * FROM FILTER WHERE FIKEY=") + QString::number(key),
                                 globalDatabase, Variant(QString())));
}

} // namespace

comFilterDialog::comFilterDialog(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("comFilterDialog"));
    setWindowTitle(QStringLiteral("Filterliste"));
    setFormTag(this, QStringLiteral("Farbe:1"));
    registerForm(this);

    m_rows = new RecordsetTableModel(this);
    dbgListe = makeChooserGrid(this, m_rows, QStringLiteral("Filter"), QStringLiteral("AUSWAHL"));
    dbgListe->setKeyDownHandler([this](QKeyEvent* event) { return gridKeyDown(event); });

    fraAnzeige = new QGroupBox(this);
    fraAnzeige->setObjectName(QStringLiteral("fraAnzeige"));
    auto* options = new QHBoxLayout(fraAnzeige);
    const QString captions[3] = {QStringLiteral("nur &eigene Filter"),
                                 QStringLiteral("nur &mitgelieferte Filter"),
                                 QStringLiteral("&alles anzeigen")};
    for (int i = 0; i < 3; ++i) {
        optAnzeige[i] = new QRadioButton(captions[i], fraAnzeige);
        optAnzeige[i]->setObjectName(QStringLiteral("optAnzeige") + QString::number(i));
        options->addWidget(optAnzeige[i]);
        connect(optAnzeige[i], &QRadioButton::clicked, this, [this, i] { optAnzeigeClick(i); });
    }

    cmdNeu = makeButton(this, "cmdNeu", QStringLiteral("&Neu"));
    cmdAendern = makeButton(this, "cmdAendern", QStringLiteral("&Ändern"));
    cmdLoeschen = makeButton(this, "cmdLoeschen", QStringLiteral("&Löschen"));
    cmdOK = makeButton(this, "cmdOK", QStringLiteral("&Filter anwenden"));
    cmdNoFilter = makeButton(this, "cmdNoFilter", QStringLiteral("&Ohne Filter"));
    cmdCancel = makeButton(this, "cmdCancel", QStringLiteral("Abbrechen"));
    cmdOK->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(dbgListe);
    layout->addWidget(fraAnzeige);
    auto* keep = new QHBoxLayout;
    for (QPushButton* b : {cmdNeu, cmdAendern, cmdLoeschen})
        keep->addWidget(b);
    keep->addStretch();
    layout->addLayout(keep);
    auto* close = new QHBoxLayout;
    for (QPushButton* b : {cmdOK, cmdNoFilter, cmdCancel})
        close->addWidget(b);
    layout->addLayout(close);

    connect(cmdNeu, &QPushButton::clicked, this, &comFilterDialog::cmdNeuClick);
    connect(cmdAendern, &QPushButton::clicked, this, &comFilterDialog::cmdAendernClick);
    connect(cmdLoeschen, &QPushButton::clicked, this, &comFilterDialog::cmdLoeschenClick);
    connect(cmdOK, &QPushButton::clicked, this, &comFilterDialog::cmdOKClick);
    connect(cmdNoFilter, &QPushButton::clicked, this, &comFilterDialog::cmdNoFilterClick);
    // Escape and the close box reject as well; the cancel flag stays set either way.
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(dbgListe, &QTableView::doubleClicked, this, &comFilterDialog::cmdOKClick);
}

comFilterDialog::~comFilterDialog() {
    // The grid and the search let go of the rows before the recordset under them closes.
    if (m_selController) m_selController->destructor();
    dbgListe->setRows(nullptr);
    m_rows->setRecordset(nullptr);
    if (m_rs) {
        try {
            m_rs->Close();
        } catch (...) {
            // Closing a recordset of a database closed meanwhile: nothing is left to release.
        }
    }
}

void comFilterDialog::constructor(const QString& l_tablename) {
    m_tablename = l_tablename;
    whereClause.clear();
    filterName.clear();
    m_canceled = true;
}

void comFilterDialog::setVisible(bool visible) {
    // Loaded when first shown: the caller's constructor call comes before.
    m_firstShow.run(visible, [this] { formLoad(); });
    QDialog::setVisible(visible);
}

void comFilterDialog::formLoad() {
    auto* resizer = new comFormResizeController(this);
    resizer->loadInitialValues(this, nullptr, comOptScaleFactor(-1), true);
    m_layout = std::make_unique<comTDBGridLayoutUB>();
    m_layout->Init(dbgListe, QStringLiteral("Referenzdaten"));
    comSetLocals(this, true);
    int mode = CLngErrorless(Variant(GetSetting(QCoreApplication::applicationName(), QStringLiteral("Global"),
                                                QStringLiteral("AnzeigeFilter"), QStringLiteral("2"))));
    // A stored value that names no option shows all filters, as the default does.
    if (mode < 0 || mode > 2) mode = 2;
    optAnzeige[mode]->setChecked(true);
    optAnzeigeClick(mode);
    whereClause.clear();
    filterName.clear();
}

void comFilterDialog::optAnzeigeClick(int index) {
    m_mode = index;
    SaveSetting(QCoreApplication::applicationName(), QStringLiteral("Global"),
                QStringLiteral("AnzeigeFilter"), QString::number(index));
    loadList();
}

void comFilterDialog::updateFilterliste() {
    loadList();
}

void comFilterDialog::loadList() {
    int position = m_loaded ? currentRow() : 0;
    m_rows->setRecordset(nullptr);
    if (m_rs) {
        try {
            m_rs->Close();
        } catch (...) {
            // A recordset that will not close is dropped all the same.
        }
        m_rs.reset();
    }
    QString statement =
        QStringLiteral("SELECT * FROM FILTER WHERE [TABLENAME]=") + dao::sqlQuote(m_tablename);
    if (m_mode == 0)
        statement += QStringLiteral(" AND FIKEY > 999 ORDER BY AUSWAHL");
    else if (m_mode == 1)
        statement += QStringLiteral(" AND FIKEY < 999 ORDER BY AUSWAHL");
    else
        statement += QStringLiteral(" ORDER BY AUSWAHL");
    try {
        if (!globalDatabase) throw RuntimeException(runtimeError(91));
        m_rs = globalDatabase->OpenRecordset(statement, dao::dbOpenSnapshot);
        m_rows->setRecordset(m_rs);
    } catch (...) {
        writeLog(errorLogLine(QStringLiteral("comFilterDialog.updateFilterliste"), currentFailure()));
    }
    const int count = m_rows->rowCount();
    if (position == -1 || position >= count) position = count - 1;
    if (position >= 0) setCurrentRow(position);
    if (!m_selController)
        m_selController = new comTDBGridSelController(dbgListe, m_rows, nullptr, this);
    else
        m_selController->recordsetChanged();
    m_loaded = true;
}

int comFilterDialog::currentRow() const {
    const QModelIndex current = dbgListe->currentIndex();
    return current.isValid() && current.row() < m_rows->rowCount() ? current.row() : -1;
}

void comFilterDialog::setCurrentRow(int row) {
    dbgListe->setCurrentIndex(dbgListe->model()->index(row, 0));
}

qint32 comFilterDialog::currentKey() const {
    const int row = currentRow();
    if (row < 0) return 0;
    return CLngErrorless(m_rows->value(row, m_rows->fieldIndex(QStringLiteral("FIKEY"))));
}

bool comFilterDialog::gridKeyDown(QKeyEvent* event) {
    if (m_selController && m_selController->handleKeyDown(event)) return true;
    const int code = vbKeyCode(event->key());
    if (code == 45) {
        cmdNeuClick();
        return true;
    }
    if (code == 46) {
        cmdLoeschenClick();
        return true;
    }
    return false;
}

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
    m_canceled = false;
    accept();
}

void comFilterDialog::cmdAendernClick() {
    const qint32 key = currentKey();
    if (isDelivered(key)) showMessage(delivered, msgInformation);
    if (key != 0) comFilterEdit(key);
}

void comFilterDialog::cmdLoeschenClick() {
    const qint32 key = currentKey();
    if (isDelivered(key)) showMessage(delivered, msgInformation);
    if (key != 0) comFilterDelete(key, true);
}

void comFilterDialog::cmdNeuClick() {
    const qint32 key = currentKey();
    const int row = currentRow();
    const Variant name =
        row >= 0 ? m_rows->value(row, m_rows->fieldIndex(QStringLiteral("AUSWAHL"))) : Variant::null();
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
        if (copy <= 0) return;
        comFilterUpdateList(copy);
        comFilterEdit(copy);
        return;
    }
    comFilterNew(m_tablename);
}

} // namespace kivra
