#include "reports/comTemplateEngine.h"

#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comFileHandling.h"
#include "common/comFolderTrust.h"
#include "common/comHooks.h"
#include "common/comLogFile.h"
#include "common/comSystemError.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/variant/comCodepage.h"
#include "platform/variant/comWholeFile.h"
#include "reports/comRowTemplate.h"
#include "reports/comTemplateTags.h"
#include "reports/comTemplateVariables.h"
#include "reports/comValueTags.h"

#include <QByteArray>
#include <QFile>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kivra {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kLoopMarker = QStringLiteral("$loop$");

// The run's end with a text for the caller.
struct RunFailure {
    QString text;
};

QByteArray nativePath(const QString& path, RuntimeError& error) {
    QString local;
    if (!localPath(path, local, &error)) return QByteArray();
    return QFile::encodeName(local);
}

bool isBlank(const QString& text) {
    return IsEmptyOrNull(Variant(text));
}

// Only blanks count for the trimming rules of the template language, never line ends or tabs.
QString trimBlanks(const QString& text) {
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == QLatin1Char(' '))
        ++b;
    while (e > b && text[e - 1] == QLatin1Char(' '))
        --e;
    return text.mid(b, e - b);
}

QString dropLeadingCrLf(const QString& text) {
    return text.startsWith(kCrLf) ? text.mid(2) : text;
}

// The variable markers of text replaced by lookup(name), the value of the name's first row.
template <typename Lookup> QString replaceVariablesBy(QString& text, Lookup lookup) {
    qsizetype from = 0;
    for (int replaced = 0;; ++replaced) {
        const qsizetype open = text.indexOf(kVariableOpen, from);
        const qsizetype close = text.indexOf(kVariableClose, from);
        if (open < 0 || close < 0 || open > close) return QString();
        from = firstSearchAfterReplacing(open, kVariableClose);
        const QString name = text.mid(open + kVariableOpen.size(), close - open - kVariableOpen.size());
        if (replaced >= kMaxMarkerReplacements)
            return selfContainingMarkerText(kVariableOpen + name + kVariableClose);
        text.replace(open, close + kVariableClose.size() - open, lookup(name));
    }
}

// What a report's output is, by the names of its template and output file.
enum class OutputKind {
    Html, // an HTML page: characters outside the code page as character references
    Csv,  // a CSV list: UTF-8 with a byte-order mark, values quoted as the format asks
    Text  // any other text: Windows-1252
};

OutputKind outputKindOf(const QString& templatePath, const QString& outputPath) {
    if (templatePath.endsWith(QLatin1String(".htt"), Qt::CaseInsensitive)) return OutputKind::Html;
    if (outputPath.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) return OutputKind::Csv;
    return OutputKind::Text;
}

// The output file: written through a buffer, encoded by its kind, failures kept as the system's
// runtime error so the caller can word them. A CSV list is UTF-8 and begins with the byte-order
// mark by which spreadsheets know it: every character of a name goes whole (Windows-1252 lacks
// most of Europe's letters).
class ReportOutput {
public:
    ReportOutput(int fd, OutputKind kind, const QString& path)
        : m_fd(fd), m_html(kind == OutputKind::Html), m_utf8(kind == OutputKind::Csv), m_path(path) {
        // The mark stands only at the start of the file, not where a run appends.
        struct stat st {};
        if (m_utf8 && ::fstat(m_fd, &st) == 0 && st.st_size == 0) m_buffer.append("\xEF\xBB\xBF");
    }
    ~ReportOutput() {
        flush();
        ::close(m_fd);
        if (m_unmappable > 0)
            writeLog(
                QStringLiteral("Bericht '") + m_path + QStringLiteral("': ") + QString::number(m_unmappable) +
                (m_html
                     ? QStringLiteral(" Zeichen ohne Entsprechung in Windows-1252 als HTML-Zeichenreferenz "
                                      "geschrieben")
                     : QStringLiteral(" Zeichen ohne Entsprechung in Windows-1252 durch '?' ersetzt")));
    }
    ReportOutput(const ReportOutput&) = delete;
    ReportOutput& operator=(const ReportOutput&) = delete;

    // False when bytes could not be written (they are lost); error() tells why.
    bool write(QStringView text) {
        if (m_utf8)
            m_buffer.append(text.toUtf8());
        else
            m_unmappable +=
                appendWindows1252(m_buffer, text, m_html ? Unmappable::HtmlReference : Unmappable::Fail);
        return m_buffer.size() < kFlushAt || flush();
    }
    bool flush() {
        const char* data = m_buffer.constData();
        qsizetype left = m_buffer.size();
        bool ok = true;
        while (left > 0) {
            const ssize_t n = ::write(m_fd, data, static_cast<size_t>(left));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                m_error = runtimeErrorFromErrno(n < 0 ? errno : ENOSPC);
                ok = false;
                break;
            }
            data += n;
            left -= n;
        }
        m_buffer.resize(0); // keeps its capacity for the next rows
        return ok;
    }
    int fd() const { return m_fd; }
    const RuntimeError& error() const { return m_error; }

private:
    static constexpr qsizetype kFlushAt = 64 * 1024;

    int m_fd;
    bool m_html;
    bool m_utf8;
    QString m_path;
    QByteArray m_buffer;
    RuntimeError m_error;
    qint64 m_unmappable = 0;
};

// A failure that leaves the run as an exception: the product's exits, a value tag after its
// field was read, the writing of a row loop.
[[noreturn]] void rethrowAsRuntime() {
    try {
        throw;
    } catch (const RuntimeException&) {
        throw;
    } catch (const std::exception& e) {
        throw RuntimeException(failureOf(e));
    } catch (...) {
        throw RuntimeException(currentFailure());
    }
}

class TemplateRun {
public:
    TemplateRun(const QString& templateText, ReportOutput& out, OutputKind kind, const QString& outputPath,
                const QList<dao::DatabasePtr>& databases, QList<TemplateVariable>& variables,
                bool transliterate)
        : m_text(templateText), m_out(out), m_kind(kind), m_outputPath(outputPath), m_databases(databases),
          m_variables(variables), m_transliterate(transliterate) {}

    void run() {
        while (m_pos < m_text.size()) {
            bool found = false;
            literal(readUntil(m_text, m_pos, QStringLiteral("<"), &found));
            if (!found) break;
            bool closed = false;
            const QString tag = readTag(closed);
            // A tag the template cut off writes nothing.
            if (!closed) break;
            dispatch(tag);
        }
    }

private:
    QString content(const QString& name) { return readUntil(m_text, m_pos, closeMarker(name)); }

    QString readTag(bool& closed) {
        QString tag;
        int depth = 1;
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos++];
            if (c == QLatin1Char('<')) {
                ++depth;
            } else if (c == QLatin1Char('>')) {
                if (--depth == 0) {
                    closed = true;
                    return tag;
                }
            }
            tag += c;
        }
        closed = false;
        return tag;
    }

    QString printable(const QString& text) const {
        return m_transliterate ? transliteratePrintText(text) : text;
    }

    // A tag's output: a failed write is lost and the run goes on.
    void put(const QString& text) { m_out.write(text); }

    // A row of a row loop: a failed write ends the run as an error.
    void emitRow(const QString& text) {
        if (!m_out.write(text)) throw RuntimeException(m_out.error());
    }

    void literal(QString text) {
        text.remove(QChar(0));
        text.remove(QChar(26));
        text.replace(QLatin1Char('\t'), QStringLiteral("   "));
        if (text.startsWith(kCrLf) && trimBlanks(text).size() > 2) text.remove(0, 2);
        if (text.isEmpty()) return;
        if (!m_out.write(printable(text)))
            throw RunFailure{QStringLiteral("Die Berichtdatei '") + m_outputPath +
                             QStringLiteral("' konnte nicht bearbeitet werden. ") + kCrLf +
                             QStringLiteral("Ursache: '") + m_out.error().description + QLatin1Char('\'')};
    }

    // Through the run's index: a loop that asks for a new name in each of its passes would
    // otherwise scan the growing table once per pass.
    QString variable(const QString& name) { return m_index.get(name, name.toUpper()); }

    void variables(QString& text) {
        const QString failure =
            replaceVariablesBy(text, [this](const QString& name) { return variable(name); });
        if (!failure.isEmpty()) throw RunFailure{failure};
    }

    void dispatch(const QString& tag) {
        if (tag == templateTag::setcount) {
            m_counter = content(tag);
        } else if (tag == templateTag::count) {
            const qint64 next = qint64(CLngErrorless(content(tag))) + CLngErrorless(m_counter);
            // Beyond 32 bits the count fails and keeps its old value.
            if (next >= INT32_MIN && next <= INT32_MAX) m_counter = QString::number(next);
            put(m_counter);
        } else if (tag == templateTag::setfunction) {
            m_setFunction = content(tag);
            if (!isBlank(m_setFunction)) {
                try {
                    callHook(hooks().templateSetFunction, "templateSetFunction", m_setFunction, m_variables);
                } catch (const std::exception& e) {
                    writeTrace(errorLogLine(QStringLiteral("generateReportFile"), failureOf(e)));
                }
                m_index.refresh();
            }
        } else if (tag == templateTag::resetfunction) {
            m_setFunction.clear();
        } else if (tag == templateTag::setsummen) {
            m_sumSpec = content(tag);
        } else if (tag == templateTag::source) {
            source(content(tag));
        } else if (tag == templateTag::repeat) {
            repeat();
        } else if (tag == templateTag::loopvon) {
            const QString c = content(tag);
            const qint32 v = CLngErrorless(c);
            if (v >= -32768 && v <= 32767) m_loopStart = v;
            m_loopDigits = static_cast<int>(qMin<qsizetype>(c.size(), 32767));
        } else if (tag == templateTag::loopbis) {
            const qint32 v = CLngErrorless(content(tag));
            if (v >= -32768 && v <= 32767) m_loopEnd = v;
        } else if (tag == templateTag::loopcheck) {
            loopCheck(content(tag));
        } else if (tag == templateTag::loop) {
            loop();
        } else if (tag == templateTag::ifOK) {
            ifBlock();
        } else if (tag == templateTag::set) {
            setVariableFromField(m_variables, content(tag), m_rs.get());
        } else if (tag == templateTag::variable) {
            put(printable(variable(content(tag))));
        } else if (tag == templateTag::valuesubst) {
            const QString failure = addValueSubst(content(tag), m_pairs, m_variables);
            if (!failure.isEmpty()) throw RunFailure{failure};
        } else if (tag == templateTag::value) {
            value();
        } else if (tag == templateTag::function) {
            function(content(tag));
        } else {
            QString text = tag;
            variables(text);
            put(printable(QLatin1Char('<') + text + QLatin1Char('>')));
        }
    }

    // The first handle that opens the statement; else the run ends with every handle's reason.
    dao::RecordsetPtr openStatement(const QString& statement) {
        QString errors;
        for (const dao::DatabasePtr& db : m_databases) {
            try {
                // Only queries: a template reads data, it never changes it.
                if (db) return db->OpenRecordset(statement, dao::dbOpenDefault, dao::dbOnlyQuery);
                throw dao::DaoError(3420);
            } catch (const std::exception& e) {
                const QString reason = QLatin1Char('\'') + failureOf(e).description + QLatin1Char('\'');
                errors += errors.isEmpty() ? reason : kCrLf + QStringLiteral("oder ") + reason;
            }
        }
        QString shown = trimBlanks(QString(statement).replace(kCrLf, QStringLiteral(" ")));
        if (shown.size() > 600) shown = shown.left(600) + QStringLiteral(".....") + kCrLf;
        throw RunFailure{QStringLiteral("Der SQL Befehl '") + shown +
                         QStringLiteral("' konnte nicht verarbeitet werden. ") + kCrLf +
                         QStringLiteral("Möglicher Fehler: ") + errors};
    }

    // The user-defined fields of a record table reach the product as table + "Zusatzfelder".
    void userFields(const dao::RecordsetPtr& rs, const QString& statement) {
        if (!RecordsetHasField(rs, QStringLiteral("FELD01"))) return;
        QString table;
        const qsizetype from = statement.indexOf(QStringLiteral("FROM "));
        if (from >= 0) {
            table = statement.mid(from + 5);
            for (const QChar stop : {QLatin1Char(' '), QLatin1Char('\r'), QLatin1Char('\n')}) {
                const qsizetype at = table.indexOf(stop);
                if (at >= 0) table.truncate(at);
            }
            table.remove(QLatin1Char('('));
        }
        try {
            callHook(hooks().templateRecordFunction, "templateRecordFunction", false, *rs,
                     table + QStringLiteral("Zusatzfelder"), m_variables);
        } catch (...) {
            rethrowAsRuntime();
        }
        m_index.refresh();
    }

    void source(QString statement) {
        m_runningNumber = QStringLiteral("0");
        variables(statement);
        dao::closeQuietly(m_rs);
        m_rs.reset();
        if (!statement.contains(QStringLiteral("WHERE"))) {
            const QString filter = getVariantVariable(m_variables, QStringLiteral("filterClause"));
            if (!isBlank(filter))
                statement = addWhereCondition(statement, QStringLiteral("WHERE ") + filter, QString());
        }
        m_rs = openStatement(statement);
        userFields(m_rs, statement);
    }

    // Conditional blocks of a row: a block passes when any of its variables is not blank.
    void rowConditions(QString& row) {
        for (int round = 0; round < 101; ++round) {
            const qsizetype open = row.indexOf(kIfOpen);
            const qsizetype close = row.indexOf(kIfClose);
            if (open < 0 || close < 0 || open > close) return;
            const QString block = row.mid(open, close + kIfClose.size() - open);
            bool pass = false;
            qsizetype at = 0;
            for (int marker = 0; marker < 101 && !pass; ++marker) {
                const qsizetype vOpen = block.indexOf(kVariableOpen, at);
                if (vOpen < 0) break;
                const qsizetype vClose = block.indexOf(kVariableClose, vOpen + kVariableOpen.size());
                if (vClose < 0) break;
                const QString name =
                    block.mid(vOpen + kVariableOpen.size(), vClose - vOpen - kVariableOpen.size());
                pass = !isBlank(variable(name));
                at = vClose + kVariableClose.size();
            }
            const QString inner = block.mid(kIfOpen.size(), block.size() - kIfOpen.size() - kIfClose.size());
            row.replace(block, pass ? inner : QString());
        }
    }

    // The row's own detail markers, before its values are filled, as stand-ins no text holds
    // (noncharacters): a person's value that reads "<source>…</source>" or "<repeatdetails>"
    // is never taken for a detail statement or block. Each pair: the marker, its stand-in.
    static const std::array<std::pair<QString, QString>, 6>& detailMarkers() {
        static const std::array<std::pair<QString, QString>, 6> markers{{
            {kSourceOpen, QString(QChar(0xFDD2))},
            {kSourceClose, QString(QChar(0xFDD3))},
            {kDetailsOpen, QString(QChar(0xFDD4))},
            {kDetailsClose, QString(QChar(0xFDD5))},
            {kDetailValueOpen, QString(QChar(0xFDD6))},
            {kDetailValueClose, QString(QChar(0xFDD7))},
        }};
        return markers;
    }
    static void holdDetailMarkers(QString& row) {
        for (const auto& [marker, standIn] : detailMarkers())
            row.replace(marker, standIn);
    }
    static void giveBackDetailMarkers(QString& row) {
        for (const auto& [marker, standIn] : detailMarkers())
            row.replace(standIn, marker);
    }

    // The detail source and block of a row whose markers holdDetailMarkers set aside.
    void detail(QString& row) {
        const auto& m = detailMarkers();
        const QString &sourceOpen = m[0].second, &sourceClose = m[1].second;
        const QString &detailsOpen = m[2].second, &detailsClose = m[3].second;
        const qsizetype open = row.indexOf(sourceOpen);
        const qsizetype close = row.indexOf(sourceClose);
        if (open < 0 || close < 0 || open > close) return;
        const QString whole = row.mid(open, close + sourceClose.size() - open);
        const QString statement =
            whole.mid(sourceOpen.size(), whole.size() - sourceOpen.size() - sourceClose.size());
        row.replace(whole, QString());
        const dao::RecordsetPtr rs = openStatement(statement);
        userFields(rs, statement);

        const qsizetype dOpen = row.indexOf(detailsOpen);
        const qsizetype dClose = row.indexOf(detailsClose);
        if (dOpen < 0 || dClose < 0 || dOpen > dClose) return;
        const QString block = row.mid(dOpen, dClose + detailsClose.size() - dOpen);
        const QString copy =
            block.mid(detailsOpen.size(), block.size() - detailsOpen.size() - detailsClose.size());
        try {
            rs->MoveFirst();
        } catch (const std::exception&) {
        }
        QString rows;
        while (!rs->isEOF()) {
            QString one = copy;
            // Only the block's own detail markers are filled: the main row's values in it stay.
            const QString failure = fillValueTags(one, *rs, m_pairs, m_variables, QString(),
                                                  m_kind == OutputKind::Csv, m[4].second, m[5].second);
            if (!failure.isEmpty()) throw RunFailure{failure};
            rows += one;
            rs->MoveNext();
        }
        row.replace(block, rows);
    }

    void repeat() {
        if (!m_rs)
            throw RunFailure{QStringLiteral("Befehl ") + openMarker(templateTag::repeat) +
                             QStringLiteral(" ohne vorige Angabe einer Datenquelle!")};
        const QString body = dropLeadingCrLf(content(templateTag::repeat));
        try {
            m_rs->MoveFirst();
        } catch (const std::exception&) {
        }
        // The body is read once; each row then only looks up its variables and fields.
        VariableIndex index(m_variables);
        const QString runningName = QStringLiteral("LfdNr");
        const QString runningKey = runningName.toUpper();
        std::unique_ptr<RowConditions> conditions;
        if (!body.contains(kCountMarker))
            conditions = std::make_unique<RowConditions>(body, m_sumSpec, m_kind == OutputKind::Csv);
        qint64 running = CLngErrorless(m_runningNumber);
        QString row;
        try {
            while (!m_rs->isEOF()) {
                running = running < INT32_MAX ? running + 1 : qint64(CLngErrorless(m_runningNumber)) + 1;
                m_runningNumber = QString::number(running);
                index.set(runningName, runningKey, m_runningNumber);
                if (!isBlank(m_setFunction)) {
                    callHook(hooks().templateRecordFunction, "templateRecordFunction", false, *m_rs,
                             m_setFunction, m_variables);
                    index.refresh();
                    m_index.refresh();
                }
                RowTemplate* compiled = conditions ? conditions->resolve(index) : nullptr;
                if (!compiled || !compiled->fill(row, index, *m_rs, m_pairs)) {
                    if (compiled) {
                        row = compiled->text();
                    } else {
                        row = body;
                        if (row.contains(kCountMarker)) {
                            m_counter = QString::number(qint64(CLngErrorless(m_counter)) + 1);
                            row.replace(kCountMarker, m_counter);
                        }
                        rowConditions(row);
                    }
                    variables(row);
                    holdDetailMarkers(row);
                    const QString failure =
                        fillValueTags(row, *m_rs, m_pairs, m_variables, m_sumSpec, m_kind == OutputKind::Csv);
                    if (!failure.isEmpty()) throw RunFailure{failure};
                    detail(row);
                    giveBackDetailMarkers(row);
                }
                emitRow(printable(row));
                m_rs->MoveNext();
            }
            if (isBlank(m_sumSpec)) return;
            QString sumRow = body;
            variables(sumRow);
            const QString failure = fillSumTags(sumRow, m_variables, m_sumSpec);
            if (!failure.isEmpty()) throw RunFailure{failure};
            emitRow(printable(sumRow));
        } catch (const RunFailure&) {
            throw;
        } catch (...) {
            rethrowAsRuntime();
        }
    }

    void loopCheck(const QString& text) {
        m_checkText = text;
        const QString head = text.left(5).toLower();
        if (head == QLatin1String("leer:")) {
            m_checkMode = 1;
            m_checkText = text.mid(5);
        } else if (head == QLatin1String("null:")) {
            m_checkMode = 2;
            m_checkText = text.mid(5);
        }
    }

    QString loopNumber(int n) const {
        const int digits = qMin(m_loopDigits, 3);
        const QString plain = QString::number(qAbs(n)).rightJustified(digits, QLatin1Char('0'));
        return n < 0 ? QLatin1Char('-') + plain : plain;
    }

    void loop() {
        if (m_loopEnd <= m_loopStart)
            throw RunFailure{QStringLiteral("Befehl ") + openMarker(templateTag::loop) +
                             QStringLiteral(" ohne vorige Angabe des Bereichs!")};
        const QString body = dropLeadingCrLf(content(templateTag::loop));
        for (int n = m_loopStart; n <= m_loopEnd; ++n) {
            const QString number = loopNumber(n);
            QString check = QStringLiteral("OK");
            if (!m_checkText.isEmpty()) {
                check = kVariableOpen + QString(m_checkText).replace(kLoopMarker, number) + kVariableClose;
                variables(check);
            }
            if (m_checkMode == 2)
                check = CDblErrorless(Variant(check)) > 0 ? QStringLiteral("OK") : QString();
            if (isBlank(check)) continue;
            QString text = QString(body).replace(kLoopMarker, number);
            variables(text);
            put(printable(text));
        }
        m_checkText.clear();
        m_checkMode = 0;
    }

    // Outside rows only the block's first variable decides; a block without one is not
    // written, as a row's block without a variable does not pass.
    void ifBlock() {
        QString block = dropLeadingCrLf(content(templateTag::ifOK));
        const qsizetype open = block.indexOf(kVariableOpen);
        const qsizetype close = block.indexOf(kVariableClose);
        if (open < 0 || close < 0 || open > close) return;
        const QString name = block.mid(open + kVariableOpen.size(), close - open - kVariableOpen.size());
        if (isBlank(variable(name))) return;
        variables(block);
        put(printable(block));
    }

    void value() {
        if (!m_rs)
            throw RunFailure{QStringLiteral("Befehl ") + openMarker(templateTag::value) +
                             QStringLiteral(" ohne vorige Angabe einer Datenquelle!")};
        const QString tagText = content(templateTag::value);
        QString text;
        try {
            if (!m_rs->isEOF()) text = formatFieldValue(tagText, *m_rs);
        } catch (const std::exception& e) {
            throw RunFailure{QStringLiteral("Fehler beim Lesen des Feldes '") + tagText +
                             QStringLiteral("':") + kCrLf + QLatin1Char('\'') + failureOf(e).description +
                             QLatin1Char('\'')};
        }
        try {
            text = substituteValue(text, m_pairs);
            // A CSV list keeps a value's line breaks inside its quotes; a page breaks the line.
            if (m_kind == OutputKind::Csv)
                text = csvField(printable(trimBlanks(text)));
            else
                text = printable(trimBlanks(text.replace(kCrLf, QStringLiteral("<br>"))));
            if (!m_out.write(text)) throw RuntimeException(m_out.error());
        } catch (...) {
            rethrowAsRuntime();
        }
    }

    void function(const QString& name) {
        if (name.compare(QLatin1String("allevariablen"), Qt::CaseInsensitive) == 0) {
            for (qsizetype i = 1; i < m_variables.size(); ++i) {
                const TemplateVariable row = m_variables[i];
                if (isBlank(row.name)) continue;
                put(QStringLiteral("<tr>") + kCrLf + QStringLiteral("<td class='daten'>&lt;") + row.name +
                    QStringLiteral("&gt;</td>") + kCrLf + QStringLiteral("<td class='daten'>") + row.name +
                    QStringLiteral("</td>") + kCrLf + QStringLiteral("<td class='daten'>") + row.value +
                    QStringLiteral("&nbsp;</td>") + kCrLf + QStringLiteral("</tr>") + kCrLf);
            }
            return;
        }
        // The product's function writes into the open file itself, behind what is written.
        m_out.flush();
        QFile file;
        if (!file.open(m_out.fd(), QIODevice::WriteOnly | QIODevice::Unbuffered,
                       QFileDevice::DontCloseHandle))
            return;
        try {
            callHook(hooks().templateFunction, "templateFunction", name, static_cast<QIODevice&>(file),
                     m_variables);
        } catch (const std::exception& e) {
            writeTrace(errorLogLine(QStringLiteral("generateReportFile"), failureOf(e)));
        }
        m_index.refresh();
    }

    const QString& m_text;
    qsizetype m_pos = 0;
    ReportOutput& m_out;
    const OutputKind m_kind;
    const QString m_outputPath;
    const QList<dao::DatabasePtr>& m_databases;
    QList<TemplateVariable>& m_variables;
    // Rows the run appends are picked up by the index itself; after a user function, which may
    // rename or remove rows, it is read anew.
    VariableIndex m_index{m_variables};
    const bool m_transliterate;

    dao::RecordsetPtr m_rs;
    QString m_counter;
    QString m_setFunction;
    QString m_sumSpec;
    QString m_runningNumber;
    int m_loopStart = 0;
    int m_loopEnd = 0;
    int m_loopDigits = 0;
    QString m_checkText;
    int m_checkMode = 0;
    ValueSubstitutions m_pairs;
};

} // namespace

QString readUntil(const QString& text, qsizetype& pos, const QString& endText, bool* found) {
    if (found) *found = false;
    const qsizetype start = pos;
    if (endText.isEmpty()) return QString();
    // Every byte read goes to the result except the candidate still held back; a byte that
    // breaks the candidate is never taken as the start of a new one.
    qsizetype matched = 0;
    while (pos < text.size()) {
        const QChar c = text[pos++];
        if (c != endText[matched]) {
            matched = 0;
            continue;
        }
        if (++matched == endText.size()) {
            if (found) *found = true;
            break;
        }
    }
    return text.mid(start, pos - start - matched);
}

QString replaceVariables(QString& text, QList<TemplateVariable>& variables) {
    return replaceVariablesBy(text, [&](const QString& name) { return getVariable(variables, name); });
}

namespace {

// The template's whole text, or the failure text naming it.
QString readReportTemplate(const QString& templatePath, QByteArray& bytes) {
    if (!FileExists(templatePath))
        return QStringLiteral("Die Berichtvorlage '") + templatePath +
               QStringLiteral("' ist nicht vorhanden!");

    RuntimeError error;
    {
        const QByteArray path = nativePath(templatePath, error);
        // The template decides what the report writes: whoever else may change it must have the
        // user's trust already. The report may run beside the window, so nothing is asked here.
        QString refusal;
        const int fd = path.isEmpty() ? -1 : openTrustedFile(QFile::decodeName(path), false, &refusal);
        if (!refusal.isEmpty()) return refusal;
        if (fd < 0 && !path.isEmpty()) error = runtimeErrorFromErrno(errno);
        bool ok = fd >= 0;
        char chunk[65536];
        while (ok) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = runtimeErrorFromErrno(errno);
                ok = false;
            }
            if (n <= 0) break;
            bytes.append(chunk, n);
        }
        if (fd >= 0) ::close(fd);
        if (!ok)
            return QStringLiteral("Fehler beim Öffnen der Berichtvorlage '") + templatePath +
                   QStringLiteral("':") + kCrLf + QLatin1Char('\'') + error.description + QLatin1Char('\'');
    }
    return QString();
}

QString runReport(const QString& templatePath, const QByteArray& bytes, int fd, const QString& outputPath,
                  const QList<dao::DatabasePtr>& databases, QList<TemplateVariable>& variables,
                  bool transliterate) {
    const OutputKind kind = outputKindOf(templatePath, outputPath);
    const QString text = fromWindows1252(bytes);
    QString result;
    ReportOutput out(fd, kind, outputPath);
    TemplateRun run(text, out, kind, outputPath, databases, variables, transliterate);
    try {
        run.run();
    } catch (const RunFailure& failure) {
        result = failure.text;
    }
    if (!out.flush() && result.isEmpty())
        result = QStringLiteral("Die Berichtdatei '") + outputPath +
                 QStringLiteral("' konnte nicht bearbeitet werden. ") + kCrLf + QStringLiteral("Ursache: '") +
                 out.error().description + QLatin1Char('\'');
    return result;
}

} // namespace

QString generateReportInto(const QString& templatePath, int outputFd, const QString& outputPath,
                           const QList<dao::DatabasePtr>& databases, QList<TemplateVariable>& variables,
                           bool transliterate) {
    QByteArray bytes;
    if (QString failure = readReportTemplate(templatePath, bytes); !failure.isEmpty()) return failure;
    // The output keeps its own descriptor: the caller's stays open for what it does after.
    const int fd = ::fcntl(outputFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0 || ::lseek(fd, 0, SEEK_END) < 0) {
        const QString reason = runtimeErrorFromErrno(errno).description;
        if (fd >= 0) ::close(fd);
        return QStringLiteral("Fehler beim Öffnen der Berichtdatei '") + outputPath + QStringLiteral("':") +
               kCrLf + QLatin1Char('\'') + reason + QLatin1Char('\'');
    }
    return runReport(templatePath, bytes, fd, outputPath, databases, variables, transliterate);
}

QString generateReportFile(const QString& templatePath, const QString& outputPath,
                           const QList<dao::DatabasePtr>& databases, QList<TemplateVariable>& variables,
                           bool transliterate, bool append) {
    // The whole template is read before the output is touched, so a template that cannot be
    // read leaves an existing output as it was.
    QByteArray bytes;
    if (QString failure = readReportTemplate(templatePath, bytes); !failure.isEmpty()) return failure;
    RuntimeError error;

    const QString outputOpenFailure = QStringLiteral("Fehler beim Öffnen der Berichtdatei '") + outputPath +
                                      QStringLiteral("':") + kCrLf + QLatin1Char('\'');
    const QByteArray outPath = nativePath(outputPath, error);
    if (outPath.isEmpty()) return outputOpenFailure + error.description + QLatin1Char('\'');
    struct stat st {};
    if (!append && ::lstat(outPath.constData(), &st) == 0) FileDelete(outputPath, false);
    // Truncating as well: an output that could not be deleted must not keep old bytes behind. A
    // new output has its rights before its first byte.
    const qsizetype slash = outPath.lastIndexOf('/');
    int fd = createPrivateFileAt(AT_FDCWD, outPath.constData(), O_WRONLY | (append ? O_APPEND : 0),
                                 newFileRights(slash < 0    ? QByteArray(".")
                                               : slash == 0 ? QByteArray("/")
                                                            : outPath.left(slash)));
    // An existing output is written through the user's own link only, and only when it is the
    // user's file: in a shared folder the name may lead to another account's choice by now.
    QString refusal;
    if (fd < 0 && errno == EEXIST)
        fd = openOwnFileForWriting(QFile::decodeName(outPath), append ? O_APPEND : O_TRUNC, &refusal);
    if (fd < 0 && !refusal.isEmpty()) return outputOpenFailure + refusal + QLatin1Char('\'');
    if (fd < 0) return outputOpenFailure + runtimeErrorFromErrno(errno).description + QLatin1Char('\'');
    return runReport(templatePath, bytes, fd, outputPath, databases, variables, transliterate);
}

} // namespace kivra
