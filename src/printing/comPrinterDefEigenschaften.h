#pragma once

#include "binding/comRecordEditSession.h"
#include "printing/comPrintSettingsForm.h"

class QLineEdit;

namespace kivra {

// One printer definition, new (key 0) or stored. The caller calls constructor, shows the
// dialog and asks wasChanged afterwards. It stands on the print settings form it shares with the
// general settings, so it holds its edit session itself instead of through the property base.
class comPrinterDefEigenschaften : public comPrintSettingsForm {
    Q_OBJECT
public:
    explicit comPrinterDefEigenschaften(QWidget* parent = nullptr);
    ~comPrinterDefEigenschaften() override;

    void constructor(qint32 l_printdef);
    // True once OK has passed the name check, also when storing failed afterwards.
    bool wasChanged() const { return m_loaded && !m_open; }

    QLineEdit* fldNAME;
    QLineEdit* fldFormat;

    void done(int result) override;

private:
    void formLoad() override;
    void bindControls();
    void confirm() override;

    qint32 m_printdef = 0;
    bool m_open = false;
    bool m_loaded = false;
    comRecordEditSession m_edit{QStringLiteral("comPrinterDefEigenschaften")};
};

} // namespace kivra
