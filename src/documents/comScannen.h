#pragma once

#include <QDialog>
#include <QString>

namespace kivra {

class comScannen : public QDialog {
    Q_OBJECT
public:
    explicit comScannen(QWidget* parent = nullptr);

    QString strFileName;
    QString strStorePath;
    QString strResultList;
};

} // namespace kivra
