#pragma once

#include <QObject>
#include <QPointer>

#include <QTableView>

namespace kivra {

// The row-marking controller of one list grid: marks every record of the list or removes
// every mark. The marks are the rows selected in the grid's selection model.
class comTDBGridSelController : public QObject {
    Q_OBJECT
public:
    explicit comTDBGridSelController(QTableView* grid, QObject* parent = nullptr);

    QTableView* grid() const { return m_grid; }

    // Marks every record of the list, marks already set kept; above 5000 records the user is
    // asked first, and No marks nothing. The hourglass shows meanwhile.
    void doMarkAll();
    // Removes every mark; the current row stays current.
    void doUnmarkAll();

private:
    QPointer<QTableView> m_grid;
};

} // namespace kivra
