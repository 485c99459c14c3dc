#include "documents/comDokZuordnen.h"

#include "common/comConvert.h"
#include "common/comForms.h"
#include "common/comHooks.h"
#include "grids/comTDBGridLayoutUB.h"
#include "platform/grid/ArrayTableModel.h"
#include "platform/grid/KivGridView.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivra {

comDokZuordnen::comDokZuordnen(QWidget* parent)
    : comDialogForm(parent, QStringLiteral("comDokZuordnen"), QStringLiteral("Farbe:1"),
                    dialogFlags | Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(QStringLiteral("Dokument zuordnen"));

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

    cmdOK = makeButton(
        "cmdOK", QStringLiteral("Zuordnen"), 1200, [this] { assign(); }, Role::Default);
    cmdCancel = makeButton("cmdCancel", QStringLiteral("Abbrechen"), 1200, {}, Role::Cancel);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(dbgListe);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);

    connect(dbgListe, &QTableView::doubleClicked, this, &comDokZuordnen::assign);
    connect(dbgListe->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &comDokZuordnen::updateButtons);

    // The stored widths are read after scaling, and before the first show: the caller may look.
    scaleNow();
    m_layout = std::make_unique<comTDBGridLayoutUB>();
    m_layout->Init(dbgListe, QStringLiteral("DokumentZuordnenListe"));
    m_layout->loadColumnSize(QStringLiteral("Liste"));
    fillTargetList();
}

comDokZuordnen::~comDokZuordnen() = default;

int comDokZuordnen::rowCount() const {
    return m_array->rowCount();
}

QString comDokZuordnen::cell(int row, int column) const {
    return CStrErrorless(m_array->value(row, column));
}

void comDokZuordnen::fillTargetList() {
    QList<QStringList> targets;
    callHook(hooks().assignTargets, "assignTargets", targets);
    std::vector<std::vector<Variant>> rows;
    for (const QStringList& pair : targets)
        rows.push_back({Variant(pair.value(0)), Variant(pair.value(1))});
    m_array->setRows(std::move(rows));
    // The first kind is current at once, so "Zuordnen" takes it even before the user clicked.
    dbgListe->setCurrentIndex(m_array->index(0, 0));
    updateButtons();
}

void comDokZuordnen::updateButtons() {
    cmdOK->setEnabled(rowCount() > 0);
}

void comDokZuordnen::showEvent(QShowEvent* event) {
    comDialogForm::showEvent(event);
    m_firstShow.runWhenShown(this, [this] { activated(); });
}

void comDokZuordnen::activated() {
    if (rowCount() == 0)
        reject();
    else if (rowCount() == 1)
        assign();
}

void comDokZuordnen::takeSelection() {
    const QModelIndex current = dbgListe->currentIndex();
    const int row = current.isValid() && current.row() < rowCount() ? current.row() : -1;
    if (row >= 0 && !IsEmptyOrNull(Variant(cell(row, 1)))) {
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
    comDialogForm::reject();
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
    comDialogForm::done(result);
}

} // namespace kivra
