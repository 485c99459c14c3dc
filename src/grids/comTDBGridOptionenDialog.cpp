/*
 * Builds the list settings window and handles its first page, from creating the controls to
 * writing the stored settings. The C++ constructor makes all three pages at once but leaves them
 * without settings; constructor() then notes the section and the recordset, which loadSettings()
 * needs to read by. Loading and saving each run through the general page, the rules and the
 * colours in turn. The pages are not independent: the box for alternating row colours stands on
 * the first page, but the colour page switches and locks it. Pressing Delete in a rule's field box
 * is caught here as well and empties that rule.
 */
#include "grids/comTDBGridOptionenDialog.h"

#include "common/comForms.h"
#include "grids/comTDBGridLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace kivra {

namespace {

// Both texts are UTF-8 literals with umlauts, so they have to be read with fromUtf8().
struct ToolbarButton {
    const char* caption;
    const char* tip;
};

// The position in this table is the position in the stored Toolbar mask: entry 2, "Filterbar", is
// the third character. Reordering the entries would give masks already stored another meaning.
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

// The box starts unticked, and loadGeneral() relies on that because most of its lines only ever
// tick. The name is read as Latin-1, so it should stay plain ASCII.
QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption, const QString& tip = {}) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    if (!tip.isEmpty()) c->setToolTip(tip);
    return c;
}

// Each entry carries its own index as item data, so "flach" is 0 and "3D" is 1.
QComboBox* dropDown(QWidget* parent, const QString& name, const QStringList& entries) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    for (int i = 0; i < entries.size(); ++i)
        c->addItem(entries[i], i);
    // Qt selects the first entry as soon as an empty box gets one, so the selection is taken away
    // after filling.
    c->setCurrentIndex(-1);
    return c;
}

} // namespace

// The order matters: makeTabPages() has to come before the build methods, which put their controls
// on tabControl[0] to [2].
comTDBGridOptionenDialog::comTDBGridOptionenDialog(QWidget* parent)
    : comGridSettingsDialog(parent, QStringLiteral("comTDBGridOptionenDialog"),
                            QStringLiteral("Listen-Einstellungen"), QStringLiteral("Farbe:2")) {
    auto* layout = new QVBoxLayout(this);
    // The window keeps the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    makeTabPages(layout, {QStringLiteral("Allgemein"), QStringLiteral("Zeilenmarkierungen"),
                          QStringLiteral("Farben")});
    buildGeneralPage(tabControl[0]);
    buildRulesPage(tabControl[1]);
    buildColoursPage(tabControl[2]);

    makeGridOkCancel(layout);

    // Both boxes are null until buildGeneralPage() has run, so they can be linked only now.
    linkGridLineBoxes(chkZeilenlinien, chkSpaltenlinien);
}

comTDBGridOptionenDialog::~comTDBGridOptionenDialog() = default;

// A null recordset is accepted: loadRules() then offers no field names but still shows the stored
// rules.
void comTDBGridOptionenDialog::constructor(const QString& rkey, const dao::RecordsetPtr& rs) {
    m_rkey = rkey;
    m_rs = rs;
}

void comTDBGridOptionenDialog::buildGeneralPage(QWidget* page) {
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Bezeichnung"), page), 0, 0);
    fldNAME = new QLineEdit(page);
    fldNAME->setObjectName(QStringLiteral("fldNAME"));
    // The name only shows which section is being edited; it takes no focus, and its lighter base
    // colour marks it as locked.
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
    // Three boxes to a line, starting at grid row 8 and column 1: box 7 lands in row 10, column 2.
    for (int k = 0; k < 8; ++k) {
        chkToolbar[static_cast<size_t>(k)] =
            checkBox(page, "", QString::fromUtf8(kToolbar[k].caption), QString::fromUtf8(kToolbar[k].tip));
        // The name holds the index and is built at run time, which is why checkBox() was given an
        // empty one.
        chkToolbar[static_cast<size_t>(k)]->setObjectName(QStringLiteral("chkToolbar(%1)").arg(k));
        grid->addWidget(chkToolbar[static_cast<size_t>(k)], 8 + k / 3, 1 + k % 3);
    }
    grid->setColumnStretch(3, 1);
    // Row 11 lies below the last toolbar line and takes the spare height, so the lines above stay
    // together.
    grid->setRowStretch(11, 1);
}

// Expects the controls as they were built. Boxes are mostly only ticked and the rule lists are
// appended to, so a second run would keep old ticks and double the entries.
void comTDBGridOptionenDialog::loadSettings() {
    showFirstTabPage();
    fldNAME->setText(m_rkey);
    loadGeneral();
    loadRules();
    loadColours();
}

void comTDBGridOptionenDialog::loadGeneral() {
    const auto yes = [this](const char* key, bool def) {
        return gridDialogSettingBool(m_rkey, QString::fromUtf8(key), def);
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

    // The setting is either a word or a mask of digits. "Mini" stands for the first five buttons,
    // "3D" and "flach" for all eight.
    QString mask = gridDialogSetting(m_rkey, QStringLiteral("Toolbar"), QStringLiteral("Mini"));
    if (mask == QLatin1String("Mini"))
        mask = QStringLiteral("11111000");
    else if (mask == QLatin1String("3D") || mask == QLatin1String("flach"))
        mask = QStringLiteral("11111111");
    // A short mask leaves the remaining buttons off: "101" ticks boxes 0 and 2 only. Any character
    // other than "1" counts as off.
    for (int k = 0; k < 8; ++k)
        chkToolbar[static_cast<size_t>(k)]->setChecked(k < mask.size() && mask[k] == QLatin1Char('1'));
}

void comTDBGridOptionenDialog::saveGeneral() {
    saveLook(fldLayout,
             {{"Rahmen", chkRahmen},
              {"Filterbar", chkFilterbar},
              {"Zeilenlinien", chkZeilenlinien},
              {"Spaltenlinien", chkSpaltenlinien},
              {"Zeilenfarben", chkZeilenfarben},
              {"Zeilenfarben abwechselnd", chkZeilenfarbenWechselnd},
              {"Zellenfarben", chkZellenfarben}},
             fldTooltips, chkMehrfachauswahl, chkScrollAutomatik);
    // Written as eight digits whatever form was read, so an untouched "Mini" goes back as
    // "11111000".
    QString mask;
    for (QCheckBox* box : chkToolbar)
        mask += box->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    m_store->GridSaveSetting(QStringLiteral("Toolbar"), mask);
}

void comTDBGridOptionenDialog::saveSettings() {
    saveGeneral();
    saveRules();
    saveColours();
}

// Sees the keys of the field boxes because buildRulesPage() installs this filter on them.
// Returning true keeps the Delete key from the box itself; everything else goes on to the base
// class.
bool comTDBGridOptionenDialog::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested first, as the cast is valid only for a key event.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        for (int row = 0; row < 9; ++row) {
            if (watched == fldFeld[static_cast<size_t>(row)]) {
                clearRule(row);
                return true;
            }
        }
    }
    return comGridSettingsDialog::eventFilter(watched, event);
}

} // namespace kivra
