#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <functional>

namespace kivra::scan {

// A SANE status as the scanning dialog reports it: its number and sane_strstatus' text.
struct ScanStatus {
    int code = 0;
    QString text;
    bool ok() const { return code == 0; }
};

// Starts SANE once for the program's run (later calls answer the first result). The backends
// come from SANE's configuration (SANE_CONFIG_DIR, dll.conf).
ScanStatus initialise();

struct ScanSource {
    QString name; // SANE's device name: stable, stored as the chosen scanner
    QString vendor;
    QString model;
    // As the device list shows it: vendor, model and SANE name.
    QString display() const;
};

// The devices SANE finds now, asked anew at every call.
QList<ScanSource> listSources();

struct ResolutionCapability {
    bool isRange = false;
    double minimum = 0;
    double maximum = 0;
    double step = 0;
    QList<double> values; // a list of values, in the device's order
};

// Pixel types, as the dialog numbers them.
enum PixelType { BlackWhite = 0, Gray = 1, Colour = 2 };

// One opened SANE device.
class ScanDevice {
public:
    ScanDevice() = default;
    ~ScanDevice();
    ScanDevice(const ScanDevice&) = delete;
    ScanDevice& operator=(const ScanDevice&) = delete;

    ScanStatus open(const QString& name);
    void close();
    bool isOpen() const { return m_handle != nullptr; }

    ResolutionCapability resolutions() const;
    // The pixel types of the "mode" option, each once, in the device's order.
    QList<int> pixelTypes() const;
    // A source naming a feeder ("ADF", "Feeder") and one naming "Duplex".
    bool hasFeeder() const;
    bool hasDuplex() const;
    bool feederEnabled() const;
    bool duplexEnabled() const;

    void setResolution(int dpi);
    void setPixelType(int type);
    // Chooses the source: the duplex feeder, the feeder or the flatbed, as far as the device has it.
    void setSource(bool feeder, bool duplex);

    // Scans up to maxPages pages; every page goes to onPage as it arrives. The pages running out
    // (SANE_STATUS_NO_DOCS) after the first ends the scan without error. The message loop runs
    // while the device delivers.
    ScanStatus acquire(int maxPages, const std::function<void(const QImage&)>& onPage);
    bool scanning() const { return m_scanning; }

private:
    int optionIndex(const char* name) const;
    QStringList sourceValues() const;
    QString currentString(int option) const;
    void setString(int option, const QString& value);
    ScanStatus readPage(QImage& image);

    void* m_handle = nullptr;
    bool m_scanning = false;
};

} // namespace kivra::scan
