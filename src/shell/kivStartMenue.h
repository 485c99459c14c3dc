#pragma once

#include <QWidget>

class QCheckBox;
class QPushButton;

namespace kivra {

// The start menu: a small child window of the main window with the program's main jobs.
class kivStartMenue : public QWidget {
    Q_OBJECT
public:
    explicit kivStartMenue(QWidget* parent = nullptr);

    QPushButton* cmdMenue[4] = {};
    QCheckBox* chkAnzeigen = nullptr;

private:
    void cmdMenue_Click(int index);
    void chkAnzeigen_Click();
};

// Opens a new start menu as a child window of the main window.
void showNewStartMenue();

} // namespace kivra
