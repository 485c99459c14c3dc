/*
 * Applies the look and column widths kept in a settings section to a small list's grid. Init binds
 * the grid and the section, which every other method depends on: until then the width methods
 * return at once and the settings methods work on an empty section name. The width methods accept
 * any table view, while most of the look and the toolbar actions need a KivGridView, which kivGrid
 * supplies or answers with null. The grid is held through a QPointer, so it may vanish before this
 * object does.
 */
#include "grids/comTDBGridLayoutUB.h"

#include "common/comConvert.h"
#include "common/comForms.h"
#include "common/comOptionen.h"
#include "common/comRegistry.h"
#include "common/comSetting.h"
#include "common/comText.h"
#include "grids/comGridActions.h"
#include "platform/grid/KivGridView.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QPalette>
#include <QTableView>

namespace kivra {

namespace {

QString app() {
    return QCoreApplication::applicationName();
}

// The index is unpadded and starts at 0, so prefix "Liste" gives "ListeColumn0" for the first
// column. It is the logical index, so a column the user has moved keeps its key.
QString widthKey(const QString& keyprefix, int column) {
    return keyprefix + QStringLiteral("Column") + QString::number(column);
}

// Hidden columns count too, so callers that must leave them out check for that themselves.
int columnCount(const QTableView* grid) {
    return grid->horizontalHeader() ? grid->horizontalHeader()->count() : 0;
}

// A kept width is in the twips of a list's grid, which grow with the form size. The program's
// grid turns them into pixels itself, never narrower than its values of a bounded kind need.
qint64 widthTwips(const QTableView* grid, int column) {
    if (const auto* kiv = qobject_cast<const KivGridView*>(grid))
        return qRound64(kiv->columnWidthTwips(column));
    return qRound64(grid->columnWidth(column) * gridTwipsPerPixel());
}

// Inverse of widthTwips. On a plain view whole pixels limit the precision: at 15 twips per pixel,
// 1510 twips become 101 pixels, which read back as 1515.
void setWidthTwips(QTableView* grid, int column, double twips) {
    if (auto* kiv = qobject_cast<KivGridView*>(grid))
        kiv->setColumnWidthTwips(column, twips);
    else
        grid->setColumnWidth(column, qRound(twips / gridTwipsPerPixel()));
}

} // namespace

// Null in two cases: no grid is bound (or it has been destroyed), or the bound grid is a plain
// table view.
KivGridView* comTDBGridLayoutUB::kivGrid() const {
    return qobject_cast<KivGridView*>(m_grid.data());
}

void comTDBGridLayoutUB::Init(QTableView* l_tdbg, const QString& rkey) {
    m_grid = l_tdbg;
    m_rkey = rkey;
    if (!m_grid) return;
    KivGridView* kiv = kivGrid();
    if (!kiv) {
        // A plain table view has no styles of its own: it takes the background colour only.
        QString colour = GridGetSetting(QStringLiteral("Hintergrundfarbe"), noInitDefault);
        // The list's own colour was read with noInitDefault, so a blank one is not filled in and
        // the list keeps following the colour all dialogs share.
        if (IsEmptyOrNull(colour))
            colour = GetSetting(app(), QStringLiteral("Farbverlauf"), QStringLiteral("Dialoge:Farbe1"),
                                QStringLiteral("ECE9D8"));
        QPalette palette = m_grid->palette();
        palette.setColor(QPalette::Base, gridColour(colour));
        m_grid->setPalette(palette);
        return;
    }
    KivGridView& g = *kiv;
    g.setTwipsPerPixel(gridTwipsPerPixel());
    // Taken once only: a second Init after the row lines were switched off would read back 240 and
    // 0, and switching the lines on again could no longer restore the grid's own values.
    if (!m_gridLinesKnown) {
        m_gridLinesKnown = true;
        m_gridRowHeight = g.rowHeightTwips();
        m_gridRowDivider = g.rowDividerStyle();
    }
    // The look is read through this object's settings methods, so a key that is blank may get its
    // default stored while the look is applied.
    applyGridLook(
        g, [this](const QString& key, const QString& def) { return GridGetSetting(key, def); },
        [this](const QString& key, bool def) { return GridIsSetting(key, def); }, false);
    // Small lists have no row rules.
    g.setFetchRowStyle(false);
    // Only switches alternation off, on top of what applyGridLook chose; without the setting that
    // choice stands.
    if (GridIsSetting(QStringLiteral("Farben ausblenden"), false)) g.setAlternatingRows(false);
    if (!GridIsSetting(QStringLiteral("Zeilenlinien"), true)) {
        // 240 twips grown by the form size, which the grid's twips already are.
        g.setRowHeightTwips(240);
        g.setRowDividerStyle(0);
        const int divider = GridIsSetting(QStringLiteral("Spaltenlinien"), true) ? 6 : 0;
        for (int i = 0; i < g.columnCount(); ++i) {
            // The column is a copy, so the changed divider takes effect only once setColumn hands
            // it back.
            KivGridColumn c = g.column(i);
            c.dividerStyle = divider;
            g.setColumn(i, c);
        }
    } else {
        g.setRowHeightTwips(m_gridRowHeight);
        g.setRowDividerStyle(m_gridRowDivider);
    }
    g.restyle();
}

// Each lookup serves as the default of the next: with a current width of 1200, "1500" under
// earlierPrefix and nothing under keyprefix, the column gets 1500. Without the earlier key it
// stays at 1200.
void comTDBGridLayoutUB::loadColumnSize(const QString& keyprefix, const QString& earlierPrefix) {
    if (!m_grid) return;
    const QString separator = GetSystemDecimalSep();
    for (int column = 0; column < columnCount(m_grid); ++column) {
        QString current = QString::number(widthTwips(m_grid, column));
        if (!earlierPrefix.isEmpty())
            current = GetSetting(app(), m_rkey, widthKey(earlierPrefix, column), current);
        QString value = GetSetting(app(), m_rkey, widthKey(keyprefix, column), current);
        // The text may have been stored under another decimal separator, so it is brought to the
        // system's before conversion: "1500.5" becomes "1500,5" on a comma system, and the reverse
        // on a point system.
        if (separator != QLatin1String("."))
            value.replace(QLatin1Char('.'), separator);
        else
            value.replace(QLatin1Char(','), QLatin1Char('.'));
        setWidthTwips(m_grid, column, CDblErrorless(value));
    }
}

void comTDBGridLayoutUB::saveColumnSize(const QString& keyprefix) {
    if (!m_grid) return;
    for (int column = 0; column < columnCount(m_grid); ++column) {
        // A hidden column has no width of its own to keep; the section is shared with lists
        // that show it.
        if (m_grid->isColumnHidden(column)) continue;
        SaveSetting(app(), m_rkey, widthKey(keyprefix, column), QString::number(widthTwips(m_grid, column)));
    }
}

// Once a default has been stored it wins over the sData of later calls. With noInitDefault the
// stored value comes back as it is, even when blank.
QString comTDBGridLayoutUB::GridGetSetting(const QString& sName, const QString& sData) {
    const QString value = GetSetting(app(), m_rkey, sName, QString());
    if (sData == noInitDefault || !IsEmptyOrNull(value)) return value;
    SaveSetting(app(), m_rkey, sName, sData);
    return sData;
}

void comTDBGridLayoutUB::GridSaveSetting(const QString& sName, const QString& sData) {
    SaveSetting(app(), m_rkey, sName, sData);
}

void comTDBGridLayoutUB::GridDeleteSetting(const QString& sName) {
    DeleteSetting(app(), m_rkey, sName);
}

bool comTDBGridLayoutUB::GridIsSetting(const QString& sName, bool bStatus) {
    return GetSettingBool(app(), m_rkey, sName, bStatus);
}

void comTDBGridLayoutUB::GridSetSetting(const QString& sName, bool bStatus) {
    SaveSettingBool(app(), m_rkey, sName, bStatus);
}

// This action and SetColor also pass this object, giving them access to the list's section; the
// three after them get the grid alone.
void comTDBGridLayoutUB::Filterbar() {
    gridFilterbar(kivGrid(), *this);
}

void comTDBGridLayoutUB::SetColor() {
    gridSetColor(kivGrid(), *this);
}

void comTDBGridLayoutUB::Optimize() {
    gridOptimize(kivGrid());
}

void comTDBGridLayoutUB::GridPrint(const QString& sCaption) {
    gridPrint(kivGrid(), sCaption);
}

void comTDBGridLayoutUB::GridReport(const QString& sFilename) {
    gridReport(kivGrid(), sFilename);
}

} // namespace kivra
