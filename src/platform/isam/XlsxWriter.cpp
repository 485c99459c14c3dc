#include "platform/isam/XlsxWriter.h"

#include "platform/isam/ExportText.h"

#include <xlsxwriter.h>

namespace kivra::isam {

namespace {

// Excel's limits: characters in a cell, rows in a sheet.
constexpr int kCellCharacters = 32767;
constexpr unsigned kSheetRows = 1048576;

QString lxwText(lxw_error error) {
    return QString::fromUtf8(lxw_strerror(error));
}

} // namespace

QString excelSheetName(const QString& table) {
    QString name = table;
    for (QChar& c : name)
        if (QStringLiteral("[]:*?/\\").contains(c)) c = QLatin1Char('_');
    name = name.left(31);
    while (name.startsWith(QLatin1Char('\'')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('\'')))
        name.chop(1);
    return name.isEmpty() ? QStringLiteral("Export") : name;
}

XlsxWriter::~XlsxWriter() {
    // A workbook never finished is closed into its temporary file, which goes with m_temp.
    if (m_book) workbook_close(m_book);
}

void XlsxWriter::begin(const QString& path, const QString& table) {
    m_temp.create(path, QStringLiteral(".xlsx"));
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    m_book = workbook_new_opt(m_temp.tempPathBytes().constData(), &options);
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
        worksheet_write_string(m_sheet, 0, static_cast<lxw_col_t>(i), m_fields[i].name.toUtf8().constData(),
                               nullptr);
    m_row = 1;
}

void XlsxWriter::row(const std::vector<Variant>& values) {
    if (m_row == 0) writeHeader();
    if (values.size() != m_fields.size())
        throw IsamError(QStringLiteral("Die Zeile hat nicht so viele Werte wie die Tabelle Felder."));
    if (m_row >= kSheetRows) throw IsamError(QStringLiteral("Das Excel-Blatt ist voll."));
    // Texts are checked before the first cell is written, so a refused row leaves no cell.
    std::vector<QByteArray> texts(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const Variant& v = values[i];
        if (v.isNull() || v.isEmpty() || v.isNumeric()) continue;
        const QString text = exportValueText(v);
        texts[i] = text.toUtf8();
        if (text.size() > kCellCharacters || texts[i].size() > kCellCharacters)
            throw IsamError(
                QStringLiteral("Der Text im Feld '%1' ist länger als die %2 Zeichen einer Excel-Zelle.")
                    .arg(m_fields[i].name)
                    .arg(kCellCharacters));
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
        else if (v.isDate())
            error =
                worksheet_write_string(m_sheet, m_row, col, exportValueText(v).toUtf8().constData(), nullptr);
        else if (v.isNumeric())
            error = worksheet_write_number(m_sheet, m_row, col, v.number(), nullptr);
        else
            error = worksheet_write_string(m_sheet, m_row, col, texts[i].constData(), nullptr);
        if (error != LXW_NO_ERROR) throw IsamError(lxwText(error));
    }
    ++m_row;
}

void XlsxWriter::finish() {
    if (!m_book) throw IsamError(QStringLiteral("Die Excel-Datei wurde nicht angelegt."));
    if (m_row == 0) writeHeader();
    lxw_workbook* book = m_book;
    m_book = nullptr;
    const lxw_error error = workbook_close(book);
    if (error != LXW_NO_ERROR)
        throw IsamError(
            QStringLiteral("Die Excel-Datei kann nicht geschrieben werden: %1").arg(lxwText(error)));
    m_temp.commit();
}

} // namespace kivra::isam
