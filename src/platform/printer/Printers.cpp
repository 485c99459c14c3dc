#include "platform/printer/Printers.h"

#include <QFontDatabase>
#include <QPrinter>
#include <QPrinterInfo>

#include <optional>

namespace kivra::printer {

namespace {

struct Entry {
    QString name;
    PrinterTarget::Kind kind = PrinterTarget::System;
    QString pdfPath;
};

std::optional<QList<TestPrinter>> g_testPrinters;
// The device name the program prints on; unset until first asked, so the system's default
// printer is read when a print first needs it, not at load.
std::optional<QString> g_current;

// The collection, read afresh on every call: printers come and go while the program runs.
QList<Entry> collection() {
    QList<Entry> entries;
    if (g_testPrinters) {
        for (const TestPrinter& p : *g_testPrinters)
            entries.append({p.name, p.system ? PrinterTarget::System : PrinterTarget::PdfFile,
                            p.system ? QString() : p.pdfPath});
        return entries;
    }
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        entries.append({name, PrinterTarget::System, QString()});
    entries.append({pdfFilePrinter, PrinterTarget::PdfFile, QString()});
    return entries;
}

int indexOf(const QList<Entry>& entries, const QString& name) {
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].name == name) return i;
    return -1;
}

// The index of the current printer in the collection, choosing it first when needed.
int currentIndex(const QList<Entry>& entries) {
    if (entries.isEmpty()) return -1;
    if (g_current) {
        const int i = indexOf(entries, *g_current);
        if (i >= 0) return i;
    }
    int i = g_testPrinters ? -1 : indexOf(entries, QPrinterInfo::defaultPrinterName());
    if (i < 0) i = indexOf(entries, pdfFilePrinter);
    if (i < 0) i = 0;
    g_current = entries[i].name;
    return i;
}

} // namespace

QStringList printerNames() {
    QStringList names;
    for (const Entry& e : collection())
        names.append(e.name);
    return names;
}

QString currentPrinterName() {
    const QList<Entry> entries = collection();
    const int i = currentIndex(entries);
    return i < 0 ? QString() : entries[i].name;
}

bool selectPrinter(const QString& deviceName) {
    const QList<Entry> entries = collection();
    if (indexOf(entries, deviceName) < 0) return false;
    g_current = deviceName;
    return true;
}

PrinterTarget currentPrinterTarget() {
    const QList<Entry> entries = collection();
    const int i = currentIndex(entries);
    if (i < 0) return {};
    return {entries[i].kind, entries[i].name, entries[i].pdfPath};
}

bool currentPrinterAsksForFile() {
    const PrinterTarget target = currentPrinterTarget();
    return target.kind == PrinterTarget::PdfFile && target.pdfPath.isEmpty();
}

QPageLayout systemPrinterPage(const QString& name, QPageLayout::Orientation orientation) {
    if (g_testPrinters) {
        for (const TestPrinter& p : *g_testPrinters)
            if (p.system && p.name == name)
                return QPageLayout(QPageSize(QPageSize::Letter), orientation,
                                   QMarginsF(6.35, 6.35, 6.35, 6.35), QPageLayout::Millimeter);
        return QPageLayout();
    }
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull()) return QPageLayout();
    // The page as the printer's own driver lays it out: its paper, and margins it can print within.
    QPrinter native(info, QPrinter::HighResolution);
    const QPageSize own = info.defaultPageSize();
    native.setPageSize(own.isValid() ? own : QPageSize(QPageSize::A4));
    native.setPageOrientation(orientation);
    return native.pageLayout();
}

QStringList fontNames() {
    // Qt prints with the fonts the system has; a printer's own fonts are not listed apart.
    return QFontDatabase::families();
}

void installTestPrinters(const QList<TestPrinter>& printers) {
    g_testPrinters = printers;
    g_current.reset();
}

void removeTestPrinters() {
    g_testPrinters.reset();
    g_current.reset();
}

} // namespace kivra::printer
