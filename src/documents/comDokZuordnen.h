#pragma once

#include "common/comForms.h"
#include "grids/comRecordListDialog.h"

#include <QString>

class QPushButton;

namespace kivra {

class ArrayTableModel;

// "Dokument zuordnen": the kinds of record a document can move to, as the product names them
// (key type, caption); the chosen kind's record is then picked by the product. With one kind the
// window acts at once, so the user sees the product's picker straight away.
class comDokZuordnen : public comRecordListDialog {
    Q_OBJECT
public:
    explicit comDokZuordnen(QWidget* parent = nullptr);

    bool wasCanceled() const { return m_wasCanceled; }
    qint32 getKey() const { return m_key; }
    QString getKeytype() const { return m_keytype; }

    int rowCount() const;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The kinds are listed when the window is made: with none or one it acts at its first show.
    void load() override {}
    void fillTargetList();
    void activated();
    void takeSelection();
    void assign();
    void updateButtons();
    // The text of a row (from 0) and column.
    QString cell(int row, int column) const;

    ArrayTableModel* m_array = nullptr;
    bool m_wasCanceled = false;
    qint32 m_key = 0;
    QString m_keytype;
    comFirstShow m_firstShow;
};

} // namespace kivra
