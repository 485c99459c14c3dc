// The underlined letters: Alt with a letter that the frame's menu bar and the window the user
// works in both underline goes to the window; a letter in a menu passes over entries switched off.

#include "MainWindowFixture.h"

#include "shell/kivMain.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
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
