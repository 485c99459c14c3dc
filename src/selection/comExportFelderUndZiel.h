#pragma once

#include "platform/dao/DaoTypes.h"
#include "shell_ui/comDialogForm.h"

#include <QStringList>

class QComboBox;
class QListWidget;
class QPushButton;

namespace kivra {

// "Export...": which fields of the source go out and in which format. The choice of fields is
// remembered per export name in EXPDEFS and preselected at the next export under that name.
class comExportFelderUndZiel : public comDialogForm {
    Q_OBJECT
public:
    explicit comExportFelderUndZiel(QWidget* parent = nullptr);

    // Fills the field list from rs (without names beginning with "_"), preselects the fields
    // remembered under name and marks the dialog cancelled.
    void constructor(const dao::RecordsetPtr& rs, const QString& name);
    bool wasCanceled() const { return m_canceled; }
    QString getDBFormat() const { return m_format; }
    // The chosen field names, in the order of the list.
    void fillFields(QStringList& fields) const { fields = m_fields; }

    QListWidget* listFelder;
    QPushButton* cmdSelectAll;
    QPushButton* cmdSelectNone;
    QPushButton* cmdSelectInvert;
    QComboBox* cmbDBFormat;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

private:
    // Runs at the first constructor call, or else at the first show.
    void formLoad() override;
    void initDBFormats();
    void internalCheckAndAdd(const QString& format);
    void selectAll();
    void selectNone();
    void selectInvert();
    void ok();

    bool m_loaded = false;
    bool m_canceled = true;
    QString m_name;
    QString m_format;
    QStringList m_fields;
};

} // namespace kivra
