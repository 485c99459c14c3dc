/*
 * Test windows that log the calls they receive as text in one shared list, so a test can compare
 * who was called, and in what order, across several windows. Each constructor names its window and
 * then registers it with registerForm, and the object name becomes the prefix of its log lines.
 * Grid windows build their grid first and then put a selection controller on it. The list is not
 * emptied here, so a test that compares all of it has to clear it first.
 */
#include "ProtocolWindows.h"

#include "common/comForms.h"
#include "grids/comGridMarks.h"
#include "platform/dao/DaoError.h"

#include <QApplication>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace kivra::test {

// The list is created on the first call and lives until the program ends. Callers get the list
// itself, not a copy, so clearing it through the reference works.
QStringList& heard() {
    static QStringList lines;
    return lines;
}

namespace {

// The grid belongs to the parent and the model to the grid, so the pointer handed out through
// modelOut is valid only while the grid lives. Column 1 stays empty.
QTableView* makeGrid(QWidget* parent, const QString& name, int rows,
                     QStandardItemModel** modelOut = nullptr) {
    auto* grid = new QTableView(parent);
    grid->setObjectName(name);
    auto* model = new QStandardItemModel(rows, 2, grid);
    for (int row = 0; row < rows; ++row) {
        model->setData(model->index(row, 0), QStringLiteral("Zeile %1").arg(row));
        // Row 2 shows "Zeile 2" and carries bookmark 102, so up to 100 rows no bookmark equals a
        // row number and mixing up the two shows.
        model->setData(model->index(row, 0), 100 + row, gridBookmarkRole);
    }
    // Setting a model gives the view a new selection model, so code that connects to the selection
    // has to run after this.
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (modelOut) *modelOut = model;
    return grid;
}

// A call of updateKEY(42) on the default list window becomes "kivPersonenliste:updateKEY 42".
void note(QWidget* window, const QString& what) {
    heard().append(window->objectName() + QLatin1Char(':') + what);
}

} // namespace

ListWindow::ListWindow(int rows, const QString& name) {
    setObjectName(name);
    registerForm(this);
    setWindowTitle(QStringLiteral("Liste der Personen"));
    auto* layout = new QVBoxLayout(this);
    dbgListe = makeGrid(this, QStringLiteral("dbgListe"), rows, &model);
    layout->addWidget(dbgListe);
    controller = new comTDBGridSelController(dbgListe, nullptr, nullptr, this);
}

// Probes and real runs are counted apart, so a test can prove that asking whether the filter is
// available did not run it.
bool ListWindow::doFilter(bool simulate) {
    if (simulate)
        ++filterProbes;
    else
        ++filterRuns;
    return true;
}

std::optional<comTDBGridSelController*> ListWindow::getMarkierenSelectionController() {
    ++controllerAsked;
    return controller;
}

void ListWindow::updateKEY(qint32 key) {
    note(this, QStringLiteral("updateKEY %1").arg(key));
}

void ListWindow::updateZusatzfelderPerson() {
    note(this, QStringLiteral("updateZusatzfelderPerson"));
}

SheetWindow::SheetWindow() {
    setObjectName(QStringLiteral("kivPersonenEigenschaften"));
    registerForm(this);
    setWindowTitle(QStringLiteral("Person"));
    auto* layout = new QVBoxLayout(this);
    // The grid exists from the start, but the getters hand out a null pointer inside a filled
    // optional until tab is 1.
    dbgFamilie = makeGrid(this, QStringLiteral("dbgFamilie"), 2);
    layout->addWidget(dbgFamilie);
    cmdApply = new QPushButton(QStringLiteral("Ü&bernehmen"), this);
    cmdApply->setObjectName(QStringLiteral("cmdApply"));
    cmdApply->setEnabled(false);
    layout->addWidget(cmdApply);
    controller = new comTDBGridSelController(dbgFamilie, nullptr, nullptr, this);
}

void SheetWindow::updateKEY(qint32 key) {
    note(this, QStringLiteral("updateKEY %1").arg(key));
}

void SheetWindow::updateDKEY(qint32 dkey) {
    note(this, QStringLiteral("updateDKEY %1").arg(dkey));
}

void SheetWindow::updateRefDat(const QString& value) {
    note(this, QStringLiteral("updateRefDat ") + value);
}

void SheetWindow::updateZusatzfelderPerson() {
    note(this, QStringLiteral("updateZusatzfelderPerson"));
}

FailingWindow::FailingWindow() {
    setObjectName(QStringLiteral("FailingWindow"));
    registerForm(this);
}

void FailingWindow::updateKEY(qint32) {
    throw dao::DaoError(3021, QStringLiteral("Kein aktueller Datensatz."));
}

// Throws even when simulating, and a different type than the DaoError of the other two members, so
// a handler for DaoError alone does not catch it.
bool FailingWindow::doCut(bool) {
    throw std::runtime_error("kaputt");
}

std::optional<qint32> FailingWindow::getReportkey() {
    throw dao::DaoError(3420, QStringLiteral("Objekt ist ungültig."));
}

ListDialog::ListDialog(const QString& name) {
    setObjectName(name);
    registerForm(this);
}

void ListDialog::updateKEY(qint32 key) {
    note(this, QStringLiteral("updateKEY %1").arg(key));
}

// The three-string arg() fills all places in one pass, so a percent sign in a value is not taken
// for a placeholder.
void ListDialog::updatePLZ(const QString& country, const QString& postalCode, const QString& town) {
    note(this, QStringLiteral("updatePLZ %1 %2 %3").arg(country, postalCode, town));
}

void ListDialog::updateReport() {
    note(this, QStringLiteral("updateReport"));
}

ClipboardWindow::ClipboardWindow() {
    setObjectName(QStringLiteral("ClipboardWindow"));
    registerForm(this);
}

// A simulated call gets the same answer but leaves no line in the log; the copy and paste members
// do likewise.
bool ClipboardWindow::doCut(bool simulate) {
    if (!simulate) note(this, QStringLiteral("doCut"));
    return true;
}

bool ClipboardWindow::doCopy(bool simulate) {
    if (!simulate) note(this, QStringLiteral("doCopy"));
    return true;
}

bool ClipboardWindow::doPaste(bool simulate) {
    if (!simulate) note(this, QStringLiteral("doPaste"));
    return true;
}

void activate(QWidget* window) {
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    // A timeout marks the test as failed but does not end it, so the steps after it still run.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
}

} // namespace kivra::test
