#pragma once

#include "binding/comPropertyDialog.h"
#include "platform/dao/DaoTypes.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;

namespace kivra {

// One report definition, new (key 0) or stored: its name, template, output, filter or save
// mode, and the five text styles of HTML reports. The caller calls constructor, shows the
// dialog and asks wasChanged afterwards.
class comReportEigenschaften : public comPropertyDialog {
    Q_OBJECT
public:
    explicit comReportEigenschaften(QWidget* parent = nullptr);
    ~comReportEigenschaften() override;

    void constructor(qint32 l_repkey, const QString& l_category);
    // True once OK has passed the check of the three required fields.
    bool wasChanged() const { return !m_unsaved; }

    QTabBar* tbsOptions;
    QWidget* tabControl[2];
    QLineEdit* fldAUSWAHL;
    QLineEdit* fldQUELLE;
    QPushButton* cmdSelectQuelle;
    QPushButton* cmdOpenQuelle;
    QLineEdit* fldZIEL;
    QLabel* lblFilter[2];
    QComboBox* cbFILTER;
    QLineEdit* fldFont;
    QLineEdit* fldSize[5];
    QComboBox* fldWeight[5];
    QComboBox* fldAlign[5];
    QLineEdit* fldColor[5];
    QLineEdit* fldBack[5];
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

protected:
    void formLoad() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadDefinition();
    void bindControls();
    void showSelectedPanel();
    void updateSettingsTab();
    void fillReportFilterList();
    void setSaveModeLabels();
    QString templateFolder() const;
    void selectTemplate();
    void templateLeft();
    void openTemplate();
    void validateSize(int i);
    void validateList(QComboBox* box);
    void validateColor(int i);
    void validateBack(int i);
    void paintPreview(int i);
    void pickColour(int i, bool background);
    void confirm();
    // Runs a command of the window; an error ends the command, not the window.
    template <typename Command> void guarded(const char* routine, Command command);

    qint32 m_repkey = 0;
    QString m_category;
    // TABELLE of the definition: set on creation, never edited here.
    QString m_table;
    dao::RecordsetPtr m_weights;
    dao::RecordsetPtr m_aligns;
    bool m_unsaved = true;
};

} // namespace kivra
