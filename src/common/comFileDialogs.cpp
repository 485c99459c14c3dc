// The open and save dialogs of comFileHandling.

#include "common/comFileHandling.h"

#include "common/comFolders.h"
#include "common/comForms.h"
#include "common/comFunctions.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace kivra {

namespace {

// One choice in the dialog's file type list, kept in the caller's form and in Qt's, so that the
// selected text can be traced back to its patterns.
struct FilterEntry {
    QString description;
    QString patterns;   // "*.htm;*.html"
    QString nameFilter; // as the dialog shows it
};

// "HTML-Dokumente (*.htm;*.html)|*.htm;*.html|..." as description and pattern pairs.
QList<FilterEntry> parseFilter(const QString& filter) {
    // A closing "|" leaves an empty last part, which goes. The loop then takes whole pairs, so a
    // description without patterns at the end is ignored.
    QStringList parts = filter.split(QLatin1Char('|'));
    if (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();
    QList<FilterEntry> entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        FilterEntry e;
        e.description = parts[i];
        e.patterns = parts[i + 1];
        // The dialog reads its patterns from the last brackets; the description's own copy of
        // them in Windows form goes.
        QString shown = e.description.trimmed();
        // Only brackets at the very end are cut off; a description with brackets in its middle
        // keeps them.
        if (shown.endsWith(QLatin1Char(')')) && shown.contains(QLatin1Char('(')))
            shown = shown.left(shown.lastIndexOf(QLatin1Char('('))).trimmed();
        QStringList patterns = e.patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns)
            p = p.trimmed();
        // Qt parts patterns by blanks, not semicolons: the example above becomes "HTML-Dokumente
        // (*.htm *.html)".
        e.nameFilter = shown + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
        entries.append(e);
    }
    return entries;
}

// The caller's window comes first, then the kivMain form, then whatever mainWindow gives, so that
// the dialog belongs to a window where there is one.
QWidget* dialogOwner(QWidget* ownerWindow) {
    if (ownerWindow) return ownerWindow;
    if (QWidget* main = FindForm(QStringLiteral("kivMain"))) return main;
    return mainWindow();
}

// Keeps the program's current folder across a dialog.
class CurrentFolderKeeper {
public:
    CurrentFolderKeeper() : m_folder(QDir::currentPath()) {}
    // Done in the destructor so that the folder also comes back when the dialog is cancelled or an
    // exception passes.
    ~CurrentFolderKeeper() { QDir::setCurrent(m_folder); }

private:
    QString m_folder;
};

// Sets up filters, folder and proposed name alike for opening and saving. Each part is optional:
// what is empty or unusable leaves the dialog's own setting.
void prepare(QFileDialog& dialog, const QList<FilterEntry>& filters, const QString& initialFolder,
             const QString& fileName) {
    QStringList names;
    for (const FilterEntry& e : filters)
        names.append(e.nameFilter);
    if (!names.isEmpty()) {
        dialog.setNameFilters(names);
        // The first filter is preselected, and so its extension is the one FileSave adds unless
        // the user picks another.
        dialog.selectNameFilter(names.first());
    }
    QString folder;
    // localPath refuses paths such as "C:\Daten", and a folder may have gone since it was stored;
    // both cases fall through to the data folder.
    if (!initialFolder.trimmed().isEmpty() && localPath(initialFolder, folder) && QFileInfo(folder).isDir())
        dialog.setDirectory(folder);
    else if (!dataFolder.isEmpty() && QFileInfo(dataFolder).isDir())
        // Without a folder of its own a dialog opens where the user's data is, not in the
        // program's current folder (the program folder).
        dialog.setDirectory(dataFolder);
    if (!fileName.isEmpty()) {
        QString name;
        // The name goes through localPath for its backslashes; one it refuses is simply not
        // proposed.
        if (localPath(fileName, name)) dialog.selectFile(name);
    }
}

// Finds the chosen filter by its shown text, so of two entries with the same text the first wins.
// The answer is 0 for an empty list too, so the caller must check the list before using it as an
// index.
int chosenFilter(const QFileDialog& dialog, const QList<FilterEntry>& filters) {
    const QString selected = dialog.selectedNameFilter();
    for (qsizetype i = 0; i < filters.size(); ++i)
        if (filters[i].nameFilter == selected) return static_cast<int>(i);
    return 0;
}

// Appends the first pattern's extension when the file name has no short one of its own; a
// pattern list ending in "*" ("*.*") appends nothing.
QString withExtension(const QString& path, const FilterEntry* filter) {
    const QString name = fileNameOfPath(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Up to four characters behind the last dot count as an extension: "Brief.html" stays.
    // "Bericht v1.Entwurf" has seven there and becomes "Bericht v1.Entwurf.htm" with the patterns
    // "*.htm;*.html".
    if (dot >= 0 && name.size() - dot - 1 <= 4) return path;
    if (!filter) return path;
    const QString patterns = filter->patterns.trimmed();
    if (patterns.isEmpty() || patterns.endsWith(QLatin1Char('*'))) return path;
    // Of "*.htm;*.html" the first pattern "*.htm" is taken, and without its star ".htm" remains.
    QString first = patterns.section(QLatin1Char(';'), 0, 0).trimmed();
    first.remove(QLatin1Char('*'));
    return path + first;
}

} // namespace

// Answers the chosen path, or an empty text when the user cancels. Nothing is opened here; that is
// left to the caller.
QString FileOpen(const QString& filter, const QString& title, const QString& initialFolder,
                 const QString& fileName, QWidget* ownerWindow, bool mustExist, bool multiSelect) {
    writeTrace(QStringLiteral("FileOpen - Start"));
    QString result;
    {
        // Declared before the dialog and so destroyed after it: the current folder is set back
        // once the dialog is gone.
        CurrentFolderKeeper keep;
        const QList<FilterEntry> filters = parseFilter(filter);
        QFileDialog dialog(dialogOwner(ownerWindow), title);
        dialog.setObjectName(QStringLiteral("dlgFileOpen"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // multiSelect has an effect only together with mustExist, as AnyFile stands for a single
        // name that need not exist.
        if (!mustExist)
            dialog.setFileMode(QFileDialog::AnyFile);
        else
            dialog.setFileMode(multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        prepare(dialog, filters, initialFolder, fileName);
        if (execModal(&dialog) == QDialog::Accepted) {
            const QStringList files = dialog.selectedFiles();
            // Several files chosen: the answer names their folder, as it always did.
            if (files.size() == 1)
                result = files.first();
            else if (files.size() > 1)
                result = dialog.directory().absolutePath();
        }
    }
    writeTrace(QStringLiteral("FileOpen - Ende"));
    return result;
}

// Asks for a target name until one is accepted or the dialog is cancelled, which gives an empty
// text. The file itself is neither created nor replaced here.
QString FileSave(const QString& filter, const QString& title, const QString& initialFolder,
                 const QString& fileName, QWidget* ownerWindow, bool confirmOverwrite) {
    writeTrace(QStringLiteral("FileSave - Start"));
    QString result;
    {
        CurrentFolderKeeper keep;
        const QList<FilterEntry> filters = parseFilter(filter);
        // Copies of the arguments, because a declined name changes both for the next round.
        QString folder = initialFolder;
        QString proposal = fileName;
        // Each round builds a new dialog from folder and proposal, so the filter choice starts at
        // the first entry again.
        for (;;) {
            QFileDialog dialog(dialogOwner(ownerWindow), title);
            dialog.setObjectName(QStringLiteral("dlgFileSave"));
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            // The questions come after the extension is added, on the name really written.
            dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
            prepare(dialog, filters, folder, proposal);
            if (execModal(&dialog) != QDialog::Accepted) break;
            const QStringList files = dialog.selectedFiles();
            if (files.isEmpty() || files.first().isEmpty()) break;
            const int index = chosenFilter(dialog, filters);
            // Without filters there is no entry to point to, and withExtension then leaves the
            // name as typed.
            const QString path = withExtension(files.first(), filters.isEmpty() ? nullptr : &filters[index]);
            const bool exists = QFileInfo::exists(path);
            // Stays true for an existing file when confirmOverwrite is off: it is then taken
            // without a question. A new file is asked about in either case.
            bool take = true;
            if (!exists)
                take = askYesNo(msgText(QStringLiteral("Die Datei '$0' ist nicht vorhanden. Möchten Sie sie "
                                                       "erstellen?"),
                                        {path}),
                                ansYes);
            else if (confirmOverwrite)
                take =
                    askYesNo(msgText(QStringLiteral("Die Datei '$0' ist bereits vorhanden. Möchten Sie sie "
                                                    "ersetzen?"),
                                     {path}));
            if (take) {
                result = path;
                break;
            }
            // A declined name opens the dialog again where the user was.
            folder = QFileInfo(path).absolutePath();
            // The proposal includes the extension added above, so the user sees the name the
            // question was about.
            proposal = QFileInfo(path).fileName();
        }
    }
    writeTrace(QStringLiteral("FileSave - Ende"));
    return result;
}

} // namespace kivra
