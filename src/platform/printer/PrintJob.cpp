#include "platform/printer/PrintJob.h"

#include "platform/printer/Printers.h"
#include "platform/variant/comTempFiles.h"
#include "platform/variant/comWholeFile.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <unistd.h>

namespace kivra::printer {

// A system printer's job, drawn as a PDF into a file of the temporary folder that has no name
// there (or loses it at once where the file system makes no such files): no other account can
// open it, and it goes with its descriptor, at a crash too. Nothing reaches the printer's queue
// before the whole file is handed to it.
class PrintSpool {
public:
    PrintSpool(const QString& printer, const QString& title) : m_printer(printer), m_title(title) {}
    PrintSpool(const PrintSpool&) = delete;
    PrintSpool& operator=(const PrintSpool&) = delete;
    ~PrintSpool() { discard(); }

    // The reason (an errno) when the temporary folder takes no file, else 0.
    int create() {
        const QString set = QDir::tempPath();
        m_folder = set.isEmpty() ? QStringLiteral("/tmp") : set;
        const QByteArray beside = QFile::encodeName(m_folder) + "/kivra-druck";
        m_fd = createUnnamedTemporary(beside, 0600);
        if (m_fd < 0) {
            QByteArray name;
            m_fd = createLockedTemporary(beside, &name, 0600, QByteArrayLiteral(".pdf"));
            if (m_fd < 0) return errno;
            // Its name goes at once; a file that would keep one is not drawn into.
            errno = 0;
            const int error = removeWhileHolds(name, m_fd) ? 0 : errno ? errno : EEXIST;
            if (error) {
                discard();
                return error;
            }
        }
        return 0;
    }
    // The temporary folder the user set (TMPDIR), the system's when that names none there is.
    const QString& folder() const { return m_folder; }
    QByteArray descriptorPath() const {
        return QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(m_fd);
    }
    int descriptor() const { return m_fd; }
    const QString& printer() const { return m_printer; }
    const QString& title() const { return m_title; }
    // Gives the file's space back.
    void discard() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    QString m_printer;
    QString m_title;
    QString m_folder;
    int m_fd = -1;
};

namespace {
constexpr double mmPerInch = 25.4;
}

PrintJob::PrintJob() = default;

PrintJob::~PrintJob() {
    // A job refused before its painter began has nothing to end.
    if (!m_ended && m_painter) abort();
}

namespace {

// A printer for the current printer's target; nullptr, with the reason in error, when there is
// no printer or it is not available.
std::unique_ptr<QPrinter> makePrinter(int orientation, const QString& documentName, const QString& filePath,
                                      std::unique_ptr<ReplacementFile>* pdf,
                                      std::unique_ptr<PrintSpool>* spool, QString* error) {
    auto fail = [error](const QString& reason) {
        if (error) *error = reason;
        return std::unique_ptr<QPrinter>();
    };
    const PrinterTarget target = currentPrinterTarget();
    if (target.kind == PrinterTarget::None) return fail(QStringLiteral("Es ist kein Drucker installiert."));
    const QPageLayout::Orientation turned = orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait;
    std::unique_ptr<QPrinter> printer;
    if (target.kind == PrinterTarget::System) {
        const QPageLayout page = systemPrinterPage(target.name, turned);
        if (!page.isValid())
            return fail(QStringLiteral("Der Drucker '%1' ist nicht verfügbar.").arg(target.name));
        // The print system takes no begun job back: the job is drawn on the printer's page into
        // a PDF of its own, which goes to the queue only whole.
        auto file = std::make_unique<PrintSpool>(target.name, documentName);
        if (const int refused = file->create())
            return fail(QStringLiteral("Der Druckauftrag konnte nicht begonnen werden: %1 (Ordner '%2').")
                            .arg(fileErrorReason(refused), file->folder()));
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QFile::decodeName(file->descriptorPath()));
        printer->setPageLayout(page);
        *spool = std::move(file);
    } else {
        const QString path = target.pdfPath.isEmpty() ? filePath : target.pdfPath;
        if (path.isEmpty()) return fail(QStringLiteral("Es ist keine Datei für die Druckausgabe angegeben."));
        // The engine writes by name and does not notice a write the disk refused: it writes a
        // temporary beside the target, which replaces the target once read back whole.
        auto file = std::make_unique<ReplacementFile>();
        if (!file->create(path, QStringLiteral(".pdf"))) return fail(file->error());
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        // Through the descriptor: a name in the folder may be another's by the time the engine opens it.
        printer->setOutputFileName(QFile::decodeName(file->descriptorPath()));
        printer->setPageSize(QPageSize(QPageSize::A4));
        printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        *pdf = std::move(file);
    }
    printer->setPageOrientation(turned);
    printer->setDocName(documentName);
    return printer;
}

// Whether the engine wrote a PDF whole: it ends with its end-of-file mark (a file cut by a full
// disk lacks it).
bool pdfWhole(const QByteArray& descriptorPath) {
    QFile written(QFile::decodeName(descriptorPath));
    if (!written.open(QIODevice::ReadOnly)) return false;
    const qint64 size = written.size();
    return size > 0 && written.seek(std::max<qint64>(0, size - 64)) && written.readAll().contains("%%EOF");
}

// Puts a PDF written by the engine in place of its target when it is whole. Otherwise it goes,
// and the target stays.
bool finishPdf(ReplacementFile& file, QString* error) {
    const bool whole = pdfWhole(file.descriptorPath());
    if (whole && file.commit()) return true;
    if (error)
        *error =
            whole ? file.error()
                  : QStringLiteral("Die PDF-Datei '%1' konnte nicht vollständig geschrieben werden (der "
                                   "Datenträger ist voll oder nicht beschreibbar). Eine ältere Datei dieses "
                                   "Namens bleibt unverändert.")
                        .arg(file.finalPath());
    file.discard();
    return false;
}

// Runs a step of the job's end where the caller wants it.
void runStep(const PrintJob::RunBlocking& runBlocking, const std::function<void()>& step) {
    if (runBlocking)
        runBlocking(step);
    else
        step();
}

// Hands a system printer's job to its queue when its PDF is whole; the file goes either way.
bool submitSpool(PrintSpool& spool, QString* error) {
    QString reason;
    bool done = false;
    if (!pdfWhole(spool.descriptorPath()))
        reason =
            QStringLiteral("Der Druckauftrag für den Drucker '%1' konnte im Ordner '%2' nicht vollständig "
                           "zwischengespeichert werden (der Datenträger ist voll oder nicht beschreibbar). "
                           "Es wurde nichts gedruckt.")
                .arg(spool.printer(), spool.folder());
    else if (!(done = submitToPrinter(spool.printer(), spool.title(), spool.descriptor(), &reason)))
        reason = QStringLiteral("Der Druckauftrag für den Drucker '%1' wurde nicht angenommen: %2")
                     .arg(spool.printer(), reason);
    spool.discard();
    if (!done && error) *error = reason;
    return done;
}

// The system printer's job handed to its queue, through the caller's runner; the reason in error
// when it was not.
bool submitSpoolBy(const PrintJob::RunBlocking& runBlocking, PrintSpool& spool, QString* error) {
    bool done = false;
    QString reason;
    runStep(runBlocking, [&] { done = submitSpool(spool, &reason); });
    if (!done && error) *error = reason;
    return done;
}

// The PDF put in place when whole (synced first: hundreds of megabytes for a list of a million
// rows), through the caller's runner; the reason in error when not.
bool finishPdfBy(const PrintJob::RunBlocking& runBlocking, ReplacementFile& file, QString* error) {
    bool done = false;
    QString reason;
    runStep(runBlocking, [&] { done = finishPdf(file, &reason); });
    if (!done && error) *error = reason;
    return done;
}

} // namespace

std::unique_ptr<PrintJob> PrintJob::open(int orientation, const QString& documentName,
                                         const QString& filePath, QString* error) {
    std::unique_ptr<PrintJob> job(new PrintJob);
    job->m_printer = makePrinter(orientation, documentName, filePath, &job->m_pdf, &job->m_spool, error);
    if (!job->m_printer) {
        job->m_ended = true;
        return nullptr;
    }
    job->m_painter = std::make_unique<QPainter>();
    if (!job->m_painter->begin(job->m_printer.get())) {
        job->m_ended = true;
        if (job->m_pdf) job->m_pdf->discard();
        if (job->m_spool) job->m_spool->discard();
        if (error) *error = QStringLiteral("Der Druckauftrag konnte nicht begonnen werden.");
        return nullptr;
    }
    job->setFont(QStringLiteral("Arial"), 10, false, false);
    return job;
}

bool PrintJob::printDocument(QTextDocument& document, const QString& documentName, const QString& filePath,
                             QString* error, const RunBlocking& runBlocking) {
    std::unique_ptr<ReplacementFile> pdf;
    std::unique_ptr<PrintSpool> spool;
    std::unique_ptr<QPrinter> printer = makePrinter(1, documentName, filePath, &pdf, &spool, error);
    if (!printer) return false;
    // A PDF target has no margins of its own; the text keeps a border as on paper.
    if (pdf) printer->setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    // Printing lays the document out anew for the page; the window's copy keeps its layout.
    const std::unique_ptr<QTextDocument> copy(document.clone());
    copy->print(printer.get());
    if (spool) return submitSpoolBy(runBlocking, *spool, error);
    return !pdf || finishPdfBy(runBlocking, *pdf, error);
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
    m_metrics = std::make_unique<QFontMetricsF>(m_font, m_printer.get());
    m_blank = millimetres(m_metrics->horizontalAdvance(QLatin1Char(' ')));
}

void PrintJob::setBold(bool bold) {
    m_font.setBold(bold);
    m_painter->setFont(m_font);
    m_metrics = std::make_unique<QFontMetricsF>(m_font, m_printer.get());
    m_blank = millimetres(m_metrics->horizontalAdvance(QLatin1Char(' ')));
}

double PrintJob::textWidth(const QString& text) const {
    return millimetres(m_metrics->horizontalAdvance(text));
}

double PrintJob::textHeight() const {
    return millimetres(m_metrics->lineSpacing());
}

void PrintJob::print(const QString& text, bool endLine) {
    const QFontMetricsF& metrics = *m_metrics;
    m_painter->drawText(QPointF(pixels(m_x), pixels(m_y) + metrics.ascent()), text);
    if (endLine) {
        m_x = 0;
        m_y += millimetres(metrics.lineSpacing());
    } else {
        m_x += millimetres(metrics.horizontalAdvance(text));
    }
}

void PrintJob::draw(const QString& text) {
    m_painter->drawText(QPointF(pixels(m_x), pixels(m_y) + m_metrics->ascent()), text);
}

void PrintJob::line(double x1, double y1, double x2, double y2) {
    m_painter->drawLine(QPointF(pixels(x1), pixels(y1)), QPointF(pixels(x2), pixels(y2)));
}

void PrintJob::newPage() {
    m_printer->newPage();
    m_x = 0;
    m_y = 0;
}

void PrintJob::abort(const RunBlocking& runBlocking) {
    if (m_ended || !m_painter) return;
    m_ended = true;
    // The PDF engine cannot take back what it wrote, so its file goes once the painter let go;
    // a system printer's job has reached no queue yet and never does.
    // The painter's end stays here: the fonts it embeds are this thread's.
    m_printer->abort();
    if (m_painter->isActive()) m_painter->end();
    if (m_pdf) runStep(runBlocking, [this] { m_pdf->discard(); });
    if (m_spool) runStep(runBlocking, [this] { m_spool->discard(); });
}

bool PrintJob::endDoc(QString* error, const RunBlocking& runBlocking) {
    if (m_ended || !m_painter) return true;
    m_ended = true;
    if (!m_painter->end()) {
        if (m_pdf) runStep(runBlocking, [this] { m_pdf->discard(); });
        if (m_spool) runStep(runBlocking, [this] { m_spool->discard(); });
        if (error) *error = QStringLiteral("Der Druckauftrag konnte nicht abgeschlossen werden.");
        return false;
    }
    if (m_spool) return submitSpoolBy(runBlocking, *m_spool, error);
    return !m_pdf || finishPdfBy(runBlocking, *m_pdf, error);
}

} // namespace kivra::printer
