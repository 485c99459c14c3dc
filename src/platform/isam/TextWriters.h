#pragma once

#include "platform/isam/ExportWriter.h"
#include "platform/isam/TempTarget.h"

namespace kivra::isam {

// The formats this program writes itself, row by row into a file that replaces the target only
// when it is committed whole.
class StreamedFileWriter : public ExportWriter {
public:
    ~StreamedFileWriter() override;
    void begin(const QString& path, const QString& table) override;
    void field(const ExportField& field) override;
    void row(const std::vector<Variant>& values) override;
    void finish() override;
    QString notice() const override { return m_temp.notice(); }

protected:
    virtual QByteArray header() const = 0;
    virtual QByteArray formatRow(const std::vector<Variant>& values) const = 0;
    virtual QByteArray footer() const { return {}; }
    std::vector<ExportField> m_fields;
    QString m_table;

private:
    // Every byte goes through here; a write the system refuses ends the file.
    void write(const QByteArray& bytes);
    void flushBuffer();
    void fail(int error);
    TempTarget m_temp;
    QString m_path;
    QByteArray m_buffer;
    QString m_failure; // the first write that failed, told again by every later call
    int m_fd = -1;
    bool m_started = false;
};

// UTF-8 text: a header row of the names, "," between fields, texts in double quotes (inner ones
// doubled), numbers bare with "." decimals, Null as nothing, CR LF after every row.
class TextFileWriter : public StreamedFileWriter {
protected:
    QByteArray header() const override;
    QByteArray formatRow(const std::vector<Variant>& values) const override;

private:
    static QString quoted(const QString& text);
};

// A UTF-8 page with one table: a header row of the names, then one row per record; every name
// and value is escaped. A value holding a NUL, which a page cannot carry, refuses its row.
class HtmlFileWriter : public StreamedFileWriter {
protected:
    QByteArray header() const override;
    QByteArray formatRow(const std::vector<Variant>& values) const override;
    QByteArray footer() const override;

private:
    static QString escaped(const QString& text);
};

} // namespace kivra::isam
