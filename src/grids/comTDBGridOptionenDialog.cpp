#include "grids/comTDBGridOptionenDialog.h"

#include "common/comBusyCursor.h"
#include "common/comControls.h"
#include "common/comNurDeutsch.h"
#include "common/comOptionen.h"
#include "grids/comGridDialogParts.h"
#include "grids/comTDBGridLayout.h"
#include "shell_ui/comFormResizeController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace kivra {

namespace {

struct ToolbarButton {
    const char* caption;
    const char* tip;
};

const ToolbarButton kToolbar[8] = {
    {"alles Markieren", "Markiert alle Datensätze."},
    {"Zeilenfarben", "Schaltet die Zeilenfarben aus bzw. wieder ein."},
    {"Filterbar", "Schaltet die Filterbar ein bzw. wieder aus."},
    {"Filter entfernen", "Entfernt einen eingestellten Filter."},
    {"Druckliste", "Druckt die markierten Datensätze."},
    {"Standard-Bericht", "Erstellt einen Standard-Bericht (HTML-Liste) mit den markierten Datensätzen."},
    {"Spaltenbreiten", "Optimiert die Spaltenbreiten."},
    {"Grundeinstellung", "Setzt die Listeneinstellungen in den Auslieferungszustand."},
};

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption, const QString& tip = {}) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    if (!tip.isEmpty()) c->setToolTip(tip);
    return c;
}

QComboBox* dropDown(QWidget* parent, const QString& name, const QStringList& entries) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    for (int i = 0; i < entries.size(); ++i)
        c->addItem(entries[i], i);
    c->setCurrentIndex(-1);
    return c;
}

} // namespace

comTDBGridOptionenDialog::comTDBGridOptionenDialog(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("comTDBGridOptionenDialog"));
    setWindowTitle(QStringLiteral("Listen-Einstellungen"));
    setFormTag(this, QStringLiteral("Farbe:2"));
    registerForm(this);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    tbsOptions = new QTabBar(this);
    tbsOptions->setObjectName(QStringLiteral("tbsOptions"));
    for (const char* caption : {"Allgemein", "Zeilenmarkierungen", "Farben"}) {
        const int i = tbsOptions->addTab(QString::fromUtf8(caption));
        tbsOptions->setTabData(i, QString::fromUtf8(caption));
    }
    tbsOptions->setExpanding(false);
    layout->addWidget(tbsOptions);
    pages = new QStackedWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget(pages);
        page->setObjectName(QStringLiteral("tabControl(%1)").arg(i));
        pages->addWidget(page);
        tabControl.append(page);
    }
    buildGeneralPage(tabControl[0]);
    buildRulesPage(tabControl[1]);
    buildColoursPage(tabControl[2]);
    layout->addWidget(pages);

    cmdOK = gridDialogButton(this, QStringLiteral("cmdOK"), QStringLiteral("OK"));
    cmdOK->setDefault(true);
    cmdCancel = gridDialogButton(this, QStringLiteral("cmdCancel"), QStringLiteral("Abbrechen"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {cmdOK, cmdCancel}) {
        b->setMinimumSize(designPixels(1215), designPixels(375));
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    connect(tbsOptions, &QTabBar::currentChanged, this, [this] {
        pages->setCurrentIndex(tbsOptions->currentIndex());
        showGridTabPage(tbsOptions, tabControl);
    });
    connect(chkZeilenlinien, &QCheckBox::toggled, this, [this](bool on) {
        if (on) chkSpaltenlinien->setChecked(true);
        chkSpaltenlinien->setEnabled(!on);
    });
    connect(cmdOK, &QPushButton::clicked, this, &comTDBGridOptionenDialog::ok);
    connect(cmdCancel, &QPushButton::clicked, this, [this] { closeGridDialog(this, QDialog::Rejected); });
}

comTDBGridOptionenDialog::~comTDBGridOptionenDialog() = default;

void comTDBGridOptionenDialog::constructor(const QString& rkey, const dao::RecordsetPtr& rs) {
    m_rkey = rkey;
    m_rs = rs;
}

void comTDBGridOptionenDialog::buildGeneralPage(QWidget* page) {
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Bezeichnung"), page), 0, 0);
    fldNAME = new QLineEdit(page);
    fldNAME->setObjectName(QStringLiteral("fldNAME"));
    fldNAME->setReadOnly(true);
    fldNAME->setFocusPolicy(Qt::NoFocus);
    QPalette locked = fldNAME->palette();
    locked.setColor(QPalette::Base, locked.color(QPalette::Light));
    fldNAME->setPalette(locked);
    grid->addWidget(fldNAME, 0, 1, 1, 3);

    grid->addWidget(new QLabel(QStringLiteral("Erscheinung"), page), 1, 0);
    fldLayout = dropDown(page, QStringLiteral("fldLayout"), {QStringLiteral("flach"), QStringLiteral("3D")});
    grid->addWidget(fldLayout, 1, 1);
    chkRahmen = checkBox(page, "chkRahmen", QStringLiteral("mit Rahmen"));
    grid->addWidget(chkRahmen, 1, 2);
    chkFilterbar = checkBox(page, "chkFilterbar", QStringLiteral("mit Filterbar"));
    grid->addWidget(chkFilterbar, 1, 3);

    chkZeilenlinien = checkBox(page, "chkZeilenlinien", QStringLiteral("Zeilenlinien anzeigen"));
    grid->addWidget(chkZeilenlinien, 2, 1);
    chkSpaltenlinien = checkBox(page, "chkSpaltenlinien", QStringLiteral("Spaltenlinien anzeigen"));
    grid->addWidget(chkSpaltenlinien, 2, 2, 1, 2);
    chkZeilenfarben = checkBox(page, "chkZeilenfarben", QStringLiteral("mit Zeilenfarben"));
    grid->addWidget(chkZeilenfarben, 3, 1);
    chkZellenfarben = checkBox(page, "chkZellenfarben", QStringLiteral("mit Zellenfarben"));
    grid->addWidget(chkZellenfarben, 3, 2, 1, 2);
    chkZeilenfarbenWechselnd =
        checkBox(page, "chkZeilenfarbenWechselnd", QStringLiteral("Zeilenfarben abwechselnd"));
    grid->addWidget(chkZeilenfarbenWechselnd, 4, 1, 1, 3);

    grid->addWidget(new QLabel(QStringLiteral("Zellentooltips"), page), 5, 0);
    fldTooltips =
        dropDown(page, QStringLiteral("fldTooltips"),
                 {QStringLiteral("nein"), QStringLiteral("ja (in der Zelle)"), QStringLiteral("ja (PopUp)")});
    grid->addWidget(fldTooltips, 5, 1);
    chkMehrfachauswahl = checkBox(page, "chkMehrfachauswahl", QStringLiteral("Mehrfachauswahl erlauben"),
                                  QStringLiteral("In der Liste können mehrere Datensätze markiert werden."));
    grid->addWidget(chkMehrfachauswahl, 6, 1, 1, 3);
    chkScrollAutomatik =
        checkBox(page, "chkScrollAutomatik", QStringLiteral("Scroll-Automatik einschalten"),
                 QStringLiteral("Beim Ziehen mit der Maus (Scrollen) wird die Liste sofort aktualisiert."));
    grid->addWidget(chkScrollAutomatik, 7, 1, 1, 3);

    auto* toolbarLabel = new QLabel(QStringLiteral("Toolbar"), page);
    grid->addWidget(toolbarLabel, 8, 0, Qt::AlignTop);
    for (int k = 0; k < 8; ++k) {
        chkToolbar[static_cast<size_t>(k)] =
            checkBox(page, "", QString::fromUtf8(kToolbar[k].caption), QString::fromUtf8(kToolbar[k].tip));
        chkToolbar[static_cast<size_t>(k)]->setObjectName(QStringLiteral("chkToolbar(%1)").arg(k));
        grid->addWidget(chkToolbar[static_cast<size_t>(k)], 8 + k / 3, 1 + k % 3);
    }
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(11, 1);
}

void comTDBGridOptionenDialog::setVisible(bool visible) {
    m_firstShow.run(visible, [this] { formLoad(); });
    QDialog::setVisible(visible);
}

void comTDBGridOptionenDialog::formLoad() {
    m_store = std::make_unique<comTDBGridLayout>();
    m_store->setSection(m_rkey);
    auto* resizer = new comFormResizeController(this);
    resizer->loadInitialValues(this, nullptr, comOptScaleFactor(-1), true);
    styleGridTabStrip(tbsOptions);
    tbsOptions->setCurrentIndex(0);
    pages->setCurrentIndex(0);
    showGridTabPage(tbsOptions, tabControl);
    fldNAME->setText(m_rkey);
    loadGeneral();
    loadRules();
    loadColours();
    m_canceled = true;
    comSetLocals(this, true);
}

void comTDBGridOptionenDialog::loadGeneral() {
    const auto yes = [this](const char* key, bool def) {
        return gridDialogSettingBool(m_rkey, QString::fromUtf8(key), def);
    };
    // A stored number no entry has selects nothing; OK then gives back what was read.
    const auto selectNumber = [this](QComboBox* combo, const char* key, const char* def) {
        const QString read = gridDialogSetting(m_rkey, QString::fromUtf8(key), QString::fromUtf8(def));
        bool number = false;
        const int n = read.trimmed().toInt(&number);
        if (!number || !selectComboByItemData(combo, Variant::fromLong(n))) combo->setCurrentIndex(-1);
        return read;
    };
    m_layoutRead = selectNumber(fldLayout, "Erscheinung", "0");
    if (yes("Rahmen", true)) chkRahmen->setChecked(true);
    if (yes("Filterbar", false)) chkFilterbar->setChecked(true);
    if (yes("Zeilenlinien", true)) chkZeilenlinien->setChecked(true);
    if (yes("Spaltenlinien", true)) chkSpaltenlinien->setChecked(true);
    if (yes("Zeilenfarben", true)) chkZeilenfarben->setChecked(true);
    if (yes("Zellenfarben", true)) chkZellenfarben->setChecked(true);
    if (yes("Zeilenfarben abwechselnd", true)) chkZeilenfarbenWechselnd->setChecked(true);
    m_tooltipsRead = selectNumber(fldTooltips, "Zellentooltips", "1");
    if (yes("Mehrfachauswahl", true)) chkMehrfachauswahl->setChecked(true);
    if (yes("Scroll-Automatik", true)) chkScrollAutomatik->setChecked(true);

    QString mask = gridDialogSetting(m_rkey, QStringLiteral("Toolbar"), QStringLiteral("Mini"));
    if (mask == QLatin1String("Mini"))
        mask = QStringLiteral("11111000");
    else if (mask == QLatin1String("3D") || mask == QLatin1String("flach"))
        mask = QStringLiteral("11111111");
    for (int k = 0; k < 8; ++k)
        chkToolbar[static_cast<size_t>(k)]->setChecked(k < mask.size() && mask[k] == QLatin1Char('1'));
}

void comTDBGridOptionenDialog::saveGeneral() {
    const auto number = [](QComboBox* combo, const QString& read) {
        return combo->currentIndex() >= 0 ? QString::number(combo->currentIndex()) : read;
    };
    m_store->GridSaveSetting(QStringLiteral("Erscheinung"), number(fldLayout, m_layoutRead));
    const std::pair<const char*, QCheckBox*> boxes[] = {
        {"Rahmen", chkRahmen},
        {"Filterbar", chkFilterbar},
        {"Zeilenlinien", chkZeilenlinien},
        {"Spaltenlinien", chkSpaltenlinien},
        {"Zeilenfarben", chkZeilenfarben},
        {"Zeilenfarben abwechselnd", chkZeilenfarbenWechselnd},
        {"Zellenfarben", chkZellenfarben},
    };
    for (const auto& [key, box] : boxes)
        m_store->GridSetSetting(QString::fromUtf8(key), box->isChecked());
    m_store->GridSaveSetting(QStringLiteral("Zellentooltips"), number(fldTooltips, m_tooltipsRead));
    m_store->GridSetSetting(QStringLiteral("Mehrfachauswahl"), chkMehrfachauswahl->isChecked());
    m_store->GridSetSetting(QStringLiteral("Scroll-Automatik"), chkScrollAutomatik->isChecked());
    QString mask;
    for (QCheckBox* box : chkToolbar)
        mask += box->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    m_store->GridSaveSetting(QStringLiteral("Toolbar"), mask);
}

void comTDBGridOptionenDialog::ok() {
    m_canceled = false;
    {
        comBusyCursor busy;
        cmdOK->setEnabled(false);
        cmdCancel->setEnabled(false);
        saveGeneral();
        saveRules();
        saveColours();
    }
    closeGridDialog(this, QDialog::Accepted);
}

bool comTDBGridOptionenDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        for (int row = 0; row < 9; ++row) {
            if (watched == fldFeld[static_cast<size_t>(row)]) {
                clearRule(row);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// A press on a page's free surface comes here too: the pages leave it to their window.
void comTDBGridOptionenDialog::mousePressEvent(QMouseEvent* event) {
    gridDialogMousePress(this, event);
    QDialog::mousePressEvent(event);
}

} // namespace kivra
