#pragma once

#include "common/comText.h"

#include <QDialog>
#include <QList>
#include <QString>

class QPushButton;

namespace kivra {

class comDokumentEigenschaften : public QDialog {
    Q_OBJECT
public:
    explicit comDokumentEigenschaften(QWidget* parent = nullptr);

    void constructor(qint32 l_dkey, qint32 l_key, const QString& l_keytype,
                     const QList<TemplateVariable>& l_variables, const QString& l_initfile,
                     const QString& l_initdir, const QString& l_dropfile, const QString& l_typ);
    bool wasChanged() const { return m_wasChanged; }
    Q_INVOKABLE void updateRefDat(const QString& value);

    qint32 dkey() const { return m_dkey; }
    qint32 key() const { return m_key; }
    QString keytype() const { return m_keytype; }
    QList<TemplateVariable> variables() const { return m_variables; }
    QString initFile() const { return m_initfile; }
    QString initDir() const { return m_initdir; }
    QString dropFile() const { return m_dropfile; }
    QString typ() const { return m_typ; }

    QPushButton* cmdCancel = nullptr;

private:
    qint32 m_dkey = 0;
    qint32 m_key = 0;
    QString m_keytype;
    QList<TemplateVariable> m_variables;
    QString m_initfile;
    QString m_initdir;
    QString m_dropfile;
    QString m_typ;
    bool m_wasChanged = false;
};

} // namespace kivra
