#pragma once

#include "common/comForms.h"
#include "grids/comRecordListDialog.h"

#include <QString>
#include <functional>

class QPushButton;

namespace kivra {

class ArrayTableModel;

// "Kartei wählen...": the entries of the card index in a grid (number, name, folder) with the
// commands Neu, Ändern, Löschen and Öffnen. Rows are numbered 1 to rowCount().
class comKarteiListe : public comRecordListDialog {
    Q_OBJECT
public:
    explicit comKarteiListe(QWidget* parent = nullptr);

    bool wasCanceled() const { return m_canceled; }
    // The folder of the entry chosen, ending with a separator ("" when none).
    QString getOrdner() const;
    // That entry's number, "" after Abbrechen.
    QString getNr() const { return m_number; }

    // The array the grid shows: the upper bound of its rows (rows 1 to n) and of its columns
    // (0 to 2).
    int rowCount() const;
    int columnCount() const;

    void reject() override;

    // The list's grid under the name the card index gives it.
    KivGridView* dbgKarteiliste = nullptr;
    QPushButton* cmdNeu = nullptr;
    QPushButton* cmdDetails = nullptr;
    QPushButton* cmdLoeschen = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The entries are listed when the window is made.
    void load() override {}
    void fitGridToEntries();
    void fillKarteiList();
    // Makes the first row current whose number (1 on) and folder are wanted; none: no change.
    // Makes the first entry wanted current; false when there is none (nothing changes).
    bool selectEntry(const std::function<bool(int row, const QString& folder)>& wanted);
    int readKarteiSelection();
    QString cell(int row, int column) const;
    void activated();
    void updateButtons();
    void neu();
    void details();
    void loeschen();
    void oeffnen();

    ArrayTableModel* m_array = nullptr;
    QString m_number;
    QString m_folder;
    bool m_canceled = false;
    comFirstShow m_firstShow;
};

} // namespace kivra
