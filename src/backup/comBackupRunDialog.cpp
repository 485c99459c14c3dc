#include "backup/comBackupRunDialog.h"

#include "common/comBusyCancelScope.h"
#include "common/comModal.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <utility>

namespace kivra {

comBackupRunDialog::comBackupRunDialog(QWidget* parent, const QString& name, const QString& caption)
    : comRecordListDialog(parent, name, caption, 1300) {
    pbBackup = new QProgressBar(this);
    pbBackup->setObjectName(QStringLiteral("pbBackup"));
    pbBackup->setTextVisible(false);
    pbBackup->hide();
}

void comBackupRunDialog::runWithBar(const QList<QPushButton*>& hidden,
                                    const std::function<void(const BackupProgress&)>& run) {
    m_running = true;
    // The dialog keeps its size while the buttons give way to the bar: the bar takes their
    // place, and the grid its width and rows.
    QLayout* own = layout();
    const QLayout::SizeConstraint constraint = own ? own->sizeConstraint() : QLayout::SetDefaultConstraint;
    if (own) {
        own->setSizeConstraint(QLayout::SetNoConstraint);
        setFixedSize(size());
    }
    pbBackup->show();
    for (QPushButton* b : hidden)
        b->hide();
    cmdOK->setEnabled(false);
    cmdCancel->setEnabled(false);
    dbgListe->setEnabled(false);
    run([this](int number, int percent) { progress(number, percent); });
    pbBackup->hide();
    for (QPushButton* b : hidden)
        b->show();
    cmdCancel->setEnabled(true);
    dbgListe->setEnabled(true);
    if (own) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        own->setSizeConstraint(constraint);
    }
    m_running = false;
    if (std::exchange(m_closeAfterRun, false)) QDialog::reject();
}

void comBackupRunDialog::progress(int number, int percent) {
    txtJobNr = number;
    txtStatus = percent;
    // The run's own turn: an Escape there stops the run instead of reaching this window.
    comBusyCancelScope::letEventsRun();
    // A value outside the bar's range leaves it where it is.
    pbBackup->setValue((txtJobNr - 1) * 100 + txtStatus);
}

void comBackupRunDialog::reject() {
    if (m_running) {
        // Only the program's own request waits for the run; a stray key is dropped as before.
        if (modalsCancelled()) m_closeAfterRun = true;
        return;
    }
    QDialog::reject();
}

void comBackupRunDialog::closeEvent(QCloseEvent* event) {
    if (m_running) {
        if (modalsCancelled()) m_closeAfterRun = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace kivra
