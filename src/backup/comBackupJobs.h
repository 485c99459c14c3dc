#pragma once

#include "common/comForms.h"
#include "platform/dao/DaoTypes.h"

#include <QDialog>

#include <functional>
#include <memory>

class QKeyEvent;
class QProgressBar;
class QPushButton;

namespace kivra {

class KivGridView;
class RecordsetTableModel;
class comTDBGridLayoutUB;
class comTDBGridSelController;

// The keys of the backup lists' grids: the search first, then Insert and Delete; any other key
// is traced. True when the key was taken.
bool backupGridKeyDown(comTDBGridSelController* sel, QKeyEvent* event, const std::function<void()>& insert,
                       const std::function<void()>& remove);
// A mouse press on a backup list's grid: the grid takes the focus, then the search sees it.
bool backupGridMouseDown(KivGridView* grid, comTDBGridSelController* sel, Qt::MouseButton button,
                         Qt::KeyboardModifiers modifiers, const QPoint& at);

// "Datensicherung starten...": the backup jobs by name, to start a run (initjob 0) or to pick the
// job of the automatic backup (initjob the job to preselect). While a run is under way nothing
// but its bar is live.
class comBackupJobs : public QDialog {
    Q_OBJECT
public:
    explicit comBackupJobs(QWidget* parent = nullptr);
    ~comBackupJobs() override;

    // In: 0 to start runs, a job key to pick with that job preselected. Out: the picked key, 0
    // after "Abbrechen"; the close box leaves it as it was.
    qint32 initjob = 0;

    KivGridView* dbgListe;
    QPushButton* cmdNeu;
    QPushButton* cmdAendern;
    QPushButton* cmdLoeschen;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    QProgressBar* pbBackup;
    // The run's set number and the percent of its current archive, as they last arrived.
    int txtJobNr = 0;
    int txtStatus = 0;

    void setVisible(bool visible) override;
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void formLoad();
    void refreshList();
    // Makes the row of the job current; false when the list has none.
    bool findJob(qint32 key);
    qint32 currentKey() const;
    QString currentName() const;
    int currentRow() const;
    void setCurrentRow(int row);
    void updateButtons();
    void progress(int setNumber, int percent);
    void neu();
    void aendern();
    void loeschen();
    void ok();
    void cancel();

    bool m_running = false;
    dao::RecordsetPtr m_rs;
    RecordsetTableModel* m_rows;
    std::unique_ptr<comTDBGridLayoutUB> m_layout;
    comTDBGridSelController* m_sel = nullptr;
    comFirstShow m_firstShow;
};

} // namespace kivra
