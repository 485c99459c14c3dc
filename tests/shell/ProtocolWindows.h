#pragma once

#include "grids/comTDBGridSelController.h"
#include "platform/dao/DaoTypes.h"

#include <QDialog>
#include <QStringList>
#include <QTableView>
#include <QWidget>

class QPushButton;
class QStandardItemModel;

namespace kivra::test {

// What the windows of a test heard, in the order they heard it.
QStringList& heard();

// Stands in for the person list: a grid of rows (bookmark 100 + row), its marking controller
// and every member of the protocol.
class ListWindow : public QWidget {
    Q_OBJECT
public:
    explicit ListWindow(int rows = 3, const QString& name = QStringLiteral("kivPersonenliste"));

    QTableView* dbgListe = nullptr;
    QStandardItemModel* model = nullptr;
    comTDBGridSelController* controller = nullptr;
    dao::RecordsetPtr recordset;
    int key = 42;
    QString category = QStringLiteral("Person (Liste)");
    int filterRuns = 0;
    int filterProbes = 0;
    int controllerAsked = 0;

    Q_INVOKABLE void doFilter(bool simulate = false);
    Q_INVOKABLE QTableView* getExportDBGrid() { return dbgListe; }
    Q_INVOKABLE kivra::dao::RecordsetPtr getExportRecordset() { return recordset; }
    Q_INVOKABLE kivra::comTDBGridSelController* getMarkierenSelectionController();
    Q_INVOKABLE int getReportkey() { return key; }
    Q_INVOKABLE QString getReportKeyType() { return QStringLiteral("KEY"); }
    Q_INVOKABLE QString getReportCategory() { return category; }
    Q_INVOKABLE void updateKEY(int key);
    Q_INVOKABLE void updateZusatzfelderPerson();

private:
    // Not offered: only public members count.
    Q_INVOKABLE void doCopy(bool simulate = false);
};

// Stands in for the person sheet: the report members always, a grid only on its tab 1, the
// button cmdApply, and the sheet's broadcast members.
class SheetWindow : public QWidget {
    Q_OBJECT
public:
    SheetWindow();

    int tab = 0;
    QTableView* dbgFamilie = nullptr;
    comTDBGridSelController* controller = nullptr;
    QPushButton* cmdApply = nullptr;

    Q_INVOKABLE QTableView* getExportDBGrid() { return tab == 1 ? dbgFamilie : nullptr; }
    Q_INVOKABLE kivra::dao::RecordsetPtr getExportRecordset() { return {}; }
    Q_INVOKABLE kivra::comTDBGridSelController* getMarkierenSelectionController() {
        return tab == 1 ? controller : nullptr;
    }
    Q_INVOKABLE int getReportkey() { return 7; }
    Q_INVOKABLE QString getReportKeyType() { return QStringLiteral("KEY"); }
    Q_INVOKABLE QString getReportCategory() { return QStringLiteral("Person (Liste)"); }
    Q_INVOKABLE void updateKEY(int key);
    Q_INVOKABLE void updateDKEY(int dkey);
    Q_INVOKABLE void updateRefDat(const QString& value);
    Q_INVOKABLE void updateZusatzfelderPerson();
};

// A window whose members fail.
class FailingWindow : public QWidget {
    Q_OBJECT
public:
    FailingWindow();
    Q_INVOKABLE void updateKEY(int key);
    Q_INVOKABLE void doCut(bool simulate = false);
    Q_INVOKABLE int getReportkey();
};

// A window that answers its report key as text.
class TextKeyWindow : public QWidget {
    Q_OBJECT
public:
    explicit TextKeyWindow(const QString& key);
    QString key;
    Q_INVOKABLE QString getReportkey() { return key; }
    Q_INVOKABLE QString getReportKeyType() { return QStringLiteral("KEY"); }
    Q_INVOKABLE QString getReportCategory() { return QString(); }
};

// A modal dialog that hears broadcasts and refreshes, like the lists of stored definitions.
class ListDialog : public QDialog {
    Q_OBJECT
public:
    explicit ListDialog(const QString& name);
    Q_INVOKABLE void updateKEY(int key);
    Q_INVOKABLE void updatePLZ(const QString& country, const QString& postalCode, const QString& town);
    Q_INVOKABLE void updateReport();
};

// A window offering the three clipboard members itself.
class ClipboardWindow : public QWidget {
    Q_OBJECT
public:
    ClipboardWindow();
    Q_INVOKABLE void doCut(bool simulate = false);
    Q_INVOKABLE void doCopy(bool simulate = false);
    Q_INVOKABLE void doPaste(bool simulate = false);
};

// Shows the window and makes it the active one.
void activate(QWidget* window);

} // namespace kivra::test
