#include "grids/comTDBGridSelController.h"

#include "common/comMessage.h"

#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QTableView>

namespace kivra {

namespace {

bool confirmLongOperation() {
    return askYesNo(
        msgText(QStringLiteral("Diese Operation wird längere Zeit in Anspruch nehmen! Trotzdem fortfahren?")),
        ansNo);
}

struct Hourglass {
    Hourglass() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

comTDBGridSelController::comTDBGridSelController(QTableView* grid, QObject* parent)
    : QObject(parent), m_grid(grid) {}

void comTDBGridSelController::doMarkAll() {
    if (!m_grid || !m_grid->model() || !m_grid->selectionModel()) return;
    QAbstractItemModel* model = m_grid->model();
    // A model that fetches on demand holds every record only once it has fetched them all.
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    const int records = model->rowCount();
    if (records > 5000 && !confirmLongOperation()) return;
    if (records == 0 || model->columnCount() == 0) return;
    Hourglass hourglass;
    const QItemSelection all(model->index(0, 0), model->index(records - 1, model->columnCount() - 1));
    m_grid->selectionModel()->select(all, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void comTDBGridSelController::doUnmarkAll() {
    if (m_grid && m_grid->selectionModel()) m_grid->selectionModel()->clearSelection();
}

} // namespace kivra
