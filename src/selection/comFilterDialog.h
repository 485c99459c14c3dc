#pragma once

#include "common/comForms.h"
#include "platform/dao/DaoTypes.h"

#include <QDialog>
#include <QString>

#include <memory>

class QGroupBox;
class QKeyEvent;
class QPushButton;
class QRadioButton;

namespace kivra {

class KivGridView;
class RecordsetTableModel;
class comTDBGridLayoutUB;
class comTDBGridSelController;

// "Filterliste": the stored filters of one table, to apply one, go without filter, or keep them
// (new, as a copy of the marked one, change, delete). Shows the user's own filters, the
// delivered ones or all, as last chosen. The caller calls constructor, shows the dialog and reads
// wasCanceled, whereClause and filterName.
class comFilterDialog : public QDialog {
    Q_OBJECT
public:
    explicit comFilterDialog(QWidget* parent = nullptr);
    ~comFilterDialog() override;

    void constructor(const QString& l_tablename);
    // Reloads the shown rows, keeping the current row's place.
    Q_INVOKABLE void updateFilterliste();
    // True unless "&Filter anwenden" or "&Ohne Filter" closed the dialog.
    bool wasCanceled() const { return m_canceled; }

    // The applied filter's condition, its criteria translated; empty after "&Ohne Filter".
    QString whereClause;
    // The applied filter's name; empty after "&Ohne Filter".
    QString filterName;

    KivGridView* dbgListe;
    QGroupBox* fraAnzeige;
    QRadioButton* optAnzeige[3];
    QPushButton* cmdNeu;
    QPushButton* cmdAendern;
    QPushButton* cmdLoeschen;
    QPushButton* cmdOK;
    QPushButton* cmdNoFilter;
    QPushButton* cmdCancel;

    void setVisible(bool visible) override;

private:
    void formLoad();
    void optAnzeigeClick(int index);
    void loadList();
    bool gridKeyDown(QKeyEvent* event);
    int currentRow() const;
    void setCurrentRow(int row);
    // The current row's key; 0 without a current row.
    qint32 currentKey() const;
    void cmdNeuClick();
    void cmdAendernClick();
    void cmdLoeschenClick();
    void cmdOKClick();
    void cmdNoFilterClick();

    QString m_tablename;
    int m_mode = 2;
    bool m_canceled = true;
    bool m_loaded = false;
    dao::RecordsetPtr m_rs;
    RecordsetTableModel* m_rows;
    std::unique_ptr<comTDBGridLayoutUB> m_layout;
    comTDBGridSelController* m_selController = nullptr;
    comFirstShow m_firstShow;
};

} // namespace kivra
