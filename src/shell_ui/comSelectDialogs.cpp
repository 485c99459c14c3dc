/*
 * Runs the modal selection dialogs as plain function calls: the dialog lives on the stack, is
 * filled through its constructor method, shown with execModal and read before it goes out of
 * scope. Choosing a folder does more than that. It creates missing start folders beforehand,
 * removes the unused ones afterwards, and puts the process's current folder back. The two option
 * functions share one helper that also traces the answer.
 */
#include "shell_ui/comSelectDialogs.h"

#include "common/comConvert.h"
#include "common/comFileHandling.h"
#include "common/comFolders.h"
#include "common/comLogFile.h"
#include "common/comModal.h"
#include "shell_ui/comSelectDirectoryDialog.h"
#include "shell_ui/comSelectOptionDialog.h"
#include "shell_ui/comSelectValueDialog.h"

#include <QDir>
#include <QFileInfo>

namespace kivra {

QString comSelectDirectory(const QString& startFolder, const QString& caption, const QString& newSubfolder) {
    const QString current = QDir::currentPath();
    writeTrace(QStringLiteral("comSelectDirectory - Start"));
    QString start = startFolder;
    // The levels of the start folder made here for the dialog, the deepest first.
    QStringList made;
    // With /a existing and /a/b/c asked for, made becomes /a/b/c, /a/b; the walk up ends at /a.
    if (!IsEmptyOrNull(start)) {
        // Looked at before the placeholders are expanded, which makes their folders.
        for (QString level = QDir::cleanPath(expandPlaceholdersWithoutCreating(start));
             !level.isEmpty() && !PathExists(level);) {
            made.append(level);
            const QString parent = QFileInfo(level).path();
            // A root is its own parent, so without this the walk would never end.
            if (parent == level) break;
            level = parent;
        }
        start = expandPlaceholders(start);
        if (!PathExists(start)) MakePath(start);
    }
    QString result;
    {
        // The inner block destroys the dialog, and the folder model it owns, before folders are
        // removed below.
        comSelectDirectoryDialog dialog;
        dialog.constructor(start, newSubfolder);
        if (!IsEmptyOrNull(caption)) dialog.setWindowTitle(caption);
        execModal(&dialog);
        if (!dialog.wasCanceled()) result = dialog.getSelectedDirectory();
    }
    // A folder made only to start in and not chosen goes again, as long as nothing was put in it:
    // looking for a folder and cancelling leaves none behind.
    const QString chosen = result.isEmpty() ? QString() : QDir::cleanPath(result);
    // Deepest first, because rmdir takes only empty folders. If /a/b is chosen, /a/b/c goes and
    // the loop stops at /a/b; a level that cannot be removed also keeps its parents in place.
    for (const QString& level : std::as_const(made)) {
        if (!chosen.isEmpty() && (chosen == level || chosen.startsWith(level + QLatin1Char('/')))) break;
        if (!QDir().rmdir(level)) break;
    }
    QDir::setCurrent(current);
    writeTrace(QStringLiteral("comSelectDirectory - Ende"));
    return result;
}

namespace {

// An empty option3 stands for the two-option form; routine only labels the trace line, as in
// comSelectOption('Title') = 2.
int selectOption(const QString& routine, const QString& option1, const QString& option2,
                 const QString& option3, const QString& title, int preselected) {
    comSelectOptionDialog dialog;
    dialog.constructor(option1, option2, option3, QString(), QString(), title);
    dialog.nOption = preselected;
    execModal(&dialog);
    const int result = dialog.getOption();
    writeTrace(routine + QStringLiteral("('") + title + QStringLiteral("') = ") + QString::number(result));
    return result;
}

} // namespace

int comSelectOption(const QString& option1, const QString& option2, const QString& title, int preselected) {
    return selectOption(QStringLiteral("comSelectOption"), option1, option2, QString(), title, preselected);
}

int comSelectOption3(const QString& option1, const QString& option2, const QString& option3,
                     const QString& title, int preselected) {
    return selectOption(QStringLiteral("comSelectOption3"), option1, option2, option3, title, preselected);
}

QString comSelectValue(const QString& startValue, const QString& label, const QString& title, bool numeric) {
    comSelectValueDialog dialog;
    dialog.constructor(startValue, label, title);
    execModal(&dialog);
    if (dialog.wasCanceled()) return QString();
    return numeric ? CStrErrorless(dialog.getValue()) : dialog.value;
}

} // namespace kivra
