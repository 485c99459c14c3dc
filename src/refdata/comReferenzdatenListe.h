#pragma once

#include "common/comFormMembers.h"
#include "common/comForms.h"
#include "grids/comRecordListDialog.h"

#include <QString>

class QMenu;
class QAction;
class QPushButton;
class QToolButton;

namespace kivra {

// The values of one value list (table, value column, kind; comReferenzdaten.h) in a grid, where
// the user enters, changes and deletes them, orders a sortable list with the arrows and empties
// the list from the popup menu. Calling order: create, set MaxLen and MaxLen2 (limits passed on
// to the entry dialog), constructor, show modal. Every change is announced with updateRefDat,
// which also makes this window query its rows again.
class comReferenzdatenListe : public comRecordListDialog, public comFormRefresh {
    Q_OBJECT
public:
    explicit comReferenzdatenListe(QWidget* parent = nullptr);

    int MaxLen = 0;
    int MaxLen2 = 0;

    // sSort "Ja" makes the list sortable, "Nein" not; anything else asks whether the table has a
    // column SORT.
    void constructor(const QString& l_tabelle, const QString& l_feld, const QString& l_art,
                     const QString& l_titel, const QString& sSort);
    void updateRefDat(const QString& sRefDat) override;

    QString tabelle() const { return m_tabelle; }
    QString feld() const { return m_feld; }
    QString art() const { return m_art; }
    QString titel() const { return m_titel; }
    bool isSortable() const { return m_sortable; }
    bool isAscending() const { return m_ascending; }
    // The statement the rows were last queried with.
    QString statement() const { return m_statement; }
    // The value of the current row; "" when there is none or it cannot be read.
    QString currentValue() const;
    // Makes the first row holding the value (without regard to case) current.
    void makeCurrent(const QString& value);

    // The commands, as the buttons, keys and popup run them.
    void neueingabe();
    void aendern();
    void loeschen();
    void moveUp();
    void moveDown();
    void allesLoeschen();
    void importieren();
    void headerClicked();

    QPushButton* cmdNeu = nullptr;
    QPushButton* cmdAendern = nullptr;
    QPushButton* cmdLoeschen = nullptr;
    QPushButton* cmdClose = nullptr;
    QToolButton* cmdUp = nullptr;
    QToolButton* cmdDown = nullptr;
    QMenu* mnuBearbeiten = nullptr;
    QAction* mnuAllesLoeschen = nullptr;
    QAction* mnuImportieren = nullptr;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The rows are queried when the list is named (constructor), before the first show.
    void load() override {}
    void gridKeyNotTaken(QKeyEvent* event) override;
    void queryRows();
    void updateButtons();
    bool openEntry(const QString& value, QString& saved);
    void moveEntry(bool up);
    // widthPrefix with the list's table and kind.
    QString widthKeyPrefix() const;
    // Narrows the value column where a stored width would push "Nr." out of the grid.
    void keepNumberInView();

    QString m_tabelle;
    QString m_feld;
    QString m_art;
    QString m_titel;
    bool m_valid = false;
    bool m_sortable = false;
    bool m_ascending = true;
    bool m_unloaded = false;
    QString m_statement;
    comFirstShow m_firstActivation;
};

// The popup of the lists of values and of places, "Bearbeiten": "Alles löschen" and "Importieren".
QMenu* makeListEditMenu(QWidget* owner, QAction*& allesLoeschen, QAction*& importieren);

} // namespace kivra
