#pragma once

#include "platform/dao/DaoTypes.h"
#include "platform/grid/GridStyle.h"
#include "platform/grid/KivGridView.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>

namespace kivra {

// The layout object of a main list grid. It owns the list's settings section: single keys are
// read and written through the Grid*Setting members (a text key read for the first time gets
// its default written, unless the default is "_NOINIT_"), and a list without column definitions
// is seeded from the delivered layouts in "Listen.def". Before the section is set the members
// work on the empty section.
//
// Init applies the whole stored layout to a grid: behaviour, colours, the eight named row styles
// ("styleBold", "styleHighlight", "styleBlue", "styleRed", "styleYellow", "styleGreen",
// "styleHellgrau", "styleMerker"), the row rules "RowMark1" to "RowMark9" and the columns built
// from the definitions prefix + "Column01" .. "Column50" ("Titel|Feld|Typ|Breite|Stil:Bedingung|
// Fixiert"). The list window calls Init when it loads and after a confirmed settings dialog, hands
// the grid's row-style requests to FetchRowStyle with a clone of its recordset, and calls
// saveColumnSize when it closes.
class comTDBGridLayout {
public:
    comTDBGridLayout();
    ~comTDBGridLayout();

    // Definitions for a list that has none stored yet; the next Init stores them as 01..n.
    void InitColumns(const QStringList& l_col);
    // True when the list had column definitions or got them from InitColumns; otherwise
    // whether Listen.def held the list's section.
    bool Init(KivGridView* l_tdbg, const QString& rkey, const QString& keyprefix, const QString& sCopy);
    // One plain definition per field of rs, by the field's kind; keys beyond the fields stay.
    void InitStandardColumns(const dao::RecordsetPtr& rs, const QString& keyprefix);
    // Deletes the definitions (01 up to the first blank), runs Init and widens the columns to
    // their content, never narrowing them. Init's answer.
    bool Reset(KivGridView* l_tdbg, const QString& rkey, const QString& keyprefix, const QString& sCopy);
    // Each built column's width (whole twips) into the definition it was built from.
    void saveColumnSize(const QString& keyprefix);
    // Each column's width from the plain width stored under its definition's key.
    void loadColumnSize(const QString& keyprefix);
    // The toolbar mask: one "1" or "0" per button of the list's toolbar.
    QString GridGetToolbar();
    // Gives the row the style of every row rule its record meets, in rule order; rsClone (a clone
    // of the list's recordset, never the cursor bound to the grid) is moved to the row.
    void FetchRowStyle(int Split, dao::Bookmark Bookmark, GridStyle& RowStyle,
                       const dao::RecordsetPtr& rsClone);

    // The toolbar actions: the filter bar on or off (not stored), the list's colours off or back
    // on (stored in "Farben ausblenden"), column widths fitted to their content (not stored), the
    // printout and the HTML report of all rows, or of the marked ones when more than one is.
    void Filterbar();
    void SetColor();
    void Optimize();
    void GridPrint(const QString& sCaption);
    void GridReport(const QString& sFilename);

    bool OptionenShowDialog(const dao::RecordsetPtr& rs);
    bool OptionenShowDialog2(const dao::RecordsetPtr& rs);
    bool SpaltenDefShowDialog(const dao::RecordsetPtr& rs, const QString& keyprefix);

    KivGridView* grid() const { return m_grid; }
    // The named style object the layout holds (nullptr before an Init with row colours on).
    GridStylePtr namedStyle(const QString& name) const;
    // Row rule i (1 to 9) as the last Init loaded it.
    QString rowRule(int i) const { return i >= 1 && i <= 9 ? m_rules[static_cast<size_t>(i)] : QString(); }

    // The section the settings members work on, and the key prefix of the column definitions.
    QString section() const { return m_rkey; }
    void setSection(const QString& rkey) { m_rkey = rkey; }

    // The value of the key; a missing or blank one gets sData written and returned, unless sData
    // is exactly "_NOINIT_" (then "" is returned and nothing written).
    QString GridGetSetting(const QString& sName, const QString& sData);
    void GridSaveSetting(const QString& sName, const QString& sData);
    void GridDeleteSetting(const QString& sName);
    // With bStatus true: true unless the value is exactly "Nein"; with false: true only for
    // exactly "Ja". Nothing is written.
    bool GridIsSetting(const QString& sName, bool bStatus);
    // "Ja" or "Nein".
    void GridSetSetting(const QString& sName, bool bStatus);

    // Copies the lines of the list's section of "Listen.def" (in the start folder), and of the
    // section named sCopy, into the list's section. True when a matching header was met.
    bool loadListDefaults(const QString& sCopy);

private:
    void applyRowStyle(int styleNumber, GridStyle& rowStyle);
    void loadNamedStyles();
    void buildColumns(const QString& keyprefix);
    QColor colour(const QString& hex) const;

    QPointer<KivGridView> m_grid;
    QString m_rkey;
    QStringList m_columns;
    bool m_columnsHanded = false;
    std::array<QString, 10> m_rules;
    std::array<GridStylePtr, 8> m_styles;
    // The grid's own row height and lines, taken before Init first changes them.
    bool m_gridLinesKnown = false;
    double m_gridRowHeight = 0;
    int m_gridRowDivider = 1;
};

} // namespace kivra
