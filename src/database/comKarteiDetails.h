#pragma once

#include "shell_ui/comDialogForm.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kivra {

// One entry of the card index: name, data folder, background colour and logo picture. Number
// "00" makes a new entry, which starts with choosing its folder.
class comKarteiDetails : public comDialogForm {
    Q_OBJECT
public:
    explicit comKarteiDetails(QWidget* parent = nullptr);

    void constructor(const QString& l_knr);
    // True when OK stored the entry.
    bool wasChanged() const { return !m_notSaved; }
    // The stored folder ending with a separator ("" stays "").
    QString getOrdner() const;
    // The entry's number; after storing a new entry the number it received.
    QString getNr() const { return m_number; }

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* fldNAME = nullptr;
    QLineEdit* fldORDNER = nullptr;
    QToolButton* cmdSelectOrdner = nullptr;
    QLineEdit* fldFARBE = nullptr;
    QLineEdit* fldLOGO = nullptr;
    QToolButton* cmdSelectLogo = nullptr;
    QToolButton* cmdOpenLogo = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void formLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadEntry();
    void firstActivation();
    void selectOrdner();
    void selectFarbe();
    void validateFarbe();
    void selectLogo();
    void openLogo();
    void ok();

    QString m_number = QStringLiteral("00");
    QString m_savedFolder;
    bool m_notSaved = true;
};

// The logo path as the card index stores it: inside the start folder as "[Programmordner]" and
// the rest of the path, anywhere else the full path.
QString karteiLogoPath(const QString& file);

} // namespace kivra
