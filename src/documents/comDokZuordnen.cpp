#include "documents/comDokZuordnen.h"

#include "common/comConvert.h"
#include "common/comForms.h"
#include "common/comHooks.h"
#include "platform/grid/ArrayTableModel.h"

#include <QCloseEvent>
#include <QItemSelectionModel>
#include <QPushButton>

namespace kivra {

comDokZuordnen::comDokZuordnen(QWidget* parent)
    : comRecordListDialog(parent, QStringLiteral("comDokZuordnen"), QStringLiteral("Dokument zuordnen"),
                          1200) {
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    m_array = new ArrayTableModel({QStringLiteral("Key"), QStringLiteral("Dokument zuordnen...")}, this);
    QList<KivGridColumn> columns;
    for (int i = 0; i < 2; ++i) {
        KivGridColumn column;
        column.caption = column.dataField = m_array->fieldNames().at(i);
        column.width = i == 0 ? 600 : 3600;
        columns << column;
    }
    // The kinds keep the product's order: a click on a heading selects nothing.
    makeColumnList(columns, 4800, m_array);
    dbgListe->setMarksMode(0);
    dbgListe->setMarqueeStyle(3);
    dbgListe->setMinimumSize(designPixels(4800), designPixels(1800));

    cmdOK = comDialogForm::makeButton(
        "cmdOK", QStringLiteral("Zuordnen"), 1200, [this] { assign(); }, Role::Default);
    cmdCancel = makeButton("cmdCancel", QStringLiteral("Abbrechen"), {});
    layOutBelow(nullptr, {}, {cmdOK, cmdCancel});

    connect(dbgListe, &QTableView::doubleClicked, this, &comDokZuordnen::assign);
    connect(dbgListe->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &comDokZuordnen::updateButtons);

    // The stored widths are read after scaling, and before the first show: the caller may look.
    setSettingsSection(QStringLiteral("DokumentZuordnenListe"), QStringLiteral("Liste"));
    scaleNow();
    makeLayoutNow();
    fillTargetList();
}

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
    setCurrentRow(0);
    updateButtons();
}

void comDokZuordnen::updateButtons() {
    cmdOK->setEnabled(rowCount() > 0);
}

void comDokZuordnen::showEvent(QShowEvent* event) {
    comRecordListDialog::showEvent(event);
    m_firstShow.runWhenShown(this, [this] { activated(); });
}

void comDokZuordnen::activated() {
    if (rowCount() == 0)
        reject();
    else if (rowCount() == 1)
        assign();
}

void comDokZuordnen::takeSelection() {
    const int row = currentRow();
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
    comRecordListDialog::reject();
}

void comDokZuordnen::closeEvent(QCloseEvent* event) {
    // The close box chooses nothing either, but is no cancel: the caller then reads key 0.
    if (isVisible()) QDialog::done(QDialog::Rejected);
    event->accept();
}

} // namespace kivra
