#include "platform/printer/PrintJob.h"

#include "platform/printer/Printers.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

namespace kivra::printer {

namespace {
constexpr double mmPerInch = 25.4;
}

PrintJob::PrintJob() = default;

PrintJob::~PrintJob() {
    if (!m_ended) endDoc();
}

namespace {

// The printer of the current target, set up for a job; nullptr with the reason in error.
std::unique_ptr<QPrinter> preparePrinter(int orientation, const QString& documentName,
                                         const QString& filePath, QString* error) {
    auto fail = [error](const QString& reason) {
        if (error) *error = reason;
        return std::unique_ptr<QPrinter>();
    };
    const PrinterTarget target = currentPrinterTarget();
    if (target.kind == PrinterTarget::None) return fail(QStringLiteral("Es ist kein Drucker installiert."));

    std::unique_ptr<QPrinter> printer;
    const QPageLayout::Orientation pageOrientation =
        orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait;
    if (target.kind == PrinterTarget::System) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(target.name);
        if (info.isNull())
            return fail(QStringLiteral("Der Drucker '%1' ist nicht verfügbar.").arg(target.name));
        printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        const QPageSize own = info.defaultPageSize();
        printer->setPageSize(own.isValid() ? own : QPageSize(QPageSize::A4));
    } else {
        const QString path = target.pdfPath.isEmpty() ? filePath : target.pdfPath;
        if (path.isEmpty()) return fail(QStringLiteral("Es ist keine Datei für die Druckausgabe angegeben."));
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        printer->setPageSize(QPageSize(QPageSize::A4));
        printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    }
    printer->setPageOrientation(pageOrientation);
    printer->setDocName(documentName);
    return printer;
}

} // namespace

std::unique_ptr<PrintJob> PrintJob::open(int orientation, const QString& documentName,
                                         const QString& filePath, QString* error) {
    std::unique_ptr<QPrinter> printer = preparePrinter(orientation, documentName, filePath, error);
    if (!printer) return nullptr;
    std::unique_ptr<PrintJob> job(new PrintJob);
    job->m_printer = std::move(printer);
    job->m_painter = std::make_unique<QPainter>();
    if (!job->m_painter->begin(job->m_printer.get())) {
        job->m_ended = true;
        if (error) *error = QStringLiteral("Der Druckauftrag konnte nicht begonnen werden.");
        return nullptr;
    }
    job->setFont(QStringLiteral("Arial"), 10, false, false);
    return job;
}

bool printTextDocument(const QTextDocument& document, const QString& documentName, const QString& filePath,
                       QString* error) {
    std::unique_ptr<QPrinter> printer = preparePrinter(1, documentName, filePath, error);
    if (!printer) return false;
    // A PDF target has no margins of its own; the text keeps a border as on paper.
    if (printer->outputFormat() == QPrinter::PdfFormat)
        printer->setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    const std::unique_ptr<QTextDocument> copy(document.clone());
    copy->print(printer.get());
    return true;
}

double PrintJob::pixels(double mm) const {
    return mm * m_printer->resolution() / mmPerInch;
}

double PrintJob::millimetres(double px) const {
    return px * mmPerInch / m_printer->resolution();
}

double PrintJob::width() const {
    return m_printer->pageLayout().paintRect(QPageLayout::Millimeter).width();
}

double PrintJob::height() const {
    return m_printer->pageLayout().paintRect(QPageLayout::Millimeter).height();
}

void PrintJob::setFont(const QString& family, double pointSize, bool bold, bool underline) {
    QFont f(family);
    f.setPointSizeF(pointSize > 0 ? pointSize : 1);
    f.setBold(bold);
    f.setUnderline(underline);
    m_font = f;
    m_painter->setFont(m_font);
}

double PrintJob::textWidth(const QString& text) const {
    return millimetres(QFontMetricsF(m_font, m_printer.get()).horizontalAdvance(text));
}

double PrintJob::textHeight() const {
    return millimetres(QFontMetricsF(m_font, m_printer.get()).height());
}

void PrintJob::print(const QString& text, bool endLine) {
    const QFontMetricsF metrics(m_font, m_printer.get());
    m_painter->drawText(QPointF(pixels(m_x), pixels(m_y) + metrics.ascent()), text);
    if (endLine) {
        m_x = 0;
        m_y += millimetres(metrics.height());
    } else {
        m_x += millimetres(metrics.horizontalAdvance(text));
    }
}

void PrintJob::line(double x1, double y1, double x2, double y2) {
    m_painter->drawLine(QPointF(pixels(x1), pixels(y1)), QPointF(pixels(x2), pixels(y2)));
}

void PrintJob::newPage() {
    m_printer->newPage();
    m_x = 0;
    m_y = 0;
}

bool PrintJob::endDoc() {
    if (m_ended) return true;
    m_ended = true;
    return m_painter->end();
}

} // namespace kivra::printer
