#pragma once

#include "shell_ui/comDialogForm.h"

#include <QList>

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class QTabBar;
class QWidget;

namespace kivra {

// Shows "Optionen" modal over the main window.
void comOptShowDialog();

// "Optionen": the options a user may change, on the tabs "Allgemein" and "Vorgaben".
class comOptionenDialog : public comDialogForm {
    Q_OBJECT
public:
    explicit comOptionenDialog(QWidget* parent = nullptr);

    QTabBar* tbs = nullptr;
    QList<QWidget*> tabControl;
    QComboBox* cbSkalierung = nullptr;
    QComboBox* cbStartfenster = nullptr;
    QList<QRadioButton*> optFensterPos;
    QCheckBox* chkMaximizeLists = nullptr;
    QComboBox* cbLand = nullptr;
    QList<QCheckBox*> chkAutoRef;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    void loadOptions();
    void saveOptions();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showSelectedTab();
    void buildGeneralPage(QWidget* page);
    void buildDefaultsPage(QWidget* page);
};

} // namespace kivra
