#include "printing/comPrinterDefListe.h"

#include "common/comConvert.h"
#include "common/comDatabaseHandles.h"
#include "common/comLogFile.h"
#include "common/comNurDeutsch.h"
#include "common/comOptionen.h"
#include "common/comSystemError.h"
#include "grids/comGridActions.h"
#include "grids/comTDBGridLayoutUB.h"
#include "grids/comTDBGridSelController.h"
#include "platform/dao/Recordset.h"
#include "platform/grid/KivGridView.h"
#include "platform/grid/RecordsetTableModel.h"
#include "printing/comPrinterDef.h"
#include "shell_ui/comFormResizeController.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivra {

namespace {

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumSize(designPixels(1200), designPixels(375));
    b->setAutoDefault(false);
    return b;
}

} // namespace

comPrinterDefListe::comPrinterDefListe(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("comPrinterDefListe"));
    setWindowTitle(QStringLiteral("Drucker-Definitionen..."));
    setFormTag(this, QStringLiteral("Farbe:1"));
    registerForm(this);

    m_rows = new RecordsetTableModel(this);
    dbgListe = makeChooserGrid(this, m_rows, QStringLiteral("Name"), QStringLiteral("NAME"));
    dbgListe->setKeyDownHandler([this](QKeyEvent* event) { return gridKeyDown(event); });

    cmdNeu = makeButton(this, "cmdNeu", QStringLiteral("&Neu"));
    cmdAendern = makeButton(this, "cmdAendern", QStringLiteral("&Ändern"));
    cmdLoeschen = makeButton(this, "cmdLoeschen", QStringLiteral("&Löschen"));
    cmdOK = makeButton(this, "cmdOK", QStringLiteral("OK"));
    cmdCancel = makeButton(this, "cmdCancel", QStringLiteral("Schliessen"));
    cmdAendern->setDefault(true);
    cmdOK->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(dbgListe);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdNeu, cmdAendern, cmdLoeschen})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);

    connect(cmdNeu, &QPushButton::clicked, this, &comPrinterDefListe::neu);
    connect(cmdAendern, &QPushButton::clicked, this, &comPrinterDefListe::aendern);
    connect(cmdLoeschen, &QPushButton::clicked, this, &comPrinterDefListe::loeschen);
    connect(cmdOK, &QPushButton::clicked, this, &comPrinterDefListe::ok);
    connect(cmdCancel, &QPushButton::clicked, this, &comPrinterDefListe::cancel);
    connect(dbgListe, &QTableView::doubleClicked, this, [this] { m_selectMode ? ok() : aendern(); });
}

comPrinterDefListe::~comPrinterDefListe() {
    // The grid lets go of its rows before the recordset under them closes.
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

void comPrinterDefListe::constructor(qint32 l_printdef, bool l_selectMode) {
    printdef = l_printdef;
    m_selectMode = l_selectMode;
}

void comPrinterDefListe::setVisible(bool visible) {
    // Loaded when first shown: the caller's constructor call comes before.
    m_firstShow.run(visible, [this] { formLoad(); });
    QDialog::setVisible(visible);
}

void comPrinterDefListe::formLoad() {
    auto* resizer = new comFormResizeController(this);
    resizer->loadInitialValues(this, nullptr, comOptScaleFactor(-1), true);
    m_layout = std::make_unique<comTDBGridLayoutUB>();
    m_layout->Init(dbgListe, QStringLiteral("Referenzdaten"));
    comSetLocals(this, true);
    loadList();
    if (m_selectMode) {
        if (printdef > 0) {
            const int field = m_rows->fieldIndex(QStringLiteral("PRINTDEF"));
            for (int row = 0; row < m_rows->rowCount(); ++row) {
                if (CLngErrorless(m_rows->value(row, field)) == printdef) {
                    setCurrentRow(row);
                    break;
                }
            }
        }
        cmdOK->show();
        cmdAendern->setDefault(false);
        cmdOK->setDefault(true);
        cmdCancel->setText(QStringLiteral("&Abbrechen"));
        cmdLoeschen->hide();
    }
}

void comPrinterDefListe::updatePrinterDefListe() {
    loadList();
}

void comPrinterDefListe::loadList() {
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
    try {
        if (!globalDatabase) throw RuntimeException(runtimeError(91));
        m_rs = globalDatabase->OpenRecordset(QStringLiteral("SELECT * FROM PRINTDEF ORDER BY NAME"),
                                             dao::dbOpenSnapshot);
        m_rows->setRecordset(m_rs);
    } catch (...) {
        writeLog(errorLogLine(QStringLiteral("comPrinterDefListe.loadList"), currentFailure()));
    }
    const int count = m_rows->rowCount();
    if (position == -1 || position >= count) position = count - 1;
    if (position >= 0) setCurrentRow(position);
    if (!m_selController) m_selController = new comTDBGridSelController(dbgListe, m_rows, nullptr, this);
    m_loaded = true;
}

int comPrinterDefListe::currentRow() const {
    const QModelIndex current = dbgListe->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void comPrinterDefListe::setCurrentRow(int row) {
    dbgListe->setCurrentIndex(dbgListe->model()->index(row, 0));
}

qint32 comPrinterDefListe::currentKey() const {
    const int row = currentRow();
    if (row < 0) return 0;
    return CLngErrorless(m_rows->value(row, m_rows->fieldIndex(QStringLiteral("PRINTDEF"))));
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
    printdef = 0;
}

void comPrinterDefListe::ok() {
    printdef = currentKey();
    if (printdef > 0) accept();
}

void comPrinterDefListe::cancel() {
    printdef = 0;
    reject();
}

bool comPrinterDefListe::gridKeyDown(QKeyEvent* event) {
    if (event->key() == Qt::Key_Insert) {
        neu();
        return true;
    }
    if (event->key() == Qt::Key_Delete) {
        loeschen();
        return true;
    }
    return false;
}

void comPrinterDefListe::keyPressEvent(QKeyEvent* event) {
    // Escape is the cancel button; the close box alone leaves printdef as it is.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cmdCancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace kivra
