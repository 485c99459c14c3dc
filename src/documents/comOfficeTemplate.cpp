#include "documents/comOfficeTemplate.h"

#include <vector>

#include "common/comBusyCancelScope.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comFolderTrust.h"
#include "common/comFolders.h"
#include "common/comHooks.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/DaoTypes.h"
#include "platform/dao/Recordset.h"
#include "platform/office/Office.h"
#include "platform/variant/comFileSystemKinds.h"
#include "platform/variant/comTempFiles.h"
#include "platform/variant/comWholeFile.h"
#include "shell_ui/comProgressIndicator.h"
#include "shell_ui/comWorkerRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kivra {

OfficeFillRun::OfficeFillRun(QString routine, std::initializer_list<int> tolerated)
    : m_routine(std::move(routine)), m_tolerated(tolerated) {}

void OfficeFillRun::fail(const RuntimeError& error) {
    if (special && special(error)) return;
    if (m_tolerated.contains(error.number)) {
        writeTrace(QStringLiteral("Err.Number = %1: '%2'").arg(error.number).arg(error.description));
        return;
    }
    ++m_errors;
    showMessage(msgText(QStringLiteral("Unerwarteter Laufzeitfehler Nr. $1 in $0 - "),
                        {m_routine + QStringLiteral("()"), error.number}) +
                    QLatin1Char('"') + error.description + QLatin1Char('"'),
                msgCritical);
    if (m_errors > 5) throw OfficeFillAborted{};
}

bool OfficeFillRun::step(const std::function<void()>& work) {
    RuntimeError error;
    try {
        work();
        return true;
    } catch (const office::OfficeError& e) {
        if (e.officeEnded()) {
            // The program ended the office itself (it is being ended): the filling stops.
            if (office::Office::instance().stoppedByProgram()) throw OfficeFillAborted{false, true};
            writeLog(errorLogLine(m_routine, RuntimeError{e.number(), e.description()}));
            throw OfficeFillAborted{true};
        }
        error = RuntimeError{e.number(), e.description()};
    } catch (const OfficeFillAborted&) {
        throw;
    } catch (const dao::DaoError& e) {
        if (e.number() == dao::err::Cancelled) throw OfficeFillAborted{false, true};
        error = failureOf(e);
    } catch (const std::exception& e) {
        error = failureOf(e);
    }
    fail(error);
    return false;
}

std::function<void()>& commitTurnWatch() {
    static std::function<void()> watch;
    return watch;
}

std::function<void()>& fillTurnWatch() {
    static std::function<void()> watch;
    return watch;
}

void letFillEventsRun() {
    if (const auto& watch = fillTurnWatch()) watch();
    if (comBusyCancelScope::letEventsRun()) throw OfficeFillAborted{false, true};
}

OfficeListBlocks::OfficeListBlocks(Send send, std::function<void()> afterBlock)
    : m_send(std::move(send)), m_afterBlock(std::move(afterBlock)) {
    m_since.start();
}

void OfficeListBlocks::add(const QJsonArray& row, bool moveOn) {
    m_rows.append(row);
    m_moves.append(moveOn);
    if (m_rows.size() >= m_limit || m_since.elapsed() >= 100) flush();
}

void OfficeListBlocks::flush() {
    if (m_rows.isEmpty()) return;
    // The office's time a row, from this block: the next block is as large as a second of it
    // takes, so that a stop is taken within about that long however slow the document has grown
    // (a text table's rows cost the office more the longer the table is). Smaller blocks cost the
    // office more than their rows: a Calc block has its own work (the template row's copies).
    constexpr qint64 kBlockMs = 1000;
    const QJsonArray rows = std::exchange(m_rows, QJsonArray());
    const QJsonArray moves = std::exchange(m_moves, QJsonArray());
    QElapsedTimer office;
    office.start();
    m_send(rows, moves);
    const qint64 spent = std::max<qint64>(office.elapsed(), 1);
    m_limit = std::clamp<qsizetype>(rows.size() * kBlockMs / spent, 16, maxRows);
    m_since.restart();
    if (m_afterBlock) m_afterBlock();
}

namespace {
QString percentText(qint32 done, qint32 total) {
    return total > 0 ? QLocale().toString(100.0 * done / total, 'f', 2) + QStringLiteral(" %") : QString();
}
} // namespace

OfficeListProgress::OfficeListProgress(const QString& title, qint32 count)
    : m_shown(count > 10), m_count(count) {
    if (!m_shown) return;
    comProgressIndicatorLayout(QString(), QStringLiteral("5"));
    comProgressIndicatorStart(title, 1, true, true, mainWindow(), 100, QString());
    comProgressIndicatorSetProgressBounds(0, count, 0);
}

OfficeListProgress::~OfficeListProgress() {
    if (m_shown) comProgressIndicatorStop();
}

void OfficeListProgress::advance(qint32 done) {
    if (!m_shown) return;
    comProgressIndicatorSetNumber(5, percentText(done, m_count));
    comProgressIndicatorSetProgress(done);
    stopIfCanceled();
}

void OfficeListProgress::storing() {
    if (!m_shown) return;
    // How far the office is with the store it does not say: the bar runs without an end, the
    // window's "Abbrechen" still stops the command.
    comProgressIndicatorSetText(0, QStringLiteral("Speichere Dokument..."));
    comProgressIndicatorSetNumber(5, QString());
    comProgressIndicatorSetProgressBounds(0, 0, 0);
}

void OfficeListProgress::stopIfCanceled() {
    if (!m_shown || !comProgressIndicatorIsCanceled()) return;
    comBusyCancelScope::stopRunningCommand();
    throw OfficeFillAborted{false, true};
}

QJsonValue officeCallWithTurns(const QString& op, qint64 document, QJsonObject params, bool giveUpOnStop) {
    // The office's work on a large document (a block of rows, a replacement over thousands of
    // them, the store) is not of a minute: the wait may still be longer, and the windows keep
    // their turns meanwhile.
    constexpr int kLongCallTimeoutMs = 300000;
    params.insert(QStringLiteral("doc"), document);
    // Inside the command's scope this one takes the command's token: its stop is the command's.
    comBusyCancelScope scope;
    // The request is not given up half way (the helper would be left in the middle of it and the
    // office would have to go): a stop asked in the turns is taken as soon as the office answers.
    bool stopped = false;
    const QJsonValue answer = office::Office::instance().callRunningWithTurns(
        op, params,
        [&stopped, giveUpOnStop] {
            if (comBusyCancelScope::letEventsRun()) stopped = true;
            // "Abbrechen" in the command's progress window (a list's, through its store) is the
            // command's stop as well.
            if (!stopped && comProgressIndicatorWindow() && comProgressIndicatorIsCanceled()) {
                comBusyCancelScope::stopRunningCommand();
                stopped = true;
            }
            if (stopped && giveUpOnStop) throw OfficeFillAborted{false, true};
        },
        kLongCallTimeoutMs);
    if (stopped || scope.canceled()) throw OfficeFillAborted{false, true};
    return answer;
}

QJsonValue officeCall(const QString& op, qint64 document, QJsonObject params) {
    // As long as the office was given for such a request before.
    constexpr int kShortCallTimeoutMs = 60000;
    params.insert(QStringLiteral("doc"), document);
    // Short as the request is, the office may be long at it (the close of a document of thousands
    // of rows takes a second): the windows keep their turns. A stop asked meanwhile is the
    // command's and taken at its next step, never half way through the request; the close after
    // a stop runs whole.
    const comBusyCancelScope scope;
    return office::Office::instance().callRunningWithTurns(
        op, params, [] { comBusyCancelScope::letEventsRun(); }, kShortCallTimeoutMs);
}

OfficeStart startOfficeBeside(QString* failure) {
    // Inside the command's scope this one takes the command's token: its stop is the command's.
    comBusyCancelScope scope;
    bool ended = false;
    try {
        if (office::Office::instance().ensureRunning(failure, &ended, [] { letFillEventsRun(); }))
            return OfficeStart::Running;
    } catch (const OfficeFillAborted&) {
        return OfficeStart::Stopped;
    }
    // An office the program ended itself while it started (the program is being ended) is a stop.
    if (ended && office::Office::instance().stoppedByProgram()) return OfficeStart::Stopped;
    return ended ? OfficeStart::Ended : OfficeStart::Failed;
}

namespace {

// A template refused for those who may change it: told in its own words, not as the office's.
class TemplateRefused : public office::OfficeError {
public:
    explicit TemplateRefused(const QString& refusal) : office::OfficeError(70, refusal) {}
};

// The template's bytes as judged. A template that cannot be opened leaves opened false and goes
// by its name: the office says why.
QByteArray readJudgedTemplate(const QString& local, bool& opened) {
    QString refusal;
    const int fd = openTrustedFile(local, true, &refusal);
    if (fd < 0 && !refusal.isEmpty()) throw TemplateRefused(refusal);
    opened = fd >= 0;
    QByteArray bytes;
    if (fd < 0) return bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const RuntimeError error = runtimeErrorFromErrno(errno);
            ::close(fd);
            throw office::OfficeError(error.number, error.description);
        }
        if (n == 0) break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    return bytes;
}

} // namespace

qint64 loadOfficeTemplate(const QString& templatePath, const QString& kind) {
    // The template decides what the filling writes: whoever else may change it is asked about
    // before the office starts, and the office gets a private copy of what was judged, never the
    // name another account may change meanwhile.
    const QString local = QFileInfo(expandPlaceholders(templatePath)).absoluteFilePath();
    bool opened = false;
    const QByteArray bytes = readJudgedTemplate(local, opened);
    QString failure;
    switch (startOfficeBeside(&failure)) {
    case OfficeStart::Running:
        break;
    case OfficeStart::Stopped:
        throw OfficeFillAborted{false, true};
    case OfficeStart::Ended:
        throw office::OfficeError(440, failure, true);
    case OfficeStart::Failed:
        throw office::OfficeError(440, failure);
    }
    QString url = officeFileUrl(templatePath);
    const QString store = office::Office::instance().storeFolder();
    QTemporaryDir copyFolder((store.isEmpty() ? QDir::tempPath() : store) +
                             QStringLiteral("/vorlage-XXXXXX"));
    if (opened) {
        const QString copy = copyFolder.filePath(QFileInfo(local).fileName());
        if (!copyFolder.isValid() || !writeWholeFile(copy, bytes, &failure, WriteTarget::Own))
            throw office::OfficeError(75, failure.isEmpty() ? copyFolder.errorString() : failure);
        url = QUrl::fromLocalFile(copy).toString();
    }
    comBusyCancelScope scope;
    // The load is not given up half way: the office would finish it for no one and keep the
    // document. The stop is looked at once it is there.
    bool stopped = false;
    const qint64 document =
        office::Office::instance()
            .callRunningWithTurns(QStringLiteral("load"),
                                  {{QStringLiteral("url"), url}, {QStringLiteral("kind"), kind}},
                                  [&stopped] {
                                      if (comBusyCancelScope::letEventsRun()) stopped = true;
                                  })
            .toInteger();
    if (stopped || scope.canceled()) {
        try {
            officeCall(QStringLiteral("close"), document);
        } catch (const office::OfficeError&) {
        }
        throw OfficeFillAborted{false, true};
    }
    return document;
}

void tellOfficeEnded() {
    // An office the program ended itself (as it is being ended) did not end unexpectedly.
    if (office::Office::instance().stoppedByProgram()) return;
    showMessage(QStringLiteral("Das Office-Programm wurde unerwartet beendet. Das Dokument wurde nicht "
                               "erstellt."),
                msgCritical);
}

bool tellOfficeFillFailure(const office::OfficeError& error, const QString& templatePath,
                           const QString& kind) {
    if (dynamic_cast<const TemplateRefused*>(&error)) {
        showMessage(error.description(), msgExclamation);
        return true;
    }
    if (error.officeEnded()) {
        tellOfficeEnded();
        return true;
    }
    if (error.number() != office::kNotATemplateOfThisKind) return false;
    showMessage(
        msgText(kind == kSpreadsheetTemplate
                    ? QStringLiteral("Die Datei '$0' ist keine Vorlage für eine Tabelle. Das Dokument "
                                     "wurde nicht erstellt.")
                    : QStringLiteral("Die Datei '$0' ist keine Vorlage für ein Textdokument. Das "
                                     "Dokument wurde nicht erstellt."),
                {expandPlaceholders(templatePath)}),
        msgCritical);
    return true;
}

QString officeValueText(const QString& value) {
    if (IsEmptyOrNull(Variant(value))) return QStringLiteral(" ");
    QString text = value;
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
}

void replaceTemplatePlaceholders(
    const QList<TemplateVariable>& variables,
    const std::function<qint64(const QString& search, const QString& with)>& replace,
    const std::function<QString(const QString& value)>& valueText) {
    // Noncharacters, which no text for interchange holds, around the row's number.
    const auto standIn = [](qsizetype row) { return QChar(0xFDD0) + QString::number(row) + QChar(0xFDD1); };
    std::vector<qsizetype> found;
    for (qsizetype i = 0; i < variables.size(); ++i) {
        if (IsEmptyOrNull(Variant(variables[i].name))) continue;
        const qint64 n = replace(QLatin1Char('<') + variables[i].name + QLatin1Char('>'), standIn(i));
        if (n < 0) return;
        if (n > 0) found.push_back(i);
    }
    for (const qsizetype i : found)
        if (replace(standIn(i), valueText(variables[i].value)) < 0) return;
}

qsizetype findBookmarkVariable(const QList<TemplateVariable>& variables, const QString& bookmark) {
    QString name = bookmark;
    if (name.size() >= 2 && name.at(name.size() - 2) == QLatin1Char('_') && name.back() >= QLatin1Char('1') &&
        name.back() <= QLatin1Char('9'))
        name.chop(2);
    const auto exact = [&](const QString& wanted) -> qsizetype {
        if (wanted.isEmpty()) return -1;
        for (qsizetype i = 0; i < qMin<qsizetype>(variables.size(), 32767); ++i)
            if (variables[i].name == wanted) return i;
        return -1;
    };
    const qsizetype found = exact(name);
    return found >= 0 ? found : exact(name.toUpper());
}

FillingMode fillingModeOf(const QStringList& bookmarkNames) {
    if (bookmarkNames.contains(QStringLiteral("KeineTextmarken"))) return {false, true};
    if (bookmarkNames.contains(QStringLiteral("Platzhalter"))) return {true, true};
    if (bookmarkNames.isEmpty()) return {false, true};
    return {true, false};
}

QString listStatementWithFilter(const QString& statement, const QList<TemplateVariable>& variables) {
    const QString filter = getVariantVariable(variables, QStringLiteral("filterClause"));
    const QString clause = IsEmptyOrNull(Variant(filter)) ? QString() : QStringLiteral("WHERE ") + filter;
    return addWhereCondition(statement, clause, QString());
}

dao::RecordsetPtr openTemplateStatement(const QString& statement) {
    if (!mandantDatabase) throw dao::DaoError(3420);
    return mandantDatabase->OpenRecordset(statement, dao::dbOpenDynaset, dao::dbReadOnly | dao::dbOnlyQuery);
}

QString askListFunction(const QString& request, QList<TemplateVariable>& variables,
                        const QString& rowTemplate, dao::Recordset* rs, qint16 row) {
    return callHook(hooks().documentFunction, "documentFunction", QString(), request, variables, rowTemplate,
                    rs, row);
}

QStringList listFunctionNames(QList<TemplateVariable>& variables) {
    const QString answer = askListFunction(QStringLiteral("GetFunctions"), variables);
    if (IsEmptyOrNull(Variant(answer))) return {};
    QList<QString> pieces(11);
    splitText(answer, pieces, QStringLiteral(";"));
    return QStringList(pieces.begin() + 1, pieces.end());
}

QString withRunningNumber(const QString& text, qint16 number) {
    const QString n = QString::number(number);
    QString result = replace(text, QStringLiteral("<LfdNr>"), n);
    result = replace(result, QStringLiteral("<Pos>"), n);
    return replace(result, QStringLiteral("<pos>"), n);
}

QString officeFileUrl(const QString& path) {
    return QUrl::fromLocalFile(QFileInfo(expandPlaceholders(path)).absoluteFilePath()).toString();
}

namespace {

// Removes what the office stored under a name of ours, when it is the user's own file: in a
// shared folder the name may be another account's by now.
void removeOwnStored(const QString& path) {
    removeOwnFileAt(path);
}

} // namespace

OfficeTarget::OfficeTarget(const QString& targetPath) : m_target(expandPlaceholders(targetPath)) {
    const QFileInfo info(m_target);
    m_temporary = info.absoluteDir().filePath(
        QStringLiteral(".%1.%2.tmp")
            .arg(info.fileName())
            .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0')));
}

OfficeTarget::~OfficeTarget() {
    removeOwnStored(m_temporary);
    if (!m_stored.isEmpty() && m_stored != m_temporary) removeOwnStored(m_stored);
}

QString OfficeTarget::temporaryUrl() {
    if (m_stored.isEmpty()) {
        const QString folder = office::Office::instance().storeFolder();
        m_stored =
            folder.isEmpty() ? m_temporary : QDir(folder).filePath(QFileInfo(m_temporary).fileName().mid(1));
    }
    return QUrl::fromLocalFile(m_stored).toString();
}

bool OfficeTarget::commit(RuntimeError* error) {
    const QString stored = m_stored.isEmpty() ? m_temporary : m_stored;
    // The office's file is read only as the user's own plain file: the name beside the target
    // may be another account's by now. What the office wrote is copied through the descriptor
    // of a file made beside the target (see ReplacementFile), never through a name.
    const int in =
        ::open(QFile::encodeName(stored).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || !showsOwnedByUser(in, st) ||
        st.st_size == 0) {
        if (in >= 0) ::close(in);
        if (error) *error = runtimeError(75);
        return false;
    }
    ReplacementFile file;
    bool ok = file.create(m_target);
    int readError = 0;
    // The copy of a document of tens of megabytes and its sync wait on the disk (on a busy
    // machine for seconds): they run beside the window, which keeps its turns, and the document
    // counts as stored only once it is in place on the disk. Once begun it is not stopped: a
    // half-copied document is worth nothing.
    comRunPastStopping(
        [&] {
            char buffer[1 << 16];
            while (ok) {
                const ssize_t n = ::read(in, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    readError = errno;
                    ok = false;
                    break;
                }
                if (n == 0) break;
                ok = file.write(QByteArray::fromRawData(buffer, static_cast<qsizetype>(n)));
            }
            ok = ok && file.commit();
            if (!ok) file.discard();
        },
        [] {
            if (const auto& watch = commitTurnWatch()) watch();
        });
    ::close(in);
    if (readError != 0) {
        if (error) *error = runtimeErrorFromErrno(readError);
        return false;
    }
    if (!ok) {
        if (error) *error = RuntimeError{75, file.error()};
        return false;
    }
    if (!file.notice().isEmpty()) {
        writeLog(file.notice());
        showMessage(file.notice(), msgInformation);
    }
    return true;
}

} // namespace kivra
