#pragma once

#include "backup/comBackup.h"
#include "grids/comRecordListDialog.h"

#include <QList>

class QCloseEvent;
class QProgressBar;
class QPushButton;

namespace kivra {

// A backup list that starts a run (a backup, a restore) and shows it in the bar "pbBackup" under
// its grid. While the run is under way only the bar is live: the dialog's other buttons are
// hidden, OK, "Abbrechen" and the grid shut, and neither Escape nor the close box ends the
// window, for the run gives the message loop turns and closes the databases under it. A close
// asked by the program meanwhile (the system ends it) is kept: the window closes once the run,
// stopped by the same request, has returned.
class comBackupRunDialog : public comRecordListDialog {
    Q_OBJECT
public:
    QProgressBar* pbBackup;
    // The run's set or step number and the percent of its current archive, as they last arrived.
    int txtJobNr = 0;
    int txtStatus = 0;

    void reject() override;

protected:
    comBackupRunDialog(QWidget* parent, const QString& name, const QString& caption);

    void closeEvent(QCloseEvent* event) override;
    bool isRunning() const { return m_running; }
    // Runs run with the bar's progress; the buttons of hidden are hidden meanwhile.
    void runWithBar(const QList<QPushButton*>& hidden, const std::function<void(const BackupProgress&)>& run);

private:
    void progress(int number, int percent);

    bool m_running = false;
    bool m_closeAfterRun = false;
};

} // namespace kivra
