#pragma once

#include "grids/comGridDialogParts.h"

#include <QList>
#include <QString>
#include <array>

class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace kivra {

// "Spalten-Definitionen": the column definitions of one grid, 24 rows on two pages, stored as
// prefix + "Column01".."Column24" ("Titel|FELD|Typ|Breite|Stil:Bedingung"). OK writes the rows
// that name a field without gaps from 01 and deletes the rest up to 24; definitions 25 to 50
// are neither written nor deleted.
class comTDBGridSpaltenDefDialog : public comGridSettingsDialog {
    Q_OBJECT
public:
    static constexpr int rowCount = 24;

    explicit comTDBGridSpaltenDefDialog(QWidget* parent = nullptr);
    ~comTDBGridSpaltenDefDialog() override;

    // Keeps section, recordset (its fields are offered) and key prefix; touches no control.
    void constructor(const QString& rkey, const dao::RecordsetPtr& rs, const QString& prefix);
    // The row (1 to 24) whose title last had the focus; Insert opens the gap there.
    int currentRow() const { return m_current; }

    // Row n is element n - 1.
    std::array<QLineEdit*, rowCount> fldTitel{};
    std::array<QComboBox*, rowCount> fldSpalte{};
    std::array<QComboBox*, rowCount> fldTyp{};
    std::array<QLineEdit*, rowCount> fldBreite{};
    std::array<QComboBox*, rowCount> fldStil{};
    std::array<QComboBox*, rowCount> fldBedingung{};
    QPushButton* cmdInsert = nullptr;

    // What leaving the field list of row n (0-based element) does.
    void validateField(int element);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Everything a row shows, and the text it was loaded from.
    struct Row {
        QString title;
        QString field;
        int type = -1;
        QString width;
        int style = -1;
        QString condition;
        bool operator==(const Row&) const = default;
    };
    void buildPage(QWidget* page, int first);
    void loadSettings() override;
    void saveSettings() override;
    Row shown(int element) const;
    void showRow(int element, const Row& row);
    void insertRow();

    QString m_prefix;
    int m_current = 1;
    std::array<QString, rowCount> m_loaded;
    std::array<Row, rowCount> m_loadedShown;
};

} // namespace kivra
