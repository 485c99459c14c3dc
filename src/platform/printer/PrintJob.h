#pragma once

#include <QFont>
#include <QString>

#include <memory>

class QPainter;
class QPrinter;
class QTextDocument;

namespace kivra::printer {

// One print job on the program's current printer, drawn in millimetres from the top left corner
// of the printable area. Text goes where the current position stands, as the old printer object
// printed: a line ends by moving the position to the left edge of the next line.
class PrintJob {
public:
    // Opens a job on the current printer; orientation 1 portrait, 2 landscape. A system printer
    // prints on its own paper size (A4 when it names none); a PDF goes on A4 without margins,
    // into filePath for the pseudo-printer, into its own path for a test printer. nullptr, with
    // the reason in error, when there is no printer or the job cannot start.
    static std::unique_ptr<PrintJob> open(int orientation, const QString& documentName,
                                          const QString& filePath, QString* error = nullptr);
    // Ends the document when endDoc was not called.
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // The printable area.
    double width() const;
    double height() const;

    double currentX() const { return m_x; }
    double currentY() const { return m_y; }
    void setCurrentX(double mm) { m_x = mm; }
    void setCurrentY(double mm) { m_y = mm; }

    void setFont(const QString& family, double pointSize, bool bold, bool underline);
    const QFont& font() const { return m_font; }
    double textWidth(const QString& text) const;
    // The height of one line in the current font.
    double textHeight() const;
    // Prints the text at the current position; with endLine the position goes to the start of
    // the next line, else behind the text.
    void print(const QString& text, bool endLine = true);
    // A line between two points.
    void line(double x1, double y1, double x2, double y2);
    void newPage();
    // Ends the document; false when the printer refused it.
    bool endDoc();

private:
    PrintJob();
    double pixels(double mm) const;
    double millimetres(double pixels) const;

    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QPainter> m_painter;
    QFont m_font;
    double m_x = 0;
    double m_y = 0;
    bool m_ended = false;
};

// Prints the whole text document on the current printer, paged as the printer's paper gives,
// with the same targets as PrintJob::open. False, with the reason in error, when it cannot start.
bool printTextDocument(const QTextDocument& document, const QString& documentName, const QString& filePath,
                       QString* error = nullptr);

} // namespace kivra::printer
