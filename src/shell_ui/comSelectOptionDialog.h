#pragma once

#include "shell_ui/comDialogForm.h"

#include <QString>

class QGroupBox;
class QPushButton;
class QRadioButton;

namespace kivra {

// "Bitte wählen Sie...": one of up to five options. Blank options 3 to 5 are hidden, and the
// window shrinks when every text fits in one line.
class comSelectOptionDialog : public comDialogForm {
    Q_OBJECT
public:
    explicit comSelectOptionDialog(QWidget* parent = nullptr);

    // The option to select when the dialog opens (1 to 5), 0 for none.
    int nOption = 0;

    void constructor(const QString& opt1, const QString& opt2, const QString& opt3, const QString& opt4,
                     const QString& opt5, const QString& title);
    // 1 to 5 for the option confirmed with OK, 0 after "Abbrechen" or the close box.
    int getOption() const { return m_result; }

    QGroupBox* Frame1;
    QRadioButton* Option[5];
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

private:
    void formLoad() override;
    void okClicked();

    QString m_options[5];
    QString m_title;
    int m_result = 0;
};

} // namespace kivra
