#pragma once

#include <QIcon>
#include <QPixmap>
#include <QWidget>

class QToolButton;

namespace kivra {

// The pictures and the toolbar templates the list grids share. The window is never shown: the
// list windows copy a toolbar from it and take its pictures.
// - picTDBGToolbar(0): the buttons cmdTDBGrid 0 to 6 (mark all, colours, filter bar, remove
//   filter, print, report, column widths), for the person list and picker;
// - picTDBGToolbar(2): the buttons cmdTDBGrid1 0, 1, 4 and 6, for the person sheet;
// - cmdTDBGridSetup: the button that opens the list's settings dialogs.
// Buttons are 315-twip squares side by side from the left, each with its picture and tool tip.
class comTDBGridImages : public QWidget {
    Q_OBJECT
public:
    explicit comTDBGridImages(QWidget* parent = nullptr);

    // The tool tip of toolbar button index (0 to 6), "" for others.
    static QString buttonToolTip(int index);
    static QIcon buttonIcon(int index);
    static QIcon setupIcon();

    // A copy of template 0 or 2 for a list window: a bar holding the buttons named "cmdTDBGrid"
    // (template 0) or "cmdTDBGrid1" (template 2), each with the dynamic property "index".
    static QWidget* createToolbar(QWidget* parent, int templateIndex);
    // The settings button beside the bar, named "cmdTDBGridSetup".
    static QToolButton* createSetupButton(QWidget* parent);
    // Shows button i when character i + 1 of the mask (GridGetToolbar) is "1"; the shown buttons
    // close up from the left.
    static void applyToolbarMask(QWidget* toolbar, const QString& mask);
    // The button of that index in a bar made by createToolbar; nullptr when it has none.
    static QToolButton* toolbarButton(QWidget* toolbar, int index);

    QWidget* picTDBGToolbar0 = nullptr;
    QWidget* picTDBGToolbar2 = nullptr;
    QToolButton* cmdTDBGridSetup = nullptr;
    // Sort direction in a column heading, and a column with a filter-bar text.
    QPixmap imgSortAsc;
    QPixmap imgSortDesc;
    QPixmap imgFilterbar;
};

} // namespace kivra
