/*
 * Builds the options dialog with two pages behind a tab strip, fills it from the stored options
 * and writes them back on OK. The constructor creates both pages first and calls loadOptions last,
 * since that indexes the lists the page builders fill. The option functions serve both ways:
 * loadOptions passes -1 or a null string and uses the result, saveOptions passes the value to
 * keep. Cancel changes no option, because the controls are read only when OK runs saveOptions.
 */
#include "shell_ui/comOptionenDialog.h"

#include "common/comApplication.h"
#include "common/comControls.h"
#include "common/comConvert.h"
#include "common/comDatabaseHandles.h"
#include "common/comForms.h"
#include "common/comHooks.h"
#include "common/comKeyRules.h"
#include "common/comModal.h"
#include "common/comOptionen.h"
#include "common/comSetting.h"
#include "platform/controls/ControlProperties.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Recordset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <cmath>

namespace kivra {

namespace {
template <typename T> T* named(T* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}
} // namespace

comOptionenDialog::comOptionenDialog(QWidget* parent)
    : comDialogForm(parent, QStringLiteral("comOptionenDialog"), QString(),
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                        Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Optionen"));
    setPlainBackground();

    auto* layout = new QVBoxLayout(this);
    tbs = named(new QTabBar(this), QStringLiteral("tbs"));
    tbs->addTab(QStringLiteral("&Allgemein"));
    tbs->setTabToolTip(0, QStringLiteral("Allgemeine Einstellungen zur Programm-Darstellung"));
    tbs->addTab(QStringLiteral("&Vorgaben"));
    tbs->setTabToolTip(1, QStringLiteral("Standardwerte und Vorgaben"));
    layout->addWidget(tbs);
    // The page is looked up when the lambda runs, because tabControl is still empty here. value()
    // gives a null pointer for an index without a page, where operator[] would read outside the
    // list.
    focusPageOnTabLetter(tbs, [this] { return tabControl.value(tbs->currentIndex()); });

    auto* pages = new QWidget(this);
    auto* pageLayout = new QGridLayout(pages);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    // Position i in tabControl belongs to tab i of the strip; showSelectedTab compares the two
    // numbers, so tabs and pages must keep the same order.
    for (int i = 0; i < 2; ++i) {
        auto* page = named(new QWidget(pages), QStringLiteral("tabControl(%1)").arg(i));
        tabControl.append(page);
        page->installEventFilter(this);
        pageLayout->addWidget(page, 0, 0); // every page at the place of page 0
    }
    buildGeneralPage(tabControl[0]);
    buildDefaultsPage(tabControl[1]);
    layout->addWidget(pages, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // A value that cannot be stored (a database that may not be written) is shown; the dialog
    // stays open, so the user sees what was not taken and may cancel.
    OKButton = makeButton(
        "OKButton", QStringLiteral("OK"), 0,
        [this] {
            if (runReported(QStringLiteral("comOptionenDialog"), [this] { saveOptions(); })) accept();
        },
        Role::Default, 0);
    CancelButton = makeButton("CancelButton", QStringLiteral("Abbrechen"), 0, {}, Role::Cancel, 0);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    // The design's size, or more where the texts need it.
    resize(QSize(pixelsFromTwips(4275), pixelsFromTwips(4560)).expandedTo(sizeHint()));

    connect(tbs, &QTabBar::currentChanged, this, [this] { showSelectedTab(); });

    // Comes after the size is set: showSelectedTab, called at its end, hides one page, and a
    // layout leaves hidden widgets out of its size hint. Until then both pages count, so the
    // larger one fits.
    loadOptions();
}

void comOptionenDialog::buildGeneralPage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    // Labels in one column, so both lists start at the same place.
    auto* rows = new QGridLayout;
    rows->addWidget(new QLabel(QStringLiteral("Formulargröße"), page), 0, 0);
    cbSkalierung = named(new QComboBox(page), QStringLiteral("cbSkalierung"));
    // Each entry must be a whole number followed by one percent sign: loadOptions searches for
    // exactly this text, and saveOptions cuts off the last character and converts the rest.
    cbSkalierung->addItems({QStringLiteral("100%"), QStringLiteral("110%"), QStringLiteral("125%"),
                            QStringLiteral("150%"), QStringLiteral("175%"), QStringLiteral("200%")});
    rows->addWidget(cbSkalierung, 0, 1);
    rows->addWidget(new QLabel(QStringLiteral("Startfenster"), page), 1, 0);
    cbStartfenster = named(new QComboBox(page), QStringLiteral("cbStartfenster"));
    rows->addWidget(cbStartfenster, 1, 1);
    rows->setColumnStretch(1, 1);
    layout->addLayout(rows);
    auto* note = new QLabel(
        QStringLiteral("Diese Einstellung wird erst beim nächsten Starten des Programms wirksam."), page);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* frame = new QGroupBox(QStringLiteral("Fensterpositionierung"), page);
    auto* frameLayout = new QVBoxLayout(frame);
    // The position of a caption is the number stored for it, 0 to 2. saveOptions names positions 1
    // and 2 itself and turns anything else into 0, so a further choice needs a change there too.
    const QStringList captions = {QStringLiteral("nach Windows-Standard überlappend"),
                                  QStringLiteral("alle Fenster immer zentriert positionieren"),
                                  QStringLiteral("die Position jedes Fensters merken")};
    for (int i = 0; i < captions.size(); ++i) {
        auto* opt = named(new QRadioButton(captions[i], frame), QStringLiteral("optFensterPos(%1)").arg(i));
        optFensterPos.append(opt);
        frameLayout->addWidget(opt);
    }
    layout->addWidget(frame);
    chkMaximizeLists = named(new QCheckBox(QStringLiteral("Listen immer maximiert anzeigen"), page),
                             QStringLiteral("chkMaximizeLists"));
    layout->addWidget(chkMaximizeLists);
    layout->addStretch();
}

void comOptionenDialog::buildDefaultsPage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Landeskennzeichen"), page));
    cbLand = named(new QComboBox(page), QStringLiteral("cbLand"));
    setTypedTextCombo(cbLand);
    cbLand->addItems({QStringLiteral("D"), QStringLiteral("A"), QStringLiteral("CH")});
    row->addWidget(cbLand);
    layout->addLayout(row);
    auto* frame = new QGroupBox(QStringLiteral("Referenz-Automatik"), page);
    frame->setToolTip(QStringLiteral("Bei Eingabe prüfen, ob in Referenztabelle vorhanden."));
    auto* frameLayout = new QVBoxLayout(frame);
    // Box i stands for option number i + 1 in comOptAutoReferenz: "Berufe" is box 0 and number 1,
    // "Notizen" box 1 and number 2.
    const QStringList captions = {QStringLiteral("Berufe"), QStringLiteral("Notizen")};
    for (int i = 0; i < captions.size(); ++i) {
        auto* chk = named(new QCheckBox(captions[i], frame), QStringLiteral("chkAutoRef(%1)").arg(i));
        chkAutoRef.append(chk);
        frameLayout->addWidget(chk);
    }
    layout->addWidget(frame);
    layout->addStretch();
}

void comOptionenDialog::loadOptions() {
    cbSkalierung->setCurrentIndex(0);
    // Rounding absorbs the inexact binary fraction: 1.1 * 100 may come out slightly above 110,
    // lround gives 110 and the entry "110%" is found. A factor without an entry, such as 1.3,
    // leaves the first one, "100%", selected.
    const int percent = static_cast<int>(std::lround(comOptScaleFactor(-1) * 100));
    const int found = cbSkalierung->findText(QString::number(percent) + QLatin1Char('%'));
    if (found >= 0) cbSkalierung->setCurrentIndex(found);

    cbStartfenster->clear();
    const int startWindow = comOptStartWindow(-1);
    try {
        if (globalDatabase) {
            dao::RecordsetPtr rs = globalDatabase->OpenRecordset(
                QStringLiteral(
                    "SELECT KEY, VALUE FROM COMBOBOXSRC WHERE CATEGORY='Startfenster' ORDER BY SORT"),
                dao::dbOpenSnapshot);
            fillComboFromRecordset(rs, cbStartfenster, QStringLiteral("VALUE"), QStringLiteral("KEY"),
                                   QString::number(startWindow));
            rs->Close();
        }
    } catch (const dao::DaoError&) {
        // without the list the start window keeps its stored value
    }
    const int position = comOptFensterposition(-1);
    // A number outside the list, such as 3, checks no button; saveOptions then stores 0.
    if (position >= 0 && position < optFensterPos.size()) optFensterPos[position]->setChecked(true);
    chkMaximizeLists->setChecked(comOptListenMaximieren(-1));
    cbLand->setCurrentText(comOptLandeskennzeichen(QString()));
    chkAutoRef[0]->setChecked(comOptAutoReferenz(1, -1));
    chkAutoRef[1]->setChecked(comOptAutoReferenz(2, -1));
    showSelectedTab();
}

// The options are stored one after another: when one call throws, those before it have already run
// and those after it have not. Pressing OK again passes all of them anew.
void comOptionenDialog::saveOptions() {
    // "125%" becomes "125", then 125, and is stored as 1.25. A conversion result of 0 counts as
    // 100, so a factor of 0 is not stored.
    QString scale = cbSkalierung->currentText();
    scale.chop(1);
    qint32 percent = CLngErrorless(scale);
    if (percent == 0) percent = 100;
    comOptScaleFactor(percent / 100.0);
    comOptStartWindow(qMax(0, cbStartfenster->currentIndex()));
    comOptFensterposition(optFensterPos[1]->isChecked() ? 1 : optFensterPos[2]->isChecked() ? 2 : 0);
    comOptListenMaximieren(chkMaximizeLists->isChecked() ? 1 : 0);
    comOptLandeskennzeichen(cbLand->currentText());
    autoBerufActive = comOptAutoReferenz(1, chkAutoRef[0]->isChecked() ? 1 : 0);
    autoNotizActive = comOptAutoReferenz(2, chkAutoRef[1]->isChecked() ? 1 : 0);
}

// The pages share one grid cell, so only the page of the current tab may be visible; with no
// current tab the index is -1 and both are hidden.
void comOptionenDialog::showSelectedTab() {
    for (int i = 0; i < tabControl.size(); ++i) {
        const bool selected = i == tbs->currentIndex();
        tabControl[i]->setVisible(selected);
        tabControl[i]->setEnabled(selected);
    }
}

// For an object that is no widget the cast gives a null pointer, which tabControl does not hold,
// so it is passed over. The press is not used up here: the base class still gets it and decides.
bool comOptionenDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && tabControl.contains(qobject_cast<QWidget*>(watched)))
        callHook(hooks().showEditPopup, "showEditPopup", this, static_cast<QMouseEvent*>(event));
    return comDialogForm::eventFilter(watched, event);
}

void comOptionenDialog::keyPressEvent(QKeyEvent* event) {
    if (tabStripKeyDown(tbs, event)) return;
    comDialogForm::keyPressEvent(event);
}

// The dialog lives only for this call; by the time execModal returns, OK has already stored the
// options.
void comOptShowDialog() {
    comOptionenDialog dialog(FindForm(QStringLiteral("kivMain")));
    execModal(&dialog);
}

} // namespace kivra
