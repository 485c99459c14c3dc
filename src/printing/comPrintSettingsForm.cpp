/*
 * Provides the controls for print settings, arranges them in a grid and fills them from a
 * PrintSettings value. The constructor only creates the controls; addSettingsRows then places the
 * settings from a given row on, and finishLayout adds the buttons below and fixes the window size.
 * Because placing is separate from creating, a form can put rows of its own above the settings.
 * showSettings needs only the controls, not the layout.
 */
#include "printing/comPrintSettingsForm.h"

#include "common/comForms.h"
#include "platform/controls/ControlProperties.h"
#include "printing/comPrinterOptionen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace kivra {

namespace {

// Returns the widget with its own type, so it can be created, named and assigned in a single
// expression.
template <typename W> W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* label(QWidget* parent, const QString& text, QWidget* buddy = nullptr) {
    auto* l = new QLabel(text, parent);
    if (buddy) l->setBuddy(buddy);
    return l;
}

QLineEdit* numberField(QWidget* parent, const char* name) {
    auto* f = named(new QLineEdit(parent), name);
    f->setFixedWidth(designPixels(700));
    return f;
}

QComboBox* nameBox(QWidget* parent, const char* name) {
    // Only an installed name can be chosen; a stored one that is not installed stays visible.
    auto* b = named(new QComboBox(parent), name);
    setClosedListCombo(b);
    b->setMinimumWidth(designPixels(3600));
    return b;
}

} // namespace

// Qt moves the focus with Tab in the order in which the controls are created, unless told
// otherwise. Reordering these lines therefore changes the keyboard path: the three sizes come
// first, then the three bold boxes, then the three underline boxes.
comPrintSettingsForm::comPrintSettingsForm(QWidget* parent, const QString& name)
    : comDialogForm(parent, name) {
    cbPrinter = nameBox(this, "cbPrinter");
    chkAuswahl =
        named(new QCheckBox(QStringLiteral("Ohne Druckerdialog sofort drucken"), this), "chkAuswahl");
    cbFont = nameBox(this, "cbFont");
    fldTitel = numberField(this, "fldTitel");
    fldCaption = numberField(this, "fldCaption");
    fldData = numberField(this, "fldData");
    chkFett1 = named(new QCheckBox(this), "chkFett1");
    chkFett2 = named(new QCheckBox(this), "chkFett2");
    chkFett3 = named(new QCheckBox(this), "chkFett3");
    chkUL1 = named(new QCheckBox(this), "chkUL1");
    chkUL2 = named(new QCheckBox(this), "chkUL2");
    chkUL3 = named(new QCheckBox(this), "chkUL3");
    fldZeilen = numberField(this, "fldZeilen");
    fldRandLinks = numberField(this, "fldRandLinks");
    fldRandOben = numberField(this, "fldRandOben");
    fldAbstand = numberField(this, "fldAbstand");
    optHoch = named(new QRadioButton(QStringLiteral("Hoch"), this), "optHoch");
    optQuer = named(new QRadioButton(QStringLiteral("Quer"), this), "optQuer");
    // The two buttons share a parent and so exclude each other; checking one here means a paper
    // format is selected even before showSettings runs.
    optHoch->setChecked(true);
    cmdOK = makeButton(
        "cmdOK", QStringLiteral("OK"), 1200, [this] { confirm(); }, Role::Default);
    cmdAbbrechen = makeButton("cmdAbbrechen", QStringLiteral("Abbrechen"), 1200, {}, Role::Cancel);
}

// The row is counted up in the last call of each grid line, so a control added to a line must go
// before that call. The count is not handed back: the settings take 11 rows with grouped margins
// and 12 without, so from row 0 the buttons belong in row 11 or 12 at the earliest.
void comPrintSettingsForm::addSettingsRows(QGridLayout* grid, int row, bool marginsGrouped) {
    grid->addWidget(label(this, QStringLiteral("Drucker"), cbPrinter), row, 0);
    grid->addWidget(cbPrinter, row++, 1, 1, 4);
    grid->addWidget(chkAuswahl, row++, 1, 1, 4);
    grid->addWidget(label(this, QStringLiteral("Schriftart"), cbFont), row, 0);
    grid->addWidget(cbFont, row++, 1, 1, 4);

    grid->addWidget(label(this, QStringLiteral("Schriftgrößen")), row, 0);
    grid->addWidget(label(this, QStringLiteral("fett")), row, 2, Qt::AlignHCenter);
    grid->addWidget(label(this, QStringLiteral("unterstr.")), row++, 3, Qt::AlignHCenter);
    // Each entry carries its own caption and controls, so the lines can be reordered here without
    // mixing up which box belongs to which size.
    const struct {
        QString caption;
        QLineEdit* size;
        QCheckBox* bold;
        QCheckBox* underline;
    } sizes[] = {{QStringLiteral("Titel"), fldTitel, chkFett1, chkUL1},
                 {QStringLiteral("Überschrift"), fldCaption, chkFett2, chkUL2},
                 {QStringLiteral("Datenzeilen"), fldData, chkFett3, chkUL3}};
    for (const auto& s : sizes) {
        auto* caption = label(this, s.caption, s.size);
        caption->setIndent(designPixels(240));
        grid->addWidget(caption, row, 0);
        grid->addWidget(s.size, row, 1);
        grid->addWidget(s.bold, row, 2, Qt::AlignHCenter);
        grid->addWidget(s.underline, row++, 3, Qt::AlignHCenter);
    }

    grid->addWidget(label(this, QStringLiteral("Zeilen pro Seite"), fldZeilen), row, 0);
    grid->addWidget(fldZeilen, row++, 1);
    // Grouped margins share one grid line through a layout of their own; otherwise they take two
    // lines and everything below moves down by one.
    if (marginsGrouped) {
        grid->addWidget(label(this, QStringLiteral("Ränder")), row, 0);
        auto* margins = new QHBoxLayout;
        margins->addWidget(label(this, QStringLiteral("links"), fldRandLinks));
        margins->addWidget(fldRandLinks);
        margins->addSpacing(designPixels(240));
        margins->addWidget(label(this, QStringLiteral("oben"), fldRandOben));
        margins->addWidget(fldRandOben);
        margins->addStretch();
        grid->addLayout(margins, row++, 1, 1, 4);
    } else {
        grid->addWidget(label(this, QStringLiteral("Rand links"), fldRandLinks), row, 0);
        grid->addWidget(fldRandLinks, row++, 1);
        grid->addWidget(label(this, QStringLiteral("Rand oben"), fldRandOben), row, 0);
        grid->addWidget(fldRandOben, row++, 1);
    }
    grid->addWidget(label(this, QStringLiteral("Abstand "), fldAbstand), row, 0);
    grid->addWidget(fldAbstand, row, 1);
    grid->addWidget(label(this, QStringLiteral("(zwischen Überschrift und Daten)")), row++, 2, 1, 3);

    grid->addWidget(label(this, QStringLiteral("Papierformat")), row, 0);
    auto* format = new QHBoxLayout;
    format->addWidget(optHoch);
    format->addWidget(optQuer);
    format->addStretch();
    grid->addLayout(format, row++, 1, 1, 4);
}

// The row must lie below the last settings row, or the buttons would overlap it. They span all
// five columns the settings use, and column 4 takes up spare width so that the narrow number
// fields stay together on the left.
void comPrintSettingsForm::finishLayout(QGridLayout* grid, int row) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdAbbrechen);
    grid->addLayout(buttons, row, 0, 1, 5);
    grid->setColumnStretch(4, 1);
    // The minimum height together with the bottom alignment leaves a gap between the settings and
    // the buttons.
    grid->setRowMinimumHeight(row, designPixels(600));
    // The alignment can be set only after addLayout, since the grid looks for the layout among its
    // own items.
    grid->setAlignment(buttons, Qt::AlignBottom);
    // The window is held at the size its contents ask for, so the user cannot resize it.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->setContentsMargins(designPixels(180), designPixels(180), designPixels(180), designPixels(180));
}

// Every control is overwritten, so calling this again leaves nothing of the earlier settings.
// Paper format 2 selects "Quer"; any other value, 0 included, selects "Hoch".
void comPrintSettingsForm::showSettings(const PrintSettings& s) {
    fillPrinterBox(cbPrinter, s.printerName);
    chkAuswahl->setChecked(s.printWithoutDialog);
    fillFontBox(cbFont, s.fontName);
    fldTitel->setText(QString::number(s.fontSizeTitle));
    fldCaption->setText(QString::number(s.fontSizeHeading));
    fldData->setText(QString::number(s.fontSizeData));
    // The digits 1, 2 and 3 stand for title, heading and data lines in both sets of boxes,
    // matching the pairs in addSettingsRows; the two places must change together.
    chkFett1->setChecked(s.boldTitle);
    chkFett2->setChecked(s.boldHeading);
    chkFett3->setChecked(s.boldData);
    chkUL1->setChecked(s.underlineTitle);
    chkUL2->setChecked(s.underlineHeading);
    chkUL3->setChecked(s.underlineData);
    fldZeilen->setText(QString::number(s.linesPerPage));
    fldRandLinks->setText(QString::number(s.marginLeft));
    fldRandOben->setText(QString::number(s.marginTop));
    fldAbstand->setText(QString::number(s.spacing));
    (s.paperFormat == 2 ? optQuer : optHoch)->setChecked(true);
}

} // namespace kivra
