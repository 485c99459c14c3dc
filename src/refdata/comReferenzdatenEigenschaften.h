#pragma once

#include "binding/comPropertyDialog.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kivra {

// Enters a new value into a value list or changes one (comReferenzdaten.h describes the
// lists). Calling order: create, constructor, set MaxLen and MaxLen2 when the caller has limits
// above 0, show modal, then wasChanged and getRefDat. The row is opened and put into edit or add
// mode when the dialog is shown; a row that cannot be edited shows read-only with OK off.
class comReferenzdatenEigenschaften : public comPropertyDialog {
    Q_OBJECT
public:
    explicit comReferenzdatenEigenschaften(QWidget* parent = nullptr);
    ~comReferenzdatenEigenschaften() override;

    // Longest value that can be typed (120 when 0); above 0, MaxLen2 adds a second box whose
    // text is stored after the first and " = ".
    int MaxLen = 0;
    int MaxLen2 = 0;

    void constructor(const QString& l_refdat, const QString& l_tabelle, const QString& l_feld,
                     const QString& l_art, const QString& l_titel);
    bool wasChanged() const { return m_saved; }
    // The saved value (the first box's text); before a save the value the dialog opened with.
    QString getRefDat() const { return m_refdat; }

    // Opens the row and fills the boxes; run by the first show, callable by tests before.
    void loadRecord();

    QLabel* labRefDat = nullptr;
    QLineEdit* fldREFDAT = nullptr;
    QLineEdit* fldREFDAT2 = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void formLoad() override { loadRecord(); }
    void save();
    void limitTyping(QLineEdit* box, int maxLength);

    QString m_refdat;
    QString m_opened;
    QString m_tabelle;
    QString m_feld;
    QString m_art;
    QString m_titel;
    bool m_valid = false;
    bool m_loaded = false;
    bool m_saved = false;
};

} // namespace kivra
