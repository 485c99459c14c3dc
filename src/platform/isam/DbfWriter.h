#pragma once

#include "platform/isam/ExportWriter.h"
#include "platform/isam/TempTarget.h"

#include <QByteArray>

#include <memory>

#include <shapefil.h>

namespace kivra::isam {

// dBase files through shapelib: a dBase III header with the language driver of Windows-1252
// (LDID 87), texts in that code page. Text fields keep their size up to 254 characters; a memo
// and a text field declared longer go whole into a memo field (type M) whose texts stand in a
// memo file beside the table, by the table's kind: dBase III's .dbt (512-byte blocks, a text
// ending in 1A 1A), dBase IV's .dbt (also dBase 5.0's: blocks with a head giving the length,
// the text ending in 1F) or
// FoxPro's .fpt (64-byte blocks, big-endian heads); the version byte then declares that file.
// Numbers are numeric fields, dates date fields (the day only), yes/no logical fields. A date
// column that holds times (ExportField::holdsTimes) becomes a text field of its values as
// "dd.mm.yyyy hh:nn:ss", so its times go whole. A value such a field cannot hold whole (a longer
// text, a fraction in a whole-number field, a time in a date field, a NUL, which readers take as
// the text's end, in a dBase memo also the character that ends it there, 1A or 1F) refuses its row:
// nothing is cut or rounded. Blanks at a text's end go as the field's padding, which every reader
// trims: the text is written and shortfall() counts them (a memo keeps them). The memo file is
// written beside its target as the table is and put in place just before it.
class DbfWriter : public ExportWriter {
public:
    // The kind of memo file the table gets.
    enum class Kind { DBase3, DBase4, FoxPro };
    explicit DbfWriter(Kind kind = Kind::DBase3) : m_kind(kind) {}
    ~DbfWriter() override;
    void begin(const QString& path, const QString& table) override;
    void field(const ExportField& field) override;
    void row(const std::vector<Variant>& values) override;
    void finish() override;
    QString notice() const override { return m_temp.notice(); }
    QString shortfall() const override;
    void recordPairMove(std::function<void(const PairMove*)> record) override {
        m_record = std::move(record);
    }
    // Test seam: runs between the memo file's move and the table's (a test ends the process there).
    static std::function<void()>& betweenMovesForTests();

private:
    struct Column {
        QString name;
        char kind = 'C';
        int width = 0;
        int decimals = 0;
        bool dayTime = false; // a date column written as text with its times
    };
    void close();
    void beginMemo();
    QByteArray appendMemo(const QByteArray& text);
    void writeAt(int fd, const QByteArray& bytes, quint64 offset);
    void checkWrites() const;
    [[noreturn]] void writeFailed() const;
    Kind m_kind;
    DBFHandle m_dbf = nullptr;
    // The system's error, set by the file hooks when shapelib's writes, flushes or close fail:
    // shapelib itself gives no word of them.
    int m_writeError = 0;
    QString m_path; // as the user named it, for messages
    TempTarget m_temp;
    // The memo file, begun with the first memo field.
    std::unique_ptr<TempTarget> m_memo;
    quint64 m_nextBlock = 0;
    QByteArray m_memoTag;
    std::function<void(const PairMove*)> m_record;
    std::vector<Column> m_columns;
    int m_records = 0;
    // The texts whose blanks at the end the file cannot keep, and the field of the first.
    int m_trailingBlanks = 0;
    QString m_firstTrailingField;
};

} // namespace kivra::isam
