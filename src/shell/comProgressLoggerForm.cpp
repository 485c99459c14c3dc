#include "shell/comProgressLoggerForm.h"

#include "common/comAppFolder.h"
#include "common/comCodepage.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comNurDeutsch.h"
#include "common/comOpenDocument.h"
#include "common/comSystemError.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cerrno>

namespace kivra {

namespace {

constexpr int tw(int twips) {
    return twips / 15;
}

// One "description|patterns" pair of a dialog filter as Qt names it: the patterns, separated
// by blanks, in the description's parentheses.
QString qtNameFilter(const QString& description, const QString& patterns) {
    QString text = description;
    const qsizetype open = text.lastIndexOf(QLatin1Char('('));
    if (open >= 0 && text.endsWith(QLatin1Char(')'))) text.truncate(open);
    return text.trimmed() + QStringLiteral(" (") +
           QString(patterns).replace(QLatin1Char(';'), QLatin1Char(' ')) + QStringLiteral(")");
}

// The save dialog: a path the user chose, or "" when cancelled. A name without a short
// extension gets the first pattern of the chosen filter; an existing file is replaced only
// after the user confirmed it.
QString askSavePath(const QString& filter, const QString& title, const QString& initialFolder,
                    const QString& fileName, QWidget* owner, bool confirmOverwrite) {
    const QStringList parts = filter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList nameFilters, patternLists;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        nameFilters.append(qtNameFilter(parts[i], parts[i + 1]));
        patternLists.append(parts[i + 1]);
    }
    QString proposed = fileName;
    for (;;) {
        QFileDialog dialog(owner, title, initialFolder);
        dialog.setObjectName(QStringLiteral("FileSave"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The overwrite question is ours, so it goes through the message seam.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog.setNameFilters(nameFilters);
        if (!proposed.isEmpty()) dialog.selectFile(proposed);
        if (execModal(&dialog) != QDialog::Accepted) return QString();
        QString path = dialog.selectedFiles().value(0).trimmed();
        if (path.isEmpty()) return QString();

        const QString name = QFileInfo(path).fileName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot < 0 || name.size() - dot - 1 > 4) {
            const qsizetype chosen = nameFilters.indexOf(dialog.selectedNameFilter());
            const QString patterns = patternLists.value(chosen < 0 ? 0 : chosen);
            if (!patterns.isEmpty() && !patterns.endsWith(QLatin1Char('*')))
                path += patterns.section(QLatin1Char(';'), 0, 0).remove(QLatin1Char('*'));
        }
        if (confirmOverwrite && QFileInfo::exists(path) &&
            !askYesNo(msgText(QStringLiteral("Die Datei '$0' existiert bereits. Soll sie ersetzt werden?"),
                              {path}))) {
            proposed = path;
            continue;
        }
        return path;
    }
}

} // namespace

comProgressLoggerForm::comProgressLoggerForm()
    : QDialog(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("comProgressLoggerForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(tw(5010), tw(3900));

    listProgress = new QListWidget(this);
    listProgress->setObjectName(QStringLiteral("listProgress"));
    // Every line is one line of text: with uniform sizes adding and selecting a line does not
    // lay out the whole list again, which made a log of thousands of lines slow quadratically.
    listProgress->setUniformItemSizes(true);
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
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    comSetLocals(this, true);
}

void comProgressLoggerForm::addItem(const QString& item) {
    listProgress->addItem(item);
    listProgress->setCurrentRow(listProgress->count() - 1);
}

void comProgressLoggerForm::doStop() {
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
    m_unloaded = true;
    event->accept();
}

// Escape acts as "Schliessen", and like the button only once the run has ended.
void comProgressLoggerForm::reject() {
    if (cmdClose->isEnabled()) close();
}

void comProgressLoggerForm::saveLog() {
    const QString path = askSavePath(
        getFileFilter(QStringLiteral("*.log")) + QStringLiteral("|") + getFileFilter(QStringLiteral("*.*")),
        QStringLiteral("Speicherziel auswählen"), programFolder(), QString(), this, true);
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
