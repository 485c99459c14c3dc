#pragma once

#include "common/comForms.h"

#include <QDialog>

#include <memory>

class QProgressBar;
class QPushButton;

namespace kivra {

class ArrayTableModel;
class KivGridView;
class comTDBGridLayoutUB;

// "Daten-Wiederherstellung starten...": the restore-set files of a backup folder, to restore one,
// read one or delete one. While a restore runs nothing but its bar is live.
class comBackupRestoreListe : public QDialog {
    Q_OBJECT
public:
    explicit comBackupRestoreListe(QWidget* parent = nullptr);
    ~comBackupRestoreListe() override;

    int getRowCount() const;
    bool wasCanceled() const { return m_canceled; }
    QString getBackupDatei() const;
    QString backupFolder() const { return m_folder; }

    KivGridView* dbgListe;
    QPushButton* cmdSelectOrdner;
    QPushButton* cmdLoeschen;
    QPushButton* cmdDetails;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    QProgressBar* pbBackup;
    // The restore's step number and the percent of its current archive, as they last arrived.
    int txtJobNr = 0;
    int txtStatus = 0;

    void setVisible(bool visible) override;
    void reject() override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void formLoad();
    void fillRestoreList();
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
    bool m_running = false;
    bool m_ownBox = false;
    bool m_leftForOwnBox = false;
    ArrayTableModel* m_array;
    std::unique_ptr<comTDBGridLayoutUB> m_layout;
    comFirstShow m_firstShow;
};

} // namespace kivra
