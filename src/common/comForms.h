#pragma once

#include "platform/variant/Variant.h"

#include <QList>
#include <QRect>
#include <QString>

#include <functional>

class QPushButton;
class QWidget;

class QObject;
class QWidget;

namespace kivra {

// ---------------------------------------------------------------------------------------------
// The loaded forms
//
// The program's windows in the order they were loaded. A window registers itself when it is
// created (loaded) and leaves the list when it is destroyed or unregistered (unloaded); a
// hidden window stays loaded. A form's name is its objectName (the class name, "kivMain",
// "kivPersonenliste" ...); its Tag is the dynamic property "tag".
//
// Every window class calls registerForm(this) in its constructor. The child-window protocol
// and the refresh broadcasts walk loadedForms(); FindForm finds one window by name.
// ---------------------------------------------------------------------------------------------

// Adds the window at the end of the loaded forms (nothing when it is there already). A window
// without an objectName gets its class name, without namespace.
void registerForm(QWidget* form);
// Removes the window; a destroyed window leaves by itself.
void unregisterForm(QWidget* form);
// The loaded forms, first loaded first.
QList<QWidget*> loadedForms();

QString formName(const QWidget* form);
QString formTag(const QWidget* form);
void setFormTag(QWidget* form, const QString& tag);

// The first loaded form with that name (and, unless tag is Null, that Tag); names and tags
// compare exactly. nullptr when none.
QWidget* FindForm(const QString& name, const Variant& tag = Variant::null());
bool IsFormLoaded(const QString& name, const Variant& tag = Variant::null());

// ---------------------------------------------------------------------------------------------
// Placement in twips: 1440 twips are an inch at the screen's font resolution, so 15 twips are one
// pixel at 96 dpi and 12 at 120 dpi, and designed places grow with the texts as the fonts do. Left and Top
// are the position of the window's frame, Width and Height the window's size without the window manager's
// frame (unknown until a window is decorated, so a stored size comes back unchanged). A form inside the main
// window (a QMdiSubWindow's widget) is placed by its sub-window, in the coordinates of the main
// window's inner area. ScaleWidth/ScaleHeight measure a form's inner area: a main window's
// central widget, otherwise the form itself.
// ---------------------------------------------------------------------------------------------

// Twips per pixel at 96 dpi.
constexpr int twipsPerPixel = 15;
// Twips per pixel at the primary screen's logical resolution (twipsPerPixel without a screen).
double currentTwipsPerPixel();
int twipsFromPixels(int pixels);
int pixelsFromTwips(double twips);
// A control's place drawn in twips, in pixels; its edges are rounded, not its size, so controls
// drawn touching still touch.
QRect rectFromTwips(double left, double top, double width, double height);
// A designed size in twips grown by the user's form size (comOptScaleFactor): the smallest size
// of a control that a Qt layout places, since the form's scaling only grows its font.
int designPixels(double twips);
// The twips per pixel of a list's grid: its stored column widths and row heights are drawn at
// form size 100 % and grow with the user's form size, as its font does.
double gridTwipsPerPixel();
// The one Enter rule of every button the program makes: Enter presses the button that has the
// focus, and the dialog's default button while no button has it.
void setEnterRule(QPushButton* button);
// A push button of a dialog: named, at least widthTwips wide and a line high, under the Enter
// rule. The form kit's button maker stands on it.
QPushButton* dialogButton(QWidget* parent, const char* name, const QString& caption, double widthTwips);

// The widget that carries a form's placement: its QMdiSubWindow, or the form's window.
QWidget* formWindow(QWidget* form);
double formLeft(QWidget* form);
double formTop(QWidget* form);
double formWidth(QWidget* form);
double formHeight(QWidget* form);
double formScaleWidth(QWidget* form);
double formScaleHeight(QWidget* form);
void setFormLeft(QWidget* form, double twips);
void setFormTop(QWidget* form, double twips);
void setFormWidth(QWidget* form, double twips);
void setFormHeight(QWidget* form, double twips);
// 0 normal, 1 minimised, 2 maximised.
int formWindowState(QWidget* form);
void setFormWindowState(QWidget* form, int state);

// The active form: the active child window of the main window, else the active window.
QWidget* activeForm();
// Raises the form; a minimised form takes the state of the active form (minimised as normal).
void bringFormToFront(QWidget* form);
// Mode 0 centres on the screen, 1 on the main window 900 twips raised (never above its top),
// 2 fills the main window's inner area (a child window that needs more grows the main window
// first, as keepFormInsideArea does); other modes do nothing.
void positionForm(QWidget* form, qint16 mode, QWidget* mainForm);
// Sizes the form so that its inner area reaches the marker's far corner (x + width, y + height
// of the invisible "FormSizer" widget).
void fitFormToControl(QWidget* form, QWidget* marker);

// The area a form's window stands in: the main window's inner area (in its coordinates) for a
// child window, else the available area of the window's screen.
QRect formArea(QWidget* form);
// Moves the form's window into its area, and shrinks it (not below its minimum) where it is
// larger: a window that opens or grows stays where the user can reach its buttons. A child window
// whose least size exceeds the area first grows the main window by what is missing, as far as
// the main window's screen allows; what the screen cannot give, the area scrolls to.
void keepFormInsideArea(QWidget* form);
// A window's placement at its first show, once it has its scaled size: the stored measures that
// the position option asks for (placementFlags) from the section, the window's size and place as
// defaults; a window already placed whose place is not stored keeps its centre while its size
// changes (one not yet placed is centred by its own show). With "alle Fenster immer zentriert"
// (centreWindows) a window given a mainForm is centred over it (positionForm mode 1). A placed
// window ends inside its area. Answers the window's geometry as placed, for
// saveChangedFormPosition.
QRect restoreFormPlacement(QWidget* form, const QString& section, QWidget* mainForm);
// saveFormPosition, but only when the user sized the window (or, with the position flags, moved
// it) since it was placed at placed (restoreFormPlacement's answer, or where the window's opening
// left it); else the window is only hidden. An active child window counts as in its normal state. A window
// merely opened and closed keeps the stored measures, so a form size changed later still grows it.
void saveChangedFormPosition(QWidget* form, const QString& key, qint32 flags, const QRect& placed);

// Placement flags of loadFormPosition and saveFormPosition.
enum PlacementFlag { placeLeft = 1, placeTop = 2, placeWidth = 4, placeHeight = 8, placeWindowState = 16 };

// Reads "left", "top", "width", "height" and "windowState" of the flagged values from the
// settings section key, with the given defaults (twips; the state defaults to 0). A stored
// value that is no number ends the reading, the values read so far kept.
void loadFormPosition(QWidget* form, const QString& key, qint32 left, qint32 top, qint32 width, qint32 height,
                      qint32 flags);
// Hides the form and stores the flagged values; a maximised or minimised window stores only its
// state (minimised as 0) and keeps the measures of its last normal state. Called while closing.
void saveFormPosition(QWidget* form, const QString& key, qint32 flags);

// Sets the title-bar icon: "icons/<name>.ico" of the start folder when it exists, else the
// program's icon resource NAME; a blank name keeps the form's own icon.
void setFormIcon(QWidget* form, const QString& name);

// "Once, when first shown": a window's step that runs the first time the window is shown and
// never again, however often it is hidden and shown later. A window holds one and calls it where
// its step belongs:
// - run() from setVisible(true) before the base class, when the step sizes and places the
//   window (its load), or from showEvent before the base class;
// - runWhenShown() from showEvent, when the step needs the window on screen (its first
//   activation): it runs once the pending events have run, so a message it shows stands over
//   the window.
class comFirstShow {
public:
    // Runs step now when showing and the window was not shown before.
    void run(bool showing, const std::function<void()>& step);
    // Posts step to run after the pending events, with window as its context (a window closed
    // before then drops it), the first time only.
    void runWhenShown(QObject* window, std::function<void()> step);
    bool done() const { return m_done; }

private:
    bool m_done = false;
};

} // namespace kivra
