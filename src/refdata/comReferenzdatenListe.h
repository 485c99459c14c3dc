#pragma once

#include <QDialog>
#include <QString>

class QPushButton;

namespace kivra {

class comReferenzdatenListe : public QDialog {
    Q_OBJECT
public:
    explicit comReferenzdatenListe(QWidget* parent = nullptr);

    int MaxLen = 0;
    int MaxLen2 = 0;

    void constructor(const QString& l_tabelle, const QString& l_feld, const QString& l_art,
                     const QString& l_titel, const QString& sSort);
    Q_INVOKABLE void updateRefDat(const QString& value);

    QString tabelle() const { return m_tabelle; }
    QString feld() const { return m_feld; }
    QString art() const { return m_art; }
    QString sort() const { return m_sort; }

    QPushButton* cmdCancel = nullptr;

private:
    QString m_tabelle;
    QString m_feld;
    QString m_art;
    QString m_sort;
};

} // namespace kivra
