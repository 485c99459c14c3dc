#include "refdata/comReferenzdatenListe.h"

#include "common/comForms.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace kivra {

comReferenzdatenListe::comReferenzdatenListe(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("comReferenzdatenListe"));
    registerForm(this);
    cmdCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QHBoxLayout(this);
    layout->addStretch();
    layout->addWidget(cmdCancel);
}

void comReferenzdatenListe::constructor(const QString& l_tabelle, const QString& l_feld, const QString& l_art,
                                        const QString& l_titel, const QString& sSort) {
    m_tabelle = l_tabelle;
    m_feld = l_feld;
    m_art = l_art;
    m_sort = sSort;
    setWindowTitle(l_titel);
}

void comReferenzdatenListe::updateRefDat(const QString&) {}

} // namespace kivra
