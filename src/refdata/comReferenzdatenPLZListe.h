#pragma once

#include "common/comFormMembers.h"
#include "common/comForms.h"
#include "grids/comRecordListDialog.h"

#include <QString>

class QAction;
class QMenu;
class QPushButton;

namespace kivra {

class comTDBGridSelController;

// The place directory PLZORT in a grid, "Ort auswählen" to pick a place or "Ortsverzeichnis" to
// keep it. Both modes create, change and delete places through the place operations. A
// restricting statement (the lookup's places of one postal code) lists only its rows, by town,
// and leaves the stored sort order and widths alone.
class comReferenzdatenPLZListe : public comRecordListDialog, public comFormRefresh {
    Q_OBJECT
public:
    explicit comReferenzdatenPLZListe(QWidget* parent = nullptr);

    void constructor(const QString& l_Land, const QString& l_plz, bool l_selectMode, const QString& l_sSQL);
    bool getLandPLZOrtIsValid() const { return m_valid; }
    QString getLandPLZOrtLand() const { return m_land; }
    QString getLandPLZOrtPLZ() const { return m_plz; }
    QString getLandPLZOrtOrt() const { return m_ort; }
    QString getLandPLZOrtVorwahl() const { return m_vorwahl; }
    // A place was created, changed or deleted: the rows are queried again.
    void updatePLZ(const QString& Land, const QString& PLZ, const QString& Ort) override;

    // The statement the rows were last queried with, and the sort state.
    QString statement() const { return m_statement; }
    int sortColumn() const { return m_sortCol; }
    bool ascending() const { return m_asc; }
    int rowCount() const;
    comTDBGridSelController* selectionController() const { return selController(); }

    void done(int result) override;

    QPushButton* cmdNeu = nullptr;
    QPushButton* cmdAendern = nullptr;
    QPushButton* cmdLoeschen = nullptr;
    QMenu* mnuBearbeiten = nullptr;
    QAction* mnuAllesLoeschen = nullptr;
    QAction* mnuImportieren = nullptr;

    // The commands, as the buttons, the keys and the popup run them.
    void neueingabe();
    void aendern();
    void loeschen();
    void ok();
    void allesLoeschen();
    void importieren();
    void headClick(int column);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load() override;
    void gridKeyNotTaken(QKeyEvent* event) override;
    void activated();
    void queryRows();
    void updateButtons();
    // The current row's four values into the remembered place; empty texts on any error.
    void rememberCurrentRow();
    QString rowValue(int row, const QString& field) const;
    QString sortField(int column) const;
    // Makes the first row meeting criteria current; false when there is none (nothing changes).
    bool makeCurrent(const QString& criteria);

    QString m_land;
    QString m_plz;
    QString m_ort;
    QString m_vorwahl;
    bool m_selectMode = false;
    QString m_sql;
    bool m_valid = false;
    int m_sortCol = 0;
    bool m_asc = true;
    QString m_statement;
    bool m_closed = false;
    comFirstShow m_firstActivation;
};

} // namespace kivra
