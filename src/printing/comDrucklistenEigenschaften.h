#pragma once

#include "binding/comPropertyDialog.h"
#include "platform/dao/DaoTypes.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabBar;

namespace kivra {

class comDrucklistenFeldgruppe;

// One print-list definition, new (key 0) or stored: name, main and detail table with their
// fields, headings, sizes and sorts, sum line, printer definition and filter. The caller calls
// constructor, shows the dialog and asks wasChanged afterwards.
class comDrucklistenEigenschaften : public comPropertyDialog {
    Q_OBJECT
public:
    explicit comDrucklistenEigenschaften(QWidget* parent = nullptr);
    ~comDrucklistenEigenschaften() override;

    void constructor(qint32 l_lstkey, const QString& l_category);
    // True once OK has passed the name check, also when storing failed afterwards.
    bool wasChanged() const { return m_loaded && !m_notStored; }

    QTabBar* tbsOptions;
    QList<QWidget*> tabControl;
    QLineEdit* fldAUSWAHL;
    QCheckBox* chkSummen;
    QComboBox* cbTabelle;
    QComboBox* cbSortiert;
    QComboBox* cbTabelle2;
    QComboBox* cbSortiert2;
    QLineEdit* fldPrintDef;
    QComboBox* cbFILTER;
    QPushButton* cmdDrucker;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    comDrucklistenFeldgruppe* felder1;
    comDrucklistenFeldgruppe* felder2;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildDataPage(QWidget* page);
    void buildFilterPage(QWidget* page);
    void formLoad() override;
    void bindControls();
    void showPage();

    // The choice lists; each takes its table texts from the combos.
    void fillTabelleCombo(const QString& text);
    void fillTabelle2Combo(const QString& text);
    void fillFieldList();
    void fillFieldList2();
    void fillFilterList();
    void refreshFieldLists();
    // Fills the combo with the query's values that name a table of the data folder (and
    // "BEZIEHUNGEN" when allowed), then selects the entry equal to text; no rows: unchanged.
    void fillTableChoice(QComboBox* combo, const QString& statement, bool withRelations, const QString& text);

    void tabelleChosen();
    void tabelleLeft();
    void tabelle2Chosen();
    void tabelle2Left();
    void chooseDrucker();
    void confirm();
    QString storedText(const QString& column) const;

    qint32 m_lstkey = 0;
    QString m_category;
    bool m_notStored = false;
    bool m_loaded = false;
    // While the program fills the choices at opening, choosing a table refills nothing.
    bool m_filling = false;
};

} // namespace kivra
