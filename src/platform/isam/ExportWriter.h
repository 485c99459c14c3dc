#pragma once

#include "platform/variant/Variant.h"

#include <QString>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kivra::isam {

// The file formats the export writes itself (the database formats go through dao). The three
// dBase kinds differ in the memo file beside the table: DBase is dBase III, DBaseIV also dBase 5.0,
// FoxPro its versions 2.x.
enum class ExportFormat { DBase, DBaseIV, FoxPro, Excel, Html, Text };

// True for the formats written as a dBase table (.dbf).
inline bool isDbaseFormat(ExportFormat format) {
    return format == ExportFormat::DBase || format == ExportFormat::DBaseIV || format == ExportFormat::FoxPro;
}

// One column of the target: its name and the DAO type number and size of the source field.
struct ExportField {
    QString name;
    int type = 10;
    int size = 0;
    // A date column some of whose values hold a time of day, known before the first row: a
    // format whose date fields hold only the day writes the column in a form that keeps them.
    bool holdsTimes = false;
};

// Raised by a writer; description is a German sentence for the user's message.
class IsamError : public std::runtime_error {
public:
    explicit IsamError(const QString& description)
        : std::runtime_error(description.toStdString()), m_description(description) {}
    const QString& description() const { return m_description; }

private:
    QString m_description;
};

// Writes one table into one file. The file is built beside the target and moved over it by
// finish, so a target that exists stays untouched until the new one is whole; a writer
// destroyed without finish leaves nothing behind.
class ExportWriter {
public:
    virtual ~ExportWriter() = default;
    // Starts the target file path holding the table (sheet, page) named table.
    virtual void begin(const QString& path, const QString& table) = 0;
    // Declares the next column; all columns come before the first row.
    virtual void field(const ExportField& field) = 0;
    // Writes one row, one value per column. A row that cannot be written whole raises IsamError
    // and leaves nothing of itself in the target.
    virtual void row(const std::vector<Variant>& values) = 0;
    // Completes the file and puts it in place of the target.
    virtual void finish() = 0;
    // After finish: how the file was saved when not in the usual way (see ReplacementFile); else empty.
    virtual QString notice() const { return QString(); }
    // After the rows: what the file holds of the values less than they were, though no row was
    // left out for it (the export's last word says so); else empty.
    virtual QString shortfall() const { return QString(); }
};

// The writer of a format; IsamError when this build has none for it.
std::unique_ptr<ExportWriter> createExportWriter(ExportFormat format);
// True when this build writes the format (what the format list offers).
bool exportWriterBuiltIn(ExportFormat format);

} // namespace kivra::isam
