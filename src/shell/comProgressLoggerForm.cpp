#include "shell/comProgressLoggerForm.h"

#include "common/comCodepage.h"
#include "common/comFileHandling.h"
#include "common/comFolders.h"
#include "common/comForms.h"
#include "common/comMessage.h"
#include "common/comNurDeutsch.h"
#include "common/comOpenDocument.h"
#include "common/comOptionen.h"
#include "common/comSystemError.h"
#include "shell/comFormResizeController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cerrno>

namespace kivra {

comProgressLoggerForm::comProgressLoggerForm()
    : QDialog(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("comProgressLoggerForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    registerForm(this);
    setFixedSize(pixelsFromTwips(5010), pixelsFromTwips(3900));

    listProgress = new QListWidget(this);
    listProgress->setObjectName(QStringLiteral("listProgress"));
    // Every line is one line of text: with uniform sizes adding and selecting a line does not
    // lay out the whole list again, which made a log of thousands of lines slow quadratically.
    listProgress->setUniformItemSizes(true);
    listProgress->setTextElideMode(Qt::ElideNone);
    m_paintPause.setSingleShot(true);
    m_paintPause.setInterval(40);
    connect(&m_paintPause, &QTimer::timeout, this, &comProgressLoggerForm::resumePainting);
    listProgress->installEventFilter(this);
    cmdSave = new QPushButton(QStringLiteral("&Speichern"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdSave->setDefault(true);
    cmdClose = new QPushButton(QStringLiteral("Schliessen"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(listProgress);
    layout->addLayout(buttons);

    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdSave, &QPushButton::clicked, this, &comProgressLoggerForm::saveLog);

    // Running from the start: nothing may close or save the log until the run has ended.
    m_running = true;
    cmdClose->setEnabled(false);
    cmdSave->setEnabled(false);
    auto* resizer = new comFormResizeController(this);
    resizer->loadInitialValues(this, nullptr, comOptScaleFactor(-1), true);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    comSetLocals(this, true);
}

void comProgressLoggerForm::addItem(const QString& item) {
    // A pass logs thousands of lines a second and gives the event loop a turn after each. A
    // repaint for every line, and the new layout of the whole list that each added line asks
    // for, took longer than the work the lines report (the layouts grow with the list). The
    // list is laid out and painted, and its last line selected, at most once per paint
    // interval, with all lines added since.
    listProgress->addItem(item);
    // With uniform sizes the list takes one line's size for all (the last line's when it lays
    // out): every new line carries the widest width so far, so long lines (paths) stay whole
    // behind a horizontal scroll bar instead of being cut.
    QListWidgetItem* added = listProgress->item(listProgress->count() - 1);
    if (m_lineHeight <= 0) m_lineHeight = listProgress->sizeHintForRow(listProgress->count() - 1);
    m_widestLine = qMax(m_widestLine, listProgress->fontMetrics().horizontalAdvance(item) + 8);
    added->setSizeHint(QSize(m_widestLine, m_lineHeight));
    if (m_paintPause.isActive()) return;
    listProgress->setCurrentRow(listProgress->count() - 1);
    listProgress->viewport()->setUpdatesEnabled(false);
    m_paintPause.start();
}

void comProgressLoggerForm::resumePainting() {
    m_paintPause.stop();
    listProgress->viewport()->setUpdatesEnabled(true);
    listProgress->setCurrentRow(listProgress->count() - 1);
}

bool comProgressLoggerForm::eventFilter(QObject* watched, QEvent* event) {
    // The list's delayed layout runs on its timers; held back while painting pauses.
    if (watched == listProgress && event->type() == QEvent::Timer && m_paintPause.isActive()) return true;
    return QDialog::eventFilter(watched, event);
}

void comProgressLoggerForm::doStop() {
    resumePainting();
    m_running = false;
    cmdClose->setEnabled(true);
    cmdSave->setEnabled(true);
}

void comProgressLoggerForm::closeEvent(QCloseEvent* event) {
    if (m_running) {
        QApplication::beep();
        event->ignore();
        return;
    }
    unregisterForm(this);
    event->accept();
}

// Escape acts as "Schliessen", and like the button only once the run has ended.
void comProgressLoggerForm::reject() {
    if (cmdClose->isEnabled()) close();
}

void comProgressLoggerForm::saveLog() {
    const QString path = FileSave(
        getFileFilter(QStringLiteral("*.log")) + QStringLiteral("|") + getFileFilter(QStringLiteral("*.*")),
        QStringLiteral("Speicherziel auswählen"), baseFolder, QString(), this, true);
    if (path.trimmed().isEmpty()) return;

    QByteArray bytes;
    for (int i = 0; i < listProgress->count(); ++i) {
        // A character the code page lacks is kept as a numeric reference, never dropped.
        bytes += toWindows1252(listProgress->item(i)->text(), Unmappable::HtmlReference);
        bytes += "\r\n";
    }
    QFile file(path);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    int error = written ? 0 : errno;
    if (written) {
        written = file.write(bytes) == bytes.size() && file.flush();
        if (!written) error = errno;
        file.close();
    }
    if (!written) {
        // Creating a file only misses an entry when a folder of its path is missing.
        const RuntimeError failure =
            error == ENOENT ? RuntimeError{76, runtimeErrorText(76)} : runtimeErrorFromErrno(error);
        showMessage(msgText(QStringLiteral("Leider ist folgender unerwarteter Fehler aufgetreten:\r\n$0"),
                            {failure.description}),
                    msgCritical);
        return;
    }
    showMessage(msgText(QStringLiteral("Log-Datei wurde erfolgreich gespeichert!")), msgInformation);
}

} // namespace kivra
