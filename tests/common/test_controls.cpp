/*
 * Checks the helpers that act on tab strips, combo boxes and text boxes, through real Qt widgets
 * that are never shown. Keys move the tab selection and report whether they were used, tab images
 * are set and read back, combo items are sought by text, prefix or item data, and text boxes are
 * switched off and on or selected whole. The combo tests share one filler, whose item data follow
 * from the item's place.
 */
#include "common/comControls.h"

#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace kivra;

namespace {
// Item data are 10, 20, 30 and so on by place, so a search by data can't succeed by mistaking an
// index for a value. Clearing first lets one combo box serve several cases.
void fill(QComboBox& combo, const QStringList& items) {
    combo.clear();
    for (qsizetype i = 0; i < items.size(); ++i)
        combo.addItem(items[i], static_cast<int>(10 * (i + 1)));
}
} // namespace

TEST(TabStrip, AltArrowsHomeAndEndMoveTheSelection) {
    QTabWidget tabs;
    for (const char* name : {"Allgemein", "Familie", "Notizen"})
        tabs.addTab(new QWidget, QString::fromLatin1(name));
    // Key 39 goes one tab on and 37 one back, both round the ends: from 2 to 0, from 0 to 2. Key
    // 36 goes to the first tab and 35 to the last. A shift of 4 must stand alone; with 0, 5 or 6
    // the key is unused and the selection stays.
    const struct {
        int from, key, shift;
        bool used;
        int to;
    } cases[] = {
        {2, 39, 4, true, 0},  {0, 39, 4, true, 1},  {0, 37, 4, true, 2},  {2, 37, 4, true, 1},
        {1, 36, 4, true, 0},  {1, 35, 4, true, 2},  {0, 36, 4, true, 0}, // Home on the first: used
        {2, 39, 0, false, 2}, {2, 39, 5, false, 2}, {2, 39, 6, false, 2}, {1, 40, 4, false, 1},
    };
    for (const auto& c : cases) {
        tabs.setCurrentIndex(c.from);
        EXPECT_EQ(tabStripKeyDown(&tabs, c.key, c.shift), c.used) << c.from << "/" << c.key << "/" << c.shift;
        EXPECT_EQ(tabs.currentIndex(), c.to) << c.from << "/" << c.key << "/" << c.shift;
    }
    QTabBar bar;
    bar.addTab(QStringLiteral("a"));
    bar.addTab(QStringLiteral("b"));
    const QKeyEvent altRight(QEvent::KeyPress, Qt::Key_Right, Qt::AltModifier);
    const QKeyEvent ctrlAltRight(QEvent::KeyPress, Qt::Key_Right, Qt::AltModifier | Qt::ControlModifier);
    // The refused key comes first, while tab 0 is current, so that index 1 at the end can only
    // come from the Alt+Right after it.
    EXPECT_FALSE(tabStripKeyDown(&bar, &ctrlAltRight));
    EXPECT_TRUE(tabStripKeyDown(&bar, &altRight));
    EXPECT_EQ(bar.currentIndex(), 1);
}

TEST(TabStrip, TabImagesByNumberOrKey) {
    QTabWidget tabs;
    QPixmap red(8, 8), blue(8, 8);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    tabs.setProperty("imageList", QVariantList{QIcon(red), QIcon(blue)});
    auto* notes = new QWidget;
    notes->setObjectName(QStringLiteral("tabNotizen"));
    tabs.addTab(new QWidget, QStringLiteral("Allgemein"));
    tabs.addTab(notes, QStringLiteral("Notizen"));
    // A tab is named by its number, counted from 1, or by the object name of its page. The tab
    // "tabNotizen" is therefore number 2 here, though Qt has it at index 1; images count from 1 as
    // well.
    setTabImage(&tabs, QStringLiteral("tabNotizen"), 2);
    setTabImage(&tabs, 1, 1);
    EXPECT_EQ(tabImage(&tabs, 2), 2);
    EXPECT_EQ(tabImage(&tabs, QStringLiteral("tabNotizen")), 2);
    EXPECT_EQ(tabImage(&tabs, 1), 1);
    EXPECT_FALSE(tabs.tabIcon(1).isNull());
    setTabImage(&tabs, 3, 1); // no such tab: nothing
    setTabImage(&tabs, QStringLiteral("fehlt"), 1);
    EXPECT_EQ(tabImage(&tabs, 2), 2);
}

TEST(Combo, SelectByTextPrefixAndRelaxed) {
    QComboBox combo;
    // The prefix is the number of leading characters that are enough for a match, and 0 asks for
    // the whole text. With 4, "Meiers" is compared as "Meie", which "Meier" at index 0 already
    // meets, so the closer "Meiersen" isn't reached.
    const struct {
        QStringList items;
        QString text;
        bool relaxed;
        int prefix;
        int selected; // -1: nothing selected and false
    } cases[] = {
        {{"Meier", "Meiersen"}, "Meiers", false, 4, 0}, // the earlier prefix match wins
        {{"Meiersen", "Meier"}, "Meier", false, 0, 1},  // exact
        {{"Meier", "Meiersen"}, " meier ", true, 0, 0}, // relaxed: blanks and case
        {{"Meier", "Meiersen"}, " meier ", false, 0, -1}, {{"Meier", "Meiersen"}, "Meiers", false, 0, -1},
        {{"Bonn", "Berlin"}, "Be", false, 2, 1},
    };
    for (const auto& c : cases) {
        fill(combo, c.items);
        combo.setCurrentIndex(-1);
        EXPECT_EQ(selectComboByText(&combo, c.text, c.relaxed, static_cast<qint16>(c.prefix)),
                  c.selected >= 0)
            << c.text.toStdString();
        EXPECT_EQ(combo.currentIndex(), c.selected) << c.text.toStdString();
    }
}

TEST(Combo, AutoCompleteAndItemData) {
    QComboBox combo;
    combo.setEditable(true);
    fill(combo, {"Bonn", "Berlin", "Bern"});
    // Berlin and Bern both begin with the typed letters; the first in the list wins, and case
    // doesn't count.
    combo.setEditText(QStringLiteral("be"));
    EXPECT_TRUE(autoCompleteCombo(&combo));
    EXPECT_EQ(combo.currentIndex(), 1);
    combo.setEditText(QString());
    EXPECT_FALSE(autoCompleteCombo(&combo));
    combo.setEditText(QStringLiteral("x"));
    EXPECT_FALSE(autoCompleteCombo(&combo));

    combo.setCurrentIndex(0);
    EXPECT_TRUE(selectComboByItemData(&combo, 30));
    EXPECT_EQ(combo.currentIndex(), 2);
    // The text "20" finds the number 20, so data are compared by value across types.
    EXPECT_TRUE(selectComboByItemData(&combo, QStringLiteral("20")));
    EXPECT_EQ(combo.currentIndex(), 1);
    // A search that fails, for an unknown value or for Null, returns false and leaves the
    // selection where it was.
    EXPECT_FALSE(selectComboByItemData(&combo, 99));
    EXPECT_FALSE(selectComboByItemData(&combo, Variant::null()));
    EXPECT_EQ(combo.currentIndex(), 1);
}

TEST(TextBoxes, ToggleAndSelectAll) {
    QLineEdit edit(QStringLiteral("Meier"));
    toggleTextBox(&edit);
    EXPECT_FALSE(edit.isEnabled());
    EXPECT_EQ(edit.palette().color(QPalette::Disabled, QPalette::Base),
              QApplication::palette().color(QPalette::Midlight));
    toggleTextBox(&edit);
    EXPECT_TRUE(edit.isEnabled());
    EXPECT_EQ(edit.palette().color(QPalette::Active, QPalette::Base),
              QApplication::palette().color(QPalette::Base));

    selectAllText(&edit);
    EXPECT_EQ(edit.selectedText(), QStringLiteral("Meier"));
    QTextEdit text;
    text.setPlainText(QStringLiteral("zwei\nZeilen"));
    selectAllText(&text);
    // Four letters, one line break and six letters make 11: the break counts as one character of
    // the selection.
    EXPECT_EQ(text.textCursor().selectedText().size(), 11);
    selectAllText(nullptr); // no control: nothing happens
}
