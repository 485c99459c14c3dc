/*
 * Runs a modal scanning dialog that picks a device, sets its options, and stores the scanned pages
 * as files. Choosing a device opens it briefly to fill the boxes with what it offers and with the
 * stored settings. A scan opens it again, and each page that arrives is written to a new file
 * whose path is appended, after a tab, to strResultList. PDF is made last: pages are kept as
 * images until closing turns them into PDF files. The m_filling flag keeps the boxes' signals
 * quiet while code fills them, and a disabled format box tells the other methods that format,
 * duplex and batch are fixed.
 */
#include "documents/comScannen.h"
#include "platform/variant/comTempFiles.h"

#include "common/comControls.h"
#include "common/comConvert.h"
#include "common/comFolders.h"
#include "common/comFunctions.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comRegistry.h"
#include "platform/scan/TiffPages.h"
#include "platform/variant/comWholeFile.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace kivra {

namespace {

const QString kApp = QStringLiteral("Kivra");
const QString kSection = QStringLiteral("Scanning");

// The key is read as UTF-8 because one of the keys, "Auflösung", holds an umlaut; read as Latin-1
// it would not match the name saveScanSettings() writes.
QString setting(const char* key, const QString& defaultValue) {
    return GetSetting(kApp, kSection, QString::fromUtf8(key), defaultValue);
}

QString errorLines(const scan::ScanStatus& s) {
    return QStringLiteral("\n\nFehler ") + QString::number(s.code) + QStringLiteral(" - ") + s.text;
}

// The SANE stand-in of the system's source chooser: the devices found now, one to pick.
int chooseSource(const QList<scan::ScanSource>& sources) {
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("dlgSourceChooser"));
    dialog.setWindowTitle(QStringLiteral("Scanner wählen"));
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("lstSources"));
    for (const scan::ScanSource& s : sources)
        list->addItem(s.display());
    if (!sources.isEmpty()) list->setCurrentRow(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(list);
    layout->addWidget(buttons);
    // The answer is an index into the given list, or -1 for a canceled dialog. With no devices the
    // list has no current row, so Ok gives -1 as well and the caller needs one range check for
    // both.
    if (execModal(&dialog) != QDialog::Accepted) return -1;
    return list->currentRow();
}

// A written PDF is whole when it begins as a PDF and holds one page object per image.
bool pdfHolds(const QString& path, int pages) {
    QFile f(path);
    if (!openWithoutWaiting(f, path)) return false;
    const QByteArray data = f.readAll();
    if (!data.startsWith("%PDF")) return false;
    // The lookahead keeps the page tree node out of the count: "/Type /Page" counts, "/Type
    // /Pages" does not. Reading the bytes as Latin-1 gives one character per byte, so binary image
    // data between the objects cannot upset the search.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    return QString::fromLatin1(data).count(page) == pages;
}

} // namespace

// Turns the device's resolutions into entries such as "300 DPI". A range is thinned to steps of at
// least 50, a list of values is taken as it is. The log line describes the range as the device
// reported it and is left untouched for a list, so the caller tests it for being empty.
QStringList resolutionEntries(const scan::ResolutionCapability& cap, QString* logLine) {
    QStringList out;
    auto entry = [](double v) {
        return QString::number(static_cast<qint64>(std::lround(v))) + QStringLiteral(" DPI");
    };
    if (cap.isRange) {
        qint64 minimum = std::lround(cap.minimum);
        const qint64 maximum = std::lround(cap.maximum);
        double step = cap.step;
        if (logLine)
            *logLine = QStringLiteral("Auflösung als Range von ") + QString::number(minimum) +
                       QStringLiteral(" bis ") + QString::number(maximum) + QStringLiteral(" in ") +
                       QString::number(step) + QStringLiteral("er Schritten.");
        // Fine steps would give hundreds of entries. A range of 20 to 200 in steps of 1 becomes
        // 20, 50, 100, 150, 200; one of 75 to 600 becomes 75, 125 and so on up to 575, since a
        // minimum of 50 or more stays the starting point. A minimum of 1 or less gets no entry of
        // its own. Raising the step also covers a reported step of zero, with which the loop below
        // would not move on.
        if (step < 50) {
            if (minimum < 50) {
                if (minimum > 1) out.append(entry(minimum));
                minimum = 50;
            }
            step = 50;
        }
        // The small tolerance keeps the maximum in the list when repeated adding of a fractional
        // step lands a hair above it. The size limit bounds the list for a device that reports an
        // enormous range.
        for (double v = minimum; v <= maximum + 1e-9 && out.size() < 10000; v += step)
            out.append(entry(v));
    } else {
        for (double v : cap.values)
            out.append(entry(v));
    }
    return out;
}

comScannen::comScannen(QWidget* parent)
    : comDialogForm(parent, QStringLiteral("comScannen"), QString(), Qt::Dialog) {
    setWindowTitle(QStringLiteral("Scannen von Dokumenten"));
    setPlainBackground();

    lblDevice = new QLabel(QStringLiteral("Gerät:"), this);
    lblDevice->setObjectName(QStringLiteral("lblDevice"));
    cboDevice = new QComboBox(this);
    cboDevice->setObjectName(QStringLiteral("cboDevice"));
    frameSettings = new QGroupBox(QStringLiteral("Einstellungen"), this);
    frameSettings->setObjectName(QStringLiteral("frameSettings"));
    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, frameSettings);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    lblFormat = label("lblFormat", QStringLiteral("Bildformat"));
    cboFormat = new QComboBox(frameSettings);
    cboFormat->setObjectName(QStringLiteral("cboFormat"));
    // The order matters: createPdfFiles() knows PDF by index 0 and pageArrived() knows TIF by
    // index 2, while isPdf() and the file extensions go by the text.
    cboFormat->addItems(
        {QStringLiteral("PDF"), QStringLiteral("JPG"), QStringLiteral("TIF"), QStringLiteral("BMP")});
    lblDPI = label("lblDPI", QStringLiteral("Auflösung"));
    cboDPI = new QComboBox(frameSettings);
    cboDPI->setObjectName(QStringLiteral("cboDPI"));
    lblColor = label("lblColor", QStringLiteral("Farbe"));
    cboColor = new QComboBox(frameSettings);
    cboColor->setObjectName(QStringLiteral("cboColor"));
    chkDuplex = new QCheckBox(QStringLiteral("Beidseitiges Scannen"), frameSettings);
    chkDuplex->setObjectName(QStringLiteral("chkDuplex"));
    lblNoDuplex = label("lblNoDuplex", QStringLiteral("nicht unterstützt"));
    lblADF = label("lblADF", QStringLiteral("Einzugverfahren"));
    optADF[0] = new QRadioButton(QStringLiteral("Flachbett"), frameSettings);
    optADF[0]->setObjectName(QStringLiteral("optADF_0"));
    optADF[1] = new QRadioButton(QStringLiteral("ADF"), frameSettings);
    optADF[1]->setObjectName(QStringLiteral("optADF_1"));
    optADF[0]->setChecked(true);
    chkStapel = new QCheckBox(QStringLiteral("Mehrfach-Scan"), frameSettings);
    chkStapel->setObjectName(QStringLiteral("chkStapel"));
    chkDialog = new QCheckBox(QStringLiteral("Scanner-Dialog"), frameSettings);
    chkDialog->setObjectName(QStringLiteral("chkDialog"));
    // SANE devices have no dialog of their own; the stored choice is kept.
    chkDialog->setEnabled(false);
    cmdScannen = makeButton(
        "cmdScannen", QStringLiteral("&Scannen"), 0, [this] { scannen(); }, Role::Default, 0);
    cmdCancel = makeButton(
        "cmdCancel", QStringLiteral("Schliessen"), 0, [this] { schliessen(); }, Role::Cancel, 0);

    auto* grid = new QGridLayout(frameSettings);
    grid->addWidget(lblFormat, 0, 0);
    grid->addWidget(cboFormat, 0, 1);
    grid->addWidget(lblDPI, 1, 0);
    grid->addWidget(cboDPI, 1, 1);
    grid->addWidget(lblColor, 2, 0);
    grid->addWidget(cboColor, 2, 1);
    grid->addWidget(chkDuplex, 3, 0);
    grid->addWidget(lblNoDuplex, 3, 1);
    grid->addWidget(lblADF, 4, 0);
    auto* feeder = new QHBoxLayout;
    feeder->addWidget(optADF[0]);
    feeder->addWidget(optADF[1]);
    grid->addLayout(feeder, 4, 1);
    grid->addWidget(chkStapel, 5, 0, 1, 2);
    grid->addWidget(chkDialog, 6, 0, 1, 2);
    auto* top = new QHBoxLayout;
    top->addWidget(lblDevice);
    top->addWidget(cboDevice, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdScannen);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(frameSettings);
    layout->addLayout(buttons);

    // The signals are connected after the boxes got their first contents, so nothing above starts
    // a handler. Later filling by code has to set m_filling, or a half-filled box would open a
    // device or change the batch choice.
    connect(cboDevice, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_filling && i >= 0) deviceChosen(i);
    });
    // Both radio buttons report a switch, one going off and one going on. Reacting to the one
    // going on gives a single feederChosen() call per switch.
    connect(optADF[0], &QRadioButton::toggled, this, [this](bool on) {
        if (on && !m_filling) feederChosen(false);
    });
    connect(optADF[1], &QRadioButton::toggled, this, [this](bool on) {
        if (on && !m_filling) feederChosen(true);
    });
    connect(cboFormat, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling) formatChosen();
    });
}

comScannen::~comScannen() = default;

void comScannen::showEvent(QShowEvent* event) {
    // Loaded once the window stands on the screen: a scanner layer that fails shows its message
    // over the dialog.
    comDialogForm::showEvent(event);
    // A window can be shown more than once, but a second load would add the devices again and
    // clear the result list. The flag is set before loading, so a show event that comes while a
    // message box is open does not load again either.
    if (!m_loaded) {
        m_loaded = true;
        loadForm();
    }
}

bool comScannen::isPdf() const {
    return cboFormat->currentText().toLower() == QLatin1String("pdf");
}

bool comScannen::flatbed() const {
    return optADF[0]->isChecked();
}

void comScannen::loadForm() {
    // The caller's name becomes a plain file name: it can neither leave the scan folder nor
    // name another one.
    strFileName = MakeValidFileName(strFileName).trimmed();
    if (IsEmptyOrNull(strFileName)) strFileName = QStringLiteral("Scan");
    if (IsEmptyOrNull(strStorePath))
        strStorePath = GetSetting(kApp, QStringLiteral("Global"), QStringLiteral("ScanOrdner"),
                                  expandPlaceholders(QStringLiteral("[Kartei]\\Dokumente")));
    // nextName() joins folder and file name as plain strings. Without the separator "/scans" and
    // "Scan" would become "/scansScan.pdf" in the parent folder.
    if (!strStorePath.endsWith(QLatin1Char('/')) && !strStorePath.endsWith(QLatin1Char('\\')))
        strStorePath += QLatin1Char('/');
    strResultList.clear();

    const scan::ScanStatus init = scan::initialise();
    if (!init.ok()) {
        showMessage(QStringLiteral("Die TWAIN-Schnittstelle konnte nicht initialisiert werden!") +
                        errorLines(init),
                    msgCritical);
        frameSettings->setEnabled(false);
        cmdScannen->setEnabled(false);
        return;
    }
    writeLog(QStringLiteral("Scanning erfolgreich gestartet..."));
    m_sources = scan::listSources();
    // The scan button stays enabled here, unlike after a failed initialisation: with no device in
    // the box, scannen() looks for devices again and offers the chooser instead of scanning.
    if (m_sources.isEmpty()) {
        frameSettings->setEnabled(false);
        cmdScannen->setText(QStringLiteral("&Scanner?"));
        return;
    }
    // Adding the first item makes it current, which would open that device before the stored one
    // is looked up. Setting the index back to -1 under the same guard makes the later choice a
    // real change, so that picking row 0 also sends the signal that leads to openDevice().
    m_filling = true;
    for (int i = 0; i < m_sources.size(); ++i)
        cboDevice->addItem(m_sources.at(i).display(), i);
    cboDevice->setCurrentIndex(-1);
    m_filling = false;
    // The stored name is tried first, because a row number points to another scanner once the
    // devices found have changed. The stored row is the fallback, and a row outside the list
    // becomes the first one.
    if (!selectComboByText(cboDevice, setting("Scanner", QString()), false, 0)) {
        const qint32 id = CLngErrorless(Variant(setting("ScannerID", QStringLiteral("0"))));
        cboDevice->setCurrentIndex(id < 0 || id >= cboDevice->count() ? 0 : id);
    }
}

void comScannen::deviceChosen(int position) {
    const bool ok = openDevice(position);
    frameSettings->setEnabled(ok);
    cmdScannen->setEnabled(ok);
}

// Opens the device just to read what it can do and fills the settings from that, then closes it
// again; prepareAcquire() opens it anew for the scan. A failure returns before m_filling is set,
// so the handlers are not left switched off.
bool comScannen::openDevice(int position) {
    m_device.close();
    if (position < 0 || position >= m_sources.size()) return false;
    const scan::ScanStatus opened = m_device.open(m_sources.at(position).name);
    if (!opened.ok()) {
        showMessage(QStringLiteral("Das TWAIN-Gerät konnte nicht geöffnet werden!") + errorLines(opened),
                    msgCritical);
        frameSettings->setEnabled(false);
        cmdScannen->setEnabled(false);
        m_device.close();
        return false;
    }
    m_filling = true;
    if (cboFormat->isEnabled() && !selectComboByText(cboFormat, setting("Bildformat", QString()), false, 0))
        cboFormat->setCurrentIndex(0);

    cboDPI->clear();
    QString logLine;
    cboDPI->addItems(resolutionEntries(m_device.resolutions(), &logLine));
    if (!logLine.isEmpty()) writeLog(logLine);
    // The setting holds the bare number, so the unit is added to match an entry. The order of
    // choice is the stored resolution, then 300 DPI, then the first entry, and no selection when
    // the device gave no resolutions.
    if (!selectComboByText(cboDPI, setting("Auflösung", QStringLiteral("300")) + QStringLiteral(" DPI"),
                           false, 0) &&
        !selectComboByText(cboDPI, QStringLiteral("300 DPI"), false, 0))
        cboDPI->setCurrentIndex(cboDPI->count() > 0 ? 0 : -1);

    cboColor->clear();
    // Each entry carries its colour code as item data, since its row depends on which types the
    // device offers. Settings and prepareAcquire() use this code: on a device with gray and
    // colour, "Farbe" is row 1 but code 2.
    for (int type : m_device.pixelTypes()) {
        if (type == scan::BlackWhite) cboColor->addItem(QStringLiteral("Schwarz/Weiss"), 0);
        if (type == scan::Gray) cboColor->addItem(QStringLiteral("Graustufen"), 1);
        if (type == scan::Colour) cboColor->addItem(QStringLiteral("Farbe"), 2);
    }
    // A stored colour the device does not offer is not found and leaves the box without a
    // selection; prepareAcquire() then takes the first entry.
    cboColor->setCurrentIndex(
        cboColor->findData(CLngErrorless(Variant(setting("Farbe", QStringLiteral("0"))))));

    // Duplex and batch stay as they are once the first scan fixed them.
    const bool fixed = !cboFormat->isEnabled();
    if (!fixed) {
        if (m_device.hasDuplex()) {
            chkDuplex->setEnabled(true);
            chkDuplex->setChecked(m_device.duplexEnabled());
            lblNoDuplex->hide();
        } else {
            chkDuplex->setChecked(false);
            chkDuplex->setEnabled(false);
            lblNoDuplex->show();
        }
        if (chkDuplex->isEnabled())
            chkDuplex->setChecked(CLngErrorless(Variant(setting("Duplex", QStringLiteral("0")))) != 0);
        else
            chkDuplex->setChecked(false);
    }

    const bool feeder = m_device.hasFeeder();
    optADF[1]->setEnabled(feeder);
    // The device's own state is the starting point, and a stored 0 or 1 below overrides it. Any
    // other stored number leaves the device's state. Without a feeder the flatbed is chosen
    // whatever was stored.
    if (feeder && m_device.feederEnabled())
        optADF[1]->setChecked(true);
    else
        optADF[0]->setChecked(true);
    if (feeder) {
        const qint32 stored = CLngErrorless(Variant(setting("Einzugsverfahren", QStringLiteral("0"))));
        if (stored == 0) optADF[0]->setChecked(true);
        if (stored == 1) optADF[1]->setChecked(true);
    }

    chkDialog->setChecked(CLngErrorless(Variant(setting("Scanner-Dialog", QStringLiteral("0")))) != 0);
    // feederChosen() is kept quiet by m_filling, so the batch box gets its label and state here. A
    // flatbed can gather several scans just for PDF, a feeder can take a batch in each format;
    // where batch is not possible, a stored tick is dropped.
    if (!fixed) {
        if (flatbed()) {
            chkStapel->setText(QStringLiteral("Mehrfach-Scan"));
            chkStapel->setEnabled(isPdf());
        } else {
            chkStapel->setText(QStringLiteral("Stapelscan"));
            chkStapel->setEnabled(true);
        }
        if (chkStapel->isEnabled())
            chkStapel->setChecked(CLngErrorless(Variant(setting("Stapelscan", QStringLiteral("0")))) != 0);
        else
            chkStapel->setChecked(false);
    }
    m_filling = false;
    m_device.close();
    return true;
}

// Switching to the feeder ticks batch, switching to the flatbed unticks it and leaves it available
// for PDF alone. This applies to the user's switch; the stored choice is restored in openDevice().
void comScannen::feederChosen(bool adf) {
    if (!cboFormat->isEnabled()) return; // batch is fixed after the first scan
    if (adf) {
        chkStapel->setEnabled(true);
        chkStapel->setText(QStringLiteral("Stapelscan"));
        chkStapel->setChecked(true);
    } else {
        chkStapel->setText(QStringLiteral("Mehrfach-Scan"));
        chkStapel->setChecked(false);
        chkStapel->setEnabled(isPdf());
    }
}

void comScannen::formatChosen() {
    // The tick is removed as well as the box disabled, because acquire() and pageArrived() look at
    // the tick and not at whether the box is enabled.
    if (flatbed() && !isPdf()) {
        chkStapel->setChecked(false);
        chkStapel->setEnabled(false);
    } else {
        chkStapel->setEnabled(true);
    }
}

void comScannen::saveScanSettings() {
    // With no device listed the boxes were never filled from one, and saving them would replace
    // the stored choices with empty ones.
    if (cboDevice->count() == 0) return;
    SaveSetting(kApp, kSection, QStringLiteral("Scanner"), cboDevice->currentText());
    SaveSetting(kApp, kSection, QStringLiteral("ScannerID"), QString::number(cboDevice->currentIndex()));
    SaveSetting(kApp, kSection, QStringLiteral("Bildformat"), cboFormat->currentText());
    SaveSetting(kApp, kSection, QStringLiteral("Auflösung"),
                QString::number(static_cast<qint64>(Val(cboDPI->currentText()))));
    // With no colour selected the stored value is kept rather than overwritten with an empty text.
    if (cboColor->currentIndex() >= 0)
        SaveSetting(kApp, kSection, QStringLiteral("Farbe"), cboColor->currentData().toString());
    SaveSetting(kApp, kSection, QStringLiteral("Duplex"), chkDuplex->isChecked() ? "1" : "0");
    SaveSetting(kApp, kSection, QStringLiteral("Einzugsverfahren"), flatbed() ? "0" : "1");
    SaveSetting(kApp, kSection, QStringLiteral("Scanner-Dialog"), chkDialog->isChecked() ? "1" : "0");
    SaveSetting(kApp, kSection, QStringLiteral("Stapelscan"), chkStapel->isChecked() ? "1" : "0");
}

// With a device in the box this scans; without one it lets the user pick a device, and the scan
// needs another click. Format, duplex and batch are locked before the first scan because
// createPdfFiles() applies one grouping to all images gathered until the dialog closes.
void comScannen::scannen() {
    if (cboDevice->count() > 0) {
        saveScanSettings();
        cboFormat->setEnabled(false);
        chkDuplex->setEnabled(false);
        chkStapel->setEnabled(false);
        if (prepareAcquire()) acquire();
        return;
    }
    m_sources = scan::listSources();
    const int chosen = chooseSource(m_sources);
    if (chosen < 0 || chosen >= m_sources.size()) return;
    m_filling = true;
    cboDevice->clear();
    for (int i = 0; i < m_sources.size(); ++i)
        if (i == chosen) cboDevice->addItem(m_sources.at(i).display(), i);
    // As in loadForm(), the index goes back to -1 under the guard so that the selection after it
    // counts as a change and loads the device's settings.
    cboDevice->setCurrentIndex(-1);
    m_filling = false;
    cboDevice->setCurrentIndex(cboDevice->findData(chosen));
    cmdScannen->setText(QStringLiteral("&Scannen"));
}

// Opens the device and hands it the chosen settings. On true the device stays open for acquire(),
// which closes it; the refusal of a batch closes it here.
bool comScannen::prepareAcquire() {
    // The item data and not the row is the index into m_sources: after the chooser the box has a
    // single row, whatever the place of the device in the list.
    const int position = cboDevice->currentData().toInt();
    if (position < 0 || position >= m_sources.size()) return false;
    const scan::ScanStatus opened = m_device.open(m_sources.at(position).name);
    if (!opened.ok()) {
        showMessage(QStringLiteral("Das TWAIN-Gerät konnte nicht aktiviert werden!") + errorLines(opened),
                    msgCritical);
        return false;
    }
    m_device.setResolution(static_cast<int>(Val(cboDPI->currentText())));
    if (cboColor->currentIndex() < 0 && cboColor->count() > 0) cboColor->setCurrentIndex(0);
    const int type = cboColor->currentData().toInt();
    if (cboColor->currentIndex() >= 0 && type >= 0 && type <= 2) m_device.setPixelType(type);
    // This has to come before the batch test below, which asks the device whether the feeder is on
    // after the request was made.
    m_device.setSource(!flatbed(), chkDuplex->isChecked());
    // A batch through the feeder that the device cannot feed would quietly give one page.
    if (chkStapel->isChecked() && !flatbed() && !(m_device.hasFeeder() && m_device.feederEnabled())) {
        showMessage(QStringLiteral(
                        "Das gewählte TWAIN-Gerät unterstützt leider keinen Mehrseiten-Scan (Stapelscan)!"),
                    msgExclamation);
        m_device.close();
        return false;
    }
    return true;
}

void comScannen::acquire() {
    // A batch through the feeder takes pages until it runs empty; a flatbed gives one page per
    // scan (two sides with duplex).
    int count = 1;
    // Batch on a feeder asks for up to 200 pages in one run and takes precedence over duplex.
    // Batch on a flatbed falls through to 1, or 2 with duplex; its further pages come from further
    // clicks.
    if (chkStapel->isChecked() && m_device.hasFeeder() && m_device.feederEnabled())
        count = 200;
    else if (chkDuplex->isChecked())
        count = 2;
    const scan::ScanStatus result =
        m_device.acquire(count, [this](const QImage& image) { pageArrived(image); });
    m_device.close();
    // A failure in the middle of a run takes nothing back: pages that arrived before it are
    // already files and stand in strResultList.
    if (!result.ok()) showMessage(QStringLiteral("Fehler beim Scannen: ") + result.text, msgCritical);
}

QString comScannen::nextName(const QString& extension) {
    const QString base = strStorePath + strFileName;
    // Tries "Scan.jpg", then "Scan_1.jpg", "Scan_2.jpg" and so on. A folder of that name is
    // returned rather than skipped, so that creating the file fails and the user is told why. The
    // name is not reserved by this; pageArrived() and writePdf() create the file themselves.
    for (int i = 0;; ++i) {
        const QString path =
            base + (i == 0 ? QString() : QStringLiteral("_") + QString::number(i)) + extension;
        // Only a normal file takes a name; whether the name can be written shows when it is.
        const QFileInfo info(path);
        if (!info.exists() || info.isDir()) return path;
    }
}

QString comScannen::nextPdfName() {
    return nextName(QStringLiteral(".pdf"));
}

QString comScannen::nextTifName() {
    return nextName(QStringLiteral(".tif"));
}

void comScannen::pageArrived(const QImage& image) {
    // Every file is created anew: a name taken in between makes the next one be used.
    // A name that cannot be made says why (a missing folder, a name too long, a folder of that
    // name), in the program's words.
    auto create = [this](const QString& extension, QString& path, QString& reason) {
        for (int attempt = 0; attempt < 1000; ++attempt) {
            path = nextName(extension);
            const int fd =
                createPrivateFileAt(AT_FDCWD, QFile::encodeName(path).constData(), O_WRONLY,
                                    newFileRights(QFile::encodeName(QFileInfo(path).absolutePath())));
            // The empty file stays behind as the reservation of the name; the page is written over
            // it afterwards.
            if (fd >= 0) {
                ::close(fd);
                return true;
            }
            // The error number is kept before anything else runs, as the file checks that follow
            // may change errno.
            const int error = errno;
            if (error == EEXIST && QFileInfo(path).isDir()) {
                reason = cannotWriteText(path, EISDIR);
                return false;
            }
            // Only a name taken since nextName() looked is worth another try. Other errors, such
            // as a missing folder, would come back for each name.
            if (error != EEXIST) {
                reason = cannotWriteText(path, error);
                return false;
            }
        }
        reason = cannotWriteText(path, EEXIST);
        return false;
    };
    auto warn = [](const QString& path, const QString& reason = QString()) {
        showMessage(QStringLiteral("Fehler beim Speichern der Bilddatei '") + path + QStringLiteral("'.") +
                        errorLines(scan::ScanStatus{
                            2, reason.isEmpty() ? QStringLiteral("Die Datei konnte nicht geschrieben werden.")
                                                : reason}),
                    msgExclamation);
    };
    const bool tif = cboFormat->currentIndex() == 2;
    // With duplex or batch the pages go into one multi-page TIFF, whose path m_tifPath carries
    // from call to call and also from scan to scan. The path enters the result list once, when the
    // file is created, and not with each page.
    if (tif && (chkDuplex->isChecked() || chkStapel->isChecked())) {
        bool first = false;
        if (m_tifPath.isEmpty()) {
            QString path;
            QString reason;
            if (!create(QStringLiteral(".tif"), path, reason)) {
                warn(path, reason);
                return;
            }
            m_tifPath = path;
            m_tifPages = 0;
            first = true;
            strResultList += QLatin1Char('\t') + m_tifPath;
        }
        if (!scan::writeTiffPage(m_tifPath, image, first)) warn(m_tifPath);
        ++m_tifPages;
        // Duplex without batch makes one file per sheet: after the second side the path is
        // forgotten and the next page starts a new file. In a batch it is kept, so later pages go
        // on being added to the same file.
        if (m_tifPages == 2 && chkDuplex->isChecked() && !chkStapel->isChecked()) {
            m_tifPath.clear();
            m_tifPages = 0;
        }
        return;
    }
    // Under PDF a page is stored as a .tif or .jpg image for now; createPdfFiles() reads it back
    // and removes it once the PDF holds it.
    QString extension;
    if (tif)
        extension = QStringLiteral(".tif");
    else if (isPdf())
        extension = cboColor->currentIndex() == 0 ? QStringLiteral(".tif") : QStringLiteral(".jpg");
    else
        extension = QLatin1Char('.') + cboFormat->currentText().toLower();
    QString path;
    QString reason;
    bool saved = create(extension, path, reason);
    if (saved) {
        if (extension == QLatin1String(".tif")) {
            saved = scan::writeTiffPage(path, image, true);
        } else {
            // Encoded whole in memory, then written whole over the name just reserved: a page cut
            // by a full disk is never taken for a scanned one.
            QByteArray bytes;
            QBuffer buffer(&bytes);
            saved = buffer.open(QIODevice::WriteOnly) &&
                    image.save(&buffer, extension == QLatin1String(".jpg") ? "JPG" : "BMP") &&
                    writeWholeFile(path, bytes, &reason);
        }
        // This stands inside the branch where the name was created by this call, so a file that
        // belongs to someone else is not removed when creating failed.
        if (!saved) QFile::remove(path);
    }
    if (saved)
        strResultList += QLatin1Char('\t') + path;
    else
        warn(path, reason);
}

// Writes one A4 page per image and answers whether the file on disk holds that many. The inner
// block ends the painter, the writer and the file in that order, so that the data is written out
// before pdfHolds() reads it back.
bool comScannen::writePdf(const QString& path, const QStringList& images) {
    {
        QFile file;
        const int fd = createPrivateFileAt(AT_FDCWD, QFile::encodeName(path).constData(), O_WRONLY,
                                           newFileRights(QFile::encodeName(QFileInfo(path).absolutePath())));
        if (fd < 0) return false;
        // Once opened, the file owns the descriptor and closes it on each later return. When
        // opening fails nobody owns it, so it is closed by hand.
        if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return false;
        }
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(150);
        QPainter painter;
        if (!painter.begin(&writer)) return false;
        bool first = true;
        for (const QString& image : images) {
            // The writer starts with a page already there, so a new one is needed only from the
            // second image on; otherwise the page count would be one too high for pdfHolds().
            if (!first) writer.newPage();
            first = false;
            const QImage img = image.endsWith(QLatin1String(".tif"), Qt::CaseInsensitive)
                                   ? scan::readTiffPage(image)
                                   : QImage(image);
            // The image covers the whole page.
            if (!img.isNull()) painter.drawImage(QRect(0, 0, writer.width(), writer.height()), img);
        }
        if (!painter.end()) return false;
    }
    return pdfHolds(path, static_cast<int>(images.size()));
}

void comScannen::createPdfFiles() {
    if (cboFormat->currentIndex() != 0 || IsEmptyOrNull(strResultList)) return;
    QStringList images = strResultList.split(QLatin1Char('\t'));
    // Each path was added with a tab before it, so "\ta.jpg\tb.jpg" splits into an empty entry and
    // two paths. The empty first entry is dropped here.
    images.removeFirst();
    images.removeAll(QString());
    if (images.isEmpty()) return;
    auto failed = [](const QString& pdf) {
        showMessage(
            msgText(QStringLiteral("Die PDF-Datei '$0' konnte nicht erstellt werden! Die eingescannten "
                                   "Bilddateien bleiben erhalten."),
                    {pdf}),
            msgCritical);
    };
    // An image goes only once its PDF is written and whole; otherwise it stays in the list.
    if (chkStapel->isChecked()) {
        const QString pdf = nextPdfName();
        if (!writePdf(pdf, images)) {
            QFile::remove(pdf);
            failed(pdf);
            return;
        }
        for (const QString& image : images)
            QFile::remove(image);
        strResultList = pdf;
        return;
    }
    // Without batch each scan gives its own PDF, with duplex one per pair of sides. Five duplex
    // images make groups of 2, 2 and 1, as mid() gives a shorter last part. The grouping relies on
    // the images standing in the order they arrived.
    const int group = chkDuplex->isChecked() ? 2 : 1;
    QString list;
    for (int i = 0; i < images.size(); i += group) {
        const QStringList part = images.mid(i, group);
        const QString pdf = nextPdfName();
        if (writePdf(pdf, part)) {
            for (const QString& image : part)
                QFile::remove(image);
            list += QLatin1Char('\t') + pdf;
        } else {
            // The check for a file keeps this away from a folder that has the PDF's name. The
            // part's images go into the new list in place of the PDF, so the caller still receives
            // the pages, in their order.
            if (QFileInfo(pdf).isFile()) QFile::remove(pdf);
            failed(pdf);
            for (const QString& image : part)
                list += QLatin1Char('\t') + image;
        }
    }
    strResultList = list;
}

// The one way out for the button, Escape and the close box. A running scan refuses it with a beep,
// because pages are still arriving. The PDFs are made before the dialog ends, so strResultList is
// final when the caller goes on.
void comScannen::schliessen() {
    if (m_device.scanning()) {
        QApplication::beep();
        return;
    }
    saveScanSettings();
    createPdfFiles();
    QCoreApplication::processEvents();
    hide();
    QCoreApplication::processEvents();
    // Set before done(), so that a close event or reject() that follows goes to the base class
    // instead of starting the closing steps again.
    m_unloading = true;
    // The result is Accepted for Escape and the close box too, so it does not tell whether
    // anything was scanned; strResultList does.
    done(QDialog::Accepted);
}

void comScannen::reject() {
    // Escape and the close box close as "Schliessen" does.
    if (m_unloading) {
        comDialogForm::reject();
        return;
    }
    schliessen();
}

void comScannen::closeEvent(QCloseEvent* event) {
    if (m_unloading) {
        comDialogForm::closeEvent(event);
        return;
    }
    // The event is refused first because schliessen() may decide to stay open during a scan; when
    // it does close, it ends the dialog itself through done().
    event->ignore();
    schliessen();
}

} // namespace kivra
