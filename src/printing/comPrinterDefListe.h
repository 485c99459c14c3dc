#pragma once

#include "common/comForms.h"
#include "platform/dao/DaoTypes.h"

#include <QDialog>

#include <memory>

class QPushButton;

namespace kivra {

class KivGridView;
class RecordsetTableModel;
class comTDBGridLayoutUB;
class comTDBGridSelController;

// "Drucker-Definitionen...": every printer definition by name, to manage them or, in select
// mode, to choose one. The caller calls constructor, shows the window and reads printdef.
class comPrinterDefListe : public QDialog {
    Q_OBJECT
public:
    explicit comPrinterDefListe(QWidget* parent = nullptr);
    ~comPrinterDefListe() override;

    void constructor(qint32 l_printdef, bool l_selectMode);
    // Reloads the list, keeping the current row's place.
    Q_INVOKABLE void updatePrinterDefListe();

    // The chosen key in select mode; closing by the close box leaves it as last set.
    qint32 printdef = 0;

    KivGridView* dbgListe;
    QPushButton* cmdNeu;
    QPushButton* cmdAendern;
    QPushButton* cmdLoeschen;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void formLoad();
    // Insert and Delete in the grid, in both modes.
    bool gridKeyDown(QKeyEvent* event);
    void loadList();
    // The current row's key; 0 without a current row.
    qint32 currentKey() const;
    int currentRow() const;
    void setCurrentRow(int row);
    void neu();
    void aendern();
    void loeschen();
    void ok();
    void cancel();

    bool m_selectMode = false;
    bool m_loaded = false;
    dao::RecordsetPtr m_rs;
    RecordsetTableModel* m_rows;
    std::unique_ptr<comTDBGridLayoutUB> m_layout;
    comTDBGridSelController* m_selController = nullptr;
    comFirstShow m_firstShow;
};

} // namespace kivra
