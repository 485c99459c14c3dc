#pragma once

#include "common/comFormMembers.h"
#include "grids/comRecordListDialog.h"

#include <QString>

class QGroupBox;
class QRadioButton;

namespace kivra {

// "Filterliste": the stored filters of one table, to apply one, go without filter, or keep them
// (new, as a copy of the marked one, change, delete). Shows the user's own filters, the
// delivered ones or all, as last chosen. The caller calls constructor, shows the dialog and reads
// wasCanceled, whereClause and filterName.
class comFilterDialog : public comRecordListDialog, public comFormRefresh {
    Q_OBJECT
public:
    explicit comFilterDialog(QWidget* parent = nullptr);

    void constructor(const QString& l_tablename);
    // Reloads the shown rows, keeping the current row's place.
    void updateFilterliste() override;
    // Makes the filter with this key the current row when the list shows it.
    Q_INVOKABLE void selectFilter(qint32 fikey);
    // True unless "&Filter anwenden" or "&Ohne Filter" closed the dialog.
    bool wasCanceled() const { return m_canceled; }

    // The applied filter's condition, its criteria translated; empty after "&Ohne Filter".
    QString whereClause;
    // The applied filter's name; empty after "&Ohne Filter".
    QString filterName;

    QGroupBox* fraAnzeige;
    QRadioButton* optAnzeige[3];
    QPushButton* cmdNeu;
    QPushButton* cmdAendern;
    QPushButton* cmdLoeschen;
    QPushButton* cmdNoFilter;

private:
    void load() override;
    void optAnzeigeClick(int index);
    void cmdNeuClick();
    void cmdAendernClick();
    void cmdLoeschenClick();
    void cmdOKClick();
    void cmdNoFilterClick();

    QString m_tablename;
    int m_mode = 2;
    bool m_canceled = true;
};

} // namespace kivra
