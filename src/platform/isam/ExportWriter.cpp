/*
 * Maps an export format to the writer that produces it, and tells beforehand whether there is one.
 * The three dBase formats share one class and differ only in the kind handed to its constructor.
 */
#include "platform/isam/ExportWriter.h"

#include "platform/isam/DbfWriter.h"
#include "platform/isam/TextWriters.h"
#include "platform/isam/XlsxWriter.h"

namespace kivra::isam {

std::unique_ptr<ExportWriter> createExportWriter(ExportFormat format) {
    switch (format) {
    case ExportFormat::DBase:
        return std::make_unique<DbfWriter>(DbfWriter::Kind::DBase3);
    case ExportFormat::DBaseIV:
        return std::make_unique<DbfWriter>(DbfWriter::Kind::DBase4);
    case ExportFormat::FoxPro:
        return std::make_unique<DbfWriter>(DbfWriter::Kind::FoxPro);
    case ExportFormat::Excel:
        return std::make_unique<XlsxWriter>();
    case ExportFormat::Html:
        return std::make_unique<HtmlFileWriter>();
    case ExportFormat::Text:
        return std::make_unique<TextFileWriter>();
    }
    // Reached only by a value that matches no case above.
    throw IsamError(QStringLiteral("Dieses Format kann nicht geschrieben werden."));
}

// Must name the same formats as createExportWriter, or a format could be offered whose creation
// throws.
bool exportWriterBuiltIn(ExportFormat format) {
    switch (format) {
    case ExportFormat::DBase:
    case ExportFormat::DBaseIV:
    case ExportFormat::FoxPro:
    case ExportFormat::Excel:
    case ExportFormat::Html:
    case ExportFormat::Text:
        return true;
    }
    return false;
}

} // namespace kivra::isam
