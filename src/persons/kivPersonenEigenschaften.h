#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLineEdit;

namespace kivra {

// The property sheet of one person, a child window of the main window.
class kivPersonenEigenschaften : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qint32 key MEMBER key)
public:
    explicit kivPersonenEigenschaften(QWidget* parent = nullptr);

    // KEY of the person; 0 while a new person has not been stored.
    qint32 key = 0;

    // Called after creating the sheet and before showing it: k 0 makes a sheet for a new person,
    // nVater and nMutter above 0 preset its father and mother, sSex its sex.
    void constructor(qint32 k, qint32 nVater, qint32 nMutter, const QString& sSex);

    // The keys in the father and mother boxes, in that order; 0 for an empty box.
    Q_INVOKABLE QList<qint32> parentKeys() const;

    QLineEdit* fldVKEY;
    QLineEdit* fldMKEY;

private:
    qint32 m_nVater = 0;
    qint32 m_nMutter = 0;
    QString m_sSex;
};

} // namespace kivra
