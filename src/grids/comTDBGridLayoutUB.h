#pragma once

#include "platform/dao/DaoTypes.h"

#include <QPointer>
#include <QString>
#include <QTableView>

namespace kivra {

class KivGridView;

// The layout object of a small list grid: applies the look and colours stored in the list's
// settings section (the keys of the main lists, without column definitions, named styles and row
// rules) and keeps the widths of the grid's columns there. One per list window, made when it
// loads; lists sharing a section share their look, only the width keys differ by prefix.
class comTDBGridLayoutUB {
public:
    // The small lists have no settings dialog.
    bool OptionenShowDialog(const dao::RecordsetPtr& rs = {}) const {
        Q_UNUSED(rs);
        return false;
    }
    // Binds the grid and the section and applies the section's look. A plain QTableView gets
    // only the background colour; a KivGridView the whole look. "Mehrfachauswahl" defaults to no.
    void Init(QTableView* l_tdbg, const QString& rkey);
    // Each column's width from keyprefix + "Column" + its index from 0 (twips, as text with either
    // decimal separator); a missing value keeps the width, an unreadable one gives 0. With an
    // earlierPrefix, a width missing under keyprefix is read from the key an earlier build kept it
    // under (the next store writes it under keyprefix).
    void loadColumnSize(const QString& keyprefix, const QString& earlierPrefix = QString());
    // Each column's width in twips, as text with the system's decimal separator, under the same keys.
    void saveColumnSize(const QString& keyprefix);

    // The settings members of the main layout object, on this object's section.
    QString GridGetSetting(const QString& sName, const QString& sData);
    void GridSaveSetting(const QString& sName, const QString& sData);
    void GridDeleteSetting(const QString& sName);
    bool GridIsSetting(const QString& sName, bool bStatus);
    void GridSetSetting(const QString& sName, bool bStatus);

    // The toolbar actions of the main lists, on this object's grid and section.
    void Filterbar();
    void SetColor();
    void Optimize();
    void GridPrint(const QString& sCaption);
    void GridReport(const QString& sFilename);

    QTableView* grid() const { return m_grid; }
    QString section() const { return m_rkey; }

private:
    KivGridView* kivGrid() const;

    QPointer<QTableView> m_grid;
    QString m_rkey;
    // The grid's own row height and lines, taken before Init first changes them.
    bool m_gridLinesKnown = false;
    double m_gridRowHeight = 0;
    int m_gridRowDivider = 1;
};

} // namespace kivra
