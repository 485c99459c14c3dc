#pragma once

#include "common/comForms.h"
#include "platform/dao/DaoTypes.h"

#include <QDialog>
#include <QList>

#include <memory>

class QPushButton;
class QRadioButton;

namespace kivra {

class KivGridView;
class RecordsetTableModel;
class comTDBGridLayoutUB;
class comTDBGridSelController;

// "Druckliste wählen...": the print lists of one category (or of all, only to choose one), to
// print one or to manage them. The caller calls constructor, shows the window and reads
// getListkey and getCategory.
class comDrucklistenDialog : public QDialog {
    Q_OBJECT
public:
    explicit comDrucklistenDialog(QWidget* parent = nullptr);
    ~comDrucklistenDialog() override;

    void constructor(const QString& l_category);
    // Reloads the shown rows, keeping the current row's place.
    Q_INVOKABLE void updateDruckliste();
    // The chosen key; the close box leaves it as last set ("Drucken", "&Ändern", a copy).
    qint32 getListkey() const { return m_listkey; }
    QString getCategory() const { return m_category; }

    KivGridView* dbgListe;
    QList<QRadioButton*> optAnzeige;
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
    void anzeigeClicked(int index);
    bool gridKeyDown(QKeyEvent* event);
    void loadDrucklisten();
    qint32 currentKey() const;
    int currentRow() const;
    void setCurrentRow(int row);
    void neu();
    void aendern();
    void loeschen();
    void ok();
    void cancel();

    QString m_category;
    int m_mode = 2;
    qint32 m_listkey = 0;
    dao::RecordsetPtr m_rs;
    RecordsetTableModel* m_rows;
    std::unique_ptr<comTDBGridLayoutUB> m_layout;
    comTDBGridSelController* m_selController = nullptr;
    comFirstShow m_firstShow;
};

} // namespace kivra
