#pragma once

#include <QDialog>
#include <QString>

class QPushButton;

namespace kivra {

class comMinitextDialog : public QDialog {
    Q_OBJECT
public:
    explicit comMinitextDialog(QWidget* parent = nullptr);

    QString filename;
    QString sActions;

    QPushButton* cmdCancel = nullptr;
};

bool openMinitext(const QString& filename);

} // namespace kivra
