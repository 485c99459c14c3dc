#include "refdata/comReferenzdatenListe.h"

#include "common/comControls.h"
#include "common/comForms.h"

#include <QPushButton>

namespace kivra {

comReferenzdatenListe::comReferenzdatenListe(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("comReferenzdatenListe"));
    registerForm(this);
    cmdCancel = addCancelOnlyButton(this);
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
