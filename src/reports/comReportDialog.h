#pragma once

#include "common/comForms.h"
#include "platform/dao/DaoTypes.h"

#include <QDialog>

#include <memory>

class QPushButton;
class QRadioButton;

namespace kivra {

class KivGridView;
class RecordsetTableModel;
class comTDBGridLayoutUB;
class comTDBGridSelController;

// "Bericht wählen...": the report definitions of one category, to choose the one a report run
// produces and to keep them. The caller calls constructor, sets bCreate, shows the window and
// reads getReportkey.
class comReportDialog : public QDialog {
    Q_OBJECT
public:
    explicit comReportDialog(QWidget* parent = nullptr);
    ~comReportDialog() override;

    void constructor(const QString& l_category);
    // Reloads the list, keeping the current row's number.
    Q_INVOKABLE void updateReport();
    // The chosen key; 0 when none. The close box leaves it as last set.
    Q_INVOKABLE qint32 getReportkey() const { return m_chosen; }

    // False hides the keeping buttons and labels "Erstellen" as "OK".
    bool bCreate = true;

    KivGridView* dbgListe;
    QRadioButton* optAnzeige[3];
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
    void refreshList();
    void displayChosen(int choice);
    bool gridKeyDown(QKeyEvent* event);
    qint32 currentKey() const;
    QString currentName() const;
    int currentRow() const;
    void neu();
    void aendern();
    void loeschen();
    void ok();
    void cancel();
    // Runs a command of the window; an error ends the command, not the window.
    template <typename Command> void guarded(const char* routine, Command command);

    QString m_category;
    int m_display = 2;
    qint32 m_chosen = 0;
    bool m_loaded = false;
    dao::RecordsetPtr m_rs;
    RecordsetTableModel* m_rows;
    std::unique_ptr<comTDBGridLayoutUB> m_layout;
    comTDBGridSelController* m_selController = nullptr;
    comFirstShow m_firstShow;
};

} // namespace kivra
