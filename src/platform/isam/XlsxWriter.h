#pragma once

#include "platform/isam/ExportWriter.h"
#include "platform/isam/TempTarget.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace kivra::isam {

// Excel workbooks (.xlsx) through libxlsxwriter: one sheet named by the table, a header row of
// the names, then the rows. Rows are streamed to disk as they come (constant memory), so the
// size of the export does not grow the process.
class XlsxWriter : public ExportWriter {
public:
    ~XlsxWriter() override;
    void begin(const QString& path, const QString& table) override;
    void field(const ExportField& field) override;
    void row(const std::vector<Variant>& values) override;
    void finish() override;
    QString notice() const override { return m_temp.notice(); }

private:
    void writeHeader();
    void checkSheetFile(bool flush) const;
    void verifyWritten() const;
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_dateFormat = nullptr;
    lxw_format* m_dateTimeFormat = nullptr;
    TempTarget m_temp;
    QString m_path; // as the user named it, for messages
    std::vector<ExportField> m_fields;
    unsigned m_row = 0;
    unsigned m_lastRowWithCells = 0; // 1-based, as the sheet counts its rows
    // Set when the library refused a cell after others of its row were written: the row cannot be
    // taken back, so the file is not finished.
    QString m_broken;
};

// The sheet name Excel accepts for a table: []:*?/\ become "_", at most 31 characters, no
// leading or trailing apostrophe; "Export" when nothing is left.
QString excelSheetName(const QString& table);

} // namespace kivra::isam
