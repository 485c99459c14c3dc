#pragma once

#include "grids/comGridDialogParts.h"

#include <QList>
#include <QString>
#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace kivra {

// "Listen-Einstellungen": the settings of one main list on the pages "Allgemein" (look,
// behaviour, toolbar buttons), "Zeilenmarkierungen" (the row rules RowMark1..9) and "Farben"
// (filter bar, row colours, marked rows, the coloured row styles). The window is built when the
// object is made; the section is read when it is first shown, and written only by OK.
class comTDBGridOptionenDialog : public comGridSettingsDialog {
    Q_OBJECT
public:
    explicit comTDBGridOptionenDialog(QWidget* parent = nullptr);
    ~comTDBGridOptionenDialog() override;

    // Keeps the section and the recordset (whose field names the rules offer); touches no control.
    void constructor(const QString& rkey, const dao::RecordsetPtr& rs);

    // Allgemein
    QLineEdit* fldNAME = nullptr;
    QComboBox* fldLayout = nullptr;
    QCheckBox* chkRahmen = nullptr;
    QCheckBox* chkFilterbar = nullptr;
    QCheckBox* chkZeilenlinien = nullptr;
    QCheckBox* chkSpaltenlinien = nullptr;
    QCheckBox* chkZeilenfarben = nullptr;
    QCheckBox* chkZellenfarben = nullptr;
    QCheckBox* chkZeilenfarbenWechselnd = nullptr;
    QComboBox* fldTooltips = nullptr;
    QCheckBox* chkMehrfachauswahl = nullptr;
    QCheckBox* chkScrollAutomatik = nullptr;
    std::array<QCheckBox*, 8> chkToolbar{};

    // Zeilenmarkierungen: rule row n is element n - 1.
    std::array<QComboBox*, 9> fldFeld{};
    std::array<QComboBox*, 9> fldOperator{};
    std::array<QComboBox*, 9> fldWert{};
    std::array<QComboBox*, 9> fldFarbe{};

    // Farben: line i of the colour table (0 filter bar, 1 and 2 rows, 8 marked rows, 3..7 styles).
    std::array<QLineEdit*, 9> fldColor{};
    std::array<QLineEdit*, 9> fldBack{};
    // Bold and italic of the style lines 3..7 (other elements stay null).
    std::array<QCheckBox*, 9> chkFett{};
    std::array<QCheckBox*, 9> chkKursiv{};
    comGridColourLines* colourLines = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildGeneralPage(QWidget* page);
    void buildRulesPage(QWidget* page);
    void buildColoursPage(QWidget* page);
    void loadSettings() override;
    void saveSettings() override;
    void loadGeneral();
    void loadRules();
    void loadColours();
    void saveGeneral();
    void saveRules();
    void saveColours();
    void clearRule(int row);
    void adjustAlternating(bool switchState);

    // What a rule row showed when it was loaded, so an untouched row goes back as stored.
    struct RuleShown {
        QString field;
        int op = -1;
        QString value;
        int style = -1;
        bool operator==(const RuleShown&) const = default;
    };
    RuleShown ruleShown(int row) const;

    std::array<QString, 9> m_ruleLoaded;
    std::array<RuleShown, 9> m_ruleShown;
};

} // namespace kivra
