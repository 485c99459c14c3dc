// The underlined letters: Alt with a letter that the frame's menu bar and the window the user
// works in both underline goes to the window; a letter in a menu passes over entries switched off.

#include "MainWindowFixture.h"

#include "common/comKeyRules.h"
#include "shell/kivMain.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

using namespace kivra;

namespace {

class Mnemonics : public test::MainWindowFixture {
protected:
    // A window inside the frame with a button, a labelled field, a tab strip and a plain field.
    QWidget* showSheet() {
        auto* sheet = new test::TestChild(QStringLiteral("Testfenster"));
        auto* layout = new QVBoxLayout(sheet);
        apply = new QPushButton(QStringLiteral("Ü&bernehmen"), sheet);
        auto* label = new QLabel(QStringLiteral("&Datum"), sheet);
        date = new QLineEdit(sheet);
        label->setBuddy(date);
        tabs = new QTabBar(sheet);
        tabs->addTab(QStringLiteral("&Eigenschaften"));
        tabs->addTab(QStringLiteral("&Hinweise"));
        field = new QLineEdit(sheet);
        for (QWidget* w : std::initializer_list<QWidget*>{apply, label, date, tabs, field})
            layout->addWidget(w);
        main->showChildForm(sheet);
        QApplication::setActiveWindow(main);
        EXPECT_TRUE(QTest::qWaitForWindowActive(main));
        field->setFocus();
        return sheet;
    }
    QPushButton* apply = nullptr;
    QLineEdit* date = nullptr;
    QTabBar* tabs = nullptr;
    QLineEdit* field = nullptr;
};

} // namespace

TEST_F(Mnemonics, ALetterTheMenuBarSharesGoesToTheWindowTheUserWorksIn) {
    showSheet();
    int applied = 0;
    QObject::connect(apply, &QPushButton::clicked, [&] { ++applied; });
    struct Case {
        Qt::Key key;
        std::function<bool()> done;
    };
    const Case cases[] = {
        {Qt::Key_B, [&] { return applied == 1; }},                        // "Bearbeiten" in the menu bar
        {Qt::Key_D, [&] { return QApplication::focusWidget() == date; }}, // "Datei"
        {Qt::Key_H, [&] { return tabs->currentIndex() == 1; }},           // "Hilfe"
        {Qt::Key_E, [&] { return tabs->currentIndex() == 0; }},           // "Einstellungen"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        for (int press = 0; press < 2; ++press) {
            if (c.key == Qt::Key_B) applied = 0;
            if (c.key == Qt::Key_E) tabs->setCurrentIndex(1);
            field->setFocus();
            QTest::keyClick(QApplication::focusWidget(), c.key, Qt::AltModifier);
            EXPECT_TRUE(c.done());
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        }
    }
}

TEST_F(Mnemonics, ALetterOnlyTheMenuBarUnderlinesStillOpensItsMenu) {
    showSheet();
    QTest::keyClick(field, Qt::Key_P, Qt::AltModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("Person"));
    menu->close();
}

TEST_F(Mnemonics, ALetterInAMenuPassesOverEntriesSwitchedOff) {
    QMenu menu;
    QAction* cut = menu.addAction(QStringLiteral("&Ausschneiden"));
    QAction* paste = menu.addAction(QStringLiteral("&Einfügen"));
    QAction* exportIt = menu.addAction(QStringLiteral("&Exportieren..."));
    QAction* print = menu.addAction(QStringLiteral("&Drucken"));
    QAction* first = menu.addAction(QStringLiteral("&Daten"));
    QAction* second = menu.addAction(QStringLiteral("&Doppelte"));
    paste->setEnabled(false);
    print->setEnabled(false);
    QAction* triggered = nullptr;
    QObject::connect(&menu, &QMenu::triggered, [&](QAction* a) { triggered = a; });
    struct Case {
        const char* keys;
        QAction* chosen; // triggered, the menus closed
        QAction* marked; // else the entry marked
    };
    const Case cases[] = {
        {"e", exportIt, nullptr}, // the only one that can be chosen
        {"a", cut, nullptr},      // nothing passed over
        {"d", nullptr, first},    // two that can be chosen: marked in turn
        {"dd", nullptr, second},  {"ddd", nullptr, first},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        triggered = nullptr;
        menu.popup(QPoint(10, 10));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        QTest::keyClicks(&menu, QString::fromLatin1(c.keys));
        EXPECT_EQ(triggered, c.chosen);
        if (c.marked) {
            EXPECT_EQ(menu.activeAction(), c.marked);
        }
        EXPECT_EQ(menu.isVisible(), c.chosen == nullptr);
        menu.hide();
    }
}

TEST_F(Mnemonics, ALetterThatShowsAPagePutsTheFocusIntoItAndThePageWinsItsLetter) {
    // The sheet's build: tabs over stacked pages, the tree button and OK below them; the letters
    // F, D and E are the menu bar's too, S is the tree button's and the page's "Sohn...".
    auto* sheet = new test::TestChild(QStringLiteral("Blatt"));
    auto* layout = new QVBoxLayout(sheet);
    auto* bar = new QTabBar(sheet);
    auto* pages = new QStackedWidget(sheet);
    QWidget* first[3] = {};
    QPushButton* son = nullptr;
    const char* captions[3] = {"&Eigenschaften", "&Familie", "&Dokumente"};
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget(pages);
        auto* pageLayout = new QVBoxLayout(page);
        first[i] = i == 0 ? static_cast<QWidget*>(new QLineEdit(page)) : new QTableView(page);
        pageLayout->addWidget(first[i]);
        if (i == 1) pageLayout->addWidget(son = new QPushButton(QStringLiteral("&Sohn..."), page));
        pages->addWidget(page);
        bar->addTab(QString::fromUtf8(captions[i]));
    }
    QObject::connect(bar, &QTabBar::currentChanged, pages, &QStackedWidget::setCurrentIndex);
    focusPageOnTabLetter(bar, [pages] { return pages->currentWidget(); });
    auto* tree = new QPushButton(QStringLiteral("&Stammbaum"), sheet);
    auto* ok = new QPushButton(QStringLiteral("OK"), sheet);
    for (QWidget* w : std::initializer_list<QWidget*>{bar, pages, tree, ok})
        layout->addWidget(w);
    main->showChildForm(sheet);
    QApplication::setActiveWindow(main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));

    QStringList pressed;
    QObject::connect(son, &QPushButton::clicked, [&] { pressed << QStringLiteral("Sohn"); });
    QObject::connect(tree, &QPushButton::clicked, [&] { pressed << QStringLiteral("Stammbaum"); });
    struct Case {
        int from; // the tab shown before the letter
        Qt::Key key;
        int tab;         // the tab shown after it
        QWidget* focus;  // where the focus is then
        QString pressed; // the button the letter pressed
    };
    const Case cases[] = {
        {0, Qt::Key_F, 1, first[1], {}},
        {0, Qt::Key_D, 2, first[2], {}},
        {2, Qt::Key_E, 0, first[0], {}},
        {1, Qt::Key_S, 1, son, QStringLiteral("Sohn")},
        {0, Qt::Key_S, 0, ok, QStringLiteral("Stammbaum")}, // a letter of one button only: pressed in place
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString() + " from tab " + std::to_string(c.from));
        bar->setCurrentIndex(c.from);
        pressed.clear();
        // As after a click on a button below the pages.
        ok->setFocus();
        QTest::keyClick(ok, c.key, Qt::AltModifier);
        // A letter of one button alone presses it as a click that shows itself first.
        if (!c.pressed.isEmpty()) EXPECT_TRUE(QTest::qWaitFor([&] { return !pressed.isEmpty(); }, 1000));
        EXPECT_EQ(bar->currentIndex(), c.tab);
        EXPECT_EQ(QApplication::focusWidget(), c.focus);
        EXPECT_EQ(pressed.join(QLatin1Char(',')), c.pressed);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }
}
