#include "shell/kivStartMenue.h"

#include "common/comForms.h"

#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comOptionen.h"
#include "familytree/prgStammbaum.h"
#include "shell/kivMain.h"
#include "shell/kivPictures.h"
#include "shell/prgMain.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivra {

kivStartMenue::kivStartMenue(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("kivStartMenue"));
    registerForm(this);
    setWindowTitle(QStringLiteral("Startmenü"));
    setFixedSize(4920 / 15, 5175 / 15);

    auto* layout = new QVBoxLayout(this);
    const char* captions[4] = {"", "&Personenliste", "&Neue Person anlegen", "&Bibeltext"};
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(9.75);
    for (int i = 0; i < 4; ++i) {
        auto* button = new QPushButton(QString::fromUtf8(captions[i]), this);
        button->setObjectName(QStringLiteral("cmdMenue(%1)").arg(i));
        button->setFixedSize(4320 / 15, 900 / 15);
        button->setFont(font);
        button->setStyleSheet(QStringLiteral("background-color: #F3F3EB;"));
        connect(button, &QPushButton::clicked, this, [this, i] { cmdMenue_Click(i); });
        layout->addWidget(button, 0, Qt::AlignHCenter);
        cmdMenue[i] = button;
    }
    cmdMenue[0]->setIcon(programIcon());
    cmdMenue[0]->setIconSize(QSize(40, 40));
    cmdMenue[0]->setToolTip(QStringLiteral("Stammbaum anzeigen..."));
    chkAnzeigen = new QCheckBox(QStringLiteral("&Menü bei jedem Start anzeigen"), this);
    chkAnzeigen->setObjectName(QStringLiteral("chkAnzeigen"));
    layout->addWidget(chkAnzeigen, 0, Qt::AlignHCenter);

    if (comOptStartWindow(-1) == 0) chkAnzeigen->setChecked(true);
    connect(chkAnzeigen, &QCheckBox::clicked, this, [this] { chkAnzeigen_Click(); });
}

void kivStartMenue::cmdMenue_Click(int index) {
    switch (index) {
    case 0:
        showFirstTreePage();
        break;
    case 1:
        showPersonList();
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
    comOptStartWindow(
        CLngErrorless(DLookUp(QStringLiteral("KEY"),
                              QStringLiteral("SELECT KEY FROM COMBOBOXSRC WHERE CATEGORY='Startfenster' "
                                             "AND VALUE = 'Hauptfenster'"),
                              globalDatabase, 9)));
}

void showNewStartMenue() {
    kivMain* main = mainForm();
    if (!main) return;
    auto* menu = new kivStartMenue();
    main->showChildForm(menu);
    positionForm(menu, 1, main);
}

} // namespace kivra
