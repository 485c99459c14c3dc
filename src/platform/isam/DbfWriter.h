#pragma once

#include "platform/isam/ExportWriter.h"
#include "platform/isam/TempTarget.h"

#include <QByteArray>

#include <shapefil.h>

namespace kivra::isam {

// dBase files through shapelib: a dBase III header with the language driver of Windows-1252
// (LDID 87), texts in that code page. Text fields keep their size up to 254 characters, memos
// become text fields of 254 characters; numbers are numeric fields, dates date fields (the day
// only), yes/no logical fields. A date column that holds times (ExportField::holdsTimes) becomes
// a text field of its values as "dd.mm.yyyy hh:nn:ss", so its times go whole. A value such a
// field cannot hold whole (a longer text, a fraction in a whole-number field, a time in a date
// field, a NUL, which readers take as the text's end) refuses its row: nothing is cut or
// rounded. Blanks at a text's end go as the field's padding, which every reader trims: the text
// is written and shortfall() counts them.
class DbfWriter : public ExportWriter {
public:
    ~DbfWriter() override;
    void begin(const QString& path, const QString& table) override;
    void field(const ExportField& field) override;
    void row(const std::vector<Variant>& values) override;
    void finish() override;
    QString notice() const override { return m_temp.notice(); }
    QString shortfall() const override;

private:
    struct Column {
        QString name;
        char kind = 'C';
        int width = 0;
        int decimals = 0;
        bool dayTime = false; // a date column written as text with its times
    };
    void close();
    void checkWrites() const;
    [[noreturn]] void writeFailed() const;
    DBFHandle m_dbf = nullptr;
    // The system's error, set by the file hooks when shapelib's writes, flushes or close fail:
    // shapelib itself gives no word of them.
    int m_writeError = 0;
    QString m_path; // as the user named it, for messages
    TempTarget m_temp;
    std::vector<Column> m_columns;
    int m_records = 0;
    // The texts whose blanks at the end the file cannot keep, and the field of the first.
    int m_trailingBlanks = 0;
    QString m_firstTrailingField;
};

} // namespace kivra::isam
