#pragma once

#include "platform/variant/Variant.h"

#include <QByteArray>
#include <QString>
#include <functional>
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

// A target of two files put in place one after the other (a dBase table and its memo file, the
// memo file first): what a start after a kill between the two moves needs to make the pair whole.
struct PairMove {
    QString tableTemporary; // the new table, written whole and synced beside its target
    QString table;          // the file it replaces (links followed)
    QString memo;           // the memo file, already replaced when the kill came
    QByteArray memoTag; // what the new memo file and the new table carry in their heads, and no other does
    qint64 tableSize = 0;
};

// How a start found a pair named by such a record.
enum class PairState {
    NotMoved,  // the memo file is still the old one: the old pair stands, the temporary is a leftover
    Completed, // the new table is put in place now: the new pair is whole
    Whole,     // the table in place is the new one: nothing to do
    Held,      // a running program still holds the temporary: its move is not over
    Away,      // the pair's folder cannot be reached (a stick not plugged in, or under another path)
    Mixed      // the new memo file stands beside a table it does not fit, the new one is gone
};
// Finishes the move the record names, where the new memo file is in place and the new table is
// still there beside its target, the user's own, and no running program holds it. A table counts
// as the new one only by the tag it carries, never by its size.
PairState settlePairMove(const PairMove& pair);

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
    // For a target of two files: record is called with the pair's record right before the first
    // file moves (it must be kept where the next start reads it before it returns), and with
    // nullptr once the second is in place or the move has failed.
    virtual void recordPairMove(std::function<void(const PairMove*)> record) { (void)record; }
};

// The writer of a format; IsamError when this build has none for it.
std::unique_ptr<ExportWriter> createExportWriter(ExportFormat format);
// True when this build writes the format (what the format list offers).
bool exportWriterBuiltIn(ExportFormat format);

} // namespace kivra::isam
