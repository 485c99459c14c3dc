#pragma once

#include "common/comFormMembers.h"
#include "grids/comRecordListDialog.h"

class QRadioButton;

namespace kivra {

// "Bericht wählen...": the report definitions of one category, to choose the one a report run
// produces and to keep them. The caller calls constructor, sets bCreate, shows the window and
// reads getReportkey.
class comReportDialog : public comRecordListDialog, public comFormRefresh {
    Q_OBJECT
public:
    explicit comReportDialog(QWidget* parent = nullptr);

    void constructor(const QString& l_category);
    // Reloads the list, keeping the current row's number.
    void updateReport() override;
    // The chosen key; 0 when none. The close box leaves it as last set.
    Q_INVOKABLE qint32 getReportkey() const { return m_chosen; }

    // False hides the keeping buttons and labels "Erstellen" as "OK".
    bool bCreate = true;

    QRadioButton* optAnzeige[3];
    QPushButton* cmdNeu;
    QPushButton* cmdAendern;
    QPushButton* cmdLoeschen;

private:
    void load() override;
    void refreshList();
    void displayChosen(int choice);
    void neu();
    void aendern();
    void loeschen();
    void ok();
    void cancel();
    // A command of the window; an error ends the command, not the window.
    std::function<void()> guarded(const char* routine, std::function<void()> command);

    QString m_category;
    int m_display = 2;
    qint32 m_chosen = 0;
};

} // namespace kivra
