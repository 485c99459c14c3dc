#pragma once

#include "grids/comGridDialogParts.h"

#include <QString>
#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace kivra {

// "Listen-Einstellungen" on one page: the look and behaviour switches of a list and its three
// pairs of row colours (first row, second row, marked rows). Its "mit Toolbar" stores "Ja" or
// "Nein" under Toolbar, as the lists of the person sheet read it. Read when first shown, written
// only by OK.
class comTDBGridOptionen2Dialog : public comGridSettingsDialog {
    Q_OBJECT
public:
    explicit comTDBGridOptionen2Dialog(QWidget* parent = nullptr);
    ~comTDBGridOptionen2Dialog() override;

    // Keeps the section and the recordset; touches no control.
    void constructor(const QString& rkey, const dao::RecordsetPtr& rs);

    QComboBox* fldLayout = nullptr;
    QCheckBox* chkRahmen = nullptr;
    QCheckBox* chkToolbar = nullptr;
    QCheckBox* chkZeilenlinien = nullptr;
    QCheckBox* chkSpaltenlinien = nullptr;
    QCheckBox* chkZeilenfarbenWechselnd = nullptr;
    QCheckBox* chkZellenfarben = nullptr;
    QComboBox* fldTooltips = nullptr;
    QCheckBox* chkMehrfachauswahl = nullptr;
    QCheckBox* chkScrollAutomatik = nullptr;
    // Rows 1 to 3 (element 0 stays null).
    std::array<QLineEdit*, 4> fldColor{};
    std::array<QLineEdit*, 4> fldBack{};
    comGridColourLines* colourLines = nullptr;

private:
    void loadSettings() override;
    void saveSettings() override;
};

} // namespace kivra
