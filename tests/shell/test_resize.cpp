/*
 * Tries comFormResizeController on small dialogs: scaling a window when it is loaded, moving its
 * controls when its size changes, and painting its background. The order of calls is part of what
 * is tested: loadInitialValues scales, notes the minimum size and comes first; resizeForm then
 * places the controls by the difference to that minimum. Colours come from stored settings, so the
 * tests write these before they load a window. The background is checked by reading pixels from
 * the texture in the window's palette.
 */
#include "common/comRegistry.h"
#include "common/comSetting.h"
#include "shell_ui/comFormResizeController.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivra;

namespace {

// The parent owns the label. Without a tag the property is not set at all, which differs from an
// empty tag.
QWidget* addControl(QWidget* parent, const char* name, const QRect& geometry,
                    const QString& tag = QString()) {
    auto* w = new QLabel(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(geometry);
    if (!tag.isNull()) w->setProperty("tag", tag);
    return w;
}

// A resizable window of 400 x 300 pixels (6000 x 4500 twips) with anchored controls.
struct AnchoredForm {
    QDialog form;
    QWidget* sizer;
    AnchoredForm() {
        form.setObjectName("kivTestForm");
        form.resize(400, 300);
        // The hidden sizer, not the window, gives the minimum size. A window that is larger than
        // its sizer when loaded has its controls moved straight away.
        sizer = addControl(&form, "FormSizer", QRect(0, 0, 400, 300));
        sizer->hide();
        // The tags are sums of bits: 3 moves a control with the right and bottom edges, 12 lets it
        // grow in both directions, 16 keeps it centred across, and 192 lets it grow by half the
        // change. "c" is no number and leaves the control fixed.
        addControl(&form, "cmdOK", QRect(300, 260, 80, 24), "3");
        addControl(&form, "dbgListe", QRect(10, 10, 380, 240), "12");
        addControl(&form, "lblMitte", QRect(150, 100, 100, 20), "16");
        addControl(&form, "cmdTagged", QRect(200, 260, 80, 24), "3;Hilfe");
        addControl(&form, "lblFest", QRect(10, 260, 80, 24), "c");
        addControl(&form, "lblHalb", QRect(10, 100, 100, 100), "192"); // 64 + 128
    }
    QRect at(const char* name) { return form.findChild<QWidget*>(QString::fromLatin1(name))->geometry(); }
};

// The gradient runs from top to bottom, so one pixel in the middle column is enough. A window
// without a texture gives an invalid colour.
QColor topColour(QWidget& w) {
    const QImage image = w.palette().brush(QPalette::Window).texture().toImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, 1);
}
QColor bottomColour(QWidget& w) {
    const QImage image = w.palette().brush(QPalette::Window).texture().toImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() - 1);
}

const QString kApp = QStringLiteral("Kivra");

// Both ends get the same colour, which makes the gradient flat: any pixel names the group exactly,
// without a tolerance.
void saveGroupColour(const char* group, const char* colour) {
    SaveSetting(kApp, "Farbverlauf", QString::fromLatin1(group) + ":Farbe1", QString::fromLatin1(colour));
    SaveSetting(kApp, "Farbverlauf", QString::fromLatin1(group) + ":Farbe2", QString::fromLatin1(colour));
}

} // namespace

TEST(FormScaling, ScalesWindowControlsAndFonts) {
    QDialog form;
    form.resize(400, 300);
    // A fixed 8 points makes the result independent of the platform's font: 8 x 1.5 = 12. The
    // label inherits this, while the label with its own 10 points must reach 15, scaled once and
    // not twice.
    QFont font = form.font();
    font.setPointSizeF(8);
    form.setFont(font);
    QWidget* label = addControl(&form, "lblName", QRect(20, 40, 100, 20));
    QWidget* own = addControl(&form, "lblEigen", QRect(0, 0, 10, 10));
    QFont ownFont = own->font();
    ownFont.setPointSizeF(10);
    own->setFont(ownFont);
    auto* box = new QWidget(&form);
    box->setObjectName("fraLayout");
    box->setGeometry(200, 200, 100, 50);
    auto* layout = new QVBoxLayout(box);
    QWidget* placed = addControl(box, "lblImLayout", QRect(5, 5, 10, 10));
    layout->addWidget(placed);

    comFormResizeController resizer;
    resizer.loadInitialValues(&form, nullptr, 1.5, false);
    EXPECT_EQ(form.size(), QSize(600, 450));
    EXPECT_EQ(label->geometry(), QRect(30, 60, 150, 30));
    EXPECT_DOUBLE_EQ(form.font().pointSizeF(), 12);
    EXPECT_DOUBLE_EQ(label->font().pointSizeF(), 12);
    EXPECT_DOUBLE_EQ(own->font().pointSizeF(), 15);
    EXPECT_EQ(box->geometry(), QRect(300, 300, 150, 75));
    EXPECT_FALSE(form.palette().brush(QPalette::Window).texture().toImage().width() > 0);

    QDialog same;
    same.resize(400, 300);
    QWidget* unchanged = addControl(&same, "lblName", QRect(20, 40, 100, 20));
    const double size = unchanged->font().pointSizeF();
    // At factor 1 nothing may be touched, not even by setting the same font again.
    comFormResizeController(nullptr).loadInitialValues(&same, nullptr, 1.0, false);
    EXPECT_EQ(same.size(), QSize(400, 300));
    EXPECT_EQ(unchanged->geometry(), QRect(20, 40, 100, 20));
    EXPECT_DOUBLE_EQ(unchanged->font().pointSizeF(), size);
    // The attribute is set once a widget has a font of its own. It must stay unset, or the label
    // would no longer follow its window's font.
    EXPECT_FALSE(unchanged->testAttribute(Qt::WA_SetFont));
}

TEST(FormScaling, FixedSizeWindowsStayFixedAtTheScaledSize) {
    QDialog form;
    form.setFixedSize(200, 100);
    comFormResizeController resizer;
    // A fixed size means equal minimum and maximum. Both limits have to be scaled, since the old
    // ones would hold the window at 200 x 100.
    resizer.loadInitialValues(&form, nullptr, 1.5, false);
    EXPECT_EQ(form.minimumSize(), QSize(300, 150));
    EXPECT_EQ(form.maximumSize(), QSize(300, 150));
}

TEST(FormAnchoring, ControlsFollowTheEdgesByTheirTagBits) {
    AnchoredForm f;
    comFormResizeController resizer;
    resizer.loadInitialValues(&f.form, f.sizer, 1.0, false);
    EXPECT_EQ(resizer.minimumWidth(), 400);
    EXPECT_EQ(resizer.minimumHeight(), 300);

    // The window grows by 100 and by 61. So cmdOK goes from 300, 260 to 400, 321, and lblMitte
    // moves by half of 100. The odd 61 is chosen for lblHalb, whose half share of 30.5 may be
    // rounded either way.
    f.form.resize(500, 361);
    resizer.resizeForm(&f.form);
    EXPECT_EQ(f.at("cmdOK"), QRect(400, 321, 80, 24));
    EXPECT_EQ(f.at("dbgListe"), QRect(10, 10, 480, 301));
    EXPECT_EQ(f.at("lblMitte"), QRect(200, 100, 100, 20));
    EXPECT_EQ(f.at("cmdTagged"), QRect(300, 321, 80, 24));
    EXPECT_EQ(f.at("lblFest"), QRect(10, 260, 80, 24));
    EXPECT_EQ(f.at("lblHalb").width(), 150); // the height grows by 30.5
    EXPECT_GE(f.at("lblHalb").height(), 130);
    EXPECT_LE(f.at("lblHalb").height(), 131);

    // Below the minimum size the controls stay where they are at the minimum.
    f.form.resize(300, 200);
    resizer.resizeForm(&f.form);
    EXPECT_EQ(f.at("cmdOK"), QRect(300, 260, 80, 24));
    EXPECT_EQ(f.at("dbgListe"), QRect(10, 10, 380, 240));
    EXPECT_EQ(f.at("lblHalb"), QRect(10, 100, 100, 100)); // halves of odd changes do not drift

    // Growing again moves them by the difference to the minimum, not to the smaller size.
    f.form.resize(450, 320);
    // Measured from 400 x 300 the growth is 50 and 20, so cmdOK lands at 350, 280; measured from
    // the last size it would have moved by 150 and 120.
    resizer.resizeForm(&f.form);
    EXPECT_EQ(f.at("cmdOK"), QRect(350, 280, 80, 24));
    EXPECT_EQ(f.at("lblMitte"), QRect(175, 100, 100, 20));
}

TEST(FormAnchoring, MinimumSizeIsReadAfterScalingAndNothingMovesBeforeLoading) {
    AnchoredForm f;
    comFormResizeController resizer;
    f.form.resize(500, 400);
    // Without loaded values there is no minimum to measure from, so the call must leave everything
    // in place.
    resizer.resizeForm(&f.form);
    EXPECT_EQ(f.at("cmdOK"), QRect(300, 260, 80, 24));

    resizer.loadInitialValues(&f.form, f.sizer, 1.5, false);
    EXPECT_EQ(resizer.minimumWidth(), 600);
    EXPECT_EQ(resizer.minimumHeight(), 450);
    // The window was scaled to 750 x 600: 150 wider and higher than its minimum.
    EXPECT_EQ(f.at("cmdOK"), QRect(450 + 150, 390 + 150, 120, 36));
}

// Only the text before the semicolon counts, with blanks around it ignored. What is no number
// gives 0, meaning no anchor.
TEST(FormAnchoring, AnchorBitsComeFromTheTagBeforeItsSemicolon) {
    const struct {
        QString tag;
        int bits;
    } cases[] = {{"3", 3}, {"12", 12}, {"16", 16}, {"3;x", 3}, {"c", 0}, {"", 0}, {" 2 ;Farbe:1", 2}};
    for (const auto& c : cases)
        EXPECT_EQ(anchorBits(c.tag), c.bits) << c.tag.toStdString();
}

TEST(FormGradient, ColourGroupFollowsTagGridAndTabStrip) {
    saveGroupColour("Dialoge", "112233");
    saveGroupColour("Listen", "445566");
    saveGroupColour("Reiterdialoge", "778899");
    const QColor dialog(0x11, 0x22, 0x33), list(0x44, 0x55, 0x66), tabs(0x77, 0x88, 0x99);

    // "Farbe:" and a number choose the group, and text after the number does no harm. An anchor
    // value alone, like "3", leaves the dialog colours.
    const struct {
        QString tag;
        QColor colour;
    } byTag[] = {{"", dialog}, {"Farbe:1", list}, {"Farbe:2  6960 x 5700", tabs}, {"3", dialog}};
    for (const auto& c : byTag) {
        QDialog form;
        form.setObjectName("kivTag");
        form.resize(100, 80);
        form.setProperty("tag", c.tag);
        comFormResizeController resizer;
        resizer.loadInitialValues(&form, nullptr, 1.0, true);
        EXPECT_EQ(topColour(form), c.colour) << c.tag.toStdString();
    }

    // A grid or a tab strip counts once the window has been resized.
    QDialog withGrid;
    withGrid.resize(100, 80);
    auto* grid = new QTableView(&withGrid);
    grid->setObjectName("dbgListe");
    comFormResizeController gridResizer;
    gridResizer.loadInitialValues(&withGrid, nullptr, 1.0, true);
    EXPECT_EQ(topColour(withGrid), dialog);
    gridResizer.resizeForm(&withGrid);
    EXPECT_EQ(topColour(withGrid), list);

    QDialog withTabs;
    withTabs.resize(100, 80);
    auto* sizer = addControl(&withTabs, "FormSizer", QRect(0, 0, 100, 80));
    sizer->hide();
    // The window has both a grid and a tab strip, so the expected colour shows that the tab strip
    // wins.
    new QTableView(&withTabs);
    auto* tabStrip = new QTabWidget(&withTabs);
    tabStrip->setObjectName("tabSeiten");
    comFormResizeController tabResizer;
    // With a sizer the colour is there right after loading, without a call of resizeForm and
    // although the last argument is false.
    tabResizer.loadInitialValues(&withTabs, sizer, 1.0, false);
    EXPECT_EQ(topColour(withTabs), tabs);
}

TEST(FormGradient, OwnKeyOverridesOnlyThatWindowsColour) {
    saveGroupColour("Dialoge", "112233");
    // Only the first colour is overridden. The second still comes from the group, so the gradient
    // runs from AA at the top to 11 at the bottom.
    SaveSetting(kApp, "Farbverlauf", "kivEigen:Farbe1", "AABBCC");
    QDialog own, other;
    own.setObjectName("kivEigen");
    other.setObjectName("kivAnders");
    for (QDialog* form : {&own, &other}) {
        form->resize(60, 256);
        comFormResizeController resizer;
        resizer.loadInitialValues(form, nullptr, 1.0, true);
    }
    // The pixel read is the second row, a step into the gradient already, hence the tolerance of
    // 2.
    EXPECT_LE(qAbs(topColour(own).red() - 0xAA), 2);
    EXPECT_LE(qAbs(bottomColour(own).red() - 0x11), 2);
    EXPECT_EQ(topColour(other), QColor(0x11, 0x22, 0x33));
}

TEST(FormGradient, DefaultsAndSwitchingItOff) {
    QDialog form;
    form.resize(60, 256);
    comFormResizeController resizer;
    resizer.loadInitialValues(&form, nullptr, 1.0, true);
    // Shown first, because Qt holds back resize events for hidden windows. The later change of
    // size then reaches the gradient without a call of resizeForm.
    form.show();
    EXPECT_LE(qAbs(topColour(form).blue() - 0xEB), 2);
    EXPECT_LE(qAbs(bottomColour(form).blue() - 0xC3), 2);
    // The gradient follows the window's size.
    form.resize(80, 300);
    EXPECT_EQ(form.palette().brush(QPalette::Window).texture().size(), QSize(80, 300));

    // The stored "Nein" outweighs the true passed at loading, and a later resize must not bring
    // the gradient back either.
    setProperty("Farbverlauf", "Nein");
    AnchoredForm f;
    comFormResizeController off;
    off.loadInitialValues(&f.form, f.sizer, 1.0, true);
    f.form.resize(500, 400);
    off.resizeForm(&f.form);
    EXPECT_FALSE(f.form.autoFillBackground());
    EXPECT_TRUE(f.form.palette().brush(QPalette::Window).texture().isNull());
}
