#include "platform/isam/XlsxWriter.h"

#include "platform/isam/ExportText.h"
#include "platform/variant/VariantFormat.h"
#include "platform/variant/comTypedText.h"

#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <xlsxwriter.h>
#include <zip.h>

namespace kivra::isam {

namespace {

// Excel's limits: characters in a cell, rows in a sheet.
constexpr int kCellCharacters = 32767;
constexpr unsigned kSheetRows = 1048576;

// The library's failures in the program's words (its own are English).
QString lxwText(lxw_error error) {
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QStringLiteral("Der Arbeitsspeicher reicht nicht aus.");
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        return QStringLiteral("Ein Text ist länger als die %1 Zeichen einer Excel-Zelle.")
            .arg(kCellCharacters);
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
        return QStringLiteral("Eine Zelle liegt außerhalb der Zeilen und Spalten eines Excel-Blatts.");
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        return QStringLiteral("Eine vorläufige Datei kann nicht geschrieben oder gelesen werden.");
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return QStringLiteral("Die Teile der Arbeitsmappe können nicht gepackt werden.");
    default:
        return QStringLiteral("Die Excel-Bibliothek meldet den Fehler %1.").arg(static_cast<int>(error));
    }
}

IsamError notWritten(const QString& path, const QString& why) {
    return IsamError(QStringLiteral("Die Excel-Datei '%1' kann nicht geschrieben werden: %2").arg(path, why));
}

// The library reports a failed write of its files as its own error; the system's reason is
// what the user can act on.
QString writeFailure(lxw_error error, int systemError) {
    return systemError ? fileErrorReason(systemError) : lxwText(error);
}

// The name of the first element of an XML text's head (after the declaration).
QByteArray rootElement(const QByteArray& head) {
    qsizetype at = 0;
    while ((at = head.indexOf('<', at)) >= 0) {
        ++at;
        if (at < head.size() && (head[at] == '?' || head[at] == '!')) continue;
        qsizetype end = at;
        while (end < head.size() && head[end] != ' ' && head[end] != '>' && head[end] != '/' &&
               head[end] != '\r' && head[end] != '\n')
            ++end;
        return head.mid(at, end - at);
    }
    return {};
}

// A control character but tab and line feed: the library spells it "_xHHHH_" itself.
bool spelledByTheLibrary(QChar c) {
    return c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n');
}

// A UTF-16 unit the workbook's XML cannot carry and the library passes on as it is: the two
// noncharacters XML 1.0 forbids (U+FFFE, U+FFFF), a surrogate without its partner (no character
// at all), and a NUL, which the library takes as the text's end. Excel reads each from "_xHHHH_";
// written as they are, a reader drops the cell and every row after it, or refuses the file.
bool spelledHere(const QString& text, qsizetype i) {
    const QChar c = text[i];
    if (c.isNull() || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF) return true;
    if (c.isHighSurrogate()) return i + 1 >= text.size() || !text[i + 1].isLowSurrogate();
    if (c.isLowSurrogate()) return i == 0 || !text[i - 1].isHighSurrogate();
    return false;
}

// Whether the unit at i is written as an "_xHHHH_" sequence, by the library or here.
bool writtenAsEscape(const QString& text, qsizetype i) {
    return spelledByTheLibrary(text[i]) || spelledHere(text, i);
}

// A cell's text as the workbook's XML spells it. Excel reads "_xHHHH_" from the left as the
// character HHHH, so every "_" of the text that would begin such a sequence in what is written
// (also one that closes the sequence before it, as in "_x0041_x0042_", and one before a
// character written as such a sequence) is spelled "_x005F_". The units the library passes on
// as they are but XML cannot carry are spelled here; the library spells the control characters
// itself, after it counted them as one character each.
QString cellText(const QString& text) {
    const auto hex = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
    };
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('_') && i + 6 < text.size() && text[i + 1] == QLatin1Char('x') &&
            hex(text[i + 2]) && hex(text[i + 3]) && hex(text[i + 4]) && hex(text[i + 5]) &&
            (text[i + 6] == QLatin1Char('_') || writtenAsEscape(text, i + 6)))
            out += QStringLiteral("_x005F_");
        else if (spelledHere(text, i))
            out += QStringLiteral("_x") +
                   QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')) +
                   QLatin1Char('_');
        else
            out += c;
    }
    return out;
}

// The characters the library counts in a text it is given: Unicode characters, a pair of UTF-16
// units counting once.
qsizetype characterCount(const QString& text) {
    qsizetype n = text.size();
    for (const QChar c : text)
        if (c.isLowSurrogate()) --n;
    return n;
}

} // namespace

QString excelSheetName(const QString& table) {
    QString name = table;
    // A sheet's name goes into the workbook's XML as it is: what XML cannot carry is replaced
    // there, as the characters Excel refuses in a sheet's name are.
    for (qsizetype i = 0; i < name.size(); ++i)
        if (QStringLiteral("[]:*?/\\").contains(name[i]) || spelledByTheLibrary(name[i]) ||
            spelledHere(name, i))
            name[i] = QLatin1Char('_');
    name = leftWhole(name, 31);
    while (name.startsWith(QLatin1Char('\'')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('\'')))
        name.chop(1);
    return name.isEmpty() ? QStringLiteral("Export") : name;
}

XlsxWriter::~XlsxWriter() {
    // A workbook never finished (a stop, a failure) is thrown away as it stands: packing it would
    // take as long as a finish, only for its temporary file to go with m_temp.
    if (!m_book) return;
    if (m_sheet && m_sheet->optimize_tmpfile) {
        std::fclose(m_sheet->optimize_tmpfile);
        m_sheet->optimize_tmpfile = nullptr;
    }
    lxw_workbook_free(m_book);
}

void XlsxWriter::begin(const QString& path, const QString& table) {
    m_path = path;
    m_temp.create(path, QStringLiteral(".xlsx"));
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    m_book = workbook_new_opt(m_temp.descriptorPath().constData(), &options);
    if (!m_book)
        throw IsamError(QStringLiteral("Die Excel-Datei '%1' kann nicht angelegt werden.").arg(path));
    m_sheet = workbook_add_worksheet(m_book, excelSheetName(table).toUtf8().constData());
    if (!m_sheet) throw IsamError(QStringLiteral("Das Blatt '%1' kann nicht angelegt werden.").arg(table));
    m_dateFormat = workbook_add_format(m_book);
    format_set_num_format(m_dateFormat, "dd.mm.yyyy");
    m_dateTimeFormat = workbook_add_format(m_book);
    format_set_num_format(m_dateTimeFormat, "dd.mm.yyyy hh:mm:ss");
}

void XlsxWriter::field(const ExportField& f) {
    m_fields.push_back(f);
}

void XlsxWriter::writeHeader() {
    for (size_t i = 0; i < m_fields.size(); ++i)
        worksheet_write_string(m_sheet, 0, static_cast<lxw_col_t>(i),
                               cellText(m_fields[i].name).toUtf8().constData(), nullptr);
    if (!m_fields.empty()) m_lastRowWithCells = 1;
    m_row = 1;
}

// libxlsxwriter streams the rows into a temporary file of its own and never looks at the
// result of those writes: a full disk there would give a sheet that lacks rows.
void XlsxWriter::checkSheetFile(bool flush) const {
    FILE* rows = m_sheet ? m_sheet->optimize_tmpfile : nullptr;
    errno = 0;
    if (rows && ((flush && std::fflush(rows) != 0) || std::ferror(rows)))
        throw notWritten(m_path, errno ? fileErrorReason(errno)
                                       : QStringLiteral("Der Datenträger ist voll oder nicht beschreibbar"));
}

// The library assembles every part of the workbook in temporary files before it packs them,
// again without looking at those writes; a part cut there is packed as if whole. So the packed
// file is read back once: every XML part ends by closing its first element, the sheet's last
// row is the last row written, and no part holds a character XML 1.0 forbids (a control
// character, U+FFFE, U+FFFF), which a reader would stop at, dropping that row and every later one.
void XlsxWriter::verifyWritten() const {
    int error = 0;
    zip_t* archive = zip_open(m_temp.descriptorPath().constData(), ZIP_RDONLY, &error);
    if (!archive) throw notWritten(m_path, QStringLiteral("Die Datei ist kein gültiges Archiv."));
    const auto cut = [this, archive](const QString& part) {
        zip_close(archive);
        return notWritten(m_path, QStringLiteral("Der Teil '%1' ist unvollständig.").arg(part));
    };
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
        if (!name.endsWith(QLatin1String(".xml")) && !name.endsWith(QLatin1String(".rels"))) continue;
        const bool sheet = name.startsWith(QLatin1String("xl/worksheets/"));
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (!file) throw cut(name);
        QByteArray head, tail;
        qint64 lastRow = 0;
        zip_int64_t n = 0;
        bool failed = false;
        bool forbidden = false;
        // The last two bytes of the chunk before: U+FFFE and U+FFFF are three bytes in UTF-8.
        unsigned char before[2] = {0, 0};
        while ((n = zip_fread(file, chunk.data(), static_cast<zip_uint64_t>(chunk.size()))) > 0) {
            for (zip_int64_t k = 0; k < n && !forbidden; ++k) {
                const auto b = static_cast<unsigned char>(chunk[qsizetype(k)]);
                forbidden = (b < 0x20 && b != '\t' && b != '\n' && b != '\r') ||
                            ((b == 0xBE || b == 0xBF) && before[0] == 0xEF && before[1] == 0xBF);
                before[0] = before[1];
                before[1] = b;
            }
            if (head.size() < 512) head += chunk.left(512 - head.size());
            // The tail keeps enough of the bytes before this chunk for a row mark cut in two.
            tail = tail.right(32) + chunk.left(n);
            if (sheet) {
                const qsizetype mark = tail.lastIndexOf("<row r=\"");
                if (mark >= 0) {
                    const qsizetype from = mark + 8;
                    const qsizetype to = tail.indexOf('"', from);
                    if (to > from) lastRow = tail.mid(from, to - from).toLongLong();
                }
            }
            if (tail.size() > 4096) tail = tail.right(4096);
        }
        failed = n < 0;
        zip_fclose(file);
        const QByteArray root = rootElement(head);
        if (failed || root.isEmpty() || !tail.trimmed().endsWith("</" + root + ">")) throw cut(name);
        if (forbidden) {
            zip_close(archive);
            throw notWritten(
                m_path,
                QStringLiteral("Der Teil '%1' enthält ein Zeichen, das XML nicht zulässt.").arg(name));
        }
        if (sheet && m_lastRowWithCells > 0 && lastRow != m_lastRowWithCells) throw cut(name);
    }
    zip_close(archive);
}

void XlsxWriter::row(const std::vector<Variant>& values) {
    if (!m_broken.isEmpty()) throw IsamError(m_broken);
    if (m_row == 0) writeHeader();
    if (values.size() != m_fields.size())
        throw IsamError(QStringLiteral("Die Zeile hat nicht so viele Werte wie die Tabelle Felder."));
    if (m_row >= kSheetRows) throw IsamError(QStringLiteral("Das Excel-Blatt ist voll."));
    // Everything the library could refuse is checked before the first cell is written, so a
    // refused row leaves no cell: the library cannot take a cell back, and the next row would
    // otherwise be written into the same sheet row beside it.
    std::vector<QByteArray> texts(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const Variant& v = values[i];
        if (v.isNull() || v.isEmpty() || (v.isNumeric() && (!v.isDate() || v.number() >= 61))) continue;
        // Excel counts a cell's characters in UTF-16 units, as the text counts its own; the
        // library counts the characters of the text as written, its escapes included.
        const QString text = v.isDate() ? shownDate(v) : exportValueText(v);
        const QString written = cellText(text);
        if (text.size() > kCellCharacters)
            throw valueNotWhole(
                m_fields[i].name, v,
                QStringLiteral("länger als die %1 Zeichen einer Excel-Zelle").arg(kCellCharacters));
        if (characterCount(written) > kCellCharacters)
            throw valueNotWhole(
                m_fields[i].name, v,
                QStringLiteral("länger als die %1 Zeichen einer Excel-Zelle, so wie die Datei "
                               "ihn schreibt (ein Zeichen, das die Datei nicht trägt, und das erste "
                               "\"_\" einer Folge wie \"_x0041_\" werden darin zu 7 Zeichen)")
                    .arg(kCellCharacters));
        texts[i] = written.toUtf8();
    }
    for (size_t i = 0; i < values.size(); ++i) {
        const Variant& v = values[i];
        const auto col = static_cast<lxw_col_t>(i);
        lxw_error error = LXW_NO_ERROR;
        if (v.isNull() || v.isEmpty())
            continue;
        else if (v.isBoolean())
            error = worksheet_write_boolean(m_sheet, m_row, col, v.number() != 0, nullptr);
        else if (v.isDate() && v.number() >= 61)
            // Day numbers from 1.3.1900 on are Excel's own serial numbers.
            error = worksheet_write_number(m_sheet, m_row, col, v.number(),
                                           v.number() == static_cast<double>(static_cast<qint64>(v.number()))
                                               ? m_dateFormat
                                               : m_dateTimeFormat);
        else if (v.isNumeric() && !v.isDate())
            error = worksheet_write_number(m_sheet, m_row, col, v.number(), nullptr);
        else
            // A text, or a day before them as text in the form the sheet shows its other dates.
            error = worksheet_write_string(m_sheet, m_row, col, texts[i].constData(), nullptr);
        if (error != LXW_NO_ERROR) {
            // Nothing checked above: the cells of this row already written cannot be taken back,
            // so no later row and no file is written after them.
            m_broken = notWritten(m_path, lxwText(error)).description();
            throw IsamError(m_broken);
        }
        m_lastRowWithCells = m_row + 1;
    }
    ++m_row;
    checkSheetFile(false);
}

void XlsxWriter::finish() {
    if (!m_book) throw IsamError(QStringLiteral("Die Excel-Datei wurde nicht angelegt."));
    if (!m_broken.isEmpty()) throw IsamError(m_broken);
    if (m_row == 0) writeHeader();
    checkSheetFile(true);
    lxw_workbook* book = m_book;
    m_book = nullptr;
    m_sheet = nullptr;
    errno = 0;
    const lxw_error error = workbook_close(book);
    if (error != LXW_NO_ERROR) throw notWritten(m_path, writeFailure(error, errno));
    verifyWritten();
    m_temp.commit();
}

} // namespace kivra::isam
