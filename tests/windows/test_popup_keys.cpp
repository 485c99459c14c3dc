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
#include "selection/comKomfortfilterDialog.h"
#include "support/ScriptedAnswerer.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <functional>

using namespace kivra;
using namespace kivra::test;

namespace {

// The window a popup's owner lives in, loaded with its row and shown.
struct Owner {
    const char* name;
    std::function<QWidget*()> open;
    const char* table; // the row's table, its key column and key: where the day is stored; none
                       // for the comfort filter, whose day is in the condition it hands on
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
const Owner comfortFilter = {"comfort filter, from 12.03.1980",
                             [] {
                                 auto* d = new comKomfortfilterDialog;
                                 d->constructor(QStringLiteral("DATUM >= '[?Ab|DATESTR;12.03.1980?]'"));
                                 return static_cast<QWidget*>(d);
                             },
                             nullptr, nullptr, 0};

// A key as the window system delivers it: to the open popup, else to the focused control.
void press(QKeyCombination key) {
    QWidget* to = QApplication::activePopupWidget();
    if (!to) to = QApplication::focusWidget() ? QApplication::focusWidget()->window() : nullptr;
    ASSERT_NE(to, nullptr);
    ASSERT_NE(to->windowHandle(), nullptr);
    QTest::keyClick(to->windowHandle(), key.key(), key.keyboardModifiers());
    QApplication::processEvents();
}

// The day stored in a column as the sqlite3 program reads the file, "" for none; a user field
// ("FELD..") keeps its day as text.
QString storedDay(const Owner& owner, const char* column, const QWidget* window = nullptr) {
    if (!owner.table) {
        const auto* filter = qobject_cast<const comKomfortfilterDialog*>(window);
        return filter ? filter->getTranslatedStatement().section(QLatin1Char('\''), 1, 1) : QString();
    }
    const QString day = QLatin1String(column).startsWith(QLatin1String("FELD"))
                            ? QStringLiteral("[%1]")
                            : QStringLiteral("strftime('%d.%m.%Y', julianday('1899-12-30') + [%1])");
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"),
               {QStringLiteral("-readonly"), mainDBPath,
                (QStringLiteral("SELECT ") + day + QStringLiteral(" FROM %2 WHERE [%3] = %4"))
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

    // Max born 12.03.1980, of the first sex listed; Otto without days, baptised 12.03.1980 (the user
    // field Taufe); a document of Max dated 12.03.1980.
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
        mandantDatabase->Execute(QStringLiteral("INSERT INTO PERSONEN ([KEY], SUCHCODE, NAME, FELD06) "
                                                "VALUES (6, 'Ohne, Otto', 'Ohne', '12.03.1980')"),
                                 dao::dbFailOnError);
        globalDatabase->Execute(QStringLiteral("DELETE FROM ZUSATZ WHERE ART = 'Person'"),
                                dao::dbFailOnError);
        globalDatabase->Execute(QStringLiteral("INSERT INTO ZUSATZ (ART, FELDNAME06, PIC06) "
                                               "VALUES ('Person', 'Taufe', 'DATUM')"),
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

// Return in a calendar opened by F4 takes the day marked when it was pressed into the box, and
// Return in the box then stores it: the day the arrow keys moved to (three days on and a week
// down), also by the number block's Enter, or the same day of the year or month the calendar's
// year box or arrow button turned to. Escape closes the calendar, the box keeps its day and the
// window stays open, unasked.
TEST_F(PopupKeys, ReturnInACalendarTakesTheDayMarkedAndEscapeClosesOnlyTheCalendar) {
    enum Way { Arrows, Escape, KeypadEnter, YearBox, NextMonth };
    const struct {
        const Owner* owner;
        const char* picker; // its DatePicker (none: the window's only one), and the column it stores
        const char* column;
        bool tick; // the picker has no day yet and is ticked first
        Way way;
    } cases[] = {
        {&personBorn, "fldGEBURTSTAG", "GEBURTSTAG", false, Arrows},
        {&personBorn, "fldGEBURTSTAG", "GEBURTSTAG", false, Escape},
        {&personBorn, "fldGEBURTSTAG", "GEBURTSTAG", false, KeypadEnter},
        {&personBorn, "fldGEBURTSTAG", "GEBURTSTAG", false, YearBox},
        {&personUnborn, "fldGEBURTSTAG", "GEBURTSTAG", true, Arrows},
        {&personUnborn, "fldGEBURTSTAG", "GEBURTSTAG", true, Escape},
        {&personUnborn, "fldTODESTAG", "TODESTAG", true, Arrows},
        {&personUnborn, "fldTODESTAG", "TODESTAG", true, Escape},
        {&personUnborn, "zctrl06", "FELD06", false, Arrows},
        {&personUnborn, "zctrl06", "FELD06", false, Escape},
        {&personUnborn, "zctrl06", "FELD06", false, NextMonth},
        {&documentDated, "fldDATUM", "DATUM", false, Arrows},
        {&documentDated, "fldDATUM", "DATUM", false, Escape},
        {&documentDated, "fldDATUM", "DATUM", false, KeypadEnter},
        {&documentDated, "fldDATUM", "DATUM", false, NextMonth},
        {&documentDated, "fldDATUM", "DATUM", false, YearBox},
        {&comfortFilter, nullptr, nullptr, false, Arrows},
        {&comfortFilter, nullptr, nullptr, false, Escape},
        {&comfortFilter, nullptr, nullptr, false, KeypadEnter},
        {&comfortFilter, nullptr, nullptr, false, NextMonth},
    };
    const char* const wayNames[] = {"arrows, Return", "Escape", "arrows, keypad Enter", "year box, Return",
                                    "next month, Return"};
    for (const auto& c : cases)
        [&] {
            SCOPED_TRACE(std::string(c.owner->name) + ", " + (c.picker ? c.picker : "its date") + ", " +
                         wayNames[c.way]);
            reset();
            const QString before = storedDay(*c.owner, c.column);
            const QPointer<QWidget> window = show(*c.owner);
            const auto closing = qScopeGuard([&window] { close(window); });
            ASSERT_TRUE(window);
            const QPointer<DatePicker> picker = c.picker
                                                    ? window->findChild<DatePicker*>(QLatin1String(c.picker))
                                                    : window->findChild<DatePicker*>();
            ASSERT_NE(picker, nullptr);
            // A user field's page is shown first, by its tab.
            if (auto* tabs = window->findChild<QTabBar*>())
                for (int i = 0; i < tabs->count() && !picker->isVisible(); ++i)
                    tabs->setCurrentIndex(i);
            ASSERT_TRUE(picker->isVisible());
            if (c.tick) {
                ASSERT_TRUE(picker->isNull());
                picker->checkBoxControl()->setFocus(Qt::TabFocusReason);
                press(Qt::Key_Space);
                ASSERT_FALSE(picker->isNull());
            }
            picker->editor()->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            ASSERT_EQ(QApplication::focusWidget(), picker->editor());
            const QDate opened = picker->date();
            const QKeyCombination enter =
                c.way == KeypadEnter ? QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter) : Qt::Key_Return;
            ScriptedAnswerer answers;
            press(Qt::Key_F4);
            QCalendarWidget* calendar = picker->calendarWidget();
            ASSERT_TRUE(calendar->isVisible());
            QDate marked = opened.addDays(10);
            if (c.way == YearBox) {
                // The year box is reached by the mouse only; the year is then typed up by one.
                auto* year = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton"));
                ASSERT_NE(year, nullptr);
                QTest::mouseClick(year, Qt::LeftButton);
                ASSERT_TRUE(qobject_cast<QSpinBox*>(QApplication::focusWidget()));
                press(Qt::Key_Up);
                press(Qt::Key_Return);
                marked = opened.addYears(1);
            } else if (c.way == NextMonth) {
                auto* next = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth"));
                ASSERT_NE(next, nullptr);
                QTest::mouseClick(next, Qt::LeftButton);
                marked = opened.addMonths(1);
            } else {
                for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Down})
                    press(key);
            }
            ASSERT_EQ(calendar->selectedDate(), marked);
            press(c.way == Escape ? QKeyCombination(Qt::Key_Escape) : enter);
            EXPECT_TRUE(answers.texts().isEmpty());
            ASSERT_TRUE(picker && window && window->isVisible()) << "the window stays open";
            EXPECT_FALSE(calendar->isVisible());
            EXPECT_EQ(picker->editor()->text(),
                      (c.way == Escape ? opened : marked).toString(QStringLiteral("dd.MM.yyyy")));
            EXPECT_EQ(QApplication::focusWidget(), picker->editor());
            if (c.way == Escape) {
                EXPECT_EQ(storedDay(*c.owner, c.column, window), before);
            } else {
                // The box's Enter is the window's OK: the day shown is stored.
                press(enter);
                EXPECT_TRUE(answers.texts().isEmpty());
                EXPECT_FALSE(window && window->isVisible());
                EXPECT_EQ(storedDay(*c.owner, c.column, window),
                          marked.toString(QStringLiteral("dd.MM.yyyy")));
            }
        }();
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
