/*
 * Keeps the list of the program's windows and gives them their measures, placement, stacking and
 * icons. A window enters the list by registerForm, and lookups by name and tag walk it in load
 * order. The measures exchanged with callers and with the stored settings are twips; fitting a
 * window into its area is done in Qt pixels. A form inside an MDI area is moved and sized through
 * its sub-window, any other form through its top-level window, and formWindow makes that choice.
 * restoreFormPlacement applies the stored values and returns the resulting rectangle, the kind of
 * rectangle saveChangedFormPosition compares with at closing to see whether anything has to be
 * stored.
 */
#include "common/comForms.h"

#include "common/comAppFolder.h"
#include "common/comFileHandling.h"
#include "common/comFolders.h"
#include "common/comLogFile.h"
#include "common/comOptionen.h"
#include "common/comRegistry.h"
#include "common/comSystemError.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLocale>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <functional>

namespace kivra {

// ----- the loaded forms ------------------------------------------------------------------------

namespace {

// The list is created on first use, so a window can register at any time during the start. Each
// entry is a QPointer, which turns null when its window is destroyed; a window deleted without
// unregisterForm therefore leaves an empty entry and no dangling pointer.
QList<QPointer<QWidget>>& formList() {
    static QList<QPointer<QWidget>> forms;
    return forms;
}

} // namespace

// Appending keeps the load order that FindForm and the refresh broadcasts rely on; registering a
// window twice changes nothing. A window without an object name gets its class name without the
// namespace, since lookups go by object name: "kivra::kivMain" is cut after its last colon to
// "kivMain", and a class name without a colon stays whole.
void registerForm(QWidget* form) {
    if (!form) return;
    QList<QPointer<QWidget>>& forms = formList();
    for (const QPointer<QWidget>& f : forms)
        if (f == form) return;
    if (form->objectName().isEmpty()) {
        QString name = QString::fromLatin1(form->metaObject()->className());
        name = name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
        form->setObjectName(name);
    }
    forms.append(form);
}

// Takes the window out of the list without deleting or closing it, and drops the entries of
// destroyed windows on the same pass.
void unregisterForm(QWidget* form) {
    formList().removeIf([form](const QPointer<QWidget>& f) { return f.isNull() || f == form; });
}

// Returns a copy, so windows may register or unregister while the caller walks it. The pointers in
// the copy are plain ones: a caller whose loop can destroy windows must wrap them in QPointer
// first, as broadcast does.
QList<QWidget*> loadedForms() {
    QList<QPointer<QWidget>>& forms = formList();
    forms.removeIf([](const QPointer<QWidget>& f) { return f.isNull(); });
    QList<QWidget*> out;
    out.reserve(forms.size());
    for (const QPointer<QWidget>& f : forms)
        out.append(f.data());
    return out;
}

QString formName(const QWidget* form) {
    return form ? form->objectName() : QString();
}

// The tag lives in a dynamic property of the widget, so a window that was never given one answers
// with an empty text.
QString formTag(const QWidget* form) {
    return form ? form->property("tag").toString() : QString();
}

void setFormTag(QWidget* form, const QString& tag) {
    if (form) form->setProperty("tag", tag);
}

// The first match in load order wins, and the name must match in upper and lower case. A null tag
// accepts any window of that name; any other tag is compared as text, which tells apart several
// windows of the same class.
QWidget* FindForm(const QString& name, const Variant& tag) {
    for (QWidget* form : loadedForms()) {
        if (form->objectName() != name) continue;
        if (tag.isNull() || formTag(form) == tag.toString()) return form;
    }
    return nullptr;
}

bool IsFormLoaded(const QString& name, const Variant& tag) {
    return FindForm(name, tag) != nullptr;
}

// ----- placement -------------------------------------------------------------------------------

double currentTwipsPerPixel() {
    // An inch has 1440 twips, so a screen of 96 dots per inch gives 15 twips per pixel and one of
    // 120 gives 12. The vertical resolution serves both directions. Without a screen, or with a
    // resolution of 0, the fixed twipsPerPixel stands in, which keeps the divisions by this value
    // valid.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 0;
    return dpi > 0 ? 1440.0 / dpi : twipsPerPixel;
}

int twipsFromPixels(int pixels) {
    return qRound(pixels * currentTwipsPerPixel());
}

int pixelsFromTwips(double twips) {
    return qRound(twips / currentTwipsPerPixel());
}

QRect rectFromTwips(double left, double top, double width, double height) {
    // Edges are rounded, not sizes: controls drawn touching still touch.
    const int x = pixelsFromTwips(left);
    const int y = pixelsFromTwips(top);
    // At 15 twips per pixel, a control at left 100 with width 100 runs from pixel 7 to 13 and is 6
    // wide; its neighbour at left 200 starts at 13. Rounding the width by itself would give 7 and
    // make the two overlap by a pixel.
    return QRect(x, y, pixelsFromTwips(left + width) - x, pixelsFromTwips(top + height) - y);
}

// Converts a design measure and applies the user's form size on the way: with a factor of 1.5 and
// 15 twips per pixel, 375 twips become 37.5 and are rounded to 38 pixels.
int designPixels(double twips) {
    return pixelsFromTwips(twips * comOptScaleFactor(-1));
}

// The counterpart of designPixels for code that converts by itself: dividing design twips by this
// value includes the form size. With a factor of 1.5, 15 twips per pixel become 10.
double gridTwipsPerPixel() {
    return currentTwipsPerPixel() / comOptScaleFactor(-1);
}

void setEnterRule(QPushButton* button) {
    // A focused button that takes Enter becomes the dialog's default while it has the focus;
    // the dialog's own default returns when the focus leaves the buttons. Set outright, so a
    // button of a window that is no dialog follows the same rule.
    button->setAutoDefault(true);
}

// The parent owns the button. Its size is a minimum, so a layout may still enlarge it for a longer
// caption; the height of 375 twips is 25 pixels at 15 twips per pixel and a factor of 1.
QPushButton* dialogButton(QWidget* parent, const char* name, const QString& caption, double widthTwips) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumSize(designPixels(widthTwips), designPixels(375));
    setEnterRule(b);
    return b;
}

namespace {

// Accepts the sub-window itself or the widget directly inside it. A widget nested deeper gets null
// and is then treated like a form outside any MDI area.
QMdiSubWindow* subWindowOf(QWidget* form) {
    if (!form) return nullptr;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form)) return sub;
    return qobject_cast<QMdiSubWindow*>(form->parentWidget());
}

// For a main window with an MDI area this is the viewport, the part in which child windows appear,
// without menus, tool bars and scroll bars. Any other form is its own inner area.
QWidget* innerArea(QWidget* form) {
    if (auto* main = qobject_cast<QMainWindow*>(form)) {
        if (auto* area = qobject_cast<QMdiArea*>(main->centralWidget())) return area->viewport();
        if (main->centralWidget()) return main->centralWidget();
    }
    return form;
}

} // namespace

// Null comes back for a null form alone. The measuring and placing functions below use the result
// unchecked, so they must be given a real form.
QWidget* formWindow(QWidget* form) {
    if (QMdiSubWindow* sub = subWindowOf(form)) return sub;
    return form ? form->window() : nullptr;
}

double formLeft(QWidget* form) {
    return twipsFromPixels(formWindow(form)->pos().x());
}
double formTop(QWidget* form) {
    return twipsFromPixels(formWindow(form)->pos().y());
}
// A sub-window draws its own title bar and border, so its width includes them, while
// formScaleWidth measures the form inside. The difference of the two is the border that
// fitFormToControl adds.
double formWidth(QWidget* form) {
    return twipsFromPixels(formWindow(form)->width());
}
double formHeight(QWidget* form) {
    return twipsFromPixels(formWindow(form)->height());
}
double formScaleWidth(QWidget* form) {
    return twipsFromPixels(innerArea(form)->width());
}
double formScaleHeight(QWidget* form) {
    return twipsFromPixels(innerArea(form)->height());
}

namespace {

// Moving or sizing a maximised or minimised window places its normal state; the state stays.
void placeNormal(QWidget* form, const std::function<void(QWidget*)>& place) {
    QWidget* w = formWindow(form);
    const Qt::WindowStates extreme = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    const Qt::WindowStates state = w->windowState();
    // The state has to be normal before the call to place, otherwise the new position or size
    // would not go to the normal geometry to which the window later returns.
    if (state & extreme) w->setWindowState(state & ~extreme);
    place(w);
    if (state & extreme) w->setWindowState(state);
}

} // namespace

void setFormLeft(QWidget* form, double twips) {
    placeNormal(form, [&](QWidget* w) { w->move(pixelsFromTwips(twips), w->pos().y()); });
}

void setFormTop(QWidget* form, double twips) {
    placeNormal(form, [&](QWidget* w) { w->move(w->pos().x(), pixelsFromTwips(twips)); });
}

// A negative width, which a stored setting may hold, is raised to 0, and Qt then keeps the window
// at its minimum size. Positions are not limited in this way, since a negative left or top is a
// valid place.
void setFormWidth(QWidget* form, double twips) {
    placeNormal(form, [&](QWidget* w) { w->resize(std::max(0, pixelsFromTwips(twips)), w->height()); });
}

void setFormHeight(QWidget* form, double twips) {
    placeNormal(form, [&](QWidget* w) { w->resize(w->width(), std::max(0, pixelsFromTwips(twips))); });
}

// 0 is normal, 1 minimised, 2 maximised or full screen. Minimised is tested first because a window
// minimised out of the maximised state carries both flags.
int formWindowState(QWidget* form) {
    const Qt::WindowStates s = formWindow(form)->windowState();
    if (s & Qt::WindowMinimized) return 1;
    if (s & (Qt::WindowMaximized | Qt::WindowFullScreen)) return 2;
    return 0;
}

void setFormWindowState(QWidget* form, int state) {
    QWidget* w = formWindow(form);
    // The three size states are cleared together and the other flags, such as the active one, are
    // kept. A number other than 1 or 2 therefore means normal, and a full-screen window read as 2
    // and set again comes back maximised.
    Qt::WindowStates s =
        w->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    if (state == 1)
        s |= Qt::WindowMinimized;
    else if (state == 2)
        s |= Qt::WindowMaximized;
    w->setWindowState(s);
}

// With the main window active, the answer is the form inside its active sub-window, or the
// sub-window itself when it holds no widget. A separate dialog is returned as it is, and null
// means that no window of the program is active.
QWidget* activeForm() {
    QWidget* active = QApplication::activeWindow();
    if (!active) return nullptr;
    if (auto* main = qobject_cast<QMainWindow*>(active))
        if (auto* area = qobject_cast<QMdiArea*>(main->centralWidget()))
            if (QMdiSubWindow* sub = area->activeSubWindow()) return sub->widget() ? sub->widget() : sub;
    return active;
}

void bringFormToFront(QWidget* form) {
    if (!form) return;
    QWidget* active = activeForm();
    // Read before the form is activated, because afterwards activeForm could answer with the form
    // itself. A minimised form is opened in the state of the window that was active, so it comes
    // up maximised beside a maximised one; a minimised active window counts as normal.
    int state = active ? formWindowState(active) : 0;
    if (state == 1) state = 0;
    QWidget* w = formWindow(form);
    if (QMdiSubWindow* sub = subWindowOf(form)) {
        if (sub->mdiArea()) sub->mdiArea()->setActiveSubWindow(sub);
        sub->raise();
    } else {
        w->raise();
        w->activateWindow();
    }
    if (formWindowState(form) == 1) setFormWindowState(form, state);
}

namespace {

// A child window that needs more room than the window area has (its least size, grown with the
// form size) grows the main window by what is missing, as far as the main window's screen
// allows: its buttons stay in sight. What the screen cannot give, the area scrolls to.
void growAreaToHold(QWidget* form) {
    QMdiSubWindow* sub = subWindowOf(form);
    QMdiArea* area = sub ? sub->mdiArea() : nullptr;
    if (!area) return;
    QWidget* frame = area->window();
    // A main window that is maximised, full screen or minimised is left as it is: resizing it
    // would disturb that state.
    if (!frame || (frame->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return;
    const QSize needs = sub->minimumSize().expandedTo(sub->minimumSizeHint());
    const QSize has = area->viewport()->size();
    const QSize missing(qMax(0, needs.width() - has.width()), qMax(0, needs.height() - has.height()));
    if (missing.width() == 0 && missing.height() == 0) return;
    QScreen* screen = frame->screen() ? frame->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect free = screen->availableGeometry();
    const QRect outer = frame->frameGeometry();
    const QSize decoration = outer.size() - frame->size();
    // The main window's title bar and borders are taken off the free screen area, because resize
    // counts without them. The final expandedTo on the next line keeps a main window already
    // larger than this limit from being shrunk.
    const QSize largest = (free.size() - decoration).boundedTo(frame->maximumSize());
    const QSize grown = (frame->size() + missing).boundedTo(largest).expandedTo(frame->size());
    if (grown == frame->size()) return;
    frame->resize(grown);
    // Grown to the right and down, the main window stays on its screen.
    const QSize grownOuter = grown + decoration;
    // QRect's right() is the last pixel inside, hence the + 1. On a free area of 0 to 1919, a
    // window at 900 grown to an outer width of 1200 moves to 1920 - 1200 = 720. The outer qMax
    // lets the left edge win when the window is wider than the screen.
    const int left = qMax(free.left(), qMin(outer.left(), free.right() + 1 - grownOuter.width()));
    const int top = qMax(free.top(), qMin(outer.top(), free.bottom() + 1 - grownOuter.height()));
    if (left != outer.left() || top != outer.top()) frame->move(left, top);
}

} // namespace

// Mode 0 centres the form by the screen size, mode 1 by the main window, and mode 2 fills the main
// window's inner area; other modes leave the form where it is. Modes 1 and 2 do nothing without a
// main window. The position of a child window counts from the MDI area, that of any other window
// from the screen.
void positionForm(QWidget* form, qint16 mode, QWidget* mainForm) {
    if (!form) return;
    const bool child = subWindowOf(form) != nullptr;
    switch (mode) {
    case 0: {
        QScreen* screen = formWindow(form)->screen();
        if (!screen) screen = QGuiApplication::primaryScreen();
        const QSize size = screen ? screen->geometry().size() : QSize();
        setFormLeft(form, twipsFromPixels(size.width()) / 2.0 - formWidth(form) / 2);
        setFormTop(form, twipsFromPixels(size.height()) / 2.0 - formHeight(form) / 2);
        break;
    }
    case 1: {
        if (!mainForm) return;
        // The form sits 900 twips above the exact middle: a main window 12000 high and a form 6000
        // high give 6000 - 3000 - 900 = 2100. The limit of 0 is applied before the main window's
        // own top is added, so a tall form starts level with the main window's top edge and not
        // above it.
        double top = formHeight(mainForm) / 2 - formHeight(form) / 2 - 900;
        if (top < 0) top = 0;
        double left = formWidth(mainForm) / 2 - formWidth(form) / 2;
        // A window of its own is centred on the main window wherever that stands on the screen.
        if (!child) {
            left += formLeft(mainForm);
            top += formTop(mainForm);
        }
        setFormLeft(form, left);
        setFormTop(form, top);
        break;
    }
    case 2:
        if (!mainForm) return;
        // A form larger than the area grows the main window first: filled, it is whole.
        growAreaToHold(form);
        setFormLeft(form, 0);
        setFormTop(form, 0);
        if (QMdiSubWindow* sub = subWindowOf(form); sub && sub->mdiArea()) {
            // The whole area, without the scroll bars that a form wider than the area showed
            // until the main window grew: filled, the form needs none.
            sub->resize(sub->mdiArea()->contentsRect().size());
            break;
        }
        // Reached by a form that is in no MDI area; it takes the size of the main window's inner
        // area.
        setFormWidth(form, formScaleWidth(mainForm));
        setFormHeight(form, formScaleHeight(mainForm));
        break;
    default:
        break;
    }
}

void fitFormToControl(QWidget* form, QWidget* marker) {
    if (!form || !marker) return;
    // Outer minus inner size is the border, in twips. With 15 twips per pixel, a window 300 pixels
    // wide around a form of 290 has a border of 150; a marker ending at pixel 200 then gives 3000
    // + 150 = 3150 twips, or 210 pixels. The marker's geometry counts from its parent, so it must
    // lie directly on the form.
    const int borderWidth = static_cast<int>(formWidth(form) - formScaleWidth(form));
    const int borderHeight = static_cast<int>(formHeight(form) - formScaleHeight(form));
    const QRect g = marker->geometry();
    setFormWidth(form, borderWidth + twipsFromPixels(g.x() + g.width()));
    setFormHeight(form, borderHeight + twipsFromPixels(g.y() + g.height()));
}

// ----- stored placement ----------------------------------------------------------------------

namespace {

const QString kApp = QStringLiteral("Kivra");

// A stored measure as the old conversion read it: German or plain decimal form, nothing else.
bool placementNumber(const QString& text, double& value) {
    bool ok = false;
    const QString t = text.trimmed();
    // German is tried first, so "1.234" is read as 1234 and "12,5" as 12.5; the plain form gets
    // its turn when the German reading fails. The last line also rejects infinity, not-a-number
    // and anything beyond the 32-bit integer range.
    value = QLocale(QLocale::German, QLocale::Germany).toDouble(t, &ok);
    if (!ok) value = QLocale::c().toDouble(t, &ok);
    return ok && std::isfinite(value) && std::abs(value) <= 2147483647.0;
}

} // namespace

void loadFormPosition(QWidget* form, const QString& key, qint32 left, qint32 top, qint32 width, qint32 height,
                      qint32 flags) {
    if (!form) return;
    const struct {
        qint32 flag;
        const char* name;
        qint32 defaultValue;
        void (*apply)(QWidget*, double);
    } measures[] = {
        {placeLeft, "left", left, setFormLeft},
        {placeTop, "top", top, setFormTop},
        {placeWidth, "width", width, setFormWidth},
        {placeHeight, "height", height, setFormHeight},
    };
    // Each measure is applied as soon as it is read, so those before an unreadable one stay in
    // force, while the later ones and the window state are not read at all. The passed values
    // serve as defaults where nothing is stored.
    for (const auto& m : measures) {
        if (!(flags & m.flag)) continue;
        double value = 0;
        const QString text =
            GetSetting(kApp, key, QString::fromLatin1(m.name), QString::number(m.defaultValue));
        // A value that is no number ends the reading; the window keeps the rest as designed.
        if (!placementNumber(text, value)) return;
        m.apply(form, value);
    }
    if (flags & placeWindowState) {
        double state = 0;
        if (!placementNumber(GetSetting(kApp, key, QStringLiteral("windowState"), QStringLiteral("0")),
                             state) ||
            std::abs(state) > 32767)
            return;
        // The state comes last, after the measures have formed the normal geometry. nearbyint
        // rounds halves to the even number, so 1.5 becomes 2 and 0.5 becomes 0.
        setFormWindowState(form, static_cast<int>(std::nearbyint(state)));
    }
}

void saveFormPosition(QWidget* form, const QString& key, qint32 flags) {
    if (!form) return;
    // Hidden first, so that the change to the normal state below is not seen on the screen. The
    // window stays hidden when the function returns.
    formWindow(form)->hide();
    int state = formWindowState(form);
    setFormWindowState(form, 0);
    // Measures are stored for a window that was in its normal state. One closed maximised or
    // minimised keeps the measures stored earlier, and just its state is written.
    if (state == 0) {
        const struct {
            qint32 flag;
            const char* name;
            double (*read)(QWidget*);
        } measures[] = {
            {placeLeft, "left", formLeft},
            {placeTop, "top", formTop},
            {placeWidth, "width", formWidth},
            {placeHeight, "height", formHeight},
        };
        for (const auto& m : measures)
            if (flags & m.flag)
                SaveSetting(kApp, key, QString::fromLatin1(m.name), QString::number(qRound(m.read(form))));
    }
    // A minimised window opens normal next time.
    if (state == 1) state = 0;
    if (flags & placeWindowState)
        SaveSetting(kApp, key, QStringLiteral("windowState"), QString::number(state));
    setFormWindowState(form, state);
}

// The result uses the same coordinates as the window's own position: a sub-window's area starts at
// 0,0 of the viewport, any other window's area is the free part of its screen. Null forms get an
// invalid rectangle, which keepFormInsideArea tests for.
QRect formArea(QWidget* form) {
    QWidget* w = formWindow(form);
    if (!w) return QRect();
    if (QMdiSubWindow* sub = subWindowOf(form))
        if (QMdiArea* area = sub->mdiArea()) return area->viewport()->rect();
    QScreen* screen = w->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void keepFormInsideArea(QWidget* form) {
    growAreaToHold(form);
    QWidget* w = formWindow(form);
    const QRect area = formArea(form);
    if (!w || !area.isValid() || (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) return;
    // The frame's decoration counts: the title bar and the close box must stay in reach.
    const QRect frame = w->frameGeometry();
    const QSize decoration = frame.size() - w->size();
    // The minimum size wins over the area: a window that cannot get small enough keeps sticking
    // out to the right or below.
    const QSize fits = (area.size() - decoration).expandedTo(w->minimumSize());
    if (w->width() > fits.width() || w->height() > fits.height()) w->resize(w->size().boundedTo(fits));
    const QSize outer = w->size() + decoration;
    // The window is pushed back from the right and bottom edge first and from the left and top
    // edge last, so a window too large for the area still shows its upper left corner.
    const int left = qMax(area.left(), qMin(frame.left(), area.right() + 1 - outer.width()));
    const int top = qMax(area.top(), qMin(frame.top(), area.bottom() + 1 - outer.height()));
    if (left != frame.left() || top != frame.top()) w->move(left, top);
}

QRect restoreFormPlacement(QWidget* form, const QString& section, QWidget* mainForm) {
    QWidget* w = formWindow(form);
    if (!w) return QRect();
    // A window not yet placed is centred by its own show (a dialog over its owner).
    const bool placed = w->isVisible() || w->testAttribute(Qt::WA_Moved);
    const QPoint centre = w->geometry().center();
    // The current measures are the defaults, so a window without stored values stays as designed.
    loadFormPosition(form, section, qint32(formLeft(form)), qint32(formTop(form)), qint32(formWidth(form)),
                     qint32(formHeight(form)), placementFlags);
    // When the position is not among the restored values, the new size is laid around the old
    // centre. With the centre at 400,300 and a size of 201 by 101, the middle lies 100,50 inside
    // the window, which moves it to 300,250.
    if (placed && !(placementFlags & placeLeft)) w->move(centre - QRect(QPoint(), w->size()).center());
    if (centreWindows && mainForm) positionForm(form, 1, mainForm);
    if (placed || (placementFlags & placeLeft) || (centreWindows && mainForm)) keepFormInsideArea(form);
    return w->geometry();
}

void saveChangedFormPosition(QWidget* form, const QString& key, qint32 flags, const QRect& placed) {
    QWidget* w = formWindow(form);
    if (!w) return;
    // A move counts as a change when a position is to be stored; otherwise a window that was just
    // dragged elsewhere is hidden without writing anything. A maximised or minimised window goes
    // on to saveFormPosition in any case.
    const bool moved = (flags & (placeLeft | placeTop)) && w->pos() != placed.topLeft();
    // The active sub-window carries its activity in its state: it is in its normal state all the same.
    const Qt::WindowStates state = w->windowState() & ~Qt::WindowActive;
    if (state == Qt::WindowNoState && w->size() == placed.size() && !moved) {
        w->hide();
        return;
    }
    saveFormPosition(form, key, flags);
}

// ----- icons -------------------------------------------------------------------------------------

void setFormIcon(QWidget* form, const QString& name) {
    if (!form) return;
    QWidget* w = formWindow(form);
    if (!name.trimmed().isEmpty()) {
        // Before the start routine has found the start folder, the program folder stands for it.
        const QString start = baseFolder.isEmpty() ? programFolder() : baseFolder;
        const QString file = start + QStringLiteral("/icons/") + name + QStringLiteral(".ico");
        if (FileExists(file)) {
            const QIcon icon(file);
            form->setWindowIcon(icon);
            w->setWindowIcon(icon);
            return;
        }
        const QString resource = QStringLiteral(":/icons/") + name.toUpper();
        if (!QFile::exists(resource)) {
            writeTrace(errorLogLine(QStringLiteral("setFormIcon"),
                                    {326, QStringLiteral("Ressource mit Kennung '") + name.toUpper() +
                                              QStringLiteral("' nicht gefunden")}));
        } else {
            form->setWindowIcon(QIcon(resource));
        }
    }
    // The window's title bar shows the form's own icon.
    if (w != form) w->setWindowIcon(form->windowIcon());
}

void comFirstShow::run(bool showing, const std::function<void()>& step) {
    if (!showing || m_done) return;
    // Set before the step runs: a step that makes the window show again, or that throws, is not
    // started a second time.
    m_done = true;
    step();
}

// Shares m_done with run, so whichever comes first uses up the single run. The zero timer starts
// the step once control is back in the event loop, and with the window as its context the step is
// dropped if the window is destroyed before that.
void comFirstShow::runWhenShown(QObject* window, std::function<void()> step) {
    if (m_done) return;
    m_done = true;
    QTimer::singleShot(0, window, std::move(step));
}

} // namespace kivra
