#include "reports/comReport.h"

#include "common/comBusyCancelScope.h"
#include "common/comBusyCursor.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comFileHandling.h"
#include "common/comFolderTrust.h"
#include "common/comFolders.h"
#include "common/comFormMembers.h"
#include "common/comForms.h"
#include "common/comFunctions.h"
#include "common/comHooks.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comOpenDocument.h"
#include "common/comOptionen.h"
#include "common/comProgramInfo.h"
#include "common/comRegistry.h"
#include "common/comSystemError.h"
#include "documents/comDokument.h"
#include "documents/comMinitext.h"
#include "documents/comOfficeTemplate.h"
#include "documents/prgDokument.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/variant/comClock.h"
#include "platform/variant/comWholeFile.h"
#include "reports/comReportDialog.h"
#include "reports/comReportEigenschaften.h"
#include "reports/comTemplateEngine.h"
#include "reports/comTemplateVariables.h"
#include "selection/comFilter.h"
#include "selection/prgKomfortfilter.h"
#include "shell_ui/comWorkerRun.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace kivra {

namespace {

const QString kApp = QStringLiteral("Kivra");
const QString kGlobal = QStringLiteral("Global");

enum class SaveMode { Temporary, Document, Ask };

// Closes the report row on every way out of the run.
class ReportRow {
public:
    explicit ReportRow(dao::RecordsetPtr rs) : m_rs(std::move(rs)) {}
    ~ReportRow() { close(); }
    ReportRow(const ReportRow&) = delete;
    ReportRow& operator=(const ReportRow&) = delete;

    bool empty() const { return !m_rs || m_rs->isEOF(); }
    // A Null column reads as empty text.
    QString text(const QString& column) const { return CStrErrorless(m_rs->value(column)); }
    // A snapshot that will not close holds nothing the run still needs.
    void close() {
        dao::closeQuietly(m_rs);
        m_rs.reset();
    }

private:
    dao::RecordsetPtr m_rs;
};

// The extension of the path's file name with its dot, "" when the name has none.
QString fileExtension(const QString& path) {
    const QString name = fileNameOfPath(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

bool holdsSeparator(const QString& path) {
    return path.contains(QLatin1Char('/')) || path.contains(QLatin1Char('\\'));
}

// A folder setting of "Global" as the user stored it, placeholders expanded for use.
QString outputFolder(const QString& key, const QString& defaultFolder) {
    return expandPlaceholders(GetSetting(kApp, kGlobal, key, expandPlaceholders(defaultFolder)));
}

void appendReportVariables(QList<TemplateVariable>& variables, const ReportRow& report,
                           const QString& condition) {
    const QString name = report.text(QStringLiteral("NAME"));
    const bool filtered = !condition.isEmpty();
    appendVariable(variables, QStringLiteral("PrgName"), programTitle);
    appendVariable(variables, QStringLiteral("PrgNameShort"), productName);
    appendVariable(variables, QStringLiteral("ReportName"), name);
    appendVariable(variables, QStringLiteral("Titel"), name);
    appendVariable(variables, QStringLiteral("Description"),
                   QStringLiteral("Bericht '") + name + QStringLiteral("' - erstellt vom Programm '") +
                       programTitle + QStringLiteral("'"));
    appendVariable(variables, QStringLiteral("filterClause"), condition);
    appendVariable(variables, QStringLiteral("whereIfFilter"),
                   filtered ? QStringLiteral("WHERE") : QString());
    appendVariable(variables, QStringLiteral("andIfFilter"), filtered ? QStringLiteral("AND") : QString());
    appendVariable(variables, QStringLiteral("orIfFilter"), filtered ? QStringLiteral("OR") : QString());
    appendVariable(variables, QStringLiteral("Keywords"), productName);
    appendVariable(variables, QStringLiteral("Author"), productName + QStringLiteral(" (Quandor e.K.)"));
    appendVariable(variables, QStringLiteral("Robots"), QStringLiteral("index,nofollow"));
    appendVariable(variables, QStringLiteral("Font"), report.text(QStringLiteral("FONT")));
    for (int style = 1; style <= 5; ++style) {
        const QString n = QString::number(style);
        appendVariable(variables, QStringLiteral("Fontsize") + n,
                       report.text(QStringLiteral("FONTSIZE") + n));
        appendVariable(variables, QStringLiteral("Fontweight") + n,
                       report.text(QStringLiteral("FONTWEIGHT") + n));
        appendVariable(variables, QStringLiteral("Textalign") + n,
                       report.text(QStringLiteral("TEXTALIGN") + n));
        appendVariable(variables, QStringLiteral("Fontcolor") + n,
                       report.text(QStringLiteral("FONTCOLOR") + n));
        appendVariable(variables, QStringLiteral("BGColor") + n, report.text(QStringLiteral("BGCOLOR") + n));
    }
    appendVariable(variables, QStringLiteral("CURR"), comOptStandardwaehrung(QString()));
    addStandardVariables(variables);
}

// Settles filterSpec into the condition; false when the user cancelled a dialog on the way.
bool resolveFilter(const QString& filterSpec, const QString& table, QString& condition) {
    condition.clear();
    if (IsEmptyOrNull(filterSpec)) return true;
    if (filterSpec == QLatin1String("[Filterliste]")) {
        QString where;
        QString name;
        if (!comFilterSelect(table.toUpper(), where, name)) return false;
        if (!IsEmptyOrNull(where)) condition = where;
        return true;
    }
    if (filterSpec.startsWith(QLatin1String("Filter:"))) {
        const QString name = filterSpec.mid(8);
        const QString stored = CStrErrorless(DLookUp(
            QStringLiteral("WHERE"),
            QStringLiteral("SELECT [WHERE] FROM FILTER WHERE [TABLENAME]=") + dao::sqlQuote(table.toUpper()) +
                QStringLiteral(" AND [AUSWAHL]=") + dao::sqlQuote(name),
            globalDatabase, Variant::null()));
        if (IsEmptyOrNull(stored)) return true;
        condition = prgKomfortfilterTranslate(stored, nullptr);
        return !condition.isEmpty();
    }
    condition = filterSpec;
    return true;
}

QString runReport(const QString& category, QList<TemplateVariable>& variablesArray, qint32& repkey,
                  QString& filterSpec) {
    if (repkey == 0) {
        repkey = comReportSelect(category, true);
        if (repkey == 0) return QString();
    }
    if (!callHook(hooks().askReportParameter, "askReportParameter", false, category, variablesArray))
        return QString();
    if (!globalDatabase) throw RuntimeException(runtimeError(91));
    ReportRow report(globalDatabase->OpenRecordset(QStringLiteral("SELECT * FROM REPORTS WHERE [REPKEY]=") +
                                                       QString::number(repkey),
                                                   dao::dbOpenSnapshot));
    if (report.empty()) return QString();

    const QString table = report.text(QStringLiteral("TABELLE"));
    const QString storedFilter = report.text(QStringLiteral("FILTER"));
    SaveMode mode = SaveMode::Temporary;
    if (IsEmptyOrNull(filterSpec) && !IsEmptyOrNull(storedFilter)) {
        if (!IsEmptyOrNull(table))
            filterSpec = storedFilter;
        else if (storedFilter.contains(QLatin1String("Bericht temporär erstellen")))
            mode = SaveMode::Temporary;
        else if (storedFilter.contains(QLatin1String("als Dokument speichern")))
            mode = SaveMode::Document;
        else if (storedFilter.contains(QLatin1String("Beim Erstellen fragen")))
            mode = SaveMode::Ask;
        else
            filterSpec = storedFilter;
    }
    QString condition;
    if (!resolveFilter(filterSpec, table, condition)) return QString();

    QString templatePath;
    QString outputPath;
    QString result;
    {
        comBusyCursor busy;
        appendReportVariables(variablesArray, report, condition);

        const QString infile = report.text(QStringLiteral("INFILE"));
        templatePath = isFullPath(infile) ? infile
                                          : getFolderSetting(QStringLiteral("Berichte"),
                                                             QStringLiteral("Berichtvorlagen"), false) +
                                                QLatin1Char('/') + infile;
        if (mode == SaveMode::Ask)
            mode = askYesNo(QStringLiteral("Den erstellten Bericht als Dokument speichern?"), ansNo)
                       ? SaveMode::Document
                       : SaveMode::Temporary;

        const QString outfile = report.text(QStringLiteral("OUTFILE"));
        if (isFullPath(outfile)) {
            outputPath = outfile;
        } else if (mode == SaveMode::Document) {
            // The time stamp keeps every stored report apart; the clock is the program's own.
            QString extension = fileExtension(outfile);
            const QString stem = outfile.left(outfile.size() - extension.size());
            if (extension.isEmpty()) extension = QStringLiteral(".html");
            outputPath =
                outputFolder(QStringLiteral("DokumentOrdner"), QStringLiteral("[Kartei]\\Dokumente")) +
                QLatin1Char('/') + stem + currentDateTime().toString(QStringLiteral("_yyyyMMdd_HHmmss")) +
                extension;
            result = toFolderPlaceholder(outputPath, QStringLiteral("[Dokumente]"));
        } else {
            outputPath = outputFolder(QStringLiteral("BerichtOrdner"), QStringLiteral("[Kartei]\\Berichte")) +
                         QLatin1Char('/') + outfile;
        }
        if (holdsSeparator(outputPath)) MakePath(GetFolder(outputPath));
        report.close();
    }

    if (!FileExists(templatePath)) {
        showMessage(msgText(QStringLiteral("Datei '$0' nicht gefunden!"), {Variant(templatePath)}),
                    msgInformation);
        return QString();
    }
    // The template decides what the report writes: whoever else may change it is asked about
    // now, on the window's thread, before the report starts (its run only reads the answer).
    if (!askAboutTemplateFirst(templatePath)) return QString();
    const QString ending = templatePath.right(4).toLower();
    // A stop keeps what stood at the output path; the user is told which.
    const bool outputExisted = QFileInfo::exists(expandPlaceholders(outputPath));
    const auto sayStopped = [&outputPath, outputExisted] {
        showMessage(
            msgText(
                outputExisted
                    ? QStringLiteral("Der Bericht wurde abgebrochen. Die Datei '$0' bleibt, wie sie war.")
                    : QStringLiteral("Der Bericht wurde abgebrochen. Die Datei '$0' wurde nicht angelegt."),
                {Variant(expandPlaceholders(outputPath))}),
            msgInformation);
    };
    const auto sayLate = [&outputPath] {
        showMessage(comLateStopWords(expandPlaceholders(outputPath)), msgInformation);
    };
    // The template's statements are the user's own and as large as the data.
    std::optional<comBusyCancelScope> running(std::in_place);
    if (ending == QLatin1String(".dot") || ending == QLatin1String(".rtf") ||
        ending == QLatin1String(".xlt")) {
        bool made = false;
        if (ending == QLatin1String(".dot"))
            made = comDokumentProcessTemplate(templatePath, outputPath, variablesArray, false, QString());
        else if (ending == QLatin1String(".rtf"))
            made = comDokumentProcessRtfTemplate(templatePath, outputPath, variablesArray, false);
        else
            made =
                comDokumentProcessExcelTemplate(templatePath, outputPath, variablesArray, false, QString());
        // A filler that failed leaves an older file at the output path: opening it would pass
        // that file off as this report. A stop that came while the stored list was put in place
        // came too late for it: the new list is there, and the user is told so.
        if (running->canceled()) {
            running.reset();
            if (made)
                sayLate();
            else
                sayStopped();
            return QString();
        }
        if (!made) return QString();
        running.reset();
    } else if (ending == QLatin1String(".htt") || ending == QLatin1String(".lst")) {
        // The report is written beside its place and put there only when it is whole: a stop or
        // a failure keeps the report that was there, and the part written goes. A place that can
        // never take the report (the database, a folder, a write-protected file) is refused
        // before anything is written, with its reason. It is written through the descriptor that
        // made it: a name in a shared folder may be another's by then.
        const QString finalPath = expandPlaceholders(outputPath);
        ReplacementFile partial;
        QString failure;
        if (partial.create(finalPath))
            failure = generateReportInto(templatePath, partial.descriptor(), outputPath,
                                         {mandantDatabase, globalDatabase}, variablesArray, false);
        else
            failure = partial.error();
        // Stopped by the user: the part written so far is no report, and nothing is opened.
        if (running->canceled()) {
            running.reset();
            comDiscardBeside([&partial] { partial.discard(); });
            sayStopped();
            return QString();
        }
        running.reset();
        // The sync of a report of thousands of rows waits on the disk: beside the window, which
        // keeps its turns; the report counts as written once it is in place on the disk.
        bool late = false;
        if (failure.isEmpty()) {
            bool committed = false;
            // A stop meanwhile, or the program's end asked at the last turn, comes too late for
            // the report, and opens nothing.
            late = comRunPastStopping([&partial, &committed] { committed = partial.commit(); },
                                      [] {
                                          if (const auto& watch = commitTurnWatch()) watch();
                                      }) ||
                   comBusyCancelScope::endRequested();
            if (!committed) failure = partial.error();
        }
        if (!failure.isEmpty()) {
            // The part written before the failure goes as a stopped one does: beside the window.
            comDiscardBeside([&partial] { partial.discard(); });
            // Opening the path would pass the older report there off as this one.
            showMessage(msgText(QStringLiteral("Leider ist folgender unerwarteter Fehler aufgetreten:\r\n$0"),
                                {Variant(failure)}),
                        msgCritical);
            return QString();
        }
        if (!partial.notice().isEmpty()) {
            writeLog(partial.notice());
            showMessage(partial.notice(), msgInformation);
        }
        if (late) {
            sayLate();
            return QString();
        }
    }
    openDocument(outputPath);
    return result;
}

} // namespace

void showReportFailure(const QString& routine) {
    const RuntimeError failure = currentFailure();
    writeLog(errorLogLine(routine, failure));
    showMessage(msgText(QStringLiteral("Leider ist folgender unerwarteter Fehler aufgetreten:\r\n$0"),
                        {Variant(failureText(failure))}),
                msgCritical);
}

QString comReportCreate(const QString& category, QList<TemplateVariable>& variablesArray, qint32& repkey,
                        QString& filterSpec) {
    try {
        return runReport(category, variablesArray, repkey, filterSpec);
    } catch (...) {
        // A stop is no error: the report's scope said it in the status bar as it ended, and the
        // report written before stays.
        if (currentFailure().number == dao::err::Cancelled) return QString();
        showReportFailure(QStringLiteral("comReportCreate"));
        return QString();
    }
}

qint32 comReportSelect(const QString& category, bool bCreate) {
    comReportDialog dialog(mainWindow());
    dialog.constructor(category);
    dialog.bCreate = bCreate;
    execModal(&dialog);
    return dialog.getReportkey();
}

void comReportNew(const QString& category) {
    comReportShowProperties(0, category);
}

void comReportEdit(qint32 repkey) {
    const QString category = CStrErrorless(
        DLookUp(QStringLiteral("CATEGORY"),
                QStringLiteral("SELECT * FROM REPORTS WHERE [REPKEY]=") + QString::number(repkey),
                globalDatabase, Variant::null()));
    comReportShowProperties(repkey, category);
}

void comReportShowProperties(qint32 repkey, const QString& category) {
    bool changed = false;
    {
        comReportEigenschaften dialog(mainWindow());
        dialog.constructor(repkey, category);
        execModal(&dialog);
        changed = dialog.wasChanged();
    }
    if (changed) comReportUpdateList(repkey);
}

void comReportDelete(qint32 repkey, bool ask) {
    const QString name = CStrErrorless(
        DLookUp(QStringLiteral("NAME"),
                QStringLiteral("SELECT NAME FROM REPORTS WHERE [REPKEY]=") + QString::number(repkey),
                globalDatabase, Variant::null()));
    if (ask &&
        !askYesNo(msgText(QStringLiteral("Den Bericht '$0' wirklich löschen?"), {Variant(name)}), ansNo))
        return;
    comBusyCursor busy;
    // Outside the try: a failure is shown first, then undone, and an undo that fails is logged.
    std::optional<dao::WriteTransaction> transaction;
    try {
        if (!globalDatabase) throw RuntimeException(runtimeError(91));
        transaction.emplace();
        globalDatabase->Execute(QStringLiteral("DELETE FROM REPORTS WHERE [REPKEY]=") +
                                    QString::number(repkey),
                                dao::dbFailOnError);
        transaction->commit();
    } catch (...) {
        const RuntimeError failure = currentFailure();
        showMessage(msgText(QStringLiteral("Fehler beim Löschen: '$0'"), {Variant(failure.description)}),
                    msgCritical);
        try {
            if (transaction) transaction->rollback();
        } catch (...) {
            writeLog(errorLogLine(QStringLiteral("comReportDelete"), currentFailure()));
        }
        return;
    }
    comReportUpdateList(repkey);
}

void comReportUpdateList(qint32) {
    refreshListDialog(QStringLiteral("comReportDialog"), "updateReport", &comFormRefresh::updateReport);
}

QString reportOutputName(const QString& templateName) {
    const QString ending = templateName.right(4).toLower();
    QString outputEnding = QStringLiteral(".txt");
    if (ending == QLatin1String(".htt"))
        outputEnding = QStringLiteral(".html");
    else if (ending == QLatin1String(".dot"))
        outputEnding = QStringLiteral(".doc");
    else if (ending == QLatin1String(".xlt"))
        outputEnding = QStringLiteral(".xls");
    else if (ending == QLatin1String(".lst"))
        outputEnding = QStringLiteral(".csv");
    else if (ending == QLatin1String(".rtf"))
        outputEnding = QStringLiteral(".rtf");
    // Blanks and dots of the folders belong to the folder: only the file name is cut.
    const qsizetype separator =
        std::max(templateName.lastIndexOf(QLatin1Char('/')), templateName.lastIndexOf(QLatin1Char('\\')));
    const QString folder = templateName.left(separator + 1);
    QString name = templateName.mid(separator + 1);
    qsizetype cut = name.indexOf(QLatin1Char(' '));
    if (cut < 0) cut = name.indexOf(QLatin1Char('.'));
    if (cut >= 0) name.truncate(cut);
    return folder + name + outputEnding;
}

} // namespace kivra
