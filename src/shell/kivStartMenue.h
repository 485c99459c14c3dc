#pragma once

#include <QWidget>

class QCheckBox;
class QFrame;
class QPushButton;

namespace kivra {

// The start menu: a small child window of the main window with four large buttons for the
// program's main jobs (family tree, person list, new person, Bible text) and the check box that
// decides whether it opens at every start. Each opening makes a new window.
// No dialog of the form kit: a lasting child window of the main window, with nothing to confirm or cancel.
class kivStartMenue : public QWidget {
    Q_OBJECT
public:
    explicit kivStartMenue(QWidget* parent = nullptr);

    QFrame* frmBlock = nullptr;
    QPushButton* cmdMenue[4] = {};
    QCheckBox* chkAnzeigen = nullptr;

    void cmdMenue_Click(int index);

protected:
    // Escape on a button or the check box: with the box checked the next child window comes to
    // the front and the menu stays; without it the menu unloads.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void load();
    void chkAnzeigen_Click();
};

// Opens a new start menu as a child window of the main window.
void showNewStartMenue();

} // namespace kivra
