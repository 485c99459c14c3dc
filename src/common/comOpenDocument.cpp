/*
 * Turns what the user asks to open into one of several outcomes: a web address or an ordinary file
 * goes to the desktop, a rich-text file may go to the program's own editor, and a missing or
 * runnable file gives a message. openDocument makes that decision as a chain of early returns, so
 * the order of its steps matters. The helpers before it classify by URL scheme, name, mode and
 * content, and the two other openers end in openDocument or in the browser hook. The file-dialog
 * filters come from a fixed table and share no state with the rest.
 */
#include "common/comOpenDocument.h"

#include "common/comConvert.h"
#include "common/comDesktop.h"
#include "common/comFileHandling.h"
#include "common/comFolders.h"
#include "common/comHooks.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comSetting.h"

#include "platform/variant/comFileSystemKinds.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivra {

namespace {

// The pattern and the label are two ways to ask for the same row; the filter is what is handed out
// for either.
struct FilterRow {
    const char* pattern; // empty: the row is reached by its label only
    const char* label;
    const char* filter;
};

// First match wins, so "*.htt" finds the report templates before the HTML templates.
const FilterRow filterTable[] = {
    {"*.ott", "Writer-Vorlagen", "OpenOffice Writer Vorlagen (*.ott)|*.ott"},
    {"*.odt", "Writer-Dokumente", "OpenOffice Writer Dokumente (*.odt)|*.odt"},
    {"*.dot", "Word-Vorlagen", "Microsoft Word Vorlagen (*.dot)|*.dot"},
    {"*.doc", "Word-Dokumente", "Microsoft Word Dokumente (*.doc)|*.doc"},
    {"*.rtf", "RTF-Textdateien", "RTF-Textdateien (*.rtf)|*.rtf"},
    {"*.pdf", "PDF-Dokumente", "PDF-Dokumente (*.pdf)|*.pdf"},
    {"*.xlt", "Excel-Vorlagen", "Microsoft Excel Vorlagen (*.xlt)|*.xlt"},
    {"*.xls", "Excel-Tabellen", "Microsoft Excel Tabellen (*.xls)|*.xls"},
    {"*.htt", "Berichtvorlagen", "Berichtvorlagen (*.htt)|*.htt"},
    {"*.html", "Berichtdateien", "Berichtdateien (*.html)|*.html"},
    {"*.htm", "HTML-Dokumente", "HTML-Dokumente (*.htm;*.html)|*.htm;*.html"},
    {"*.lst", "Listenvorlagen", "Listenvorlagen (*.lst)|*.lst"},
    {"*.txt", "Textdateien", "Textdateien (*.txt)|*.txt"},
    {"*.mdb", "Access", "Microsoft Access (*.mdb)|*.mdb"},
    {"", "EMail-Vorlagen", "EMail-Vorlagen (*.txt;*.rtf)|*.txt;*.rtf"},
    {"", "HTML-Vorlagen", "HTML-Vorlagen (*.htt)|*.htt"},
    {"*.gif", "Bilddateien", "Bilddateien (*.gif;*.jpg)|*.gif;*.jpg"},
    {"*.log", "Logdateien", "Log-Dateien (*.log)|*.log"},
    {"*.exe", "Anwendungen", "Anwendungen (*.exe)|*.exe"},
    {"*.*", "AlleDateien", "Alle Dateien (*.*)|*.*"},
};

} // namespace

// Searches the table from the top, then falls back in two steps. The test of the pattern's first
// character keeps an empty kind from matching a label-only row, so it ends at the last line
// instead.
QString getFileFilter(const QString& kind) {
    for (const FilterRow& row : filterTable) {
        if ((row.pattern[0] && kind == QLatin1String(row.pattern)) || kind == QLatin1String(row.label))
            return QString::fromUtf8(row.filter);
    }
    // "*.csv" is in no row and becomes "CSV-Dateien (*.csv)|*.csv". "*.*" does not get here,
    // because the table has it.
    if (kind.startsWith(QLatin1String("*."))) {
        return kind.mid(2).toUpper() + QStringLiteral("-Dateien (") + kind + QStringLiteral(")|") + kind;
    }
    return QStringLiteral("Alle Dateien (*.*)|*.*");
}

namespace {

// The types of files that run when opened.
bool isRunnableType(const QMimeType& type) {
    static const char* const runnable[] = {
        "application/x-executable",
        "application/x-pie-executable",
        "application/x-sharedlib",
        "application/x-ms-dos-executable",
        "application/x-msdownload",
        "application/vnd.microsoft.portable-executable",
        "application/x-msi",
        "application/x-ms-shortcut",
        "application/x-shellscript",
        "application/x-csh",
        "text/x-msdos-batch",
        "application/x-desktop",
        "application/x-java-archive",
        "application/x-java-jnlp-file",
        "text/x-python",
        "text/x-python3",
        "application/x-perl",
        "application/x-ruby",
        "text/x-tcl",
        "application/x-php",
        "application/x-executable-script",
    };
    // inherits also follows the parent types, so a type derived from a listed one counts as well.
    for (const char* name : runnable)
        if (type.inherits(QLatin1String(name))) return true;
    return false;
}

// Web addresses the desktop's browser or mail program takes; other schemes could start
// anything the desktop has registered for them.
bool webAddress(const QString& text, QUrl& url) {
    static const char* const schemes[] = {"http", "https", "ftp", "mailto"};
    QString address = text.trimmed();
    if (address.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        address.prepend(QStringLiteral("http://"));
    const QUrl candidate(address);
    for (const char* scheme : schemes) {
        // url is set only on a match; otherwise the caller's value stays as it was.
        if (candidate.scheme().compare(QLatin1String(scheme), Qt::CaseInsensitive) == 0) {
            url = candidate;
            return true;
        }
    }
    return false;
}

// Files that would run rather than be shown: programs, scripts and desktop entries, known by
// their kind (their name, their first bytes, their content's type). The execute bit counts only
// where the file system keeps modes: a stick shows every letter and scan as executable. Judged
// through one descriptor of the file the desktop would open (its links followed, as there).
bool runsWhenOpened(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe.
    int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const bool readable = fd >= 0;
    // O_PATH needs no read permission on the file itself and still gives a descriptor that fstat
    // accepts. The content checks are then left out through readable.
    if (!readable) fd = ::open(name.constData(), O_PATH | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0) ::close(fd);
        // Nothing to judge by but its name.
        return isRunnableType(QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension));
    }
    // The execute bits of a folder mean the right to search it, so folders leave before the mode
    // is looked at.
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    bool runs = showsExecutable(fd, st);
    const QMimeDatabase mimes;
    runs = runs || isRunnableType(mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension));
    // Content is read only when mode and name have not settled the answer, and only from regular
    // files: reading from a pipe or device could take data away from it.
    if (!runs && readable && S_ISREG(st.st_mode)) {
        char head[4] = {};
        // pread leaves the file offset where it is, so the content check further down still starts
        // at the first byte.
        const ssize_t n = ::pread(fd, head, sizeof head, 0);
        // A short or failed read (n below 2, or -1) matches neither mark. The ELF literal is in
        // two pieces because an E straight after \x7f would be taken as another hex digit.
        runs = (n >= 2 && head[0] == '#' && head[1] == '!') || (n == 4 && std::memcmp(head,
                                                                                      "\x7f"
                                                                                      "ELF",
                                                                                      4) == 0);
        // DontCloseHandle leaves the descriptor to the one close below; without it, content would
        // close it first and that close would hit a number no longer ours.
        QFile content;
        if (!runs && content.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            runs = isRunnableType(mimes.mimeTypeForData(&content));
    }
    ::close(fd);
    return runs;
}

void reportMissing(const QString& path) {
    showMessage(msgText(QStringLiteral("Datei '$0' nicht gefunden!"), {path}), msgCritical);
}

} // namespace

void openDocument(const QString& path) {
    const QString expanded = expandPlaceholders(path);
    writeLog(QStringLiteral("Öffne Dokument/Anwendung '") + expanded + QStringLiteral("'"));

    // Web addresses are sorted out first, because the path and file checks below cannot judge
    // them.
    QUrl url;
    if (webAddress(expanded, url)) {
        openWithDesktopOrTell(url);
        return;
    }
    QString local;
    if (!localPath(expanded, local)) {
        reportMissing(expanded);
        return;
    }
    // Comes before the runnable check, since the file goes to the editor hook and not to the
    // desktop. With the property off, its default, an .rtf file takes the ordinary way below.
    if (local.endsWith(QLatin1String(".rtf"), Qt::CaseInsensitive) &&
        getPropertyBool(QStringLiteral("UseMiniText"), false)) {
        if (FileExists(local))
            callHook(hooks().openMinitext, "openMinitext", local);
        else
            reportMissing(expanded);
        return;
    }
    const QFileInfo file(local);
    if (!file.exists()) {
        reportMissing(expanded);
        return;
    }
    // Asked after the existence check, so a missing file gets its own message, and on the same
    // absolute path that is handed to the desktop below.
    if (runsWhenOpened(file.absoluteFilePath())) {
        showMessage(
            msgText(QStringLiteral("Die Datei '$0' wird aus Sicherheitsgründen nicht geöffnet."), {expanded}),
            msgExclamation);
        return;
    }
    // Without a program for the file the user at least sees where it lies.
    if (!openWithDesktopOrTell(QUrl::fromLocalFile(file.absoluteFilePath())) && !file.isDir())
        openWithDesktop(QUrl::fromLocalFile(file.absolutePath()));
}

// An address whose scheme webAddress does not take is treated as a local path.
void openUrl(const QString& address) {
    openDocument(address);
}

void showHtmlPage(const QString& address, const QString& title) {
    if (!getPropertyBool(QStringLiteral("InternalBrowser"), true)) {
        openDocument(address);
        return;
    }
    // The browser is reached through a hook, so this code does not depend on the window that shows
    // the page.
    callHook(hooks().showBrowser, "showBrowser", address, title);
}

} // namespace kivra
