#pragma once

#include <QDialog>
#include <QString>

class QPushButton;

namespace kivra {

class comDokZuordnen : public QDialog {
    Q_OBJECT
public:
    explicit comDokZuordnen(QWidget* parent = nullptr);

    bool wasCanceled() const { return m_wasCanceled; }
    qint32 getKey() const { return m_key; }
    QString getKeytype() const { return m_keytype; }

    QPushButton* cmdCancel = nullptr;

private:
    bool m_wasCanceled = true;
    qint32 m_key = 0;
    QString m_keytype;
};

} // namespace kivra
