#pragma once

#include <QDialog>
#include <QString>

namespace kivra {

// Shows a text file read-only and prints it on a printer the user chooses.
class comDruckvorschau : public QDialog {
    Q_OBJECT
public:
    explicit comDruckvorschau(QWidget* parent = nullptr);

    QString Title;
    QString filename;
    qint16 MyFontsize = 0;
    qint16 MyFontsizeShow = 0;

    void setCloseWithoutConfirm(bool bConfirm);

private:
    bool closeWithoutConfirm = false;
};

} // namespace kivra
