#pragma once

#include <QPointer>
#include <QString>

#include <QTableView>

namespace kivra {

// The layout object of a small list grid: applies the look stored in the list's settings
// section and keeps the widths of the grid's columns there. One per list window, made when it
// loads.
class comTDBGridLayoutUB {
public:
    // Binds the grid and the settings section and applies the section's look: the background
    // colour "Hintergrundfarbe", when blank "Dialoge:Farbe1" of "Farbverlauf" ("ECE9D8").
    void Init(QTableView* l_tdbg, const QString& rkey);
    // Each column's width from keyprefix + "Column" + its index (twips, as text with either
    // decimal separator); a missing value keeps the width.
    void loadColumnSize(const QString& keyprefix);
    // Each column's width in twips, as text, under the same keys.
    void saveColumnSize(const QString& keyprefix);

private:
    QPointer<QTableView> m_grid;
    QString m_rkey;
};

} // namespace kivra
