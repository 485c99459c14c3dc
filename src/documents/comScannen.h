#pragma once

#include "platform/scan/ScanDevice.h"
#include "shell_ui/comDialogForm.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace kivra {

// The entries of the resolution list: a range in its steps (a step below 50 becomes 50, a
// minimum below 50 is listed first when above 1), or the device's list; each as "<n> DPI". A
// range fills logLine with its log text.
QStringList resolutionEntries(const scan::ResolutionCapability& cap, QString* logLine = nullptr);

// "Scannen von Dokumenten": scans pages from a SANE device into files of one folder. The caller
// sets strFileName and strStorePath, shows the dialog modal and reads strResultList (paths,
// tab-separated).
class comScannen : public comDialogForm {
    Q_OBJECT
public:
    explicit comScannen(QWidget* parent = nullptr);
    ~comScannen() override;

    QString strFileName;
    QString strStorePath;
    QString strResultList;

    QLabel* lblDevice = nullptr;
    QComboBox* cboDevice = nullptr;
    QGroupBox* frameSettings = nullptr;
    QLabel* lblFormat = nullptr;
    QComboBox* cboFormat = nullptr;
    QLabel* lblDPI = nullptr;
    QComboBox* cboDPI = nullptr;
    QLabel* lblColor = nullptr;
    QComboBox* cboColor = nullptr;
    QCheckBox* chkDuplex = nullptr;
    QLabel* lblNoDuplex = nullptr;
    QLabel* lblADF = nullptr;
    QRadioButton* optADF[2] = {};
    QCheckBox* chkStapel = nullptr;
    QCheckBox* chkDialog = nullptr;
    QPushButton* cmdScannen = nullptr;
    QPushButton* cmdCancel = nullptr;

    // "&Scannen" and "Schliessen", as the buttons run them.
    void scannen();
    void schliessen();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void loadForm();
    void deviceChosen(int position);
    bool openDevice(int position);
    bool prepareAcquire();
    void acquire();
    void pageArrived(const QImage& image);
    void saveScanSettings();
    void createPdfFiles();
    QString nextPdfName();
    QString nextTifName();
    QString nextName(const QString& extension);
    bool isPdf() const;
    bool flatbed() const;
    void feederChosen(bool adf);
    void formatChosen();
    bool writePdf(const QString& path, const QStringList& images);

    QList<scan::ScanSource> m_sources;
    scan::ScanDevice m_device;
    QString m_tifPath;
    int m_tifPages = 0;
    bool m_filling = false;
    bool m_loaded = false;
    bool m_unloading = false;
};

} // namespace kivra
