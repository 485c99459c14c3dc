#pragma once

#include "backup/comBackupRunDialog.h"

namespace kivra {

class ArrayTableModel;

// "Daten-Wiederherstellung starten...": the restore-set files of a backup folder, to restore one,
// read one or delete one. While a restore runs nothing but its bar is live.
class comBackupRestoreListe : public comBackupRunDialog {
    Q_OBJECT
public:
    explicit comBackupRestoreListe(QWidget* parent = nullptr);

    int getRowCount() const;
    bool wasCanceled() const { return m_canceled; }
    QString getBackupDatei() const;
    QString backupFolder() const { return m_folder; }

    QPushButton* cmdSelectOrdner;
    QPushButton* cmdLoeschen;
    QPushButton* cmdDetails;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void load() override;
    void fillRestoreList();
    // The box about a list without restore sets, naming the folder read.
    void tellNoRestoreSets();
    // The current row, 1 to the row count; 0 when there is none.
    int currentRow();
    QString cell(int row, int column) const;
    void updateButtons();
    void selectOrdner();
    void details();
    void loeschen();
    void ok();
    void cancel();

    QString m_folder;
    QString m_file;
    bool m_canceled = false;
    bool m_ownBox = false;
    bool m_leftForOwnBox = false;
    ArrayTableModel* m_array;
};

} // namespace kivra
