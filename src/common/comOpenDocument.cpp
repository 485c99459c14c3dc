#include "common/comOpenDocument.h"

#include "common/comDesktop.h"
#include "common/comFolders.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"

#include <QFileInfo>
#include <QUrl>

namespace kivra {

namespace {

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

QString getFileFilter(const QString& kind) {
    for (const FilterRow& row : filterTable) {
        if ((row.pattern[0] && kind == QLatin1String(row.pattern)) || kind == QLatin1String(row.label))
            return QString::fromUtf8(row.filter);
    }
    if (kind.startsWith(QLatin1String("*."))) {
        return kind.mid(2).toUpper() + QStringLiteral("-Dateien (") + kind + QStringLiteral(")|") + kind;
    }
    return QStringLiteral("Alle Dateien (*.*)|*.*");
}

void openDocument(const QString& path) {
    const QString expanded = expandPlaceholders(path);
    writeLog(QStringLiteral("Öffne Dokument/Anwendung '") + expanded + QStringLiteral("'"));
    const QUrl url(expanded);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
        openWithDesktop(url);
        return;
    }
    if (!QFileInfo(expanded).isFile()) {
        showMessage(msgText(QStringLiteral("Datei '$0' nicht gefunden!"), {expanded}), msgCritical);
        return;
    }
    openWithDesktop(QUrl::fromLocalFile(QFileInfo(expanded).absoluteFilePath()));
}

void openUrl(const QString& address) { openDocument(address); }

void showHtmlPage(const QString& address, const QString& /*title*/) { openDocument(address); }

} // namespace kivra
