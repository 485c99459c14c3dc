#pragma once

#include <QFont>
#include <QString>

#include <functional>
#include <memory>

class QFontMetricsF;
class QPainter;
class QPrinter;
class QTextDocument;

namespace kivra {
class ReplacementFile;
}

namespace kivra::printer {

class PrintSpool;

// One print job on the program's current printer, drawn in millimetres from the top left corner
// of the printable area. Text goes where the current position stands, as the old printer object
// printed: a line ends by moving the position to the left edge of the next line.
class PrintJob {
public:
    // The steps of a job's end that wait on the disk or the print system and grow with its pages:
    // its PDF read back, synced and put in place or handed to the printer's queue, or removed.
    // They touch the file and the print system alone; a caller hands in where they run (beside
    // the window, which keeps its turns), else they run in place.
    using RunBlocking = std::function<void(const std::function<void()>& step)>;

    // Opens a job on the current printer; orientation 1 portrait, 2 landscape. A system printer
    // prints on its own paper size (A4 when it names none) within its own margins; its job is
    // drawn into a private PDF without a name in any folder, which reaches the printer's queue
    // only whole, at endDoc. A PDF goes on A4 without margins, into filePath for the
    // pseudo-printer, into its own path for a test printer. nullptr, with the reason in error,
    // when there is no printer or the job cannot start.
    static std::unique_ptr<PrintJob> open(int orientation, const QString& documentName,
                                          const QString& filePath, QString* error = nullptr);
    // Prints a whole text document on the current printer, in portrait; false, with the reason
    // in error, when there is no printer, the printer is not available or refused the job, or a
    // PDF could not be written whole.
    static bool printDocument(QTextDocument& document, const QString& documentName, const QString& filePath,
                              QString* error = nullptr, const RunBlocking& runBlocking = {});
    // Throws the document away when neither endDoc nor abort was called (a job left by an
    // exception): what was drawn so far never reaches a queue or a file as if it were whole.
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
    // Bold on or off, the rest of the font kept.
    void setBold(bool bold);
    const QFont& font() const { return m_font; }
    double textWidth(const QString& text) const;
    // The width of one blank in the current font.
    double blankWidth() const { return m_blank; }
    // The advance from one line to the next in the current font (its line spacing).
    double textHeight() const;
    // Prints the text at the current position; with endLine the position goes to the start of
    // the next line, else behind the text.
    void print(const QString& text, bool endLine = true);
    // Prints the text at the current position and leaves the position where it was, for
    // callers that place every piece themselves (it saves measuring the text).
    void draw(const QString& text);
    // A line between two points.
    void line(double x1, double y1, double x2, double y2);
    void newPage();
    // Ends the document: a system printer's whole job goes to its queue, a PDF file is put in
    // place. False, with the reason in error, when the printer refused it or the PDF could not
    // be written whole (nothing then reaches the queue; an older file of its name stays as it was).
    bool endDoc(QString* error = nullptr, const RunBlocking& runBlocking = {});
    // Throws the document away: nothing reaches the printer's queue, and the PDF begun is removed.
    void abort(const RunBlocking& runBlocking = {});

private:
    PrintJob();
    double pixels(double mm) const;
    double millimetres(double pixels) const;

    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QPainter> m_painter;
    QFont m_font;
    // The current font's measures on this printer, taken once per font change: lists measure
    // every cell several times.
    std::unique_ptr<QFontMetricsF> m_metrics;
    double m_blank = 0;
    double m_x = 0;
    double m_y = 0;
    bool m_ended = false;
    // A PDF job's file: written beside its target and put in its place when whole.
    std::unique_ptr<ReplacementFile> m_pdf;
    // A system printer's job until it is handed to the queue whole.
    std::unique_ptr<PrintSpool> m_spool;
};

} // namespace kivra::printer
