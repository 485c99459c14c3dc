#pragma once

#include "shell_ui/comDialogForm.h"

#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace kivra {

// The program's title and legal notice. As the splash it shows while the program starts,
// without buttons, and closes itself after two seconds; as the about box it closes itself
// after a minute.
class comAboutDialog : public comDialogForm {
    Q_OBJECT
public:
    explicit comAboutDialog(QWidget* parent = nullptr);

    // Takes the role's arguments and loads the dialog; call once before showing it.
    void constructor(const QString& infoText, const QString& l_produkt, bool l_startup, bool l_systeminfo);

    QLabel* Product = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblInfo = nullptr;
    QLabel* lblCopyright = nullptr;
    QFrame* Line1_0 = nullptr;
    QFrame* Line1_1 = nullptr;
    QLabel* Mail = nullptr;
    QLabel* lblDescription = nullptr;
    QPushButton* cmdSysInfo = nullptr;
    QPushButton* cmdOK = nullptr;
    QTimer* Timer1 = nullptr;

    // Opens a page of the maker's web site: 1 the start page, 2 the imprint, 3 the product page
    // (the general one without a product). Without a web site the action is not possible.
    void comAboutOpenMakerPage(int page);

    // Closing unloads the dialog: it leaves the loaded forms at once.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void load();
    void paintBackground();

    QString m_infoText;
    QString m_produkt;
    bool m_startup = false;
    bool m_systeminfo = false;
};

} // namespace kivra
