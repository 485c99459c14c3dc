#include "platform/printer/Printers.h"

#include <cerrno>
#include <cups/cups.h>
#include <mutex>
#include <unistd.h>

namespace kivra::printer {

namespace {

std::mutex g_submitterLock;
PrintSubmitter g_submitter;

// The print system's reason for its last refusal, in the program's words where it has them.
QString cupsReason() {
    switch (cupsLastError()) {
    case IPP_STATUS_ERROR_NOT_FOUND:
        return QStringLiteral("Der Drucker ist nicht mehr vorhanden.");
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        return QStringLiteral("Der Drucker nimmt keine Aufträge an.");
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        return QStringLiteral("Der Druckdienst ist nicht erreichbar.");
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
        return QStringLiteral("Keine Berechtigung.");
    default:
        break;
    }
    const char* text = cupsLastErrorString();
    return text && *text ? QString::fromUtf8(text) : QStringLiteral("Der Druckdienst nennt keinen Grund.");
}

// The print system asks for a password on the terminal by default: beside a window nobody would
// answer it. A server that wants one refuses the job instead, and says so.
const char* noPassword(const char*, http_t*, const char*, const char*, void*) {
    return nullptr;
}

// Sends the whole file the descriptor holds as the job's one document; false when the print
// system refused it or the file could not be read to its end.
bool sendDocument(http_t* http, const QByteArray& queue, int job, const QByteArray& title, int pdf,
                  bool* readFailed) {
    if (cupsStartDocument(http, queue.constData(), job, title.constData(), CUPS_FORMAT_PDF, 1) !=
        HTTP_STATUS_CONTINUE)
        return false;
    static constexpr size_t kChunk = 1 << 16;
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(pdf, buffer.data(), kChunk, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // The document would end cut: the request is left unfinished, so that the print
            // system never takes it for a whole one.
            *readFailed = true;
            return false;
        }
        if (got == 0) break;
        if (cupsWriteRequestData(http, buffer.constData(), static_cast<size_t>(got)) != HTTP_STATUS_CONTINUE)
            return false;
        at += got;
    }
    return cupsFinishDocument(http, queue.constData()) <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

// The print system's way: a job on the printer's queue (with an instance's own options, as
// "Laser/Entwurf" names one), then its one document. A job refused half way is cancelled.
bool submitThroughCups(const QString& name, const QString& title, int pdf, QString* error) {
    auto fail = [error](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    const QByteArray full = name.toUtf8();
    const qsizetype slash = full.indexOf('/');
    const QByteArray queue = slash < 0 ? full : full.left(slash);
    const QByteArray instance = slash < 0 ? QByteArray() : full.mid(slash + 1);
    const QByteArray jobTitle = title.toUtf8();
    // For this thread, which is the one that asks.
    cupsSetPasswordCB2(noPassword, nullptr);
    // A connection of the job's own: one left in the middle of a document is closed, not reused.
    http_t* http =
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
    if (!http) return fail(QStringLiteral("Der Druckdienst ist nicht erreichbar."));
    cups_dest_t* dest =
        cupsGetNamedDest(http, queue.constData(), instance.isEmpty() ? nullptr : instance.constData());
    if (!dest) {
        const QString reason = cupsLastError() == IPP_STATUS_OK
                                   ? QStringLiteral("Der Drucker ist nicht mehr vorhanden.")
                                   : cupsReason();
        httpClose(http);
        return fail(reason);
    }
    const int job =
        cupsCreateJob(http, queue.constData(), jobTitle.constData(), dest->num_options, dest->options);
    cupsFreeDests(1, dest);
    if (job == 0) {
        const QString reason = cupsReason();
        httpClose(http);
        return fail(reason);
    }
    bool readFailed = false;
    const bool sent = sendDocument(http, queue, job, jobTitle, pdf, &readFailed);
    const QString reason =
        readFailed ? QStringLiteral("Die zwischengespeicherte Datei ist nicht lesbar.") : cupsReason();
    httpClose(http);
    if (sent) return true;
    // The job took no whole document: it goes from the queue.
    cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), job, 0);
    return fail(reason);
}

} // namespace

bool submitToPrinter(const QString& name, const QString& title, int pdf, QString* error) {
    PrintSubmitter submit;
    {
        const std::lock_guard<std::mutex> hold(g_submitterLock);
        submit = g_submitter;
    }
    return submit ? submit(name, title, pdf, error) : submitThroughCups(name, title, pdf, error);
}

void setPrintSubmitter(PrintSubmitter submit) {
    const std::lock_guard<std::mutex> hold(g_submitterLock);
    g_submitter = std::move(submit);
}

} // namespace kivra::printer
