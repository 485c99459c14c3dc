/*
 * Shows information about the system, either through an installed desktop program or in a window
 * of its own, and answers which named components are available. comStartSysInfo() walks the
 * program list and falls back to comSysInfoDialog, whose text comes from infoLines().
 * comDLLAvailable() is independent of this: it compares names with a fixed table and loads
 * nothing.
 */
#include "shell_ui/comSystemInfo.h"

#include "common/comFolders.h"
#include "common/comForms.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comProgramInfo.h"
#include "common/comRegistry.h"
#include "common/comSystemError.h"
#include "platform/dao/Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

namespace kivra {

namespace {

struct BuiltInComponent {
    const char* fileName;
    int answer;
};

// The components the program was once delivered with and now carries inside itself.
const BuiltInComponent builtInComponents[] = {
    {"tdbg8.ocx", 2},
    {"libsane.so.1", 1},
};

// The message text numbers its places out of reading order: $0 is the procedure, $1 the error
// number and $2 the description, so the list must keep that order.
void reportSysInfoError(const RuntimeError& error) {
    showMessage(
        msgText(QStringLiteral("Unerwarteter Laufzeitfehler Nr. $1 in $0 - \"$2\""),
                {QStringLiteral("comStartSysInfo()"), Variant::fromLong(error.number), error.description}),
        msgInformation);
}

} // namespace

const QStringList& sysInfoPrograms() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const QStringList programs = {QStringLiteral("/usr/bin/hardinfo"),
                                         QStringLiteral("/usr/bin/kinfocenter")};
    return programs;
}

void comStartSysInfo() {
    for (const QString& program : sysInfoPrograms()) {
        const QFileInfo info(program);
        // A path that is absent, is a folder or lacks the execute right is passed over silently;
        // only a failed start is reported.
        if (!info.isFile() || !info.isExecutable()) continue;
        // Started directly, without a shell and without arguments; it runs on its own.
        if (!QProcess::startDetached(program, {})) reportSysInfoError(runtimeError(5));
        // Reached after a failed start too: the user then gets the message, and neither the next
        // program nor our own window is tried.
        return;
    }
    comSysInfoDialog dialog;
    execModal(&dialog);
}

int comDLLAvailable(const QString& libFileName) {
    // The whole name is compared, without regard to case: "TDBG8.OCX" gives 2, but the same name
    // with a folder in front matches nothing and gives 0.
    for (const BuiltInComponent& c : builtInComponents)
        if (libFileName.compare(QLatin1String(c.fileName), Qt::CaseInsensitive) == 0) return c.answer;
    writeTrace(QStringLiteral("comDLLAvailable('") + libFileName +
               QStringLiteral("') Fehler 48: 'Fehler beim Laden einer DLL'"));
    return 0;
}

comSysInfoDialog::comSysInfoDialog(QWidget* parent)
    : comDialogForm(parent, QStringLiteral("comSysInfoDialog")) {
    setWindowTitle(QStringLiteral("System-Info"));
    setPlainBackground();

    txtInfo = new QPlainTextEdit(this);
    txtInfo->setObjectName(QStringLiteral("txtInfo"));
    txtInfo->setReadOnly(true);
    // Long paths stay on one line and are scrolled to, so each line of the box remains one "label:
    // value" pair.
    txtInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtInfo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The text is taken once, while the window is built; a folder changed later does not show in a
    // window already open.
    txtInfo->setPlainText(infoLines().join(QLatin1Char('\n')));

    cmdOK = makeButton(
        "cmdOK", QStringLiteral("OK"), 0, [this] { accept(); }, Role::Default, 0);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtInfo);
    layout->addLayout(buttons);
    resize(pixelsFromTwips(8400), pixelsFromTwips(4800));
}

// Folders and database path are read from the program's global settings at the moment of the call,
// so these must be set beforehand. An empty value still gets its line, with nothing after the
// colon.
QStringList comSysInfoDialog::infoLines() {
    const auto line = [](const QString& label, const QString& value) {
        return label + QStringLiteral(": ") + value;
    };
    return {
        line(QStringLiteral("Programm"), productName),
        line(QStringLiteral("Betriebssystem"), QSysInfo::prettyProductName()),
        line(QStringLiteral("Kernel"), QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion()),
        line(QStringLiteral("Prozessor"), QSysInfo::currentCpuArchitecture()),
        line(QStringLiteral("Rechnername"), QSysInfo::machineHostName()),
        line(QStringLiteral("Qt-Version"), QString::fromLatin1(qVersion())),
        line(QStringLiteral("SQLite-Version"), dao::engineVersion()),
        line(QStringLiteral("Programmdatei"), QCoreApplication::applicationFilePath()),
        line(QStringLiteral("Startordner"), QDir::toNativeSeparators(baseFolder)),
        line(QStringLiteral("Datenordner"), QDir::toNativeSeparators(dataFolder)),
        line(QStringLiteral("Datenbank"), QDir::toNativeSeparators(mainDBPath)),
        line(QStringLiteral("Einstellungen"), settingsFilePath(QCoreApplication::applicationName())),
    };
}

} // namespace kivra
