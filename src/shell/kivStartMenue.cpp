/*
 * Builds the start menu, a child window of fixed size with four command buttons and a check box
 * that decides whether it appears at each start. The constructor creates the controls and then
 * calls load, which applies the scale factor and brings the box in line with the stored start
 * window option. Clicks lead by button index to the tree, the person list, a new person or the
 * Bible index, while a click on the box writes the option back. That box also decides what Escape
 * does.
 */
#include "shell/kivStartMenue.h"

#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comForms.h"
#include "common/comOptionen.h"
#include "familytree/prgStammbaum.h"
#include "persons/prgPerson.h"
#include "shell/kivMain.h"
#include "shell/prgMain.h"
#include "shell_ui/comFormResizeController.h"
#include "shell_ui/kivPictures.h"

#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPushButton>

namespace kivra {

kivStartMenue::kivStartMenue(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("kivStartMenue"));
    registerForm(this);
    setWindowTitle(QStringLiteral("Startmenü"));
    setWindowIcon(programIcon());
    // The inner area of the designed 4920 by 5175 twips.
    setFixedSize(pixelsFromTwips(4800), pixelsFromTwips(4680));

    frmBlock = new QFrame(this);
    frmBlock->setObjectName(QStringLiteral("frmBlock"));
    frmBlock->setFrameShape(QFrame::NoFrame);
    frmBlock->setGeometry(rectFromTwips(240, 120, 4320, 3960));

    const char* captions[4] = {"", "&Personenliste", "&Neue Person anlegen", "&Bibeltext"};
    const QIcon pictures[4] = {programIcon(), toolbarIcon(QStringLiteral("tlbPerson_Liste")),
                               toolbarIcon(QStringLiteral("tlbPerson_Neu")), toolbarIcon(QString())};
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(9.75);
    // Rows are 1020 twips apart and 900 high, leaving gaps of 120. The last one starts at 3060 and
    // ends at 3960, exactly the height of frmBlock.
    for (int i = 0; i < 4; ++i) {
        auto* button = new QPushButton(QString::fromUtf8(captions[i]), frmBlock);
        button->setObjectName(QStringLiteral("cmdMenue(%1)").arg(i));
        button->setGeometry(rectFromTwips(0, i * 1020, 4320, 900));
        button->setFont(font);
        button->setIcon(pictures[i]);
        button->setIconSize(QSize(40, 40));
        setEnterRule(button);
        // The designed back colour &H00EBF3F3& (blue, green, red).
        button->setStyleSheet(QStringLiteral("QPushButton { background-color: #F3F3EB; }"));
        connect(button, &QPushButton::clicked, this, [this, i] { cmdMenue_Click(i); });
        cmdMenue[i] = button;
    }
    // This button has no caption, so the tip is the only text that tells what it does.
    cmdMenue[0]->setToolTip(QStringLiteral("Stammbaum anzeigen..."));

    chkAnzeigen = new QCheckBox(QStringLiteral("&Menü bei jedem Start anzeigen"), this);
    chkAnzeigen->setObjectName(QStringLiteral("chkAnzeigen"));
    chkAnzeigen->setGeometry(rectFromTwips(240, 4260, 4320, 300));
    // The clicked signal reacts to the user but not to setChecked, which is why load calls the
    // handler itself.
    connect(chkAnzeigen, &QCheckBox::clicked, this, [this] { chkAnzeigen_Click(); });

    load();
}

void kivStartMenue::load() {
    auto* resizer = new comFormResizeController(this);
    resizer->loadInitialValues(this, nullptr, comOptScaleFactor(-1), false);
    // The option value 0 stands for showing this menu, matching what chkAnzeigen_Click stores;
    // other values leave the box unchecked.
    if (comOptStartWindow(-1) == 0) {
        chkAnzeigen->setChecked(true);
        chkAnzeigen_Click();
    }
}

void kivStartMenue::cmdMenue_Click(int index) {
    switch (index) {
    case 0:
        showFirstTreePage();
        break;
    case 1:
        showPersonList();
        break;
    case 2:
        newPerson(0, 0, QString());
        break;
    case 3:
        showBibleIndex();
        break;
    default:
        break;
    }
}

void kivStartMenue::chkAnzeigen_Click() {
    if (chkAnzeigen->isChecked()) {
        comOptStartWindow(0);
        return;
    }
    // Unchecking stores the key of the 'Hauptfenster' entry, looked up in the database rather than
    // fixed in code.
    const Variant key =
        DLookUp(QStringLiteral("KEY"),
                QStringLiteral(
                    "SELECT KEY FROM COMBOBOXSRC WHERE CATEGORY='Startfenster' AND VALUE = 'Hauptfenster'"),
                globalDatabase, 9);
    comOptStartWindow(CLngErrorless(key));
}

void kivStartMenue::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // With the box checked, Escape leaves the menu open and moves on to the next child window;
    // unchecked, it closes the window around the form.
    if (chkAnzeigen->isChecked()) {
        if (kivMain* main = mainForm()) main->clientArea()->activateNextSubWindow();
    } else {
        formWindow(this)->close();
    }
}

// Does nothing without a main window. The flags come before the fixed size because the size hint
// includes the frame, and the form is positioned once its window is shown.
void showNewStartMenue() {
    kivMain* main = mainForm();
    if (!main) return;
    auto* menu = new kivStartMenue();
    QMdiSubWindow* sub = main->showChildForm(menu);
    // A fixed dialog border: no minimise or maximise button, no resizing.
    sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    sub->setFixedSize(sub->sizeHint());
    sub->show();
    positionForm(menu, 1, main);
}

} // namespace kivra
