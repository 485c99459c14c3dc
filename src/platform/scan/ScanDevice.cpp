/*
 * Drives scanners through the SANE library: it lists devices, opens one, reads and sets its
 * options, and pulls pages in as images. Options are looked up by their standard name on each use,
 * and a missing or inactive one makes getters return empty results and setters do nothing.
 * Scanning runs page by page, each page read whole, reduced to 8 bits per sample and handed to a
 * callback before the next starts. The library must be initialised before devices are listed or
 * opened, and both paths see to that themselves.
 */
#include "platform/scan/ScanDevice.h"

#include <QCoreApplication>
#include <QStringList>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <cstring>

namespace kivra::scan {

namespace {

ScanStatus statusOf(SANE_Status status) {
    return ScanStatus{static_cast<int>(status), QString::fromLocal8Bit(sane_strstatus(status))};
}

SANE_Handle handleOf(void* h) {
    return static_cast<SANE_Handle>(h);
}

// Mode names are free text from the driver, so they are matched by parts, ignoring case: "True
// Gray" gives Gray. The result is -1 for a name that fits none of the types, and pixelTypes leaves
// such modes out.
int typeOfMode(const QString& mode) {
    const QString m = mode.toLower();
    if (m.contains(QLatin1String("lineart")) || m.contains(QLatin1String("binary")) ||
        m.contains(QLatin1String("halftone")) || m == QLatin1String("black & white"))
        return BlackWhite;
    if (m.contains(QLatin1String("gray")) || m.contains(QLatin1String("grey"))) return Gray;
    if (m.contains(QLatin1String("color")) || m.contains(QLatin1String("colour")) ||
        m == QLatin1String("rgb"))
        return Colour;
    return -1;
}

// A duplex source counts as a feeder too, so whatever namesDuplex accepts is also accepted here.
bool namesFeeder(const QString& source) {
    return source.contains(QLatin1String("ADF"), Qt::CaseInsensitive) ||
           source.contains(QLatin1String("Feeder"), Qt::CaseInsensitive) ||
           source.contains(QLatin1String("Duplex"), Qt::CaseInsensitive);
}

bool namesDuplex(const QString& source) {
    return source.contains(QLatin1String("Duplex"), Qt::CaseInsensitive);
}

} // namespace

ScanStatus initialise() {
    // The static runs sane_init once per process and keeps its outcome. A failure is kept as well:
    // later calls return the same status without trying again.
    static const ScanStatus started = [] {
        SANE_Int version = 0;
        return statusOf(sane_init(&version, nullptr));
    }();
    return started;
}

QString ScanSource::display() const {
    // Vendor "A", model "B" and name "x:1" give "A B (x:1)". With both vendor and model empty, the
    // bare name is shown.
    QString text = (vendor + QLatin1Char(' ') + model).trimmed();
    return text.isEmpty() ? name : text + QStringLiteral(" (") + name + QLatin1Char(')');
}

QList<ScanSource> listSources() {
    QList<ScanSource> out;
    if (!initialise().ok()) return out;
    const SANE_Device** devices = nullptr;
    // SANE_TRUE limits the search to devices attached to this machine. A failed search looks to
    // the caller like no devices at all.
    if (sane_get_devices(&devices, SANE_TRUE) != SANE_STATUS_GOOD || !devices) return out;
    // The array ends with a null pointer and belongs to SANE, so the strings are copied out.
    for (int i = 0; devices[i]; ++i)
        out.append(ScanSource{QString::fromLocal8Bit(devices[i]->name),
                              QString::fromLocal8Bit(devices[i]->vendor),
                              QString::fromLocal8Bit(devices[i]->model)});
    return out;
}

ScanDevice::~ScanDevice() {
    close();
}

ScanStatus ScanDevice::open(const QString& name) {
    // The old device is released first, so after a failed open no device is open, not even the
    // previous one.
    close();
    const ScanStatus init = initialise();
    if (!init.ok()) return init;
    SANE_Handle h = nullptr;
    const SANE_Status status = sane_open(name.toLocal8Bit().constData(), &h);
    if (status != SANE_STATUS_GOOD) return statusOf(status);
    m_handle = h;
    return ScanStatus{};
}

void ScanDevice::close() {
    if (!m_handle) return;
    sane_close(handleOf(m_handle));
    // Clearing the handle makes a second close do nothing, which open and the destructor rely on.
    m_handle = nullptr;
}

// Gives -1 without an open device, which is how the option methods cope with a closed one.
// Inactive options count as absent, since SANE doesn't let them be read or set in the current
// state.
int ScanDevice::optionIndex(const char* name) const {
    if (!m_handle) return -1;
    // Option 0 holds the number of options, so the search starts at 1 and ends at the first index
    // without a descriptor.
    for (int i = 1;; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(handleOf(m_handle), i);
        if (!d) return -1;
        if (d->name && std::strcmp(d->name, name) == 0 && SANE_OPTION_IS_ACTIVE(d->cap)) return i;
    }
}

ResolutionCapability ScanDevice::resolutions() const {
    ResolutionCapability cap;
    const int i = optionIndex(SANE_NAME_SCAN_RESOLUTION);
    if (i < 0) return cap;
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(handleOf(m_handle), i);
    // SANE_Fixed stores a number times 65536, so the option's type decides whether a word must be
    // scaled down or taken as it is.
    auto value = [d](SANE_Word w) {
        return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : static_cast<double>(w);
    };
    if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
        cap.isRange = true;
        cap.minimum = value(d->constraint.range->min);
        cap.maximum = value(d->constraint.range->max);
        cap.step = value(d->constraint.range->quant);
        // A quantum of 0 means the driver sets no step; 1 is reported so that callers have a
        // usable increment.
        if (cap.step <= 0) cap.step = 1;
    } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
        // The first word is the count, not a value: {3, 75, 150, 300} yields 75, 150 and 300.
        const SANE_Word* list = d->constraint.word_list;
        for (int k = 1; k <= list[0]; ++k)
            cap.values.append(value(list[k]));
    }
    return cap;
}

// Several driver modes can map to one type; each type is listed once, in the order the driver
// first names it.
QList<int> ScanDevice::pixelTypes() const {
    QList<int> types;
    const int i = optionIndex(SANE_NAME_SCAN_MODE);
    if (i < 0) return types;
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(handleOf(m_handle), i);
    if (d->constraint_type != SANE_CONSTRAINT_STRING_LIST || !d->constraint.string_list) return types;
    for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s) {
        const int t = typeOfMode(QString::fromLocal8Bit(*s));
        if (t >= 0 && !types.contains(t)) types.append(t);
    }
    return types;
}

// Empty when there is no source option or its values are not a fixed list; hasFeeder and hasDuplex
// are then false and setSource changes nothing.
QStringList ScanDevice::sourceValues() const {
    QStringList values;
    const int i = optionIndex(SANE_NAME_SCAN_SOURCE);
    if (i < 0) return values;
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(handleOf(m_handle), i);
    if (d->constraint_type != SANE_CONSTRAINT_STRING_LIST || !d->constraint.string_list) return values;
    for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s)
        values.append(QString::fromLocal8Bit(*s));
    return values;
}

bool ScanDevice::hasFeeder() const {
    for (const QString& s : sourceValues())
        if (namesFeeder(s)) return true;
    return false;
}

bool ScanDevice::hasDuplex() const {
    for (const QString& s : sourceValues())
        if (namesDuplex(s)) return true;
    return false;
}

QString ScanDevice::currentString(int option) const {
    if (option < 0) return QString();
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(handleOf(m_handle), option);
    if (!d || d->type != SANE_TYPE_STRING || d->size <= 0) return QString();
    // The extra zero byte guarantees an end to the string even if the driver fills all d->size
    // bytes.
    QByteArray buffer(d->size + 1, '\0');
    if (sane_control_option(handleOf(m_handle), option, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) !=
        SANE_STATUS_GOOD)
        return QString();
    return QString::fromLocal8Bit(buffer.constData());
}

void ScanDevice::setString(int option, const QString& value) {
    if (option < 0) return;
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(handleOf(m_handle), option);
    if (!d || d->type != SANE_TYPE_STRING) return;
    QByteArray buffer = value.toLocal8Bit();
    // The driver may access the full d->size bytes, so a shorter value is padded with zeros:
    // "Gray" with a size of 32 is sent as 32 bytes. The buffer also never drops below the value
    // plus its terminator.
    buffer.resize(std::max<qsizetype>(buffer.size() + 1, d->size), '\0');
    sane_control_option(handleOf(m_handle), option, SANE_ACTION_SET_VALUE, buffer.data(), nullptr);
}

// Asks the driver for the current value instead of remembering what setSource chose, so a refused
// or changed setting shows up here.
bool ScanDevice::feederEnabled() const {
    return namesFeeder(currentString(optionIndex(SANE_NAME_SCAN_SOURCE)));
}

bool ScanDevice::duplexEnabled() const {
    return namesDuplex(currentString(optionIndex(SANE_NAME_SCAN_SOURCE)));
}

void ScanDevice::setResolution(int dpi) {
    const int i = optionIndex(SANE_NAME_SCAN_RESOLUTION);
    if (i < 0 || dpi <= 0) return;
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(handleOf(m_handle), i);
    // A fixed-point option needs the scaled form: 300 dpi is sent as 19660800. Both forms fit one
    // SANE_Word, so the call below is the same.
    SANE_Word w = d->type == SANE_TYPE_FIXED ? SANE_FIX(dpi) : dpi;
    sane_control_option(handleOf(m_handle), i, SANE_ACTION_SET_VALUE, &w, nullptr);
}

// The driver accepts only its own mode names, so the type is mapped back to the first listed name
// that typeOfMode gives the same value. Without a match the mode stays as it was.
void ScanDevice::setPixelType(int type) {
    const int i = optionIndex(SANE_NAME_SCAN_MODE);
    if (i < 0) return;
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(handleOf(m_handle), i);
    if (d->constraint_type != SANE_CONSTRAINT_STRING_LIST || !d->constraint.string_list) return;
    for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s)
        if (typeOfMode(QString::fromLocal8Bit(*s)) == type) {
            setString(i, QString::fromLocal8Bit(*s));
            return;
        }
}

void ScanDevice::setSource(bool feeder, bool duplex) {
    const QStringList values = sourceValues();
    if (values.isEmpty()) return;
    QString chosen;
    for (const QString& s : values) {
        const bool f = namesFeeder(s);
        const bool d = namesDuplex(s);
        if (feeder && duplex && d) chosen = s;
        if (chosen.isEmpty() && feeder && f && !d) chosen = s;
        // Without the feeder, the first source that names neither feeder nor duplex is taken,
        // usually the flatbed.
        if (chosen.isEmpty() && !feeder && !f) chosen = s;
        if (!chosen.isEmpty()) break;
    }
    // Reached when the feeder is wanted without duplex but every feeder source names duplex, as
    // with "Flatbed" and "ADF Duplex". The first feeder source is taken instead of leaving the
    // flatbed selected.
    if (chosen.isEmpty() && feeder)
        for (const QString& s : values)
            if (namesFeeder(s)) {
                chosen = s;
                break;
            }
    if (!chosen.isEmpty()) setString(optionIndex(SANE_NAME_SCAN_SOURCE), chosen);
}

// Reads one page and assigns image only on success. It needs an open device and leaves an
// unfinished scan to the caller, so acquire checks the handle before and cancels after.
ScanStatus ScanDevice::readPage(QImage& image) {
    SANE_Handle h = handleOf(m_handle);
    SANE_Status status = sane_start(h);
    if (status != SANE_STATUS_GOOD) return statusOf(status);
    // Parameters are asked for after sane_start, because before it SANE gives only estimates.
    SANE_Parameters p;
    status = sane_get_parameters(h, &p);
    if (status != SANE_STATUS_GOOD) return statusOf(status);
    // A frame that is not the last means the colours arrive in separate passes, which this reader
    // doesn't combine. The later divisions and row steps also depend on the positive sizes checked
    // here.
    if (!p.last_frame || (p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB) ||
        (p.depth != 1 && p.depth != 8 && p.depth != 16) || p.bytes_per_line <= 0 || p.pixels_per_line <= 0)
        return statusOf(SANE_STATUS_UNSUPPORTED);
    QByteArray data;
    QByteArray chunk(64 * 1024, '\0');
    // A read may return fewer bytes than asked for, so only length bytes are kept and the loop
    // runs until end of frame.
    for (;;) {
        SANE_Int length = 0;
        status = sane_read(h, reinterpret_cast<SANE_Byte*>(chunk.data()), static_cast<SANE_Int>(chunk.size()),
                           &length);
        if (status == SANE_STATUS_EOF) break;
        if (status != SANE_STATUS_GOOD) return statusOf(status);
        data.append(chunk.constData(), length);
        // Keeps the interface alive during a long page. Other code can therefore run in the middle
        // of a scan, while m_scanning is set.
        QCoreApplication::processEvents();
    }
    // The height comes from the bytes received, since SANE may report the line count as unknown.
    // An incomplete last line is dropped by the division.
    const int lines = static_cast<int>(data.size() / p.bytes_per_line);
    const int width = p.pixels_per_line;
    const bool rgb = p.format == SANE_FRAME_RGB;
    QImage out(width, lines, rgb ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    for (int y = 0; y < lines; ++y) {
        // Source rows advance by bytes_per_line, which may include padding, and target rows come
        // from scanLine because QImage aligns them in its own way.
        const uchar* src = reinterpret_cast<const uchar*>(data.constData()) + qsizetype(y) * p.bytes_per_line;
        uchar* dst = out.scanLine(y);
        const int samples = width * (rgb ? 3 : 1);
        for (int x = 0; x < samples; ++x) {
            // 16-bit samples come in the machine's byte order, so the shift keeps the high byte:
            // 0xABCD becomes 0xAB. With 1 bit per sample the leftmost pixel is the top bit: x = 10
            // tests mask 0x20 in byte 1.
            if (p.depth == 8)
                dst[x] = src[x];
            else if (p.depth == 16)
                dst[x] = static_cast<uchar>(reinterpret_cast<const quint16*>(src)[x] >> 8);
            else // 1 bit: set means black
                dst[x] = (src[x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
        }
    }
    image = out;
    return ScanStatus{};
}

// Pages already passed to onPage stay delivered when a later one fails; the status then tells of
// that failure. A maxPages of 0 or less scans nothing and reports success.
ScanStatus ScanDevice::acquire(int maxPages, const std::function<void(const QImage&)>& onPage) {
    if (!m_handle) return statusOf(SANE_STATUS_INVAL);
    m_scanning = true;
    ScanStatus result;
    for (int page = 0; page < maxPages; ++page) {
        QImage image;
        const ScanStatus s = readPage(image);
        // An empty feeder is the normal end only after at least one page; on the first page it is
        // returned as an error.
        if (s.code == SANE_STATUS_NO_DOCS && page > 0) break; // the feeder has run empty
        if (!s.ok()) {
            result = s;
            break;
        }
        onPage(image);
    }
    // Cancelling comes once after the loop, on success and on failure alike. It ends the whole
    // batch, so doing it between pages could make the feeder stop or eject the remaining sheets.
    sane_cancel(handleOf(m_handle));
    m_scanning = false;
    return result;
}

} // namespace kivra::scan
