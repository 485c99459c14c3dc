#pragma once

#include "binding/comPropertyDialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kivra {

// "Zusatzfelder für ... definieren...": caption and type of the user-defined fields of one record
// kind (16, 24 or 30 rows) and the four column positions, bound to the kind's ZUSATZ row. The
// first opening for a kind stores its row with the positions 0, 24, 80, 100. Kopieren takes
// another kind's definitions into the boxes, F5 in a LISTE type box edits the field's choices,
// Verschieben inserts or deletes a field position where the product can move the stored contents.
//
// The control arrays (Label, fldFELDNAME, fldPIC 1..30, fldTab 1..4, lblPos 0..1) carry their
// name as objectName and their element number in the property "Index".
class comZusatzfelderEigenschaften : public comPropertyDialog {
    Q_OBJECT
public:
    static constexpr int maxRows = 30;

    explicit comZusatzfelderEigenschaften(QWidget* parent = nullptr);
    ~comZusatzfelderEigenschaften() override;

    void constructor(const QString& l_art, const QString& l_descr, int l_nFeldCount, bool l_bCopy);
    // True when the dialog was closed by OK and the row stored.
    bool wasChanged() const { return !m_canceled; }

    QLabel* Label[maxRows + 1] = {};
    QLineEdit* fldFELDNAME[maxRows + 1] = {};
    QComboBox* fldPIC[maxRows + 1] = {};
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* lblPos[2] = {};
    QLineEdit* fldTab[5] = {};
    QPushButton* cmdCopy = nullptr;
    QPushButton* cmdMove = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void formLoad() override;
    void arrangeRows();
    void createDefinition();
    void bindFields();
    void updateDialogCaption();
    void editZusatzliste(int row);
    void copyDefinitions();
    void moveFields();
    void storeAndClose();
    bool moveRows(int row, int option);
    void setButtonsEnabled(bool enabled);

    QString m_art;
    QString m_descr;
    int m_count = 16;
    bool m_copy = false;
    // The row whose caption or type box last lost the focus; 0 while none did.
    int m_currentRow = 0;
    bool m_canceled = true;
};

} // namespace kivra
