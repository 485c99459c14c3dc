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

int numberOr(const QString& text, int previous) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : previous;
}

QString app() {
    return QCoreApplication::applicationName();
}

QString widthKey(const QString& keyprefix, int column) {
    return keyprefix + QStringLiteral("Column") + QString::number(column);
}

int columnCount(const QTableView* grid) {
    return grid->horizontalHeader() ? grid->horizontalHeader()->count() : 0;
}

} // namespace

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
        if (IsEmptyOrNull(colour))
            colour = GetSetting(app(), QStringLiteral("Farbverlauf"), QStringLiteral("Dialoge:Farbe1"),
                                QStringLiteral("ECE9D8"));
        QPalette palette = m_grid->palette();
        palette.setColor(QPalette::Base, gridColour(colour));
        m_grid->setPalette(palette);
        return;
    }
    KivGridView& g = *kiv;
    if (!m_gridLinesKnown) {
        m_gridLinesKnown = true;
        m_gridRowHeight = g.rowHeightTwips();
        m_gridRowDivider = g.rowDividerStyle();
    }
    // The grid is read-only; Enter and Tab keep their plain meaning.
    g.setEditTriggers(QAbstractItemView::NoEditTriggers);
    g.setMarqueeStyle(
        numberOr(GridGetSetting(QStringLiteral("MarqueeStyle"), QStringLiteral("3")), g.marqueeStyle()));
    QString dead = GridGetSetting(QStringLiteral("Hintergrundfarbe"), noInitDefault);
    if (IsEmptyOrNull(dead))
        dead = GetSetting(app(), QStringLiteral("Farbverlauf"), QStringLiteral("Dialoge:Farbe1"),
                          QStringLiteral("ECE9D8"));
    g.setDeadAreaColor(gridColour(dead));
    // Small lists pick one row unless their section asks for more.
    const int mode =
        GridIsSetting(QStringLiteral("Mehrfachauswahl"), false)
            ? 2
            : numberOr(GridGetSetting(QStringLiteral("MultiSelectNone"), QStringLiteral("0")), g.marksMode());
    g.setMarksMode(mode);
    g.setAppearance(
        numberOr(GridGetSetting(QStringLiteral("Erscheinung"), QStringLiteral("0")), g.appearance()));
    g.setBorderStyle(GridIsSetting(QStringLiteral("Rahmen"), true) ? 1 : 0);
    g.setScrollTrack(GridIsSetting(QStringLiteral("Scroll-Automatik"), true));
    g.setCellTips(
        numberOr(GridGetSetting(QStringLiteral("Zellentooltips"), QStringLiteral("1")), g.cellTips()));
    const bool filterBar = GridIsSetting(QStringLiteral("Filterbar"), false);
    g.setFilterBarVisible(filterBar);
    if (filterBar) {
        g.filterBarStyle().background =
            gridColour(GridGetSetting(QStringLiteral("Filterbar:Hintergrund"), QStringLiteral("EEEEEE")));
        g.filterBarStyle().foreground =
            gridColour(GridGetSetting(QStringLiteral("Filterbar:Schriftfarbe"), QStringLiteral("000000")));
    }
    const bool alternating = GridIsSetting(QStringLiteral("Zeilenfarben abwechselnd"), true);
    g.setAlternatingRows(alternating);
    const QColor row1Back =
        gridColour(GridGetSetting(QStringLiteral("Zeile1:Hintergrund"), QStringLiteral("FFFFFF")));
    const QColor row1Text =
        gridColour(GridGetSetting(QStringLiteral("Zeile1:Schriftfarbe"), QStringLiteral("000000")));
    if (alternating) {
        g.row1Style().background = row1Back;
        g.row1Style().foreground = row1Text;
        g.row2Style().background =
            gridColour(GridGetSetting(QStringLiteral("Zeile2:Hintergrund"), QStringLiteral("F3F3EB")));
        g.row2Style().foreground =
            gridColour(GridGetSetting(QStringLiteral("Zeile2:Schriftfarbe"), QStringLiteral("000000")));
    } else {
        g.gridStyle().background = row1Back;
        g.gridStyle().foreground = row1Text;
    }
    const QString markedBack = GridGetSetting(QStringLiteral("MarkierteZeile:Hintergrund"), noInitDefault);
    if (!IsEmptyOrNull(markedBack)) g.markedRowStyle().background = gridColour(markedBack);
    const QString markedText =
        GridGetSetting(QStringLiteral("MarkierteZeile:Schriftfarbe"), QStringLiteral("FFFFFF"));
    if (!IsEmptyOrNull(markedText)) g.markedRowStyle().foreground = gridColour(markedText);
    if (g.marksMode() == 2) {
        // Only marked rows stand out; the current row looks like a plain row.
        g.currentRowStyle().background = row1Back;
        g.currentRowStyle().foreground = row1Text;
    } else {
        g.currentRowStyle().background = g.markedRowStyle().background;
        g.currentRowStyle().foreground = g.markedRowStyle().foreground;
    }
    // Small lists have no row rules.
    g.setFetchRowStyle(false);
    if (GridIsSetting(QStringLiteral("Farben ausblenden"), false)) g.setAlternatingRows(false);
    if (!GridIsSetting(QStringLiteral("Zeilenlinien"), true)) {
        g.setRowHeightTwips(240 * comOptScaleFactor(-1));
        g.setRowDividerStyle(0);
        const int divider = GridIsSetting(QStringLiteral("Spaltenlinien"), true) ? 6 : 0;
        for (int i = 0; i < g.columnCount(); ++i) {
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

void comTDBGridLayoutUB::loadColumnSize(const QString& keyprefix) {
    if (!m_grid) return;
    const QString separator = GetSystemDecimalSep();
    for (int column = 0; column < columnCount(m_grid); ++column) {
        const QString current = QString::number(twipsFromPixels(m_grid->columnWidth(column)));
        QString value = GetSetting(app(), m_rkey, widthKey(keyprefix, column), current);
        if (separator != QLatin1String("."))
            value.replace(QLatin1Char('.'), separator);
        else
            value.replace(QLatin1Char(','), QLatin1Char('.'));
        m_grid->setColumnWidth(column, pixelsFromTwips(CDblErrorless(value)));
    }
}

void comTDBGridLayoutUB::saveColumnSize(const QString& keyprefix) {
    if (!m_grid) return;
    for (int column = 0; column < columnCount(m_grid); ++column)
        SaveSetting(app(), m_rkey, widthKey(keyprefix, column),
                    QString::number(twipsFromPixels(m_grid->columnWidth(column))));
}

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
