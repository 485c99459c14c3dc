#pragma once

#include "binding/comPropertyDialog.h"
#include "common/comFormMembers.h"
#include "platform/dao/DaoTypes.h"

class QLineEdit;
class QPushButton;

namespace kivra {

class KivGridView;
class RecordsetTableModel;
class comTDBGridSelController;

// "Details zum Datensicherungsauftrag": the name of a job and its backup sets. A new job is
// stored before its first set, so the set belongs to a stored job.
class comBackupJobDetails : public comPropertyDialog, public comFormRefresh {
    Q_OBJECT
public:
    explicit comBackupJobDetails(QWidget* parent = nullptr);
    ~comBackupJobDetails() override;

    void constructor(qint32 l_jkey);
    // Requeries the set list, keeping the row number of the marked set.
    void updateSatz(qint32 setkey) override;

    qint32 jobKey() const { return m_jkey; }

    QLineEdit* fldNAME;
    KivGridView* dbgBackup;
    QPushButton* cmdNeu;
    QPushButton* cmdAendern;
    QPushButton* cmdLoeschen;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void formLoad() override;
    void openJob();
    void refreshList();
    bool saveJob();
    qint32 currentSetKey() const;
    int currentRow() const;
    void setCurrentRow(int row);
    void updateButtons();
    void neu();
    void aendern();
    void loeschen();
    void ok();

    qint32 m_jkey = 0;
    dao::RecordsetPtr m_sets;
    RecordsetTableModel* m_rows;
    comTDBGridSelController* m_sel = nullptr;
};

} // namespace kivra
