#pragma once

#include "common/comFormMembers.h"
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
class ListWindow : public QWidget, public comFormCommands, public comFormRefresh {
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

    bool doFilter(bool simulate) override;
    std::optional<QTableView*> getExportDBGrid() override { return dbgListe; }
    std::optional<dao::RecordsetPtr> getExportRecordset() override { return recordset; }
    std::optional<comTDBGridSelController*> getMarkierenSelectionController() override;
    std::optional<qint32> getReportkey() override { return key; }
    std::optional<QString> getReportKeyType() override { return QStringLiteral("KEY"); }
    std::optional<QString> getReportCategory() override { return category; }
    void updateKEY(qint32 key) override;
    void updateZusatzfelderPerson() override;
};

// Stands in for the person sheet: the report members always, a grid only on its tab 1, the
// button cmdApply, and the sheet's broadcast members.
class SheetWindow : public QWidget, public comFormCommands, public comFormRefresh {
    Q_OBJECT
public:
    SheetWindow();

    int tab = 0;
    QTableView* dbgFamilie = nullptr;
    comTDBGridSelController* controller = nullptr;
    QPushButton* cmdApply = nullptr;

    std::optional<QTableView*> getExportDBGrid() override { return tab == 1 ? dbgFamilie : nullptr; }
    std::optional<dao::RecordsetPtr> getExportRecordset() override { return dao::RecordsetPtr(); }
    std::optional<comTDBGridSelController*> getMarkierenSelectionController() override {
        return tab == 1 ? controller : nullptr;
    }
    std::optional<qint32> getReportkey() override { return 7; }
    std::optional<QString> getReportKeyType() override { return QStringLiteral("KEY"); }
    std::optional<QString> getReportCategory() override { return QStringLiteral("Person (Liste)"); }
    void updateKEY(qint32 key) override;
    void updateDKEY(qint32 dkey) override;
    void updateRefDat(const QString& value) override;
    void updateZusatzfelderPerson() override;
};

// A window whose members fail.
class FailingWindow : public QWidget, public comFormCommands, public comFormRefresh {
    Q_OBJECT
public:
    FailingWindow();
    void updateKEY(qint32 key) override;
    bool doCut(bool simulate) override;
    std::optional<qint32> getReportkey() override;
};

// A modal dialog that hears broadcasts and refreshes, like the lists of stored definitions.
class ListDialog : public QDialog, public comFormRefresh {
    Q_OBJECT
public:
    explicit ListDialog(const QString& name);
    void updateKEY(qint32 key) override;
    void updatePLZ(const QString& country, const QString& postalCode, const QString& town) override;
    void updateReport() override;
};

// A window offering the three clipboard members itself.
class ClipboardWindow : public QWidget, public comFormCommands {
    Q_OBJECT
public:
    ClipboardWindow();
    bool doCut(bool simulate) override;
    bool doCopy(bool simulate) override;
    bool doPaste(bool simulate) override;
};

// Shows the window and makes it the active one.
void activate(QWidget* window);

} // namespace kivra::test
