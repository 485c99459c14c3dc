/*
 * Checks how windows are registered, placed, stored and given icons, by calling the form functions
 * and reading the resulting geometry, state or settings back. Those functions measure in twips at
 * 15 to the pixel, while Qt's own geometry is in pixels, so many expected values carry that
 * factor. Where a layout or the window system settles a value later, the tests call processEvents
 * before they rely on it. Positions are stored as settings of the application Kivra, and each
 * storing test has section names of its own, so no value of one test reaches another.
 */
#include "common/comFolders.h"
#include "common/comForms.h"
#include "common/comRegistry.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <gtest/gtest.h>
#include <memory>

using namespace kivra;

namespace {

// Q_OBJECT makes the meta-object report the name kivTestForm; without it the reported class would
// be QWidget. The moc include at the end of the file belongs to this class.
class kivTestForm : public QWidget {
    Q_OBJECT
};

// The fallback differs from the values these tests store, so a key that was not written can be
// told from one that was.
QString stored(const QString& section, const QString& key) {
    return GetSetting(QStringLiteral("Kivra"), section, key, QStringLiteral("<fehlt>"));
}

// The main window with its MDI area, 800 x 600 pixels (12000 x 9000 twips).
struct MainWithArea {
    QMainWindow main;
    QMdiArea* area = new QMdiArea;
    MainWithArea() {
        main.setCentralWidget(area);
        main.setGeometry(0, 0, 800, 600);
        main.show();
        // Lets the main window lay out its central widget, so that the viewport has its size
        // before a test measures it.
        QApplication::processEvents();
    }
    // Width and height are those of the sub window with its frame, but the inner widget is
    // returned; tests get back to the frame through formWindow. The area owns both.
    QWidget* child(int width, int height) {
        auto* form = new QWidget;
        QMdiSubWindow* sub = area->addSubWindow(form);
        sub->resize(width, height);
        sub->show();
        return form;
    }
};

} // namespace

TEST(LoadedForms, FoundByExactNameAndTagInLoadOrder) {
    auto a = std::make_unique<QWidget>();
    a->setObjectName(QStringLiteral("kivMain"));
    auto b = std::make_unique<QWidget>();
    auto c = std::make_unique<QWidget>();
    for (QWidget* w : {b.get(), c.get()})
        w->setObjectName(QStringLiteral("kivPerson"));
    setFormTag(b.get(), QStringLiteral("1"));
    setFormTag(c.get(), QStringLiteral("2"));
    // The second registration of b neither adds an entry nor moves it: the list stays a, b, c.
    for (QWidget* w : {a.get(), b.get(), c.get(), b.get()})
        registerForm(w);

    EXPECT_EQ(loadedForms(), (QList<QWidget*>{a.get(), b.get(), c.get()}));
    // Two windows share this name, so a search without a tag returns the one registered first.
    // Once b is destroyed, the same search returns c.
    EXPECT_EQ(FindForm(QStringLiteral("kivPerson")), b.get());
    EXPECT_EQ(FindForm(QStringLiteral("kivPerson"), QStringLiteral("2")), c.get());
    // A numeric tag finds the window whose tag text is that number.
    EXPECT_EQ(FindForm(QStringLiteral("kivPerson"), 2), c.get());
    EXPECT_EQ(FindForm(QStringLiteral("kivperson")), nullptr); // case matters
    EXPECT_FALSE(IsFormLoaded(QStringLiteral("kivPerson"), QStringLiteral("3")));
    EXPECT_TRUE(IsFormLoaded(QStringLiteral("kivMain")));

    b.reset(); // a destroyed window leaves by itself
    EXPECT_EQ(FindForm(QStringLiteral("kivPerson")), c.get());
    unregisterForm(a.get());
    EXPECT_FALSE(IsFormLoaded(QStringLiteral("kivMain")));

    // A window without an object name is found under its class name.
    kivTestForm unnamed;
    registerForm(&unnamed);
    EXPECT_EQ(FindForm(QStringLiteral("kivTestForm")), &unnamed);
}

TEST(Placement, PositionFormInsideTheMainWindow) {
    MainWithArea m;
    ASSERT_EQ(formHeight(&m.main), 9000);
    QWidget* form = m.child(300, 400); // 4500 x 6000 twips
    positionForm(form, 1, &m.main);
    EXPECT_EQ(formTop(form), 600);     // 4500 - 3000 - 900
    EXPECT_EQ(formLeft(form), 3750);   // 6000 - 2250
    QWidget* tall = m.child(300, 540); // 8100 twips: never above the top
    positionForm(tall, 1, &m.main);
    // 4500 - 4050 - 900 would be -450, which is raised to 0.
    EXPECT_EQ(formTop(tall), 0);

    // Mode 2 makes the child cover the viewport exactly. The scale width of the main window is
    // measured on that same viewport, not on the window's frame.
    positionForm(form, 2, &m.main);
    EXPECT_EQ(formWindow(form)->geometry(), QRect(QPoint(0, 0), m.area->viewport()->size()));
    EXPECT_EQ(formScaleWidth(&m.main), twipsFromPixels(m.area->viewport()->width()));

    const QRect before = formWindow(form)->geometry();
    // Mode 7 has no placement of its own and leaves the geometry as it was.
    positionForm(form, 7, &m.main);
    EXPECT_EQ(formWindow(form)->geometry(), before);
}

TEST(Placement, PositionFormOfAWindowOfItsOwn) {
    MainWithArea m;
    m.main.move(100, 50);
    QDialog dialog;
    dialog.resize(200, 100);
    positionForm(&dialog, 1, &m.main);
    // This is (400, 240): the middle of the main window less half the dialog, then 60 pixels
    // higher, the same 900 twips as for an MDI child.
    EXPECT_EQ(dialog.pos(), QPoint(100 + 400 - 100, 50 + 300 - 50 - 60));
    // With mode 0 and no main window the dialog is centred on the screen, and the 60 pixels are
    // not taken off.
    positionForm(&dialog, 0, nullptr);
    const QSize screen = dialog.screen()->geometry().size();
    EXPECT_EQ(dialog.pos(), QPoint(screen.width() / 2 - 100, screen.height() / 2 - 50));
}

TEST(Placement, BringFormToFrontTakesTheActiveFormsState) {
    MainWithArea m;
    m.main.activateWindow();
    QWidget* list = m.child(300, 200);
    QWidget* sheet = m.child(300, 200);
    formWindow(sheet)->showMinimized();
    // The list has to be the active form when bringFormToFront is called, because the sheet takes
    // over the state of whichever form is active then: here maximised, 2.
    m.area->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(formWindow(list)));
    formWindow(list)->showMaximized();
    QApplication::processEvents();
    ASSERT_EQ(activeForm(), list);
    bringFormToFront(sheet);
    EXPECT_EQ(formWindowState(sheet), 2);
    EXPECT_EQ(activeForm(), sheet);

    // A minimised active form counts as normal.
    MainWithArea n;
    n.main.activateWindow();
    QWidget* first = n.child(300, 200);
    QWidget* second = n.child(300, 200);
    formWindow(second)->showMinimized();
    formWindow(first)->showMinimized();
    n.area->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(formWindow(first)));
    QApplication::processEvents();
    ASSERT_EQ(activeForm(), first);
    bringFormToFront(second);
    EXPECT_EQ(formWindowState(second), 0);
}

TEST(Placement, FitFormToControlReachesTheMarker) {
    QMainWindow form;
    form.setMenuWidget(new QWidget);
    form.menuWidget()->setFixedHeight(20);
    auto* central = new QWidget;
    form.setCentralWidget(central);
    auto* sizer = new QWidget(central);
    sizer->setObjectName(QStringLiteral("FormSizer"));
    sizer->setGeometry(0, 0, 320, 240);
    sizer->hide();
    form.resize(100, 100);
    form.show();
    QApplication::processEvents();
    // The hidden marker still counts with its geometry: its lower right corner at 320 x 240 sets
    // the size of the central widget. The menu row takes another 20 pixels, so the window itself
    // must become at least 260 high.
    fitFormToControl(&form, sizer);
    QApplication::processEvents();
    EXPECT_EQ(central->size(), QSize(320, 240));
}

TEST(Placement, SaveKeepsTheMeasuresOfTheLastNormalState) {
    QWidget form;
    form.move(30, 40); // the frame's position
    form.resize(200, 100);
    form.show();
    QApplication::processEvents();
    // Flags 31 are 1 + 2 + 4 + 8 for the four measures and 16 for the state. 30 and 40 pixels are
    // stored as 450 and 600 twips, 200 x 100 pixels as 3000 x 1500. Saving also hides the form.
    saveFormPosition(&form, QStringLiteral("TestForm"), 31);
    EXPECT_FALSE(form.isVisible());
    const QStringList keys = {"left", "top", "width", "height", "windowState"};
    auto all = [&](const QString& section) {
        QStringList values;
        for (const QString& k : keys)
            values.append(stored(section, k));
        return values;
    };
    EXPECT_EQ(all(QStringLiteral("TestForm")), (QStringList{"450", "600", "3000", "1500", "0"}));

    // This size is never stored, because the form is maximised by the time it is saved: the state
    // becomes 2 and the measures stay at 3000 x 1500.
    form.resize(260, 160);
    form.showMaximized();
    QApplication::processEvents();
    saveFormPosition(&form, QStringLiteral("TestForm"), 31);
    EXPECT_EQ(formWindowState(&form), 2);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(all(QStringLiteral("TestForm")), (QStringList{"450", "600", "3000", "1500", "2"}));

    // A minimised form is stored with state 0, and again its measures are not touched.
    form.showMinimized();
    QApplication::processEvents();
    saveFormPosition(&form, QStringLiteral("TestForm"), 31);
    EXPECT_EQ(all(QStringLiteral("TestForm")), (QStringList{"450", "600", "3000", "1500", "0"}));

    // Without flag 16 no state is written; without 1 to 8 no measure.
    QWidget other;
    other.move(30, 40);
    other.resize(260, 160);
    other.show();
    saveFormPosition(&other, QStringLiteral("Masse"), 15);
    EXPECT_EQ(all(QStringLiteral("Masse")), (QStringList{"450", "600", "3900", "2400", "<fehlt>"}));
    other.show();
    saveFormPosition(&other, QStringLiteral("Zustand"), 16);
    EXPECT_EQ(all(QStringLiteral("Zustand")), (QStringList{"<fehlt>", "<fehlt>", "<fehlt>", "<fehlt>", "0"}));
}

TEST(Placement, LoadUsesDefaultsFlagsAndStopsAtANonNumber) {
    QWidget form;
    // Nothing is stored under Neu, so the defaults apply: 150 / 15 = 10, 300 / 15 = 20, and 3000 x
    // 1500 twips give 200 x 100 pixels.
    loadFormPosition(&form, QStringLiteral("Neu"), 150, 300, 3000, 1500, 15);
    EXPECT_EQ(form.pos(), QPoint(10, 20));
    EXPECT_EQ(form.size(), QSize(200, 100));
    form.setWindowState(Qt::WindowMaximized);
    loadFormPosition(&form, QStringLiteral("Neu"), 150, 300, 3000, 1500, 15);
    EXPECT_EQ(formWindowState(&form), 2); // flags 15 leave the state alone
    loadFormPosition(&form, QStringLiteral("Neu"), 150, 300, 3000, 1500, 31);
    EXPECT_EQ(formWindowState(&form), 0);

    QWidget other;
    other.move(5, 5);
    other.resize(50, 50);
    SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Alt"), QStringLiteral("left"),
                QStringLiteral("600"));
    // Reading ends at this value. Left has been applied by then, 600 / 15 = 40, but neither the
    // default size of 6000 nor the stored state 2 is used.
    SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Alt"), QStringLiteral("top"), QStringLiteral("abc"));
    SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Alt"), QStringLiteral("windowState"),
                QStringLiteral("2"));
    loadFormPosition(&other, QStringLiteral("Alt"), 0, 0, 6000, 6000, 31);
    EXPECT_EQ(other.pos(), QPoint(40, 5)); // left read; top and everything after it not
    EXPECT_EQ(other.size(), QSize(50, 50));
    EXPECT_EQ(formWindowState(&other), 0);
}

TEST(Placement, AStoredWindowComesBackWhereItWas) {
    QWidget form;
    // Uneven pixel values survive because they are stored as multiples of 15: 17 becomes 255, and
    // 255 / 15 is 17 again. The defaults given on loading differ from all four values, so they
    // cannot pass for the stored ones.
    form.move(17, 23);
    form.resize(311, 207);
    form.show();
    QApplication::processEvents();
    saveFormPosition(&form, QStringLiteral("Rund"), 31);
    QWidget again;
    loadFormPosition(&again, QStringLiteral("Rund"), 0, 0, 1500, 1500, 31);
    again.show();
    QApplication::processEvents();
    EXPECT_EQ(again.pos(), QPoint(17, 23));
    EXPECT_EQ(again.size(), QSize(311, 207));
}

TEST(FormIcon, FromTheIconsFolderOrKeptForABlankName) {
    baseFolder = test::programFolder();
    QDir().mkpath(test::programFolder() + QStringLiteral("/icons"));
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // Where Qt cannot write ICO, PNG data goes under the same name; Qt can recognise an image by
    // its content.
    ASSERT_TRUE(image.save(test::programFolder() + QStringLiteral("/icons/person.ico"), "ICO") ||
                image.save(test::programFolder() + QStringLiteral("/icons/person.ico"), "PNG"));
    QWidget form;
    setFormIcon(&form, QString());
    EXPECT_TRUE(form.windowIcon().isNull());
    setFormIcon(&form, QStringLiteral("person"));
    EXPECT_FALSE(form.windowIcon().isNull());
    setFormIcon(&form, QStringLiteral("fehlt")); // no file, no resource: the icon stays
    EXPECT_FALSE(form.windowIcon().isNull());
}

#include "test_forms.moc"
