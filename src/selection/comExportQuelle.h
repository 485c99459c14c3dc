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

// "Export...": the stored export definitions (rows of EXPDEFS with a query) by name; the one
// chosen is left in retVal.
class comExportQuelle : public QDialog {
    Q_OBJECT
public:
    explicit comExportQuelle(QWidget* parent = nullptr);
    ~comExportQuelle() override;

    // The NAME of the chosen definition; empty when left without choice.
    QString retVal;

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
    bool gridKeyDown(QKeyEvent* event);
    void loadList();
    int currentRow() const;
    void ok();

    bool m_loaded = false;
    dao::RecordsetPtr m_rs;
    RecordsetTableModel* m_rows;
    std::unique_ptr<comTDBGridLayoutUB> m_layout;
    comTDBGridSelController* m_selController = nullptr;
    comFirstShow m_firstShow;
};

} // namespace kivra
