/*
 * Checks how comStatusBarController writes a list window's status bar panels and keeps the filter
 * check box next to the filter panel. Each test builds a ListWindow, passes its bar, with or
 * without the box, to initialize(), and then compares the labels or the box's position after the
 * setters have run. The labels are reached through the bar alone, and passing a null box is
 * allowed.
 */
#include "shell_ui/comStatusBarController.h"

#include <QCheckBox>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <gtest/gtest.h>

using namespace kivra;

namespace {

// A list window's status bar as the list windows lay it out: "std" stretching, then "filter"
// and "recordcount"; the filter check box lies on the window.
struct ListWindow {
    QMainWindow window;
    QStatusBar* bar = nullptr;
    QLabel* std = nullptr;
    QLabel* filter = nullptr;
    QLabel* count = nullptr;
    QCheckBox* check = nullptr;

    ListWindow() {
        window.resize(600, 300);
        bar = window.statusBar();
        std = new QLabel(bar);
        std->setObjectName("std");
        filter = new QLabel(bar);
        filter->setObjectName("filter");
        count = new QLabel(bar);
        count->setObjectName("recordcount");
        // The stretch gives this label the spare room and keeps the other two at the right edge,
        // so a wider count moves the filter panel to the left.
        bar->addWidget(std, 1);
        bar->addPermanentWidget(filter);
        bar->addPermanentWidget(count);
        check = new QCheckBox(&window);
        check->setObjectName("chkFilter");
        check->setGeometry(10, 250, 20, 20);
        window.show();
    }
    // The label's own x counts from the status bar. Mapping it to the window makes it comparable
    // with the check box, which is a child of the window.
    int filterLeftOnWindow() const { return filter->mapTo(&window, QPoint(0, 0)).x(); }
};

} // namespace

TEST(StatusBarController, RecordCountShowsMarkedRecordsFromTwoOn) {
    ListWindow w;
    comStatusBarController c;
    c.initialize(w.bar, nullptr);
    // One marked record reads the same as none; the addition starts at two. Numbers carry no
    // thousands separators.
    const struct {
        qint32 count, marked;
        const char* text;
    } cases[] = {
        {120, 0, " Angezeigte Datensätze: 120 "},
        {120, 1, " Angezeigte Datensätze: 120 "},
        {120, 3, " Angezeigte Datensätze: 120  ( markiert: 3 )"},
        {123456, 2000, " Angezeigte Datensätze: 123456  ( markiert: 2000 )"},
    };
    for (const auto& row : cases) {
        c.setRecordCount(row.count, row.marked);
        EXPECT_EQ(w.count->text(), QString::fromUtf8(row.text)) << row.count << "/" << row.marked;
    }
}

TEST(StatusBarController, AnEmptyFilterHidesItsPanelAndAConditionShowsItAgain) {
    ListWindow w;
    comStatusBarController c;
    c.initialize(w.bar, nullptr);
    c.setFilterText(QString());
    EXPECT_TRUE(w.filter->isHidden());
    // The text is set even though the panel is hidden.
    EXPECT_EQ(w.filter->text(), " (kein Filter) ");
    c.setFilterText("NAME = 'Meier'");
    EXPECT_FALSE(w.filter->isHidden());
    EXPECT_EQ(w.filter->text(), " Filter: NAME = 'Meier' ");

    c.setText("Mei");
    EXPECT_EQ(w.std->text(), "Mei");
    c.setText(QString());
    EXPECT_EQ(w.std->text(), QString());
}

TEST(StatusBarController, TheCheckBoxEndsWhereTheFilterPanelBegins) {
    ListWindow w;
    comStatusBarController c;
    c.initialize(w.bar, w.check);
    c.setFilterText("LAND = 'D'");
    EXPECT_EQ(w.check->x() + w.check->width(), w.filterLeftOnWindow());
    // Taken after the first alignment, so that later moves are shown to be horizontal only.
    const int y = w.check->y();

    // A longer count pushes the filter panel to the left; the box follows on the next count.
    c.setRecordCount(1234567, 899999);
    EXPECT_EQ(w.check->x() + w.check->width(), w.filterLeftOnWindow());
    EXPECT_EQ(w.check->y(), y);
}

TEST(StatusBarController, WithoutACheckBoxOnlyThePanelsChange) {
    ListWindow w;
    // The box exists on the window but is not handed over, so the controller must leave it where
    // it is.
    const QRect before = w.check->geometry();
    comStatusBarController c;
    c.initialize(w.bar, nullptr);
    c.setFilterText("X");
    c.setRecordCount(5, 5);
    EXPECT_EQ(w.check->geometry(), before);
}
