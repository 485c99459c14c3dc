#pragma once

#include "shell_ui/comDialogForm.h"

#include <QString>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;

namespace kivra {

// Starts the desktop's system-information program without waiting for it: the first of
// sysInfoPrograms() that is installed, or, when none is, shows our own comSysInfoDialog. A
// program that cannot be started is reported in an information box.
void comStartSysInfo();
// The system-information programs tried, by absolute path and in this order.
const QStringList& sysInfoPrograms();

// Whether a component the program relies on is available: 0 it is not, 1 it is, 2 it is and
// registers itself. Nothing is loaded from outside: the program's components are built in, so
// only their names are known here ("tdbg8.ocx", the list grid, answers 2).
int comDLLAvailable(const QString& libFileName);

// The program's own window of system information: the operating system, the versions of the
// libraries the program runs on, and its folders.
class comSysInfoDialog : public comDialogForm {
    Q_OBJECT
public:
    explicit comSysInfoDialog(QWidget* parent = nullptr);

    QPlainTextEdit* txtInfo = nullptr;
    QPushButton* cmdOK = nullptr;

    // The lines the window shows, "label: value".
    static QStringList infoLines();
};

} // namespace kivra
