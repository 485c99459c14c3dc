#pragma once

#include "common/comForms.h"
#include "platform/grid/KivGridView.h"
#include "shell_ui/comDialogForm.h"

#include <QString>
#include <memory>

class QPushButton;

namespace kivra {

class ArrayTableModel;
class comTDBGridLayoutUB;

// "Kartei wählen...": the entries of the card index in a grid (number, name, folder) with the
// commands Neu, Ändern, Löschen and Öffnen. Rows are numbered 1 to rowCount().
class comKarteiListe : public comDialogForm {
    Q_OBJECT
public:
    explicit comKarteiListe(QWidget* parent = nullptr);
    ~comKarteiListe() override;

    bool wasCanceled() const { return m_canceled; }
    // The folder of the entry chosen, ending with a separator ("" when none).
    QString getOrdner() const;
    // That entry's number, "" after Abbrechen.
    QString getNr() const { return m_number; }

    // The array the grid shows: the upper bound of its rows (rows 1 to n) and of its columns
    // (0 to 2).
    int rowCount() const;
    int columnCount() const;

    void done(int result) override;
    void reject() override;

    KivGridView* dbgKarteiliste = nullptr;
    QPushButton* cmdNeu = nullptr;
    QPushButton* cmdDetails = nullptr;
    QPushButton* cmdLoeschen = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitGridToEntries();
    void fillKarteiList();
    int readKarteiSelection();
    // The current row from 1, 0 without one; a row out of 1 to n leaves none current.
    int currentEntry() const;
    void setCurrentEntry(int row);
    QString cell(int row, int column) const;
    void activated();
    void updateButtons();
    void neu();
    void details();
    void loeschen();
    void oeffnen();

    ArrayTableModel* m_array = nullptr;
    std::unique_ptr<comTDBGridLayoutUB> m_layout;
    QString m_number;
    QString m_folder;
    bool m_canceled = false;
    comFirstShow m_firstShow;
    bool m_unloaded = false;
};

} // namespace kivra
