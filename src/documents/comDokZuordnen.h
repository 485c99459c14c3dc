#pragma once

#include "common/comForms.h"
#include "shell_ui/comDialogForm.h"

#include <QString>
#include <memory>

class QPushButton;

namespace kivra {

class ArrayTableModel;
class KivGridView;
class comTDBGridLayoutUB;

// "Dokument zuordnen": the kinds of record a document can move to, as the product names them
// (key type, caption); the chosen kind's record is then picked by the product. With one kind the
// window acts at once, so the user sees the product's picker straight away.
class comDokZuordnen : public comDialogForm {
    Q_OBJECT
public:
    explicit comDokZuordnen(QWidget* parent = nullptr);
    ~comDokZuordnen() override;

    bool wasCanceled() const { return m_wasCanceled; }
    qint32 getKey() const { return m_key; }
    QString getKeytype() const { return m_keytype; }

    int rowCount() const;

    void done(int result) override;
    void reject() override;

    KivGridView* dbgListe = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void fillTargetList();
    void activated();
    void takeSelection();
    void assign();
    void updateButtons();
    // The text of a row (from 0) and column.
    QString cell(int row, int column) const;

    ArrayTableModel* m_array = nullptr;
    std::unique_ptr<comTDBGridLayoutUB> m_layout;
    bool m_wasCanceled = false;
    qint32 m_key = 0;
    QString m_keytype;
    comFirstShow m_firstShow;
    bool m_unloaded = false;
};

} // namespace kivra
