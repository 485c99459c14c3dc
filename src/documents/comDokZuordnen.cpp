#include "documents/comDokZuordnen.h"

#include "common/comConvert.h"
#include "common/comForms.h"
#include "common/comHooks.h"
#include "common/comNurDeutsch.h"
#include "common/comOptionen.h"
#include "grids/comTDBGridLayoutUB.h"
#include "platform/grid/ArrayTableModel.h"
#include "platform/grid/KivGridView.h"
#include "shell_ui/comFormResizeController.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivra {

comDokZuordnen::comDokZuordnen(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("comDokZuordnen"));
    setWindowTitle(QStringLiteral("Dokument zuordnen"));
    setFormTag(this, QStringLiteral("Farbe:1"));
    registerForm(this);

    m_array = new ArrayTableModel({QStringLiteral("Key"), QStringLiteral("Dokument zuordnen...")}, this);
    dbgListe = new KivGridView(this);
    dbgListe->setObjectName(QStringLiteral("dbgListe"));
    dbgListe->setTwipsPerPixel(currentTwipsPerPixel());
    dbgListe->setRows(m_array);
    dbgListe->setMarksMode(0);
    dbgListe->setMarqueeStyle(3);
    dbgListe->verticalHeader()->hide();
    dbgListe->horizontalHeader()->setStretchLastSection(true);
    dbgListe->setColumnWidthTwips(0, 600);
    dbgListe->setColumnWidthTwips(1, 3600);
    // A click on a column header selects nothing: the kinds keep the product's order.
    dbgListe->horizontalHeader()->setSectionsClickable(false);
    dbgListe->setMinimumSize(designPixels(4800), designPixels(1800));

    cmdOK = new QPushButton(QStringLiteral("Zuordnen"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    setEnterRule(cmdCancel);
    for (QPushButton* b : {cmdOK, cmdCancel})
        b->setMinimumSize(designPixels(1200), designPixels(375));

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(dbgListe);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);

    connect(cmdOK, &QPushButton::clicked, this, &comDokZuordnen::assign);
    connect(cmdCancel, &QPushButton::clicked, this, &comDokZuordnen::reject);
    connect(dbgListe, &QTableView::doubleClicked, this, &comDokZuordnen::assign);
    connect(dbgListe->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &comDokZuordnen::updateButtons);

    auto* resizer = new comFormResizeController(this);
    resizer->loadInitialValues(this, nullptr, comOptScaleFactor(-1), true);
    m_layout = std::make_unique<comTDBGridLayoutUB>();
    m_layout->Init(dbgListe, QStringLiteral("DokumentZuordnenListe"));
    m_layout->loadColumnSize(QStringLiteral("Liste"));
    fillTargetList();
    comSetLocals(this, true);
}

comDokZuordnen::~comDokZuordnen() = default;

int comDokZuordnen::rowCount() const {
    return m_array->rowCount();
}

int comDokZuordnen::rowOfBookmark(const Variant& bookmark) const {
    if (bookmark.isNull()) return -1;
    return CLngErrorless(bookmark);
}

QString comDokZuordnen::cell(int row, int column) const {
    if (row < 1 || row > rowCount()) return QString();
    return CStrErrorless(m_array->value(row - 1, column));
}

Variant comDokZuordnen::gridBookmark() const {
    const QModelIndex current = dbgListe->currentIndex();
    if (!current.isValid()) return Variant::null();
    return Variant::fromLong(current.row() + 1);
}

void comDokZuordnen::setGridBookmark(int row) {
    if (row < 1 || row > rowCount()) {
        dbgListe->setCurrentIndex(QModelIndex());
        return;
    }
    dbgListe->setCurrentIndex(dbgListe->model()->index(row - 1, 0));
}

void comDokZuordnen::fillTargetList() {
    QList<QStringList> targets;
    callHook(hooks().assignTargets, "assignTargets", targets);
    std::vector<std::vector<Variant>> rows;
    for (const QStringList& pair : targets)
        rows.push_back({Variant(pair.value(0)), Variant(pair.value(1))});
    m_array->setRows(std::move(rows));
    // The first kind is current at once, so "Zuordnen" takes it even before the user clicked.
    setGridBookmark(1);
    updateButtons();
}

void comDokZuordnen::updateButtons() {
    cmdOK->setEnabled(rowCount() > 0);
}

void comDokZuordnen::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_firstShow.runWhenShown(this, [this] { activated(); });
}

void comDokZuordnen::activated() {
    if (rowCount() == 0)
        reject();
    else if (rowCount() == 1)
        assign();
}

void comDokZuordnen::takeSelection() {
    int row = -1;
    try {
        row = rowOfBookmark(gridBookmark());
    } catch (...) {
        row = -1;
    }
    if (row < 0) {
        row = 0;
        setGridBookmark(0);
    } else if (row > rowCount()) {
        row = rowCount();
        setGridBookmark(row);
    }
    if (row != 0 && !IsEmptyOrNull(Variant(cell(row, 1)))) {
        m_keytype = cell(row, 0);
        m_key = callHook(hooks().pickKey, "pickKey", qint32(0), cell(row, 1), QString(), QString(), m_keytype,
                         qint32(0));
    } else {
        m_keytype.clear();
        m_key = 0;
    }
}

void comDokZuordnen::assign() {
    takeSelection();
    m_wasCanceled = false;
    accept();
}

void comDokZuordnen::reject() {
    // "Abbrechen" and Escape: nothing is chosen.
    m_keytype.clear();
    m_key = 0;
    m_wasCanceled = true;
    QDialog::reject();
}

void comDokZuordnen::closeEvent(QCloseEvent* event) {
    // The close box chooses nothing either, but is no cancel: the caller then reads key 0.
    if (isVisible()) QDialog::done(QDialog::Rejected);
    event->accept();
}

void comDokZuordnen::done(int result) {
    if (!m_unloaded) {
        m_unloaded = true;
        m_layout->saveColumnSize(QStringLiteral("Liste"));
    }
    QDialog::done(result);
}

} // namespace kivra
