#pragma once

#include "binding/comPropertyDialog.h"
#include "platform/dao/DaoTypes.h"

class QLineEdit;
class QMimeData;
class QPushButton;
class QToolButton;

namespace kivra {

class CheckBox;

// "Datensicherungssatz": one backup set of a job, new (set key 0) or stored. Folders are stored
// in placeholder form, preferably below "[Kartei]".
class comBackupSatz : public comPropertyDialog {
    Q_OBJECT
public:
    explicit comBackupSatz(QWidget* parent = nullptr);
    ~comBackupSatz() override;

    void constructor(qint32 l_skey, qint32 l_jkey);
    qint32 setKey() const { return m_skey; }

    QLineEdit* fldNAME;
    QLineEdit* fldPFAD[3] = {}; // 1 the source, 2 the target
    QLineEdit* fldDATEIEN;
    CheckBox* chkZIP;
    CheckBox* chkALLES;
    CheckBox* chkFOLDER;
    QToolButton* cmdSelectOrdner[3] = {};
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    // The folder chooser of a path box (1 source, 2 target).
    void selectFolder(int index);
    // A drop on a path box: taken when it carries exactly one path. True when taken.
    bool dropOn(int index, const QMimeData* data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void formLoad() override;
    void zipChanged();
    void ok();
    void takePath(int index, const QString& path);

    qint32 m_skey = 0;
    qint32 m_jkey = 0;
    bool m_hasAll = true;
    bool m_loading = false;
};

} // namespace kivra
