/*
 * Common parts of the grid settings dialogs: a base dialog with buttons, tab pages, loading and
 * saving, some free helpers, and the pairs of colour fields. formLoad creates the settings store,
 * points it at the dialog's section and calls loadSettings; ok calls saveSettings and closes. So
 * the store exists only from formLoad on, and the buttons must be made before ok can run.
 * comGridColourLines keeps each pair of fields under a line number, and a line must be added
 * before it is loaded, painted or read.
 */
#include "grids/comGridDialogParts.h"

#include "common/comBusyCursor.h"
#include "common/comControls.h"
#include "common/comConvert.h"
#include "common/comForms.h"
#include "common/comHooks.h"
#include "common/comKeyRules.h"
#include "common/comOptionen.h"
#include "common/comRegistry.h"
#include "grids/comTDBGridLayout.h"
#include "shell_ui/comColor.h"
#include "shell_ui/comPictureHandling.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTabBar>

namespace kivra {

// Reads the section directly and not through the dialog's store, so it also works before formLoad
// has created that store.
QString gridDialogSetting(const QString& rkey, const QString& key, const QString& def) {
    return GetSetting(QCoreApplication::applicationName(), rkey, key, def);
}

bool gridDialogSettingBool(const QString& rkey, const QString& key, bool def) {
    return GetSettingBool(QCoreApplication::applicationName(), rkey, key, def);
}

comGridSettingsDialog::comGridSettingsDialog(QWidget* parent, const QString& name, const QString& title,
                                             const QString& kind)
    : comDialogForm(parent, name, kind) {
    setWindowTitle(title);
}

comGridSettingsDialog::~comGridSettingsDialog() = default;

// The stretch pushes OK and Abbrechen to the right, while the optional first widget stays on the
// left; a null one is left out.
void comGridSettingsDialog::makeGridOkCancel(QBoxLayout* layout, QWidget* first) {
    cmdOK = makeButton(
        "cmdOK", QStringLiteral("OK"), 1215, [this] { ok(); }, Role::Default);
    cmdCancel = makeButton(
        "cmdCancel", QStringLiteral("Abbrechen"), 1215, [this] { closeGridDialog(this, QDialog::Rejected); },
        Role::Cancel);
    auto* buttons = new QHBoxLayout;
    if (first) buttons->addWidget(first);
    buttons->addStretch();
    for (QPushButton* b : {cmdOK, cmdCancel}) {
        b->setProperty("tag", QStringLiteral("3"));
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
}

// The tab, the stacked page and the entry in tabControl of one caption share the same index;
// adding to one of them alone would show the wrong page.
void comGridSettingsDialog::makeTabPages(QBoxLayout* layout, const QStringList& captions) {
    tbsOptions = new QTabBar(this);
    tbsOptions->setObjectName(QStringLiteral("tbsOptions"));
    for (const QString& caption : captions) {
        const int i = tbsOptions->addTab(caption);
        tbsOptions->setTabData(i, caption);
    }
    tbsOptions->setExpanding(false);
    layout->addWidget(tbsOptions);
    // The page is looked up when a letter is pressed, not now: tabControl is still empty here.
    // value() gives null for an index of -1.
    focusPageOnTabLetter(tbsOptions, [this] { return tabControl.value(tbsOptions->currentIndex()); });
    pages = new QStackedWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    for (int i = 0; i < captions.size(); ++i) {
        auto* page = new QWidget(pages);
        page->setObjectName(QStringLiteral("tabControl(%1)").arg(i));
        pages->addWidget(page);
        tabControl.append(page);
    }
    layout->addWidget(pages);
    // Connected after the tabs were added, so the first tab becoming current does not reach it;
    // showFirstTabPage shows the first page instead.
    connect(tbsOptions, &QTabBar::currentChanged, this, [this] {
        pages->setCurrentIndex(tbsOptions->currentIndex());
        showGridTabPage(tbsOptions, tabControl);
    });
}

void comGridSettingsDialog::showFirstTabPage() {
    styleGridTabStrip(tbsOptions);
    tbsOptions->setCurrentIndex(0);
    // Selecting the tab that is already current sends no signal, so the page is switched and shown
    // here by hand.
    pages->setCurrentIndex(0);
    showGridTabPage(tbsOptions, tabControl);
}

// Needs the store and the texts read for the two combo boxes. Where a combo has no selection,
// numberOf hands back the text that was read, so an unknown value survives the saving.
void comGridSettingsDialog::saveLook(QComboBox* layout,
                                     std::initializer_list<std::pair<const char*, QCheckBox*>> boxes,
                                     QComboBox* tooltips, QCheckBox* multiple, QCheckBox* scroll) {
    m_store->GridSaveSetting(QStringLiteral("Erscheinung"), numberOf(layout, m_layoutRead));
    for (const auto& [key, box] : boxes)
        m_store->GridSetSetting(QString::fromUtf8(key), box->isChecked());
    m_store->GridSaveSetting(QStringLiteral("Zellentooltips"), numberOf(tooltips, m_tooltipsRead));
    m_store->GridSetSetting(QStringLiteral("Mehrfachauswahl"), multiple->isChecked());
    m_store->GridSetSetting(QStringLiteral("Scroll-Automatik"), scroll->isChecked());
}

void comGridSettingsDialog::formLoad() {
    m_store = std::make_unique<comTDBGridLayout>();
    m_store->setSection(m_rkey);
    loadSettings();
    // Stands until ok clears it, so closing the dialog in any other way counts as cancelled.
    m_canceled = true;
}

void comGridSettingsDialog::ok() {
    m_canceled = false;
    {
        comBusyCursor busy;
        // Both buttons are off while saving, so a second click cannot save again or cancel
        // halfway. They stay off because the dialog closes next.
        cmdOK->setEnabled(false);
        cmdCancel->setEnabled(false);
        saveSettings();
    }
    closeGridDialog(this, QDialog::Accepted);
}

// Returns the text as read, for numberOf to fall back on. A text that is no number, or a number
// without an entry, leaves the combo without a selection.
QString comGridSettingsDialog::selectNumber(QComboBox* combo, const char* key, const char* def) const {
    const QString read = gridDialogSetting(m_rkey, QString::fromUtf8(key), QString::fromUtf8(def));
    bool number = false;
    const int n = read.trimmed().toInt(&number);
    if (!number || !selectComboByItemData(combo, Variant::fromLong(n))) combo->setCurrentIndex(-1);
    return read;
}

// The position itself is the number, so the entries must stand in the order of their values from
// 0. If "7" was read and has no entry, the combo is at -1 and "7" is saved again.
QString comGridSettingsDialog::numberOf(const QComboBox* combo, const QString& read) {
    return combo->currentIndex() >= 0 ? QString::number(combo->currentIndex()) : read;
}

// A press on a page's free surface comes here too: the pages leave it to their window.
void comGridSettingsDialog::mousePressEvent(QMouseEvent* event) {
    gridDialogMousePress(this, event);
    comDialogForm::mousePressEvent(event);
}

void styleGridTabStrip(QTabBar* tabs) {
    tabs->setDocumentMode(comOptReiterModern(-1));
    // The window's gradient is a picture brush; the tabs draw on a plain surface of their own.
    QPalette plain = tabs->palette();
    plain.setBrush(QPalette::Window, QApplication::palette().window());
    plain.setBrush(QPalette::Button, QApplication::palette().button());
    tabs->setPalette(plain);
}

// With no current tab the index is -1, and all pages are hidden and disabled.
void showGridTabPage(QTabBar* tabs, const QList<QWidget*>& pages) {
    for (int n = 0; n < pages.size(); ++n) {
        const bool selected = n == tabs->currentIndex();
        pages[n]->setVisible(selected);
        pages[n]->setEnabled(selected);
    }
}

// Pending events are handled before and after hiding, so the windows behind can repaint before the
// caller goes on. done comes last and sets the result.
void closeGridDialog(QDialog* dialog, int result) {
    QCoreApplication::processEvents();
    dialog->hide();
    QCoreApplication::processEvents();
    dialog->done(result);
}

// Checking the rows box also checks the columns box and locks it; unchecking only unlocks it and
// leaves it checked. It acts on changes alone, so a rows box already checked when linked locks
// nothing.
void linkGridLineBoxes(QCheckBox* rows, QCheckBox* columns) {
    QObject::connect(rows, &QCheckBox::toggled, columns, [columns](bool on) {
        if (on) columns->setChecked(true);
        columns->setEnabled(!on);
    });
}

void gridDialogMousePress(QWidget* dialog, QMouseEvent* event) {
    callHook(hooks().showEditPopup, "showEditPopup", dialog, static_cast<const QMouseEvent*>(event));
}

// The comparison is exact and the first match counts. An unknown text is added at the end, so a
// stored value that is not offered still shows; an empty one clears the selection.
void selectOrAddEntry(QComboBox* combo, const QString& text) {
    if (text.isEmpty()) {
        combo->setCurrentIndex(-1);
        return;
    }
    int found = -1;
    for (int i = 0; i < combo->count() && found < 0; ++i)
        if (combo->itemText(i) == text) found = i;
    if (found < 0) {
        combo->addItem(text);
        found = combo->count() - 1;
    }
    combo->setCurrentIndex(found);
}

namespace {

// Fills on the left with white for a background and black for a text, then keeps the last six
// characters: "ab" gives "FFFFAB" or "0000AB", and "1234567" gives "234567". An empty text gives
// the full default.
QString completed(const QString& text, bool background) {
    return ((background ? QStringLiteral("FFFFFF") : QStringLiteral("000000")) + text.toUpper()).right(6);
}

QColor colourOf(const QString& hex) {
    const qint32 value = comColorFromHex(hex);
    return QColor(comColorRed(value), comColorGreen(value), comColorBlue(value));
}

} // namespace

// The owner is the Qt parent, which deletes this object, and also the window the colour dialog is
// opened for.
comGridColourLines::comGridColourLines(QWidget* owner) : QObject(owner), m_owner(owner) {}

// Returns the two fields through the reference parameters. The handlers capture the line number
// and look the line up when they run, so it must stay the key in m_lines.
void comGridColourLines::addLine(int i, QWidget* parent, QLineEdit*& colour, QLineEdit*& back) {
    Line line;
    line.colour = new QLineEdit(parent);
    line.colour->setObjectName(QStringLiteral("fldColor(%1)").arg(i));
    line.back = new QLineEdit(parent);
    line.back->setObjectName(QStringLiteral("fldBack(%1)").arg(i));
    // Typing keeps to hexadecimal digits; a stored code of other characters may still be edited.
    static const QRegularExpression hex(QStringLiteral("[0-9A-Fa-f]*"));
    for (const bool background : {false, true}) {
        QLineEdit* field = background ? line.back : line.colour;
        // The pattern also accepts an empty text, so leaving a cleared field still ends the
        // editing and validate fills in the default.
        field->setValidator(new QRegularExpressionValidator(hex, field));
        field->installEventFilter(this);
        connect(field, &QLineEdit::editingFinished, this, [this, i, background] { validate(i, background); });
        // textEdited comes from typing only, not from setText, so loading or completing a field
        // does not clear the mark of a blank background.
        if (background) connect(field, &QLineEdit::textEdited, this, [this, i] { m_lines[i].blank = false; });
    }
    m_lines.insert(i, line);
    colour = line.colour;
    back = line.back;
}

// A missing background shows as white but is remembered as blank, so that backStillBlank can tell
// it from a stored white. The sample is not recoloured here; that takes a call of paint.
void comGridColourLines::load(int i, const QString& back, const QString& colour) {
    Line& line = m_lines[i];
    line.blank = IsEmptyOrNull(back);
    line.back->setText(line.blank ? QStringLiteral("FFFFFF") : back);
    line.colour->setText(colour);
}

// The background field is the sample of the line: it shows both colours, while the text colour's
// own field keeps its look.
void comGridColourLines::paint(int i) {
    const Line& line = m_lines[i];
    QPalette palette = line.back->palette();
    palette.setColor(QPalette::Base, colourOf(line.back->text()));
    palette.setColor(QPalette::Text, colourOf(line.colour->text()));
    line.back->setPalette(palette);
}

void comGridColourLines::setBold(int i, bool on) {
    QFont font = m_lines[i].back->font();
    font.setBold(on);
    m_lines[i].back->setFont(font);
}

void comGridColourLines::setItalic(int i, bool on) {
    QFont font = m_lines[i].back->font();
    font.setItalic(on);
    m_lines[i].back->setFont(font);
}

// The line must have been added: for an unknown number value() gives a default line without
// fields.
QString comGridColourLines::back(int i) const {
    return m_lines.value(i).back->text();
}

QString comGridColourLines::colour(int i) const {
    return m_lines.value(i).colour->text();
}

// Both conditions are needed: a white that was typed or picked clears the mark and counts as a
// real colour, and a field that shows another text is no longer blank.
bool comGridColourLines::backStillBlank(int i) const {
    const Line line = m_lines.value(i);
    return line.blank && line.back->text() == QLatin1String("FFFFFF");
}

// Compares the texts, not the colours, so "ffffff" and "FFFFFF" differ until validate has put them
// in capitals.
bool comGridColourLines::sameColours(int i, int j) const {
    return back(i) == back(j) && colour(i) == colour(j);
}

void comGridColourLines::validate(int i, bool background) {
    // The colour dialog takes the focus from the field; that is no leaving of the field.
    if (m_picking) return;
    Line& line = m_lines[i];
    QLineEdit* field = background ? line.back : line.colour;
    const QString text = completed(field->text(), background);
    // The text is set only when completing changed it; the sample is repainted and the signal sent
    // in either case.
    if (text != field->text()) field->setText(text);
    paint(i);
    emit validated(i);
}

// Answers false when the dialog gives a negative value, and the field and its blank mark then stay
// as they were. An empty field opens the dialog at its default, white or black.
bool comGridColourLines::pick(int i, bool background) {
    Line& line = m_lines[i];
    QLineEdit* field = background ? line.back : line.colour;
    QString start = field->text();
    if (IsEmptyOrNull(start)) start = background ? QStringLiteral("FFFFFF") : QStringLiteral("000000");
    m_picking = true;
    const double chosen = ShowColorDlg(comColorFromHex(start), m_owner, false);
    // Has to be cleared as soon as the dialog returns; left on, validate would ignore all fields
    // from then on.
    m_picking = false;
    if (chosen < 0) return false;
    field->setText(comColorToHex(chosen));
    if (background) line.blank = false;
    paint(i);
    return true;
}

bool comGridColourLines::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (auto it = m_lines.begin(); it != m_lines.end(); ++it) {
            if (watched == it->back || watched == it->colour) {
                pick(it.key(), watched == it->back);
                // Answering true keeps the double click from the field, which would otherwise
                // select a word in it. Other events pass on unchanged.
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kivra
