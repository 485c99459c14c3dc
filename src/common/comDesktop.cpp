#include "common/comDesktop.h"

#include "common/comMessage.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace kivra {

namespace {
DesktopOpener& openerSlot() {
    static DesktopOpener opener;
    return opener;
}

// The desktop's opener's exit code when it found no program for the file.
constexpr int openerFoundNoProgram = 3;

// The desktop's opener runs the chosen program in its own process and ends with it; it says by
// its exit code whether it found none (3) or the program it found failed (any other code but 0).
// It is started without a shell and watched, not waited for.
bool launchWithDesktop(const QUrl& url) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) return QDesktopServices::openUrl(url);
    // Not owned by anything: a program opened by it must outlive ours.
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    process->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, url](int code, QProcess::ExitStatus status) {
                         process->deleteLater();
                         if (status == QProcess::NormalExit && code != 0)
                             tellNotOpened(url, code == openerFoundNoProgram ? NotOpened::NoProgram
                                                                             : NotOpened::ProgramFailed);
                     });
    process->start();
    if (process->waitForStarted()) return true;
    delete process;
    return false;
}
} // namespace

bool openWithDesktop(const QUrl& url) {
    if (const DesktopOpener& opener = openerSlot()) return opener(url);
    return launchWithDesktop(url);
}

bool openWithDesktopOrTell(const QUrl& url) {
    if (openWithDesktop(url)) return true;
    tellNotOpened(url);
    return false;
}

void tellNotOpened(const QUrl& url, NotOpened why) {
    // Without a program for the file type the desktop only complains on the console.
    if (url.isLocalFile() && why == NotOpened::ProgramFailed)
        showMessage(
            msgText(QStringLiteral("Die Datei '$0' konnte nicht geöffnet werden: Das für diese Art von "
                                   "Datei eingerichtete Programm konnte sie nicht öffnen."),
                    {url.toLocalFile()}),
            msgExclamation);
    else if (url.isLocalFile())
        showMessage(
            msgText(QStringLiteral("Die Datei '$0' kann nicht geöffnet werden: Für diese Art von Datei "
                                   "ist kein Programm eingerichtet."),
                    {url.toLocalFile()}),
            msgExclamation);
    else
        showMessage(msgText(QStringLiteral("Die Adresse '$0' kann nicht geöffnet werden: Es ist kein Browser "
                                           "eingerichtet."),
                            {url.toString()}),
                    msgExclamation);
}

void setDesktopOpener(DesktopOpener opener) {
    openerSlot() = std::move(opener);
}

} // namespace kivra
