#pragma once

#include "common/comSystemError.h"
#include "common/comText.h"
#include "platform/dao/Database.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

// What the Word, Writer and Excel fillers share: the marks of a template and how they are filled,
// the failure pattern, and a target that an unfinished filling never costs.

namespace kivra {

namespace office {
class OfficeError;
}

// The sixth unexpected error ends a filling at once, and so does an office that ended under it
// (its document is gone: every further step would only fail again), and the user's stop.
struct OfficeFillAborted {
    bool officeEnded = false;
    bool stopped = false;
};

// The event loop's turn between the rows of a filling, under the rules of the command's busy
// scope; throws OfficeFillAborted (stopped) once the user stopped the command.
void letFillEventsRun();
// Told before each such turn (tests place a key between two rows through it); an empty
// function stops it.
std::function<void()>& fillTurnWatch();
// Told at each turn the window takes while the stored document is put in place (tests place a
// stop there); an empty function stops it.
std::function<void()>& commitTurnWatch();

// One filling's failure pattern: tolerated numbers are only traced, every other failure shows
// "Unerwarteter Laufzeitfehler ..." and is counted; the sixth throws OfficeFillAborted. An office
// that ended throws OfficeFillAborted at once, with no box: the filler says it once; a statement
// the user stopped throws it as stopped, with no box either.
class OfficeFillRun {
public:
    OfficeFillRun(QString routine, std::initializer_list<int> tolerated);

    // Runs one step; a failure of the office, the database or the system is handled as above and
    // the step is skipped. True when the step succeeded.
    bool step(const std::function<void()>& work);
    // A failure that stands for itself (a step the caller ran on its own).
    void fail(const RuntimeError& error);
    // Called before the pattern for a number it handles itself; true when it did.
    std::function<bool(const RuntimeError&)> special;

    int errors() const { return m_errors; }

private:
    QString m_routine;
    QList<int> m_tolerated;
    int m_errors = 0;
};

// An office call on the document the filling made; an office that ended is not started anew. The
// windows keep their turns while the office is at it; a stop asked meanwhile is left to the
// command's next step.
QJsonValue officeCall(const QString& op, qint64 document, QJsonObject params = {});
// An office call that may take the office a while on a large document (a block of rows, a
// replacement over thousands of rows, the store): the windows keep their turns through the
// command's one pump meanwhile, and a stop asked there is taken as soon as the office has
// answered: throws OfficeFillAborted (stopped) then, whatever the office did.
// giveUpOnStop: a stop in the wait gives the request up at once, and the office and its helper
// with it (the next need starts them anew), for a call that may run long after the stop.
QJsonValue officeCallWithTurns(const QString& op, qint64 document, QJsonObject params = {},
                               bool giveUpOnStop = false);

// The rows of a list handed to the office as whole blocks rather than a call a row (or a cell):
// each call is a round trip to the office, and a list of many thousand rows kept the window
// waiting between its rows for hours. A block goes once it is as large as the office takes in
// about a second (measured on the blocks before it; at most maxRows rows) or has been gathered
// for a tenth of one. The send makes one office call through officeCallWithTurns:
// the windows keep their turns while the office works on the block, and a stop asked meanwhile
// ends the filling as soon as the office has answered. After every block the filler takes its
// own turn (afterBlock: the progress window, the command's turn, the stop).
class OfficeListBlocks {
public:
    static constexpr qsizetype maxRows = 2000;
    // One block: its rows and, for each, whether the next row goes on to the next cell or row.
    using Send = std::function<void(const QJsonArray& rows, const QJsonArray& moves)>;
    OfficeListBlocks(Send send, std::function<void()> afterBlock);
    // Adds a row; sends the block when it is due.
    void add(const QJsonArray& row, bool moveOn = false);
    // Sends what was gathered (and takes the turn after it).
    void flush();

private:
    Send m_send;
    std::function<void()> m_afterBlock;
    QJsonArray m_rows;
    QJsonArray m_moves;
    qsizetype m_limit = 64;
    QElapsedTimer m_since;
};

// The progress window of a long list (shown above ten records): its percent and bar follow the
// rows done, and its "Abbrechen" is the command's stop.
class OfficeListProgress {
public:
    OfficeListProgress(const QString& title, qint32 count);
    ~OfficeListProgress();
    OfficeListProgress(const OfficeListProgress&) = delete;
    OfficeListProgress& operator=(const OfficeListProgress&) = delete;
    // Throws OfficeFillAborted (stopped) once the user stopped the list in the window: the
    // command's stop, so that its caller keeps nothing of the filling and says so, as for an
    // Escape that reached the command's scope.
    void advance(qint32 done);
    // A stop asked in the window during the command's own turn after the update: looked at
    // there too, or the last block's would be lost and the list stored all the same.
    void stopIfCanceled();
    // The rows are done and the document is stored: the window stays for the store, which takes
    // as long as the rows did or longer, without a percent of its own ("Speichere Dokument...").
    void storing();

private:
    bool m_shown;
    qint32 m_count;
};

// The one way a filler or the detection starts the office. Its first start takes seconds (the
// office makes its profile and restarts): the windows keep their turns meanwhile through the
// command's one pump, under a scope of the call's own when no command runs, so that no click
// starts a second command and Escape (or the command's stop) ends the start. A start given up so
// ends the office and helper it began, at once; the command's scope then tells the stop as any
// other. Running: the office runs and answers; Failed: it cannot be started (failure says why);
// Ended: it started and ended before it answered.
enum class OfficeStart { Running, Failed, Ended, Stopped };
OfficeStart startOfficeBeside(QString* failure = nullptr);

// The kinds of document a template must load as.
inline const QString kTextTemplate = QStringLiteral("text");
inline const QString kSpreadsheetTemplate = QStringLiteral("spreadsheet");
// Loads a template as a new document of the given kind, the office started as above when it does
// not run; throws office::OfficeError. The template is judged as openTrustedFile does (those who
// may change it asked about) and the office loads a private copy of the bytes judged; a template
// refused throws an error tellOfficeFillFailure says. The windows keep their turns while the
// office loads it; a stop asked meanwhile closes the document as soon as it is there and throws
// OfficeFillAborted (stopped).
qint64 loadOfficeTemplate(const QString& templatePath, const QString& kind);
// Tells the user of the failures that end a filling whatever the filler: a template refused for
// those who may change it, a template of the wrong kind and an office that ended. True when it
// was one of them (and told).
bool tellOfficeFillFailure(const office::OfficeError& error, const QString& templatePath,
                           const QString& kind);
// The one box of a filling whose office ended.
void tellOfficeEnded();

// The value text of Word and Writer: one blank for a blank value, CR for every CR LF.
QString officeValueText(const QString& value);

// The template's placeholders "<name>" of the variables replaced, each once, by the value of the
// first row that names it: replace(search, with) is one replace over the document, answering how
// many it replaced, or a negative number when the replace failed (the passes then end). Every
// placeholder first becomes a stand-in no text holds, then each stand-in its value: a value put
// in (a person's place "<DATUM>", "<BEARBEITER> Str. 5") is never read as a placeholder again.
// For cell texts (a sheet): a text document's bookmark over a placeholder would not outlive the
// two replaces.
void replaceTemplatePlaceholders(
    const QList<TemplateVariable>& variables,
    const std::function<qint64(const QString& search, const QString& with)>& replace,
    const std::function<QString(const QString& value)>& valueText);

// The row of the variable a bookmark names: its name without a last "_1" to "_9", first exactly,
// then in capitals; -1 when none. Row 0 counts like every other row when its name is not blank
// (the shell puts its key row there).
qsizetype findBookmarkVariable(const QList<TemplateVariable>& variables, const QString& bookmark);

// The filling mode of Word and Writer from the template's bookmarks.
struct FillingMode {
    bool bookmarks = false;
    bool placeholders = false;
};
FillingMode fillingModeOf(const QStringList& bookmarkNames);

// An SQL list's statement with the run's filter ("filterClause") merged in.
QString listStatementWithFilter(const QString& statement, const QList<TemplateVariable>& variables);
// A statement written in a template, opened read-only on the data database; only a query runs.
dao::RecordsetPtr openTemplateStatement(const QString& statement);

// The product's list functions: at most ten names, from "GetFunctions".
QStringList listFunctionNames(QList<TemplateVariable>& variables);
QString askListFunction(const QString& request, QList<TemplateVariable>& variables,
                        const QString& rowTemplate = QString(), dao::Recordset* rs = nullptr, qint16 row = 0);
// "<LfdNr>", "<Pos>" and "<pos>" replaced by the running number.
QString withRunningNumber(const QString& text, qint16 number);

// The file URL of a path as the office takes it, placeholders expanded.
QString officeFileUrl(const QString& path);

// The target of a filling: the office stores into a folder of its own, from where the file is
// copied to a temporary file beside the target, which replaces the target only when it was
// written whole; otherwise the old target stays and the temporary files go. An office killed
// while it stores leaves its lock and temporary files in its own folder, which goes with it.
class OfficeTarget {
public:
    explicit OfficeTarget(const QString& targetPath);
    ~OfficeTarget();
    OfficeTarget(const OfficeTarget&) = delete;
    OfficeTarget& operator=(const OfficeTarget&) = delete;

    const QString& target() const { return m_target; }
    // Where the office stores the document (beside the target when no office runs).
    QString temporaryUrl();
    // Moves the written temporary file over the target; false (and a system error) when there
    // is none, it is empty or cannot be moved.
    bool commit(RuntimeError* error);

private:
    QString m_target;
    QString m_temporary;
    QString m_stored;
};

} // namespace kivra
