#include "persons/kivReferenzPersonenliste.h"

#include "common/comConvert.h"
#include "common/comLogFile.h"
#include "common/comSystemError.h"
#include "platform/dao/Recordset.h"
#include "platform/grid/KivGridView.h"

namespace kivra {

kivReferenzPersonenliste::kivReferenzPersonenliste(QWidget* parent) : kivPersonenliste(true, parent) {}

void kivReferenzPersonenliste::constructor(qint32 l_key, const QString& sArt) {
    m_key = l_key;
    m_kind = sArt;
    m_valid = false;
}

void kivReferenzPersonenliste::beforeOpening() {
    m_valid = false;
    if (m_kind == QLatin1String("Vater")) {
        setWindowTitle(QStringLiteral("Den Vater auswählen..."));
        m_condition = QStringLiteral("geschlecht is null or geschlecht = \" \" or geschlecht = \"M\"");
        m_filterName.clear();
    } else if (m_kind == QLatin1String("Mutter")) {
        setWindowTitle(QStringLiteral("Die Mutter auswählen..."));
        m_condition = QStringLiteral("geschlecht = \"W\"");
        m_filterName.clear();
    }
}

void kivReferenzPersonenliste::afterOpening() {
    if (m_key < 1) return;
    dao::Bookmark found = -1;
    try {
        if (rowClone()) found = findPersonRow(m_key, QStringLiteral(":Form_Load"));
    } catch (...) {
        writeTrace(errorLogLine(QStringLiteral("kivReferenzPersonenliste:Form_Load"), currentFailure()));
    }
    // The picker opens on the person chosen before. Where she is not found, or the look for her
    // was stopped, no row is current: OK then picks nobody, rather than the first row, which the
    // user never chose.
    if (found >= 0)
        dbgListe->setCurrentBookmark(found);
    else
        dbgListe->setCurrentIndex(QModelIndex());
}

void kivReferenzPersonenliste::pick() {
    // The current row is chosen, whatever is marked. A person without a short name is chosen
    // with an empty one.
    // A row whose stored key names no person is refused with a message, and the picker stays
    // open for another choice.
    if (dbgListe->currentIndex().isValid() && rowCount() > 0) {
        const std::optional<qint32> key = currentKeyOrTell();
        if (!key) return;
        m_key = *key;
        m_name = CStrErrorless(currentValue(QStringLiteral("WEBNAME")));
        m_valid = true;
    }
    accept();
}

} // namespace kivra
