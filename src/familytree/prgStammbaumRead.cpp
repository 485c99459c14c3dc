// The readers of the generator: one statement per read on mandantDatabase, the key bound as a
// parameter so that the same prepared statement serves every person of every page.

#include "common/comConvert.h"
#include "common/comDatabaseHandles.h"
#include "familytree/prgStammbaum.h"
#include "platform/dao/Dao.h"

#include <unordered_map>

namespace kivra {

namespace {

std::unordered_map<qint32, TreePerson>& pageRecords() {
    static std::unordered_map<qint32, TreePerson> records;
    return records;
}

dao::RecordsetPtr openSnapshot(const QString& sql, qint32 key) {
    if (!mandantDatabase) throw dao::DaoError(dao::err::ObjectClosed);
    return mandantDatabase->OpenRecordset(sql, dao::Params{Variant::fromLong(key)}, dao::dbOpenSnapshot,
                                          dao::dbReadOnly);
}

// The join of the children statement by the two settings; empty when children are not
// followed at all.
QString childrenJoin() {
    if (treeSettings.ForWomen && treeSettings.ForMen)
        return QStringLiteral(
            "LEFT JOIN PERSONEN ON (PERSONEN_1.VKEY = PERSONEN.KEY) OR (PERSONEN_1.MKEY = PERSONEN.KEY) ");
    if (treeSettings.ForWomen) return QStringLiteral("LEFT JOIN PERSONEN ON PERSONEN_1.MKEY = PERSONEN.KEY ");
    if (treeSettings.ForMen) return QStringLiteral("LEFT JOIN PERSONEN ON PERSONEN_1.VKEY = PERSONEN.KEY ");
    return QString();
}

} // namespace

qint32 getFatherKey(qint32 key) {
    const dao::RecordsetPtr rs = openSnapshot(QStringLiteral("SELECT VKEY FROM PERSONEN WHERE KEY=?"), key);
    qint32 father = 0;
    // A person that does not exist (a VKEY pointing to a deleted person) has no father.
    if (!rs->isEOF()) {
        const Variant value = rs->value(QStringLiteral("VKEY"));
        if (!value.isNull()) father = CLngErrorless(value);
    }
    rs->Close();
    return father;
}

qint32 getChildren(qint32 key) {
    treeChildren.assign(1, 0);
    const QString join = childrenJoin();
    if (join.isEmpty()) return 0;
    const dao::RecordsetPtr rs =
        openSnapshot(QStringLiteral("SELECT PERSONEN_1.KEY AS KEY, PERSONEN_1.GEBURTSTAG AS GEBURTSTAG FROM "
                                    "PERSONEN AS PERSONEN_1 ") +
                         join + QStringLiteral("WHERE PERSONEN.KEY=? ORDER BY PERSONEN_1.GEBURTSTAG"),
                     key);
    const int count = rs->RecordCount();
    if (count > 0) {
        treeChildren.assign(static_cast<size_t>(count), 0);
        rs->MoveFirst();
        for (size_t i = 0; i < treeChildren.size() && !rs->isEOF(); ++i) {
            treeChildren[i] = CLngErrorless(rs->value(QStringLiteral("KEY")));
            rs->MoveNext();
        }
    }
    rs->Close();
    return count > 0 ? count : 0;
}

TreePerson getTreePerson(qint32 key) {
    TreePerson rec;
    rec.key = key;
    if (key == 0) return rec;
    const dao::RecordsetPtr rs = openSnapshot(
        QStringLiteral("SELECT SUCHCODE, WEBNAME, GESCHLECHT, QUELLE, KIVRAUM FROM PERSONEN WHERE KEY=?"),
        key);
    // A person that does not exist is shown as an empty cell, as key 0 is.
    if (!rs->isEOF()) {
        rec.searchCode = CStrErrorless(rs->value(QStringLiteral("SUCHCODE")));
        const Variant name = rs->value(QStringLiteral("WEBNAME"));
        rec.displayName = name.isNull() ? QStringLiteral("&nbsp;") : CStrErrorless(name);
        if (rec.displayName != QLatin1String("&nbsp;") &&
            CStrErrorless(rs->value(QStringLiteral("GESCHLECHT"))) == QLatin1String("W"))
            rec.displayName += QStringLiteral(" (w)");
        rec.sourceRef = CStrErrorless(rs->value(QStringLiteral("QUELLE")));
        rec.hasPage = CBoolErrorless(rs->value(QStringLiteral("KIVRAUM")));
    }
    rs->Close();
    return rec;
}

const TreePerson& pageTreePerson(qint32 key) {
    auto& records = pageRecords();
    auto found = records.find(key);
    if (found == records.end()) found = records.emplace(key, getTreePerson(key)).first;
    return found->second;
}

void forgetPageTreePersons() {
    pageRecords().clear();
}

} // namespace kivra
