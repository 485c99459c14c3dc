/*
 * Builds the dialog that edits a list's look, fills it from the list's settings section and writes
 * the choices back. The C++ constructor only creates and connects the widgets; the section arrives
 * through the method named constructor, which has to run before loadSettings reads from it. The
 * table kRows drives the three colour lines in building, loading and saving alike, so label,
 * setting key and defaults of a line stay together. The tick for alternating row colours depends
 * on whether the first two lines differ, and is kept in step both on loading and on each validated
 * colour.
 */
#include "grids/comTDBGridOptionen2Dialog.h"

#include "common/comForms.h"
#include "grids/comTDBGridLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivra {

namespace {

// The number i is at once the line's number in colourLines, the index into fldColor and fldBack,
// and the offset below the heading row. The fields back and colour are the defaults used when
// loading.
struct ColourRow {
    int i;
    const char* label;
    const char* key;
    const char* back;
    const char* colour;
};

const ColourRow kRows[3] = {
    {1, "Zeilenfarben 1. Zeile", "Zeile1:", "FFFFFF", "000000"},
    {2, "Zeilenfarben 2. Zeile", "Zeile2:", "F3F3EB", "000000"},
    {3, "markierte Zeilen", "MarkierteZeile:", "", "FFFFFF"},
};

// The colon is already part of row.key: the first row with "Hintergrund" gives
// "Zeile1:Hintergrund".
QString key(const ColourRow& row, const char* part) {
    return QString::fromUtf8(row.key) + QString::fromUtf8(part);
}

} // namespace

comTDBGridOptionen2Dialog::comTDBGridOptionen2Dialog(QWidget* parent)
    : comGridSettingsDialog(parent, QStringLiteral("comTDBGridOptionen2Dialog"),
                            QStringLiteral("Listen-Einstellungen"), QStringLiteral("Farbe:2  6960 x 5700")) {
    auto* layout = new QVBoxLayout(this);
    // Ties the dialog to the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    const auto check = [this](const char* name, const char* caption, const char* tip = nullptr) {
        auto* c = new QCheckBox(QString::fromUtf8(caption), this);
        c->setObjectName(QString::fromLatin1(name));
        if (tip) c->setToolTip(QString::fromUtf8(tip));
        return c;
    };
    // Each entry carries its position as its number, so the order of the texts matters: "flach" is
    // 0 and "3D" is 1. Inserting an entry in the middle would shift the numbers after it.
    const auto dropDown = [this](const char* name, const QStringList& entries) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        for (int i = 0; i < entries.size(); ++i)
            c->addItem(entries[i], i);
        // Qt selects the first entry when it is added to an empty box; this undoes that, so
        // nothing appears chosen before loadSettings.
        c->setCurrentIndex(-1);
        return c;
    };
    grid->addWidget(new QLabel(QStringLiteral("Erscheinung"), this), 0, 0);
    fldLayout = dropDown("fldLayout", {QStringLiteral("flach"), QStringLiteral("3D")});
    grid->addWidget(fldLayout, 0, 1);
    chkRahmen = check("chkRahmen", "mit Rahmen");
    grid->addWidget(chkRahmen, 0, 2);
    chkToolbar = check("chkToolbar", "mit Toolbar");
    grid->addWidget(chkToolbar, 0, 3);
    chkZeilenlinien = check("chkZeilenlinien", "Zeilenlinien anzeigen");
    grid->addWidget(chkZeilenlinien, 1, 1);
    chkSpaltenlinien = check("chkSpaltenlinien", "Spaltenlinien anzeigen");
    grid->addWidget(chkSpaltenlinien, 1, 2, 1, 2);
    chkZeilenfarbenWechselnd = check("chkZeilenfarbenWechselnd", "Zeilenfarben abwechselnd");
    grid->addWidget(chkZeilenfarbenWechselnd, 2, 1);
    chkZellenfarben = check("chkZellenfarben", "mit Zellenfarben");
    grid->addWidget(chkZellenfarben, 2, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Zellentooltips"), this), 3, 0);
    fldTooltips = dropDown("fldTooltips", {QStringLiteral("nein"), QStringLiteral("ja (in der Zelle)"),
                                           QStringLiteral("ja (PopUp)")});
    grid->addWidget(fldTooltips, 3, 1);
    chkMehrfachauswahl = check("chkMehrfachauswahl", "Mehrfachauswahl erlauben",
                               "In der Liste können mehrere Datensätze markiert werden.");
    grid->addWidget(chkMehrfachauswahl, 4, 1, 1, 3);
    chkScrollAutomatik = check("chkScrollAutomatik", "Scroll-Automatik einschalten",
                               "Beim Ziehen mit der Maus (Scrollen) wird die Liste sofort aktualisiert.");
    grid->addWidget(chkScrollAutomatik, 5, 1, 1, 3);

    colourLines = new comGridColourLines(this);
    grid->addWidget(new QLabel(QStringLiteral("Schriftfarbe"), this), 6, 1);
    grid->addWidget(new QLabel(QStringLiteral("Hintergrund"), this), 6, 2, 1, 2);
    for (const ColourRow& row : kRows) {
        const int line = 6 + row.i;
        grid->addWidget(new QLabel(QString::fromUtf8(row.label), this), line, 0);
        // Has to come before the uses of fldColor and fldBack below, since it supplies the widgets
        // for both.
        colourLines->addLine(row.i, this, fldColor[static_cast<size_t>(row.i)],
                             fldBack[static_cast<size_t>(row.i)]);
        fldBack[static_cast<size_t>(row.i)]->setMinimumWidth(designPixels(2200));
        grid->addWidget(fldColor[static_cast<size_t>(row.i)], line, 1);
        grid->addWidget(fldBack[static_cast<size_t>(row.i)], line, 2, 1, 2);
    }

    makeGridOkCancel(layout);

    linkGridLineBoxes(chkZeilenlinien, chkSpaltenlinien);
    connect(colourLines, &comGridColourLines::validated, this, [this](int i) {
        if (i != 1 && i != 2) return;
        const bool same = colourLines->sameColours(1, 2);
        chkZeilenfarbenWechselnd->setChecked(!same);
        chkZeilenfarbenWechselnd->setEnabled(!same);
    });
}

comTDBGridOptionen2Dialog::~comTDBGridOptionen2Dialog() = default;

// An ordinary method despite its name. It only remembers its arguments and touches no widget, so
// loadSettings must follow to show the section's values.
void comTDBGridOptionen2Dialog::constructor(const QString& rkey, const dao::RecordsetPtr& rs) {
    m_rkey = rkey;
    m_rs = rs;
}

void comTDBGridOptionen2Dialog::loadSettings() {
    // Only ever sets a tick and never clears one, so it relies on the boxes starting out unticked.
    // The default passed is true, so a setting that was never stored shows as ticked.
    const auto tick = [this](QCheckBox* box, const char* name) {
        if (gridDialogSettingBool(m_rkey, QString::fromUtf8(name), true)) box->setChecked(true);
    };
    m_layoutRead = selectNumber(fldLayout, "Erscheinung", "0");
    tick(chkRahmen, "Rahmen");
    tick(chkToolbar, "Toolbar");
    tick(chkZeilenlinien, "Zeilenlinien");
    tick(chkSpaltenlinien, "Spaltenlinien");
    tick(chkZeilenfarbenWechselnd, "Zeilenfarben abwechselnd");
    tick(chkZellenfarben, "Zellenfarben");
    // The default "1" stands for "ja (in der Zelle)", the second entry of the drop-down.
    m_tooltipsRead = selectNumber(fldTooltips, "Zellentooltips", "1");
    tick(chkMehrfachauswahl, "Mehrfachauswahl");
    tick(chkScrollAutomatik, "Scroll-Automatik");
    for (const ColourRow& row : kRows) {
        colourLines->load(row.i,
                          gridDialogSetting(m_rkey, key(row, "Hintergrund"), QString::fromUtf8(row.back)),
                          gridDialogSetting(m_rkey, key(row, "Schriftfarbe"), QString::fromUtf8(row.colour)));
        if (row.i == 2 && colourLines->sameColours(1, 2)) chkZeilenfarbenWechselnd->setEnabled(false);
    }
    // A separate pass, so painting starts only when all three lines hold their colours.
    for (const ColourRow& row : kRows)
        colourLines->paint(row.i);
}

// The key names must match those in loadSettings, otherwise a choice would be stored under a key
// the dialog does not read again.
void comTDBGridOptionen2Dialog::saveSettings() {
    saveLook(fldLayout,
             {{"Rahmen", chkRahmen},
              {"Toolbar", chkToolbar},
              {"Zeilenlinien", chkZeilenlinien},
              {"Spaltenlinien", chkSpaltenlinien},
              {"Zeilenfarben abwechselnd", chkZeilenfarbenWechselnd},
              {"Zellenfarben", chkZellenfarben}},
             fldTooltips, chkMehrfachauswahl, chkScrollAutomatik);
    for (const ColourRow& row : kRows) {
        QString back = colourLines->back(row.i);
        if (colourLines->backStillBlank(row.i) || (row.i == 3 && back == colourLines->colour(3)))
            back.clear(); // no background of its own
        m_store->GridSaveSetting(key(row, "Hintergrund"), back);
        m_store->GridSaveSetting(key(row, "Schriftfarbe"), colourLines->colour(row.i));
    }
}

} // namespace kivra
