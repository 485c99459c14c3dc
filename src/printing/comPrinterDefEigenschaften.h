#pragma once

#include "binding/comRecordEditSession.h"
#include "common/comForms.h"
#include "platform/dao/DaoTypes.h"
#include "printing/comPrintSettingsForm.h"

class QLineEdit;

namespace kivra {

// One printer definition, new (key 0) or stored. The caller calls constructor, shows the
// dialog and asks wasChanged afterwards.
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

    void setVisible(bool visible) override;

private:
    void formLoad();
    void bindControls();
    void confirm();

    qint32 m_printdef = 0;
    bool m_open = false;
    bool m_loaded = false;
    comRecordEditSession m_edit{QStringLiteral("comPrinterDefEigenschaften")};
    comFirstShow m_firstShow;
};

} // namespace kivra
