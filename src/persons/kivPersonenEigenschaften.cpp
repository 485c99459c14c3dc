#include "persons/kivPersonenEigenschaften.h"

#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comForms.h"

#include <QLineEdit>

namespace kivra {

kivPersonenEigenschaften::kivPersonenEigenschaften(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("kivPersonenEigenschaften"));
    registerForm(this);
    setWindowTitle(QStringLiteral("Eigenschaften der Person"));
    fldVKEY = new QLineEdit(this);
    fldVKEY->setObjectName(QStringLiteral("fldVKEY"));
    fldMKEY = new QLineEdit(this);
    fldMKEY->setObjectName(QStringLiteral("fldMKEY"));
    for (QLineEdit* box : {fldVKEY, fldMKEY}) {
        box->setEnabled(false);
        box->hide();
    }
    resize(pixelsFromTwips(6000), pixelsFromTwips(6240));
}

void kivPersonenEigenschaften::constructor(qint32 k, qint32 nVater, qint32 nMutter, const QString& sSex) {
    key = k;
    m_nVater = nVater;
    m_nMutter = nMutter;
    m_sSex = sSex;
    if (key != 0) {
        const QString where = QStringLiteral(" FROM PERSONEN WHERE [KEY]=") + QString::number(key);
        fldVKEY->setText(CStrErrorless(DLookUp(QStringLiteral("VKEY"), QStringLiteral("SELECT VKEY") + where,
                                               mandantDatabase, Variant::null())));
        fldMKEY->setText(CStrErrorless(DLookUp(QStringLiteral("MKEY"), QStringLiteral("SELECT MKEY") + where,
                                               mandantDatabase, Variant::null())));
        return;
    }
    if (m_nVater > 0) fldVKEY->setText(QString::number(m_nVater));
    if (m_nMutter > 0) fldMKEY->setText(QString::number(m_nMutter));
}

QList<qint32> kivPersonenEigenschaften::parentKeys() const {
    return {CLngErrorless(Variant(fldVKEY->text())), CLngErrorless(Variant(fldMKEY->text()))};
}

} // namespace kivra
