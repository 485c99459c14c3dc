#include "platform/printer/PrintJob.h"

#include "platform/printer/Printers.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace kivra::printer {

namespace {
constexpr double mmPerInch = 25.4;
}

PrintJob::PrintJob() = default;

PrintJob::~PrintJob() {
    if (!m_ended) endDoc();
}

std::unique_ptr<PrintJob> PrintJob::open(int orientation, const QString& documentName,
                                         const QString& filePath, QString* error) {
    auto fail = [error](const QString& reason) {
        if (error) *error = reason;
        return std::unique_ptr<PrintJob>();
    };
    const PrinterTarget target = currentPrinterTarget();
    if (target.kind == PrinterTarget::None) return fail(QStringLiteral("Es ist kein Drucker installiert."));

    std::unique_ptr<PrintJob> job(new PrintJob);
    const QPageLayout::Orientation pageOrientation =
        orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait;
    if (target.kind == PrinterTarget::System) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(target.name);
        if (info.isNull())
            return fail(QStringLiteral("Der Drucker '%1' ist nicht verfügbar.").arg(target.name));
        job->m_printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        const QPageSize own = info.defaultPageSize();
        job->m_printer->setPageSize(own.isValid() ? own : QPageSize(QPageSize::A4));
    } else {
        const QString path = target.pdfPath.isEmpty() ? filePath : target.pdfPath;
        if (path.isEmpty()) return fail(QStringLiteral("Es ist keine Datei für die Druckausgabe angegeben."));
        job->m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        job->m_printer->setOutputFormat(QPrinter::PdfFormat);
        job->m_printer->setOutputFileName(path);
        job->m_printer->setPageSize(QPageSize(QPageSize::A4));
        job->m_printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    }
    job->m_printer->setPageOrientation(pageOrientation);
    job->m_printer->setDocName(documentName);
    job->m_painter = std::make_unique<QPainter>();
    if (!job->m_painter->begin(job->m_printer.get())) {
        job->m_ended = true;
        return fail(QStringLiteral("Der Druckauftrag konnte nicht begonnen werden."));
    }
    job->setFont(QStringLiteral("Arial"), 10, false, false);
    return job;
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
