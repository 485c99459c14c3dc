/*
 * Writes a table as delimited text or as an HTML page through one shared streaming base. The base
 * calls begin, field, row and finish in that order, and asks the derived class for header, row and
 * footer bytes. These collect in a buffer that goes to a duplicate of the temporary file's
 * descriptor. The first system error is kept in m_failure and blocks further writing and the
 * commit.
 */
#include "platform/isam/TextWriters.h"

#include "platform/isam/ExportText.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kivra::isam {

namespace {

constexpr qsizetype kBufferSize = 64 * 1024;

// Numbers and yes/no go bare; everything else is text for the file.
bool isNumberType(int daoType) {
    switch (daoType) {
    case 1:  // yes/no
    case 2:  // byte
    case 3:  // integer
    case 4:  // long
    case 5:  // currency
    case 6:  // single
    case 7:  // double
    case 16: // big integer
        return true;
    default:
        return false;
    }
}

} // namespace

StreamedFileWriter::~StreamedFileWriter() {
    if (m_fd >= 0) ::close(m_fd);
}

void StreamedFileWriter::begin(const QString& path, const QString& table) {
    m_table = table;
    m_path = path;
    m_temp.create(path, QFileInfo(path).suffix().isEmpty() ? QString()
                                                           : QLatin1Char('.') + QFileInfo(path).suffix());
    // A descriptor of its own lets finish close it and see a late write error before the commit,
    // while m_temp keeps the original.
    m_fd = ::fcntl(m_temp.descriptor(), F_DUPFD_CLOEXEC, 0);
    if (m_fd < 0) fail(errno);
}

void StreamedFileWriter::field(const ExportField& f) {
    // The header is built from m_fields with the first row, so a later column would be missing
    // from it.
    if (m_started) throw IsamError(QStringLiteral("Felder sind nur vor der ersten Zeile möglich."));
    m_fields.push_back(f);
}

void StreamedFileWriter::row(const std::vector<Variant>& values) {
    if (!m_started) {
        write(header());
        m_started = true;
    }
    if (values.size() != m_fields.size())
        throw IsamError(QStringLiteral("Die Zeile hat nicht so viele Werte wie die Tabelle Felder."));
    // formatRow runs before anything is buffered, so a row it refuses by throwing leaves no bytes
    // behind and the next row can follow.
    write(formatRow(values));
}

void StreamedFileWriter::finish() {
    // Checked before m_fd, because fail also sets that to -1 and the real reason would be lost
    // behind the general message.
    if (!m_failure.isEmpty()) throw IsamError(m_failure);
    if (m_fd < 0) throw IsamError(QStringLiteral("Die Datei wurde nicht geöffnet."));
    // A table without rows still gets its header.
    if (!m_started) {
        write(header());
        m_started = true;
    }
    write(footer());
    flushBuffer();
    const int fd = m_fd;
    // Cleared before the close, so that neither fail nor the destructor closes the same number a
    // second time.
    m_fd = -1;
    if (::close(fd) != 0) fail(errno);
    m_temp.commit();
}

void StreamedFileWriter::write(const QByteArray& bytes) {
    if (!m_failure.isEmpty()) throw IsamError(m_failure);
    if (m_fd < 0) throw IsamError(QStringLiteral("Die Datei wurde nicht geöffnet."));
    m_buffer += bytes;
    if (m_buffer.size() >= kBufferSize) flushBuffer();
}

void StreamedFileWriter::flushBuffer() {
    const char* data = m_buffer.constData();
    qsizetype left = m_buffer.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, data, static_cast<size_t>(left));
        // A signal interrupted the call before any byte was written, so the same bytes are tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            m_buffer.clear();
            // A write that returns 0 sets no errno, so EIO stands in for it.
            fail(n < 0 ? errno : EIO);
        }
        // The system may take only part of the bytes; the loop goes on with the rest.
        data += n;
        left -= n;
    }
    m_buffer.clear();
}

void StreamedFileWriter::fail(int error) {
    // Once a write failed the file has a hole: it is never committed, and every later row fails.
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_failure = cannotWriteText(m_path, error);
    throw IsamError(m_failure);
}

QByteArray TextFileWriter::header() const {
    QString line;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (i) line += QLatin1Char(',');
        line += quoted(m_fields[i].name);
    }
    line += QLatin1String("\r\n");
    return line.toUtf8();
}

QByteArray TextFileWriter::formatRow(const std::vector<Variant>& values) const {
    QString line;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) line += QLatin1Char(',');
        const Variant& v = values[i];
        // Null leaves nothing between the commas, while an empty text becomes a pair of quotes, so
        // a reader can tell them apart.
        if (v.isNull() || v.isEmpty()) continue;
        // Both must hold: a date is quoted because its column type is not in the list, and so is a
        // non-numeric value in a number column.
        if (isNumberType(m_fields[i].type) && v.isNumeric())
            line += exportValueText(v);
        else
            line += quoted(exportValueText(v));
    }
    line += QLatin1String("\r\n");
    return line.toUtf8();
}

QString TextFileWriter::quoted(const QString& text) {
    QString q = text;
    // Doubling comes before the outer quotes are added: a"b becomes "a""b".
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QByteArray HtmlFileWriter::header() const {
    QString page =
        QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>") +
        escaped(m_table) + QStringLiteral("</title>\r\n</head>\r\n<body>\r\n<table border=\"1\">\r\n") +
        QStringLiteral("<caption>") + escaped(m_table) + QStringLiteral("</caption>\r\n<tr>");
    for (const ExportField& f : m_fields)
        page += QStringLiteral("<th>") + escaped(f.name) + QStringLiteral("</th>");
    page += QStringLiteral("</tr>\r\n");
    return page.toUtf8();
}

QByteArray HtmlFileWriter::formatRow(const std::vector<Variant>& values) const {
    QString line = QStringLiteral("<tr>");
    for (size_t i = 0; i < values.size(); ++i) {
        // Null gives an empty cell rather than none, which keeps later values under their own
        // headings.
        const QString text = exportValueText(values[i]);
        // A page's reader drops a NUL or shows it as another character.
        refuseNul(m_fields[i].name, values[i], text, QStringLiteral("HTML"));
        line += QStringLiteral("<td>") + escaped(text) + QStringLiteral("</td>");
    }
    line += QStringLiteral("</tr>\r\n");
    return line.toUtf8();
}

QByteArray HtmlFileWriter::footer() const {
    return QByteArrayLiteral("</table>\r\n</body>\r\n</html>\r\n");
}

QString HtmlFileWriter::escaped(const QString& text) {
    // Escaping comes first, or the line-break tags added below would be escaped too. CR LF is
    // replaced before the single LF, as otherwise each pair would leave its CR behind.
    QString e = text.toHtmlEscaped();
    e.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    e.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    e.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return e;
}

} // namespace kivra::isam
