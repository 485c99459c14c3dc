#include "documents/comDokumentEigenschaften.h"

#include "common/comForms.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace kivra {

comDokumentEigenschaften::comDokumentEigenschaften(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("comDokumentEigenschaften"));
    setWindowTitle(QStringLiteral("Dokument"));
    registerForm(this);
    cmdCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QHBoxLayout(this);
    layout->addStretch();
    layout->addWidget(cmdCancel);
}

void comDokumentEigenschaften::constructor(qint32 l_dkey, qint32 l_key, const QString& l_keytype,
                                           const QList<TemplateVariable>& l_variables,
                                           const QString& l_initfile, const QString& l_initdir,
                                           const QString& l_dropfile, const QString& l_typ) {
    m_dkey = l_dkey;
    m_key = l_key;
    m_keytype = l_keytype;
    m_variables = l_variables;
    m_initfile = l_initfile;
    m_initdir = l_initdir;
    m_dropfile = l_dropfile;
    m_typ = l_typ;
}

void comDokumentEigenschaften::updateRefDat(const QString&) {}

} // namespace kivra
