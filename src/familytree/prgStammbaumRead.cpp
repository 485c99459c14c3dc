// The readers of the generator: one statement per read on mandantDatabase, the key bound as a
// parameter so that the same prepared statement serves every person of every page.

#include "common/comConvert.h"
#include "common/comDatabaseHandles.h"
#include "familytree/prgStammbaum.h"
#include "platform/dao/Dao.h"

namespace kivra {

namespace {

dao::RecordsetPtr openSnapshot(const QString& sql, qint32 key) {
    if (!mandantDatabase) throw dao::DaoError(dao::err::ObjectClosed);
    return mandantDatabase->OpenRecordset(sql, dao::Params{Variant::fromLong(key)}, dao::dbOpenSnapshot,
                                          dao::dbReadOnly);
}

// The join of the children statement by the two settings; empty when children are not
// followed at all.
QString childrenJoin(const TreeSettings& settings) {
    if (settings.ForWomen && settings.ForMen)
        return QStringLiteral(
            "LEFT JOIN PERSONEN ON (PERSONEN_1.VKEY = PERSONEN.KEY) OR (PERSONEN_1.MKEY = PERSONEN.KEY) ");
    if (settings.ForWomen) return QStringLiteral("LEFT JOIN PERSONEN ON PERSONEN_1.MKEY = PERSONEN.KEY ");
    if (settings.ForMen) return QStringLiteral("LEFT JOIN PERSONEN ON PERSONEN_1.VKEY = PERSONEN.KEY ");
    return QString();
}

} // namespace

TreeReader::TreeReader(const TreeSettings& settings) {
    const QString join = childrenJoin(settings);
    if (!join.isEmpty())
        m_childrenSql =
            QStringLiteral("SELECT PERSONEN_1.KEY AS KEY, PERSONEN_1.GEBURTSTAG AS GEBURTSTAG FROM "
                           "PERSONEN AS PERSONEN_1 ") +
            join + QStringLiteral("WHERE PERSONEN.KEY=? ORDER BY PERSONEN_1.GEBURTSTAG");
}

qint32 TreeReader::fatherKey(qint32 key) {
    if (const auto found = m_fathers.find(key); found != m_fathers.end()) return found->second;
    const dao::RecordsetPtr rs = openSnapshot(QStringLiteral("SELECT VKEY FROM PERSONEN WHERE KEY=?"), key);
    qint32 father = 0;
    // A person that does not exist (a VKEY pointing to a deleted person) has no father.
    if (!rs->isEOF()) {
        const Variant value = rs->value(QStringLiteral("VKEY"));
        if (!value.isNull()) father = CLngErrorless(value);
    }
    rs->Close();
    m_fathers.emplace(key, father);
    return father;
}

const std::vector<qint32>& TreeReader::children(qint32 key) {
    if (const auto found = m_children.find(key); found != m_children.end()) return found->second;
    std::vector<qint32> keys;
    if (!m_childrenSql.isEmpty()) {
        const dao::RecordsetPtr rs = openSnapshot(m_childrenSql, key);
        for (; !rs->isEOF(); rs->MoveNext())
            keys.push_back(CLngErrorless(rs->value(QStringLiteral("KEY"))));
        rs->Close();
    }
    return m_children.emplace(key, std::move(keys)).first->second;
}

TreePerson treePersonOf(const dao::RecordsetPtr& rs, qint32 key) {
    TreePerson rec;
    rec.key = key;
    rec.searchCode = CStrErrorless(rs->value(QStringLiteral("SUCHCODE")));
    const Variant name = rs->value(QStringLiteral("WEBNAME"));
    rec.displayName = name.isNull() ? QStringLiteral("&nbsp;") : CStrErrorless(name);
    if (rec.displayName != QLatin1String("&nbsp;") &&
        CStrErrorless(rs->value(QStringLiteral("GESCHLECHT"))) == QLatin1String("W"))
        rec.displayName += QStringLiteral(" (w)");
    rec.sourceRef = CStrErrorless(rs->value(QStringLiteral("QUELLE")));
    rec.hasPage = CBoolErrorless(rs->value(QStringLiteral("KIVRAUM")));
    return rec;
}

const TreePerson& TreeReader::person(qint32 key) {
    if (const auto found = m_persons.find(key); found != m_persons.end()) return found->second;
    TreePerson rec;
    rec.key = key;
    if (key != 0) {
        const dao::RecordsetPtr rs = openSnapshot(
            QStringLiteral("SELECT SUCHCODE, WEBNAME, GESCHLECHT, QUELLE, KIVRAUM FROM PERSONEN WHERE KEY=?"),
            key);
        // A person that does not exist is shown as an empty cell, as key 0 is.
        if (!rs->isEOF()) rec = treePersonOf(rs, key);
        rs->Close();
    }
    return m_persons.emplace(key, std::move(rec)).first->second;
}

void TreeReader::remember(qint32 key, qint32 father, TreePerson person) {
    m_fathers.try_emplace(key, father);
    m_persons.try_emplace(key, std::move(person));
}

} // namespace kivra
