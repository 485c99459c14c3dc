#pragma once

#include "platform/grid/KivGridView.h"

#include <QColor>
#include <QList>
#include <QString>
#include <functional>

class QPrinter;

namespace kivra {
class RecordsetTableModel;
}

namespace kivra {

// The toolbar actions of a list grid, shared by the layout objects of the main and the small
// lists. Settings go through the layout object's own Grid*Setting members, so both read and
// write their section by the same rules.

// A colour text of six hexadecimal digits (red, green, blue), as the layouts store colours.
QColor gridColour(const QString& hex);

// A whole number from a setting, or the grid's previous value when the text is none.
int gridNumberOr(const QString& text, int previous);

// The look both kinds of list read from their section (marquee, dead area, marking mode,
// appearance, frame, tips, filter bar, alternating rows, marked and current row), through the
// layout object's own readers. Main lists mark several rows unless told otherwise, small lists
// one. The grid is read-only either way.
using GridSettingReader = std::function<QString(const QString& key, const QString& defaultValue)>;
using GridFlagReader = std::function<bool(const QString& key, bool defaultValue)>;
void applyGridLook(KivGridView& g, const GridSettingReader& get, const GridFlagReader& is,
                   bool multiSelectDefault);

// The one-column list "dbgListe" of a chooser dialog over rows: one row is chosen and none
// marked, so the current row shows in the current-row colours; the column fills the grid and its
// heading neither sorts nor selects.
KivGridView* makeChooserGrid(QWidget* owner, RecordsetTableModel* rows, const QString& caption,
                             const QString& dataField);

// The rows a printout or report takes: the marked rows when more than one is marked, in the
// grid's order, else every row.
QList<int> gridOutputRows(const KivGridView* grid);

// Every column's width fitted to its heading and contents; nothing stored.
void gridOptimize(KivGridView* grid);

// The print preview of the grid: titled "Druckvorschau '<caption>'", the caption as the page
// header, "Seite n von m" at the right of the footer. Nothing for a grid without rows.
void gridPrint(KivGridView* grid, const QString& sCaption);
// Paints the pages of the printout on the printer (the preview calls it; tests print to PDF).
void gridPaintPages(QPrinter* printer, const KivGridView* grid, const QString& sCaption);
// The page setup of the printout: A4, margins of 850 twips, the left one 1134 (the binding edge).
void gridSetupPrinter(QPrinter* printer);

// Writes the grid's visible columns and output rows as an HTML table (UTF-8, every text escaped)
// into the file, replacing it, then opens it. Nothing for a grid without rows. False when the
// file could not be written (the user is told why, the old file stays and nothing is opened).
bool gridReport(const KivGridView* grid, const QString& sFilename);
// The report's HTML text.
QString gridReportHtml(const KivGridView* grid);

// The filter bar switched to the other state; when shown it takes the stored colours (their
// defaults written when missing). The stored "Filterbar" is left as it is.
template <class Layout> void gridFilterbar(KivGridView* grid, Layout& layout) {
    if (!grid) return;
    const bool show = !grid->filterBarVisible();
    grid->setFilterBarVisible(show);
    if (show) {
        grid->filterBarStyle().background = gridColour(
            layout.GridGetSetting(QStringLiteral("Filterbar:Hintergrund"), QStringLiteral("EEEEEE")));
        grid->filterBarStyle().foreground = gridColour(
            layout.GridGetSetting(QStringLiteral("Filterbar:Schriftfarbe"), QStringLiteral("000000")));
    }
    grid->restyle();
}

// The list's colours off (alternating rows and row rules), or back on as the settings say; the
// state is stored in "Farben ausblenden".
template <class Layout> void gridSetColor(KivGridView* grid, Layout& layout) {
    if (!grid) return;
    if (grid->alternatingRows() || grid->fetchRowStyle()) {
        layout.GridSetSetting(QStringLiteral("Farben ausblenden"), true);
        grid->setAlternatingRows(false);
        grid->setFetchRowStyle(false);
    } else {
        layout.GridSetSetting(QStringLiteral("Farben ausblenden"), false);
        grid->setAlternatingRows(layout.GridIsSetting(QStringLiteral("Zeilenfarben abwechselnd"), true));
        grid->setFetchRowStyle(layout.GridIsSetting(QStringLiteral("Zeilenfarben"), true));
    }
    grid->restyle();
}

} // namespace kivra
