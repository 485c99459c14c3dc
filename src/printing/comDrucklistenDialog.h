#pragma once

#include "common/comFormMembers.h"
#include "grids/comRecordListDialog.h"

#include <QList>

class QRadioButton;

namespace kivra {

// "Druckliste wählen...": the print lists of one category (or of all, only to choose one), to
// print one or to manage them. The caller calls constructor, shows the window and reads
// getListkey and getCategory.
class comDrucklistenDialog : public comRecordListDialog, public comFormRefresh {
    Q_OBJECT
public:
    explicit comDrucklistenDialog(QWidget* parent = nullptr);

    void constructor(const QString& l_category);
    // Reloads the shown rows, keeping the current row's place.
    void updateDruckliste() override;
    // The chosen key; the close box leaves it as last set ("Drucken", "&Ändern", a copy).
    qint32 getListkey() const { return m_listkey; }
    QString getCategory() const { return m_category; }

    QList<QRadioButton*> optAnzeige;
    QPushButton* cmdNeu;
    QPushButton* cmdAendern;
    QPushButton* cmdLoeschen;

private:
    void load() override;
    void anzeigeClicked(int index);
    void neu();
    void aendern();
    void loeschen();
    void ok();
    void cancel();

    QString m_category;
    int m_mode = 2;
    qint32 m_listkey = 0;
};

} // namespace kivra
