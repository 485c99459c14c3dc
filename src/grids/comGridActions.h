#pragma once

#include "platform/grid/KivGridView.h"

#include <QColor>
#include <QList>
#include <QString>
#include <functional>

namespace kivra {
class RecordsetTableModel;
namespace printer {
class PrintJob;
}
} // namespace kivra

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
// grid's order, else every row. The rows themselves are read from the grid one at a time.
class GridOutputRows {
public:
    explicit GridOutputRows(const KivGridView* grid);
    int count() const { return m_count; }
    // The grid's row of the i-th output row.
    int row(int i) const { return m_all ? i : m_marked[i]; }

private:
    QList<int> m_marked;
    bool m_all = true;
    int m_count = 0;
};
QList<int> gridOutputRows(const KivGridView* grid);

// Every column's width fitted to its heading and contents; nothing stored.
void gridOptimize(KivGridView* grid);

// The rows the list's printout and report read, paint or write between two turns of the window.
inline constexpr int kGridRowsPerStep = 200;

// The printout of the list on the program's current printer (the PDF printer asks for its file):
// the caption at the top of each page, the headings, the rows, "Seite n" at the right of the
// foot. Every cell is printed whole as the list shows it: the columns take the width their
// cells need, the font shrinks to no less than 7 points where the page is too narrow, and what
// still does not fit wraps. It prints page by page under the progress window, whose "Abbrechen"
// ends it with the pages printed and the word that it stopped there. Nothing for a grid without
// rows.
void gridPrint(KivGridView* grid, const QString& sCaption);
struct GridPrintResult {
    int printed = 0;
    int total = 0;
    bool stopped = false;
};
// Paints the printout's pages into an open job; onStep, after each page, is told the rows printed
// so far and ends the printout when it answers false.
GridPrintResult gridPrintPages(printer::PrintJob& job, const KivGridView* grid, const QString& sCaption,
                               const std::function<bool(int printed, int total)>& onStep = {});

// Writes the grid's visible columns and output rows as an HTML table (UTF-8, every text escaped)
// into the file, replacing it, then opens it. Nothing for a grid without rows. The rows are
// written a step at a time under the progress window; its "Abbrechen" keeps the old file and says
// so. False when the file was not written (the user is told why, the old file stays and nothing
// is opened).
bool gridReport(const KivGridView* grid, const QString& sFilename);
// The report's HTML text, handed to write a step of rows at a time (false from write or onStep
// ends it; the answer is then false).
bool gridWriteReport(const KivGridView* grid, const std::function<bool(const QString& part)>& write,
                     const std::function<bool(int written, int total)>& onStep = {});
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
