// A key pressed inside a popup belongs to the popup, also in a window whose key rule watches its
// controls: Return in a calendar takes the day the arrow keys moved to, and the window's OK then
// stores that day; Return in a drop-down list takes its row; Escape closes the popup only, the
// window stays open and asks nothing. The keys reach the popup as the window system delivers them.

#include "shell/MainWindowFixture.h"

#include "common/comDatabaseHandles.h"
#include "common/comFolders.h"
#include "common/comForms.h"
#include "documents/comDokumentEigenschaften.h"
#include "persons/kivPersonenEigenschaften.h"
#include "persons/prgPerson.h"
#include "platform/controls/DatePicker.h"
#include "platform/dao/Dao.h"
#include "platform/variant/Variant.h"
#include "support/ScriptedAnswerer.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QWindow>
#include <functional>

using namespace kivra;
using namespace kivra::test;

namespace {

// The window a popup's owner lives in, loaded with its row and shown.
struct Owner {
    const char* name;
    std::function<QWidget*()> open;
    const char* table; // the row's table, its key column and key: where the day is stored
    const char* keyColumn;
    int key;
};

QWidget* personSheet(int key) {
    openPerson(key);
    return FindForm(QStringLiteral("kivPersonenEigenschaften"));
}

QWidget* documentSheet() {
    auto* d = new comDokumentEigenschaften;
    d->constructor(1, 5, QStringLiteral("KEY"), {}, QString(), QString(), QString(), QString());
    return d;
}

const Owner personBorn = {"person sheet, born 12.03.1980", [] { return personSheet(5); }, "PERSONEN", "KEY",
                          5};
const Owner personUnborn = {"person sheet, no days", [] { return personSheet(6); }, "PERSONEN", "KEY", 6};
const Owner documentDated = {"document sheet, dated 12.03.1980", documentSheet, "DOKUMENTE", "DKEY", 1};

// A key as the window system delivers it: to the open popup, else to the focused control.
void press(QKeyCombination key) {
    QWidget* to = QApplication::activePopupWidget();
    if (!to) to = QApplication::focusWidget() ? QApplication::focusWidget()->window() : nullptr;
    ASSERT_NE(to, nullptr);
    ASSERT_NE(to->windowHandle(), nullptr);
    QTest::keyClick(to->windowHandle(), key.key(), key.keyboardModifiers());
    QApplication::processEvents();
}

// The day stored in a column as the sqlite3 program reads the file, "" for none.
QString storedDay(const Owner& owner, const char* column) {
    QProcess tool;
    tool.start(
        QStringLiteral("sqlite3"),
        {QStringLiteral("-readonly"), mainDBPath,
         QStringLiteral("SELECT strftime('%d.%m.%Y', julianday('1899-12-30') + %1) FROM %2 WHERE [%3] = %4")
             .arg(QLatin1String(column), QLatin1String(owner.table), QLatin1String(owner.keyColumn))
             .arg(owner.key)});
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0) return QStringLiteral("(sqlite3 failed)");
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

class PopupKeys : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        reset();
    }

    // Max born 12.03.1980, of the first sex listed; Otto without days; a document of Max dated 12.03.1980.
    // Each case starts from these rows.
    static void reset() {
        const Variant day = Variant::fromDate(dateFromQDate(QDate(1980, 3, 12)));
        for (const char* table : {"PERSONEN", "DOKUMENTE"})
            mandantDatabase->Execute(QStringLiteral("DELETE FROM ") + QLatin1String(table),
                                     dao::dbFailOnError);
        mandantDatabase->Execute(
            QStringLiteral("INSERT INTO PERSONEN ([KEY], SUCHCODE, NAME, GEBURTSTAG, "
                           "GESCHLECHT) SELECT 5, 'Muster, Max', 'Muster', ?, MIN([KEY]) "
                           "FROM COMBOBOXSRC WHERE CATEGORY = 'Geschlecht'"),
            {day}, dao::dbFailOnError);
        mandantDatabase->Execute(QStringLiteral("INSERT INTO PERSONEN ([KEY], SUCHCODE, NAME) "
                                                "VALUES (6, 'Ohne, Otto', 'Ohne')"),
                                 dao::dbFailOnError);
        mandantDatabase->Execute(QStringLiteral("INSERT INTO DOKUMENTE (DKEY, DATUM, FILENAME, KATEGORIE, "
                                                "KEYTYPE, [KEY]) VALUES (1, ?, '[Dokumente]/Brief.odt', "
                                                "'Brief', 'KEY', 5)"),
                                 {day}, dao::dbFailOnError);
    }

    // The owner's window shown and active, with the control to start from.
    QPointer<QWidget> show(const Owner& owner) {
        QPointer<QWidget> window = owner.open();
        if (!window) return window;
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window->window())) return nullptr;
        return window;
    }

    static void close(const QPointer<QWidget>& window) {
        if (window) delete formWindow(window.data());
        QApplication::processEvents();
    }
};

} // namespace

// Return in a calendar opened by F4 takes the day the arrow keys moved to (three days on and a
// week down from the day it opened on) into the box, and Return in the box then stores it;
// Escape closes the calendar, the box keeps its day and the window stays open, unasked.
TEST_F(PopupKeys, ReturnInACalendarTakesTheDayMovedToAndEscapeClosesOnlyTheCalendar) {
    const struct {
        const Owner* owner;
        const char* picker; // its DatePicker, and the column it stores
        const char* column;
        bool tick; // the picker has no day yet and is ticked first
    } cases[] = {
        {&personBorn, "fldGEBURTSTAG", "GEBURTSTAG", false},
        {&personUnborn, "fldGEBURTSTAG", "GEBURTSTAG", true},
        {&personUnborn, "fldTODESTAG", "TODESTAG", true},
        {&documentDated, "fldDATUM", "DATUM", false},
    };
    for (const auto& c : cases) {
        for (const bool escape : {false, true})
            [&] {
                SCOPED_TRACE(std::string(c.owner->name) + ", " + c.picker +
                             (escape ? ", Escape" : ", Return"));
                reset();
                const QString before = storedDay(*c.owner, c.column);
                const QPointer<QWidget> window = show(*c.owner);
                const auto closing = qScopeGuard([&window] { close(window); });
                ASSERT_TRUE(window);
                const QPointer<DatePicker> picker = window->findChild<DatePicker*>(QLatin1String(c.picker));
                ASSERT_NE(picker, nullptr);
                if (c.tick) {
                    ASSERT_TRUE(picker->isNull());
                    picker->checkBoxControl()->setFocus(Qt::TabFocusReason);
                    press(Qt::Key_Space);
                    ASSERT_FALSE(picker->isNull());
                }
                picker->editor()->setFocus(Qt::TabFocusReason);
                QApplication::processEvents();
                const QDate opened = picker->date();
                ScriptedAnswerer answers;
                press(Qt::Key_F4);
                ASSERT_TRUE(picker->calendarWidget()->isVisible());
                for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Down})
                    press(key);
                const QDate movedTo = opened.addDays(10);
                ASSERT_EQ(picker->calendarWidget()->selectedDate(), movedTo);
                press(escape ? Qt::Key_Escape : Qt::Key_Return);
                EXPECT_TRUE(answers.texts().isEmpty());
                ASSERT_TRUE(picker && window && window->isVisible()) << "the window stays open";
                EXPECT_FALSE(picker->calendarWidget()->isVisible());
                EXPECT_EQ(picker->editor()->text(),
                          (escape ? opened : movedTo).toString(QStringLiteral("dd.MM.yyyy")));
                EXPECT_EQ(QApplication::focusWidget(), picker->editor());
                if (escape) {
                    EXPECT_EQ(storedDay(*c.owner, c.column), before);
                } else {
                    // The box's Return is the window's OK: the day shown is stored.
                    press(Qt::Key_Return);
                    EXPECT_TRUE(answers.texts().isEmpty());
                    EXPECT_FALSE(window && window->isVisible());
                    EXPECT_EQ(storedDay(*c.owner, c.column), movedTo.toString(QStringLiteral("dd.MM.yyyy")));
                }
            }();
    }
}

// A drop-down list opened by Alt+Down: Return takes the row Down moved to, Escape keeps the row
// shown before; either way the list closes and the window stays open, unasked.
TEST_F(PopupKeys, ReturnInADropDownListTakesItsRowAndEscapeClosesOnlyTheList) {
    const struct {
        const Owner* owner;
        const char* combo;
    } cases[] = {
        {&personBorn, "fldGESCHLECHT"},
        {&documentDated, "fldTYP"},
    };
    for (const auto& c : cases) {
        for (const bool escape : {false, true})
            [&] {
                SCOPED_TRACE(std::string(c.owner->name) + ", " + c.combo +
                             (escape ? ", Escape" : ", Return"));
                reset();
                const QPointer<QWidget> window = show(*c.owner);
                const auto closing = qScopeGuard([&window] { close(window); });
                ASSERT_TRUE(window);
                const QPointer<QComboBox> combo = window->findChild<QComboBox*>(QLatin1String(c.combo));
                ASSERT_NE(combo, nullptr);
                ASSERT_GE(combo->count(), 2);
                combo->setFocus(Qt::TabFocusReason);
                QApplication::processEvents();
                const int shown = combo->currentIndex();
                ASSERT_GE(shown, 0);
                const int below = shown + 1 < combo->count() ? shown + 1 : shown - 1;
                ScriptedAnswerer answers;
                press(QKeyCombination(Qt::AltModifier, Qt::Key_Down));
                ASSERT_NE(QApplication::activePopupWidget(), nullptr);
                press(below > shown ? Qt::Key_Down : Qt::Key_Up);
                press(escape ? Qt::Key_Escape : Qt::Key_Return);
                EXPECT_TRUE(answers.texts().isEmpty());
                EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
                ASSERT_TRUE(combo && window && window->isVisible()) << "the window stays open";
                EXPECT_EQ(combo->currentIndex(), escape ? shown : below);
            }();
    }
}
