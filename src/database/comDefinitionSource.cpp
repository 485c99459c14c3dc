/*
 * Reads the line-based text that describes a database definition and builds a DefinitionSource
 * from it: tables with columns and indexes, start rows, and conversion steps. An unindented line
 * opens a section, and the indented lines below it are read as columns, indexes or row cells
 * depending on that section. Rows are typed by their table's columns, so a table has to stand
 * above its rows. Faults are collected as text while reading goes on, so one run can report
 * several. The conversion steps are checked against the tables and fill rows only after the last
 * line.
 */
#include "database/comDefinitionSource.h"
#include "platform/variant/comTempFiles.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

namespace kivra {

namespace {

struct TypeWord {
    const char* word;
    int type;
};

// The words match in exactly this lower-case spelling; "Text" or "LONG" is reported as an unknown
// type.
const TypeWord typeWords[] = {
    {"text", defText},     {"memo", defMemo},         {"long", defLong}, {"integer", defInteger},
    {"byte", defByte},     {"yesno", defBoolean},     {"date", defDate}, {"double", defDouble},
    {"single", defSingle}, {"currency", defCurrency},
};

// Returns 0 for an unknown word, which is free to mean "none" because the type codes start at 1.
int typeOfWord(const QString& word) {
    for (const TypeWord& t : typeWords)
        if (word == QLatin1String(t.word)) return t.type;
    return 0;
}

bool isTextType(int type) {
    return type == defText || type == defMemo;
}

// A line-by-line state machine for one text: m_mode says how an indented line is read, m_rows
// where its values go. The error list belongs to the caller and must outlive the parser. An object
// is good for one run, since run() moves the result out and resets nothing.
class Parser {
public:
    Parser(const QString& origin, QStringList& errors) : m_origin(origin), m_errors(errors) {}

    DefinitionSource run(const QString& text) {
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            // Counted from 1, as editors do; fail() puts this number into its message.
            m_line = i + 1;
            QString line = lines[i];
            if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
            const QString trimmed = line.trimmed();
            // Comment lines are dropped before the section is looked at, so a row whose first cell
            // starts with "#" has to put that cell in quotes.
            if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'))) continue;
            // Tested on the untrimmed line, because the indent alone tells a heading from content.
            // at(0) is valid here: a line with non-blank text left after trimming cannot be empty.
            const bool indented = line.at(0).isSpace();
            if (!indented) {
                startSection(trimmed);
            } else if (m_mode == Mode::Table) {
                if (trimmed.startsWith(QLatin1String("index ")))
                    addIndex(trimmed);
                else
                    addColumn(trimmed);
            } else if (m_mode == Mode::Rows) {
                addRow(trimmed);
            } else {
                fail(QStringLiteral("Zeile außerhalb eines Abschnitts"));
            }
        }
        // Runs last because a step may name a table or fill rows that stand further down in the
        // text.
        checkSteps();
        return std::move(m_source);
    }

private:
    enum class Mode { None, Table, Rows };

    void fail(const QString& what) {
        m_errors << QStringLiteral("%1:%2: %3").arg(m_origin).arg(m_line).arg(what);
    }

    void startSection(const QString& line) {
        const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")));
        // Reset before anything is checked, so that after a refused heading the lines below it are
        // reported as outside a section instead of landing in the previous table or row list.
        m_mode = Mode::None;
        if (words.size() != 2) {
            fail(QStringLiteral("erwartet \"table NAME\" oder \"rows NAME\": %1").arg(line));
            return;
        }
        const QString name = words[1];
        if (words[0] == QLatin1String("table")) {
            // Table names are compared without regard to case. "UpdateDefinition" is refused as a
            // table even at its first use, because "rows UpdateDefinition" stands for the
            // conversion steps.
            if (m_source.table(name) ||
                name.compare(QLatin1String("UpdateDefinition"), Qt::CaseInsensitive) == 0) {
                fail(QStringLiteral("Tabelle %1 doppelt").arg(name));
                return;
            }
            DefinitionTable t;
            t.tnr = static_cast<int>(m_source.tables.size()) + 1;
            t.name = name;
            m_source.tables.append(t);
            m_mode = Mode::Table;
        } else if (words[0] == QLatin1String("rows")) {
            const bool steps = name == QLatin1String("UpdateDefinition");
            if (!steps && !m_source.table(name)) {
                fail(QStringLiteral("Zeilen für die unbekannte Tabelle %1").arg(name));
                return;
            }
            // Each target gets one rows section. A non-empty steps.table doubles as the mark that
            // the steps have been seen; for the other tables the fills are searched.
            if (steps ? !m_source.steps.table.isEmpty() : fillIndex(name) >= 0) {
                fail(QStringLiteral("Zeilen für %1 doppelt").arg(name));
                return;
            }
            if (steps) {
                m_source.steps.table = name;
                m_rows = &m_source.steps;
            } else {
                DefinitionRows r;
                // Takes the spelling of the table's declaration, which can differ in case from the
                // one in this heading.
                r.table = m_source.table(name)->name;
                m_source.fills.append(r);
                // Points into the list itself. An append may move the elements, so the pointer is
                // set anew after each append and must not be kept across one.
                m_rows = &m_source.fills.last();
            }
            // The first content line of the section names the columns; addRow() clears the flag
            // once it has split that line.
            m_header = true;
            m_mode = Mode::Rows;
        } else {
            fail(QStringLiteral("unbekannter Abschnitt %1").arg(words[0]));
        }
    }

    int fillIndex(const QString& name) const {
        for (int i = 0; i < m_source.fills.size(); ++i)
            if (m_source.fills[i].table.compare(name, Qt::CaseInsensitive) == 0) return i;
        return -1;
    }

    // "index NAME COLUMN, COLUMN ...": the columns must stand above the line.
    void addIndex(const QString& line) {
        DefinitionTable& table = m_source.tables.last();
        const QString rest = line.mid(6).trimmed();
        // The index name ends at the first whitespace and the rest is split at commas: "index
        // Sortierung Name, Ort" gives the name Sortierung and the fields Name and Ort. Without any
        // whitespace there are no fields, and the check for two columns below reports it.
        const qsizetype blank = rest.indexOf(QRegularExpression(QStringLiteral("\\s")));
        DefinitionIndex index;
        index.name = blank < 0 ? rest : rest.left(blank);
        const QStringList parts = blank < 0 ? QStringList() : rest.mid(blank).split(QLatin1Char(','));
        for (const QString& part : parts) {
            const QString field = part.trimmed();
            // Whitespace inside a part means a forgotten comma, as in "Name Ort"; an empty part
            // comes from a doubled or trailing comma.
            if (field.isEmpty() || field.contains(QRegularExpression(QStringLiteral("\\s")))) {
                fail(QStringLiteral("erwartet \"index NAME SPALTE, SPALTE ...\": %1").arg(line));
                return;
            }
            if (!table.column(field)) {
                fail(QStringLiteral("Index %1: unbekannte Spalte %2").arg(index.name, field));
                return;
            }
            index.fields << field;
        }
        if (index.fields.size() < 2) {
            fail(QStringLiteral("Index %1 braucht mindestens zwei Spalten").arg(index.name));
            return;
        }
        // One name space for every index of the table, the marked columns' included.
        bool taken = table.column(index.name) && table.column(index.name)->indexPos > 0;
        for (const DefinitionIndex& other : table.indexes)
            taken = taken || other.name.compare(index.name, Qt::CaseInsensitive) == 0;
        if (taken) {
            fail(QStringLiteral("Index %1 doppelt in %2").arg(index.name, table.name));
            return;
        }
        table.indexes.append(index);
    }

    void addColumn(const QString& line) {
        DefinitionTable& table = m_source.tables.last();
        QString rest = line;
        QString defaultText;
        // Whitespace is required before the word, so a column may itself be called "default", its
        // name being at the start of the trimmed line. Everything after the first match belongs to
        // the expression, blanks included, so size and marks must be written before it.
        const QRegularExpression defaultWord(QStringLiteral("\\sdefault(\\s|$)"));
        const QRegularExpressionMatch m = defaultWord.match(rest);
        bool hasDefault = false;
        if (m.hasMatch()) {
            defaultText = rest.mid(m.capturedEnd()).trimmed();
            rest = rest.left(m.capturedStart());
            hasDefault = true;
        }
        const QStringList words = rest.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (words.size() < 2) {
            fail(QStringLiteral("erwartet \"SPALTE TYP\": %1").arg(line));
            return;
        }
        DefinitionColumn c;
        c.name = words[0];
        c.type = typeOfWord(words[1]);
        if (c.type == 0) {
            fail(QStringLiteral("unbekannter Typ %1").arg(words[1]));
            return;
        }
        if (table.column(c.name)) {
            fail(QStringLiteral("Spalte %1 doppelt in %2").arg(c.name, table.name));
            return;
        }
        int w = 2;
        if (c.type == defText) {
            // The size word is optional: "text 80" gives 80, while in "text indexed" the second
            // word is no number, so 50 stays and w still points at "indexed" for the loop below.
            c.size = 50;
            bool ok = false;
            const int size = w < words.size() ? words[w].toInt(&ok) : 0;
            if (ok) {
                // A size out of range is reported, but reading goes on, so that later faults in
                // the same line are found too.
                if (size < 1 || size > 255)
                    fail(QStringLiteral("Textgröße %1 außerhalb 1 bis 255").arg(size));
                c.size = size;
                ++w;
            }
        }
        for (; w < words.size(); ++w) {
            if (words[w] == QLatin1String("indexed")) {
                // Positions count only marked columns: if the first and third column are marked,
                // they get 1 and 2. The new column is not in the list yet, so repeating the mark
                // on it changes nothing.
                int highest = 0;
                for (const DefinitionColumn& other : table.columns)
                    highest = qMax(highest, other.indexPos);
                c.indexPos = highest + 1;
            } else if (words[w] == QLatin1String("nonempty") && isTextType(c.type)) {
                c.allowZeroLength = false;
            } else {
                fail(QStringLiteral("unbekannte Angabe %1 bei Spalte %2").arg(words[w], c.name));
            }
        }
        if (hasDefault) {
            if (defaultText.isEmpty())
                fail(QStringLiteral("\"default\" ohne Ausdruck bei Spalte %1").arg(c.name));
            c.defaultValue = defaultText;
        }
        // Taken before the append, so the first column gets 0.
        c.ordinalPosition = static_cast<int>(table.columns.size());
        table.columns.append(c);
    }

    // Splits a row line at "|"; a cell written in double quotes is taken as written, with ""
    // for a quote. An empty unquoted cell is Null (a default QString marked by 'quoted' false).
    bool splitCells(const QString& line, QStringList& cells, QList<bool>& quoted) {
        qsizetype i = 0;
        const qsizetype n = line.size();
        // Each pass takes one cell and stops on the "|" or at the end. The line "a|b" | 5 | with
        // its quotes gives a|b, 5 and an empty unquoted cell: after a closing "|" the loop runs
        // once more at the end of the line, so a trailing Null needs no further text.
        while (true) {
            while (i < n && line[i].isSpace())
                ++i;
            if (i < n && line[i] == QLatin1Char('"')) {
                QString value;
                ++i;
                bool closed = false;
                while (i < n) {
                    if (line[i] == QLatin1Char('"')) {
                        // Two quotes in a row stand for one and do not end the cell. Both are
                        // skipped together, otherwise the second would be taken as the closing
                        // quote.
                        if (i + 1 < n && line[i + 1] == QLatin1Char('"')) {
                            value += QLatin1Char('"');
                            i += 2;
                            continue;
                        }
                        closed = true;
                        ++i;
                        break;
                    }
                    value += line[i++];
                }
                if (!closed) {
                    fail(QStringLiteral("Anführungszeichen nicht geschlossen"));
                    return false;
                }
                while (i < n && line[i].isSpace())
                    ++i;
                // After the closing quote only blanks may come before the next "|"; other text
                // would otherwise be lost silently.
                if (i < n && line[i] != QLatin1Char('|')) {
                    fail(QStringLiteral("Text nach dem Anführungszeichen"));
                    return false;
                }
                cells << value;
                quoted << true;
            } else {
                const qsizetype bar = line.indexOf(QLatin1Char('|'), i);
                const qsizetype end = bar < 0 ? n : bar;
                cells << line.mid(i, end - i).trimmed();
                // Recorded separately because the text alone cannot tell an empty unquoted cell,
                // which is Null, from "", which is an empty text.
                quoted << false;
                i = end;
            }
            if (i >= n) break;
            ++i; // the "|"
        }
        return true;
    }

    // The section's first line fixes the columns with their types and sizes; each later line is
    // converted by them. m_types and m_sizes run parallel to the column list, and a row is stored
    // only when it has exactly as many cells.
    void addRow(const QString& line) {
        QStringList cells;
        QList<bool> quoted;
        if (!splitCells(line, cells, quoted)) return;
        if (m_header) {
            m_header = false;
            m_types.clear();
            m_sizes.clear();
            for (const QString& name : cells) {
                // A doubled or unknown column is reported but still appended, so that the cells of
                // the following rows keep their positions.
                if (m_rows->columns.contains(name, Qt::CaseInsensitive))
                    fail(QStringLiteral("Spalte %1 doppelt").arg(name));
                int type = 0, size = 0;
                if (m_rows == &m_source.steps) {
                    // The steps have no declared table, so their column types come from the fixed
                    // list, and there the spelling must match exactly, case included.
                    for (const DefinitionStepColumn& c : updateDefinitionColumns())
                        if (name == QLatin1String(c.name)) type = c.type, size = c.size;
                } else {
                    type = fillColumnType(*m_source.table(m_rows->table), name, &size);
                }
                if (type == 0) fail(QStringLiteral("unbekannte Spalte %1 in %2").arg(name, m_rows->table));
                m_rows->columns << name;
                m_types << type;
                m_sizes << size;
            }
            return;
        }
        if (cells.size() != m_rows->columns.size()) {
            fail(QStringLiteral("%1 Werte statt %2").arg(cells.size()).arg(m_rows->columns.size()));
            return;
        }
        QList<Variant> row;
        // A cell that cannot be converted becomes Null after its message, and the remaining cells
        // are still checked.
        for (int c = 0; c < cells.size(); ++c)
            row << value(cells[c], quoted[c], m_types[c], m_sizes[c], c);
        m_rows->rows.append(row);
        // One entry per stored step row, in the same order, so checkSteps() can name the row's
        // line; a rejected row adds to neither list.
        if (m_rows == &m_source.steps) m_stepLines << m_line;
    }

    // Converts one cell by the type of its column; column serves only to name it in messages. Only
    // an unquoted empty cell is Null without a message: a quoted empty one is a valid text but a
    // fault for a number, a date or a yes/no.
    Variant value(const QString& cell, bool quoted, int type, int size, int column) {
        const QString& name = m_rows->columns[column];
        if (!quoted && cell.isEmpty()) return Variant::null();
        bool ok = true;
        switch (type) {
        case defText:
        case defMemo:
            // Only text columns have a limit; a memo may be of any length.
            if (type == defText && cell.size() > size)
                fail(QStringLiteral("Wert für %1 länger als %2 Zeichen").arg(name).arg(size));
            return Variant(cell);
        case defBoolean:
            if (cell == QLatin1String("Ja")) return Variant(true);
            if (cell == QLatin1String("Nein")) return Variant(false);
            fail(QStringLiteral("Ja oder Nein erwartet für %1: %2").arg(name, cell));
            return Variant::null();
        case defByte:
        case defInteger:
        case defLong: {
            const qlonglong v = cell.toLongLong(&ok);
            // The range follows the column type, so 300 is refused for a byte and accepted for an
            // integer. ok has to be tested as well, because a failed conversion yields 0, which
            // lies within each of the ranges.
            const qlonglong low = type == defByte ? 0 : type == defInteger ? -32768 : -2147483648LL;
            const qlonglong high = type == defByte ? 255 : type == defInteger ? 32767 : 2147483647LL;
            if (!ok || v < low || v > high) {
                fail(QStringLiteral("ganze Zahl erwartet für %1: %2").arg(name, cell));
                return Variant::null();
            }
            // A byte is carried as an integer Variant; its highest value, 255, fits into 16 bits.
            return type == defLong ? Variant::fromLong(static_cast<qint32>(v))
                                   : Variant::fromInteger(static_cast<qint16>(v));
        }
        case defDate: {
            // Day, month and a four-digit year, optionally followed by hours and minutes, and then
            // seconds.
            static const QRegularExpression re(QStringLiteral(
                "^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
            const QRegularExpressionMatch m = re.match(cell);
            if (!m.hasMatch()) {
                fail(QStringLiteral("Datum tt.mm.jjjj erwartet für %1: %2").arg(name, cell));
                return Variant::null();
            }
            // The groups are passed in reverse, since the text has the day first: "5.3.2001 14:30"
            // becomes dateSerial(2001, 3, 5) and timeSerial(14, 30, 0). Missing seconds are an
            // empty group, which toInt() turns into 0.
            double d = dateSerial(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
            if (!m.captured(4).isEmpty())
                d = joinDayAndTime(
                    d, timeSerial(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()));
            return Variant::fromDate(d);
        }
        default: {
            // Currency, single and double end here. The C locale makes the point the decimal sign
            // on any machine, so it is "1.5" and not "1,5".
            const double v = QLocale::c().toDouble(cell, &ok);
            if (!ok) {
                fail(QStringLiteral("Zahl erwartet für %1: %2").arg(name, cell));
                return Variant::null();
            }
            return Variant(v);
        }
        }
    }

    // Catches mistyped steps at build time rather than during a user's conversion.
    void checkSteps() {
        const DefinitionRows& s = m_source.steps;
        // A column missing from the header gives -1. That is allowed for checkForUniqueColumn
        // alone; the other four are required before a row is looked at.
        const int target = static_cast<int>(s.columns.indexOf(QStringLiteral("targettable")));
        const int source = static_cast<int>(s.columns.indexOf(QStringLiteral("SourceSQL")));
        const int unique = static_cast<int>(s.columns.indexOf(QStringLiteral("checkForUniqueColumn")));
        const int version = static_cast<int>(s.columns.indexOf(QStringLiteral("Version")));
        const int sort = static_cast<int>(s.columns.indexOf(QStringLiteral("Sort")));
        // A text without a steps section is valid and has nothing to check.
        if (s.table.isEmpty()) return;
        if (target < 0 || source < 0 || version < 0 || sort < 0) {
            fail(QStringLiteral("UpdateDefinition braucht Version, Sort, targettable und SourceSQL"));
            return;
        }
        for (int r = 0; r < s.rows.size(); ++r) {
            const QList<Variant>& row = s.rows[r];
            // Set back to the line of this step, because reading has ended and fail() would
            // otherwise name the last line of the text.
            m_line = m_stepLines[r];
            const QString t = row[target].text();
            const QString src = row[source].text();
            if (row[version].isNull() || row[sort].isNull())
                fail(QStringLiteral("Schritt ohne Version oder Sort: %1").arg(t));
            // A target starting with one of these is a command rather than a table name, and the
            // checks below do not apply to it. Any other target is taken as a copy into the table
            // of that name.
            static const char* const prefixes[] = {
                "UserExit:", "Update: ", "UpdateKey: ", "SetKey: ", "UpdateAnrede", "UpdateTermine"};
            bool copy = true;
            for (const char* p : prefixes)
                if (t.startsWith(QLatin1String(p))) copy = false;
            if (!copy) continue;
            const DefinitionTable* table = m_source.table(t);
            if (!table) {
                fail(QStringLiteral("Kopierschritt in die unbekannte Tabelle %1").arg(t));
                continue;
            }
            // "_def" plus a table name stands for that table's rows section: "_defLand" needs
            // "rows Land". Sources that start differently are not checked.
            if (src.startsWith(QLatin1String("_def")) && fillIndex(src.mid(4)) < 0)
                fail(QStringLiteral("Kopierschritt aus der fehlenden Fülltabelle %1").arg(src));
            if (unique >= 0 && !row[unique].text().isEmpty()) {
                const DefinitionColumn* c = table->column(row[unique].text());
                // The column must carry the "indexed" mark itself; being part of an index over
                // several columns does not count.
                if (!c || c->indexPos == 0)
                    fail(QStringLiteral("eindeutige Spalte %1 ohne Index in %2").arg(row[unique].text(), t));
            }
        }
    }

    QString m_origin;
    QStringList& m_errors;
    int m_line = 0;
    Mode m_mode = Mode::None;
    DefinitionSource m_source;
    // Target of the current rows section, pointing into m_source: either the steps or the last
    // fill. Used only in Mode::Rows.
    DefinitionRows* m_rows = nullptr;
    bool m_header = false;
    QList<int> m_types;
    QList<int> m_sizes;
    QList<int> m_stepLines;
};

} // namespace

// The pointer leads into the columns list and holds only as long as that list is not changed; null
// when no name matches.
const DefinitionColumn* DefinitionTable::column(const QString& n) const {
    for (const DefinitionColumn& c : columns)
        if (c.name.compare(n, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

const DefinitionTable* DefinitionSource::table(const QString& n) const {
    for (const DefinitionTable& t : tables)
        if (t.name.compare(n, Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

// Built at the first call and shared afterwards. A size of 0 stands with the types that have no
// length limit.
const QList<DefinitionStepColumn>& updateDefinitionColumns() {
    static const QList<DefinitionStepColumn> columns = {
        {"Version", defText, 50},         {"Sort", defLong, 0},
        {"targettable", defText, 255},    {"SourceSQL", defMemo, 0},
        {"OldDBAsSource", defBoolean, 0}, {"checkForUniqueColumn", defText, 50},
    };
    return columns;
}

// Works on a copy, because remove() changes the string, and takes out "__" wherever it occurs:
// "__Name" is looked up as "Name". size is left untouched when the column is not found, so the
// caller should set it beforehand.
int fillColumnType(const DefinitionTable& table, const QString& fillColumn, int* size) {
    const DefinitionColumn* c = table.column(QString(fillColumn).remove(QStringLiteral("__")));
    if (!c) return 0;
    if (size) *size = c->size;
    return c->type;
}

DefinitionSource parseDefinitionSource(const QString& text, const QString& origin, QStringList& errors) {
    Parser parser(origin, errors);
    return parser.run(text);
}

// A file that cannot be opened gives an empty result and a message with path and reason but no
// line number. Otherwise the path serves as the origin in the messages.
DefinitionSource readDefinitionSource(const QString& path, QStringList& errors) {
    QFile file(path);
    if (!openWithoutWaiting(file, path)) {
        errors << QStringLiteral("%1: %2").arg(path, file.errorString());
        return {};
    }
    return parseDefinitionSource(QString::fromUtf8(file.readAll()), path, errors);
}

} // namespace kivra
