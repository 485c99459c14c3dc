#pragma once

#include "shell_ui/comDialogForm.h"

#include <QRect>
#include <QString>

class QPushButton;
class QTextEdit;

namespace kivra {

// Shows a text file and prints it on a printer the user chooses. The opener sets the public
// members before showing the window; the file itself is only read.
class comDruckvorschau : public comDialogForm {
    Q_OBJECT
public:
    explicit comDruckvorschau(QWidget* parent = nullptr);
    ~comDruckvorschau() override;

    // The caption when not empty; else it stays "Druckvorschau".
    QString Title;
    // The file shown; empty shows an empty box.
    QString filename;
    // Points for printing (0: 12) and on screen (0: 8).
    qint16 MyFontsize = 0;
    qint16 MyFontsizeShow = 0;

    // With true, Escape closes the window without asking; a print sets it as well.
    void setCloseWithoutConfirm(bool bConfirm);

    QPushButton* cmdPrint = nullptr;
    QTextEdit* rtbText = nullptr;

    void cmdPrint_Click();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    // Where the first show placed the window: closing stores only what the user changed.
    QRect m_placement;
    void formLoad() override;
    void fitText();
    void setTextSize(qint16 points);
    void escapePressed();

    bool closeWithoutConfirm = false;
    bool m_unloaded = false;
    QString m_text;
};

} // namespace kivra
