#pragma once

#include <QStringList>

class QWidget;

namespace kivra::test {

// What keeps a window from showing its whole texts: a label, check box, option button or push
// button smaller than its text needs, a tab bar narrower than its tabs, a list column narrower
// than its heading or than a date (or other value of bounded width) it shows, a column fitted to
// a value in the plain font where its row is bold, a stretched last column pushed out of sight by
// the columns before it, a control reaching
// beyond the edge of what holds it, and visible sibling controls that overlap, except the
// overlays: controls, by name, meant to lie over another. One line per fault, naming the control.
QStringList windowTextFaults(QWidget* window, const QStringList& overlays = {});

// The tab and button captions of a shown window that cannot be read: on a grab of the window,
// too few pixels where the caption stands differ from the background it stands on (a caption
// drawn in the colour of its ground, or not at all). One line per caption.
QStringList unreadableCaptions(QWidget* window);

// The buttons of a shown window that the user cannot see: a window inside the main window's
// area must lie within the area's visible part, any other window within its screen's free area.
// One line per button (and one for the window's frame).
QStringList buttonsOutOfSight(QWidget* window);

} // namespace kivra::test
