// The start menu and the about box.

#include "MainWindowFixture.h"

#include "common/comDatabaseHandles.h"
#include "common/comForms.h"
#include "common/comLogFile.h"
#include "common/comOptionen.h"
#include "platform/dao/Database.h"
#include "shell/comAbout.h"
#include "shell/comAboutDialog.h"
#include "shell/kivMain.h"
#include "shell/kivStartMenue.h"

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace kivra;

namespace {

class StartMenu : public test::MainWindowFixture {
protected:
    // Looks the menu up by its form name after showing it. The result is null when no such form is
    // open or it has another class, so callers check it first.
    kivStartMenue* openMenu() {
        showNewStartMenue();
        return qobject_cast<kivStartMenue*>(FindForm(QStringLiteral("kivStartMenue")));
    }
    void setMainWindowRow(int key) {
        // The old row goes first, so repeated calls never pile up rows, and a negative key leaves
        // none.
        globalDatabase->Execute(
            QStringLiteral("DELETE FROM COMBOBOXSRC WHERE CATEGORY='Startfenster' AND VALUE='Hauptfenster'"));
        if (key >= 0)
            globalDatabase->Execute(QStringLiteral("INSERT INTO COMBOBOXSRC (CATEGORY, [KEY], [VALUE], SORT) "
                                                   "VALUES ('Startfenster', ?, 'Hauptfenster', 9)"),
                                    {Variant::fromLong(key)});
    }
};

} // namespace

TEST_F(StartMenu, ShowsFourButtonsAndTheCheckBox) {
    kivStartMenue* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->windowTitle(), QStringLiteral("Startmenü"));
    QStringList captions;
    for (QPushButton* button : menu->cmdMenue)
        captions << button->text();
    EXPECT_EQ(captions, QStringList({"", "&Personenliste", "&Neue Person anlegen", "&Bibeltext"}));
    EXPECT_EQ(menu->findChild<QPushButton*>(QStringLiteral("cmdMenue(0)"))->toolTip(),
              QStringLiteral("Stammbaum anzeigen..."));
    EXPECT_EQ(menu->chkAnzeigen->text(), QStringLiteral("&Menü bei jedem Start anzeigen"));
    // The menu lies inside an MDI window, so the frame's flags are asked of that window and not of
    // the menu.
    const Qt::WindowFlags flags = formWindow(menu)->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);

    menu->cmdMenue[1]->click();
    EXPECT_NE(FindForm(QStringLiteral("kivPersonenliste")), nullptr);
}

TEST_F(StartMenu, TheCheckBoxChoosesTheStartWindow) {
    // Each case clicks the box once. From 1 the box opens unchecked, and the click checks it and
    // stores 0. From 0 it opens checked, and the click stores the key of the 'Hauptfenster' row, 5
    // in the second case, or 9 when there is no such row.
    const struct {
        int before;
        int mainWindowKey; // < 0: no row
        bool checkedAtOpen;
        int after;
    } cases[] = {
        {1, 3, false, 0},
        {0, 5, true, 5},
        {0, -1, true, 9},
    };
    for (const auto& c : cases) {
        comOptStartWindow(c.before);
        setMainWindowRow(c.mainWindowKey);
        kivStartMenue* menu = openMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->chkAnzeigen->isChecked(), c.checkedAtOpen) << c.before;
        QTest::mouseClick(menu->chkAnzeigen, Qt::LeftButton, {}, menu->chkAnzeigen->rect().center());
        EXPECT_EQ(comOptStartWindow(-1), c.after) << c.before << " " << c.mainWindowKey;
        formWindow(menu)->close();
        // Deferred deletions otherwise wait for an event loop. Carrying them out here keeps
        // openMenu() from finding the closed menu in the next pass.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(StartMenu, EscapeMovesOnWhileCheckedAndClosesOtherwise) {
    // The value 0 makes the box open checked, and the extra child gives Escape another window to
    // move to.
    comOptStartWindow(0);
    main->showChildForm(new test::TestChild(QStringLiteral("A")));
    // A QPointer turns null once the menu is deleted, which is how the test tells closing from
    // moving on.
    QPointer<kivStartMenue> menu = openMenu();
    ASSERT_TRUE(menu);
    QMdiArea* area = main->clientArea();
    area->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(formWindow(menu)));

    QTest::keyClick(menu->cmdMenue[2], Qt::Key_Escape);
    // Without this, a menu that had closed through deleteLater would still be alive, and the next
    // check would pass for the wrong reason.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(menu);
    EXPECT_NE(area->activeSubWindow()->widget(), menu.data());

    menu->chkAnzeigen->setChecked(false);
    QTest::keyClick(menu->chkAnzeigen, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(menu);
}

namespace {

class AboutBox : public test::MainWindowFixture {
protected:
    // Opens the about box through its menu item and hands it to the check while it is shown.
    void withAboutBox(const std::function<void(comAboutDialog*)>& check) {
        // The answer has to be queued before the click, because the box is modal and click() comes
        // back only after it has closed. The check therefore runs inside click().
        test::ScriptedAnswerer answers;
        answers.then([&check](QDialog* dialog) {
            auto* about = qobject_cast<comAboutDialog*>(dialog);
            EXPECT_NE(about, nullptr);
            if (about) check(about);
            return int(QDialog::Accepted);
        });
        click(QStringLiteral("Hilfe_Info"));
        EXPECT_EQ(FindForm(QStringLiteral("comAboutDialog")), nullptr);
    }
};

// Adds up the differences of red, green and blue and ignores alpha. For example, (250, 250, 250)
// is 15 away from white and passes the limit of 30 used below.
double distance(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

} // namespace

TEST_F(AboutBox, ShowsTitleAndNoticeOnItsGradient) {
    withAboutBox([](comAboutDialog* about) {
        EXPECT_EQ(about->windowTitle(), QStringLiteral("Info zu Kivra 2.2.0"));
        EXPECT_EQ(about->lblTitle->text(), QStringLiteral("Kivra 2.2.0  -  Stammbaum-Erstellung"));
        EXPECT_EQ(about->lblCopyright->text(), legalNotice);
        EXPECT_TRUE(about->cmdOK->isVisible());
        EXPECT_FALSE(about->cmdSysInfo->isVisible());
        EXPECT_EQ(about->Timer1->interval(), 60000);
        EXPECT_TRUE(about->Timer1->isActive());
        // The gradient is sampled in the middle column, one pixel inside the top and bottom edges,
        // where it may already be slightly off its end colours; hence a limit instead of equality.
        const QImage picture = about->grab().toImage();
        EXPECT_LT(distance(picture.pixelColor(picture.width() / 2, 1), Qt::white), 30);
        EXPECT_LT(
            distance(picture.pixelColor(picture.width() / 2, picture.height() - 2), QColor(0xBD, 0x00, 0x6B)),
            30);
    });
}

TEST_F(AboutBox, OffersSystemInformationInDebugMode) {
    debugMode = true;
    withAboutBox([](comAboutDialog* about) { EXPECT_TRUE(about->cmdSysInfo->isVisible()); });
}

TEST_F(AboutBox, ClosesItselfWhenItsTimeIsUp) {
    bool closed = false;
    withAboutBox([&closed](comAboutDialog* about) {
        QPointer<comAboutDialog> box = about;
        // Restarting the running timer with 10 ms replaces its 60000 ms, so the timeout is
        // exercised without a minute's wait. A deleted box and a hidden one both count as closed.
        about->Timer1->start(10);
        closed = QTest::qWaitFor([&box] { return !box || !box->isVisible(); }, 2000);
    });
    EXPECT_TRUE(closed);
}

TEST_F(AboutBox, ItsPicturesAndDescriptionOpenTheMakersPages) {
    save(QStringLiteral("Internet"), QStringLiteral("Webseite"),
         QStringLiteral("https://hersteller.example"));
    withAboutBox([](comAboutDialog* about) {
        EXPECT_EQ(about->Product->toolTip(), QStringLiteral("https://hersteller.example/kivra"));
        // The order of the clicks is the order of the expected pages: description, Mail, Product.
        for (QLabel* label : {about->lblDescription, about->Mail, about->Product})
            QTest::mouseClick(label, Qt::LeftButton);
    });
    QStringList pages;
    for (const QUrl& url : test::openedUrls())
        pages << url.toString();
    EXPECT_EQ(pages,
              QStringList({"https://hersteller.example/index.htm", "https://hersteller.example/impress.htm",
                           "https://hersteller.example/kivra/index.htm"}));

    // Without the web site the pages cannot be opened.
    save(QStringLiteral("Internet"), QStringLiteral("Webseite"), QString());
    test::openedUrls().clear();
    // withAboutBox() does not fit here, because clicking Mail brings up a message while the about
    // box is still open. That message needs the second queued answer.
    test::ScriptedAnswerer answers;
    answers.then([](QDialog* dialog) {
        QTest::mouseClick(qobject_cast<comAboutDialog*>(dialog)->Mail, Qt::LeftButton);
        return int(QDialog::Accepted);
    });
    answers.answer(1);
    click(QStringLiteral("Hilfe_Info"));
    EXPECT_EQ(answers.texts().last(), QStringLiteral("Diese Aktion ist zur Zeit leider nicht möglich!"));
    EXPECT_TRUE(test::openedUrls().isEmpty());
}
