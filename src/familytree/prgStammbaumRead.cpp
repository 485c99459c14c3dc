// The readers of the generator: one statement per read on mandantDatabase, the key bound as a
// parameter so that the same prepared statement serves every person of every page.

#include "common/comConvert.h"
#include "common/comDatabaseHandles.h"
#include "common/comStoredKey.h"
#include "familytree/prgStammbaumSteps.h"
#include "platform/dao/CancelToken.h"
#include "platform/dao/Dao.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <unordered_set>
#include <utility>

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

TreeReader::TreeReader(const TreeSettings& settings) : m_settings(settings) {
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
        father = keyFromStored(value).value_or(0);
    }
    rs->Close();
    m_fathers.emplace(key, father);
    return father;
}

TreeChildren TreeReader::children(qint32 key) {
    if (const auto found = m_children.find(key); found != m_children.end())
        return std::span<const qint32>(found->second);
    std::vector<qint32> keys;
    if (!m_childrenSql.isEmpty()) {
        const dao::RecordsetPtr rs = openSnapshot(m_childrenSql, key);
        // A child whose key names no person (2.5) is nobody's child here, as in the family read.
        for (; !rs->isEOF(); rs->MoveNext())
            if (const std::optional<qint32> child = keyFromStored(rs->value(QStringLiteral("KEY"))))
                keys.push_back(*child);
        rs->Close();
    }
    return std::span<const qint32>(m_children.emplace(key, std::move(keys)).first->second);
}

std::optional<qint32> storedWhole(const dao::RowView& row, int column) {
    if (row.stored(column) != dao::RowView::Stored::Integer || !row.readsAsNumber(column))
        return std::nullopt;
    const qint64 v = row.integer(column);
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max()) return std::nullopt;
    return static_cast<qint32>(v);
}

std::optional<qint32> storedKeyOf(const dao::RowView& row, int column) {
    if (const std::optional<qint32> whole = storedWhole(row, column)) return whole;
    return keyFromStored(row.value(column));
}

bool storedYes(const dao::RowView& row, int column) {
    const dao::RowView::Stored stored = row.stored(column);
    if (stored == dao::RowView::Stored::Null) return false;
    if (stored == dao::RowView::Stored::Integer) return row.integer(column) != 0;
    return CBoolErrorless(row.value(column));
}

namespace {

// The cell record from the fields SUCHCODE, WEBNAME, GESCHLECHT, QUELLE and KIVRAUM of the
// current row. The fields are taken once per recordset, not once per row and value: each is a
// new handle on the recordset, and a pass reads hundreds of thousands of rows.
TreePerson treePersonOfFields(const dao::Field* field, qint32 key) {
    TreePerson rec;
    rec.key = key;
    rec.searchCode = CStrErrorless(field[0].Value());
    const Variant name = field[1].Value();
    rec.displayName = name.isNull() ? QStringLiteral("&nbsp;") : CStrErrorless(name);
    if (rec.displayName != QLatin1String("&nbsp;") && CStrErrorless(field[2].Value()) == QLatin1String("W"))
        rec.displayName += QStringLiteral(" (w)");
    rec.sourceRef = CStrErrorless(field[3].Value());
    rec.hasPage = CBoolErrorless(field[4].Value());
    return rec;
}

// The same from a row read straight from the engine (a pass's batches): a text column's text
// without a Variant between, anything else (Null, a number another tool stored) as above.
QString rowText(const dao::RowView& row, int column) {
    QString text;
    return row.text(column, text) ? text : CStrErrorless(row.value(column));
}

TreePerson treePersonOfRow(const dao::RowView& row, qint32 key, int first) {
    TreePerson rec;
    rec.key = key;
    rec.searchCode = rowText(row, first);
    if (!row.text(first + 1, rec.displayName)) {
        const Variant name = row.value(first + 1);
        rec.displayName = name.isNull() ? QStringLiteral("&nbsp;") : CStrErrorless(name);
    }
    if (rec.displayName != QLatin1String("&nbsp;") && rowText(row, first + 2) == QLatin1String("W"))
        rec.displayName += QStringLiteral(" (w)");
    rec.sourceRef = rowText(row, first + 3);
    rec.hasPage = storedYes(row, first + 4);
    return rec;
}

std::array<dao::Field, 5> personFields(const dao::RecordsetPtr& rs, int first) {
    return {rs->Fields(first), rs->Fields(first + 1), rs->Fields(first + 2), rs->Fields(first + 3),
            rs->Fields(first + 4)};
}

} // namespace

TreePerson treePersonOf(const dao::RecordsetPtr& rs, qint32 key, int first) {
    return treePersonOfFields(personFields(rs, first).data(), key);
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
        if (!rs->isEOF()) rec = treePersonOf(rs, key, 0);
        rs->Close();
    }
    return m_persons.emplace(key, std::move(rec)).first->second;
}

qint32 TreeFamilyIndex::fatherKey(qint32 key) const {
    const qint32 slot = slotOf(key);
    return slot < 0 ? 0 : m_fathers[static_cast<size_t>(slot)];
}

TreeChildren TreeFamilyIndex::children(qint32 key) const {
    const qint32 slot = slotOf(key);
    if (slot < 0) return {};
    const quint32 begin = m_childBegin[static_cast<size_t>(slot)];
    return std::span<const qint32>(m_childKeys.data() + begin,
                                   m_childBegin[static_cast<size_t>(slot) + 1] - begin);
}

qint32 TreeFamilyIndex::slotOf(qint32 key) const {
    if (!m_slotOfKey.empty())
        return key >= 0 && static_cast<size_t>(key) < m_slotOfKey.size()
                   ? m_slotOfKey[static_cast<size_t>(key)]
                   : -1;
    const auto found = std::lower_bound(m_byKey.begin(), m_byKey.end(), key,
                                        [&](quint32 row, qint32 k) { return m_keys[row] < k; });
    return found != m_byKey.end() && m_keys[*found] == key ? static_cast<qint32>(*found) : -1;
}

namespace {

// Rows of the table read by one statement: few enough that the copy the engine hands over
// stays small, many enough that the statements are few.
constexpr int kFamilySlice = 8192;

// A birthday as the engine orders it: Null first, then the numbers, then the texts by their
// bytes, then the byte strings another tool may have stored. Null's number is -inf; a text's
// is +inf and the text stands in texts by row; a byte string's too, with its row among blobs.
// An endless number another tool stored (the engine keeps 9e999 as one) has its row among
// endless, so that it is told from those.
double birthdayOrder(const Variant& value, bool blob, size_t row,
                     std::unordered_map<size_t, QByteArray>& texts, std::unordered_set<size_t>& blobs,
                     std::unordered_set<size_t>& endless) {
    if (blob) {
        blobs.insert(row);
        return std::numeric_limits<double>::infinity();
    }
    if (value.isNull() || value.isEmpty()) return -std::numeric_limits<double>::infinity();
    if (value.isNumeric()) {
        const double v = value.number();
        if (std::isinf(v)) endless.insert(row);
        return v;
    }
    texts.emplace(row, value.text().toUtf8());
    return std::numeric_limits<double>::infinity();
}

// A key column's cell as the pass takes it (as CLngErrorless reads it) into value; whether a
// statement's "KEY=?" with a whole number finds it: stored as a number without fraction in the
// range of the program's keys. A Null, a fraction, a key beyond that range or a text another
// tool stored is read as some key but found by none.
bool storedKey(const dao::RowView& row, int column, qint32& value) {
    using Stored = dao::RowView::Stored;
    if (const std::optional<qint32> whole = storedWhole(row, column)) {
        value = *whole;
        return true;
    }
    // Asked before any value of the cell is read: reading one may convert it.
    const Stored stored = row.stored(column);
    bool found = false;
    if (stored == Stored::Integer || stored == Stored::Real) {
        const double v = row.number(column);
        found = v == std::floor(v) && v >= std::numeric_limits<qint32>::min() &&
                v <= std::numeric_limits<qint32>::max();
    }
    value = CLngErrorless(row.value(column));
    return found;
}

// Whether the engine runs the children statement (sql) in the way whose order of equal
// birthdays is known: the parent's rows found by KEY, then his children through an index of its
// own on each of VKEY and MKEY (the father's before the mother's, each index's rows in the
// table's order), all handed to the sort in that order. The engine chooses its way by what it
// knows of the file (another tool may have left statistics in it); on any other way the order
// of equal birthdays is the engine's to choose, and it is asked for it.
bool childOrderKnown(const TreeSettings& settings, const QString& sql) {
    const dao::TableDef table = mandantDatabase->TableDefs(QStringLiteral("PERSONEN"));
    auto ownIndex = [&](const QString& name, const QString& column) {
        return std::any_of(table.Indexes().begin(), table.Indexes().end(), [&](const dao::Index& index) {
            const QStringList fields = index.fieldNames();
            return fields.size() == 1 && fields.front().compare(column, Qt::CaseInsensitive) == 0 &&
                   (name.compare(index.Name(), Qt::CaseInsensitive) == 0 ||
                    name.compare(table.Name() + QLatin1Char('.') + index.Name(), Qt::CaseInsensitive) == 0);
        });
    };
    static const QRegularExpression search(
        QStringLiteral(R"(^SEARCH \S+ USING (?:COVERING )?INDEX (\S+) \((\w+)=\?\)$)"));
    const QStringList plan = mandantDatabase->QueryPlan(sql);
    // The steps as "depth: detail"; the searches through the parents' keys, in the engine's order.
    QStringList shape;
    for (const QString& step : plan) {
        const qsizetype colon = step.indexOf(QLatin1String(": "));
        const QString depth = step.left(colon);
        const QString detail = step.mid(colon + 2);
        const QRegularExpressionMatch m = search.match(detail);
        if (m.hasMatch() && m.captured(2).compare(QLatin1String("KEY"), Qt::CaseInsensitive) == 0)
            shape.append(depth + QStringLiteral(": KEY"));
        else if (m.hasMatch() && ownIndex(m.captured(1), m.captured(2)))
            shape.append(depth + QStringLiteral(": ") + m.captured(2).toUpper());
        else
            shape.append(depth + QStringLiteral(": ") + detail);
    }
    // The parent's rows by KEY, before or after his children: the order of a parent's copies is
    // asked of the engine anyway.
    if (shape.removeAll(QStringLiteral("1: KEY")) != 1) return false;
    QStringList known;
    if (settings.ForMen && settings.ForWomen)
        known << QStringLiteral("1: MULTI-INDEX OR") << QStringLiteral("2: INDEX 1")
              << QStringLiteral("3: VKEY") << QStringLiteral("2: INDEX 2") << QStringLiteral("3: MKEY");
    else
        known << (settings.ForMen ? QStringLiteral("1: VKEY") : QStringLiteral("1: MKEY"));
    known << QStringLiteral("1: USE TEMP B-TREE FOR ORDER BY");
    return shape == known;
}

// The statements of a long read give the window its turn through their poll; without a token of
// the command's, one of the reading's own does, held in polled.
void pollTurns(std::optional<dao::CancelScope>& polled, const std::function<void()>& turn) {
    if (turn && !mandantDatabase->cancelToken()) {
        auto token = std::make_shared<dao::CancelToken>();
        token->setPoll(turn, std::chrono::milliseconds(20));
        polled.emplace(mandantDatabase, std::move(token));
    }
}

} // namespace

TreeFamilyIndex TreeReader::readFamilies(const std::function<void()>& turn,
                                         const std::function<bool()>& stop) const {
    const auto turnNow = [&turn] {
        if (turn) turn();
    };
    // Within a pass over a million persons (a sort, a walk over the rows): a turn asked every
    // so many of its steps, which the clock behind turn grants when one is due.
    constexpr size_t stepsPerTurn = 16384;
    size_t steps = 0;
    const auto step = [&] {
        if (++steps % stepsPerTurn == 0) turnNow();
    };
    if (!mandantDatabase) throw dao::DaoError(dao::err::ObjectClosed);
    // The table in its own order, slice by slice; the persons as plain numbers. A father or
    // mother that is Null differs from one that is 0: a person whose KEY is 0 has the
    // children whose VKEY or MKEY is 0, as the children statement finds them. A key no
    // statement finds (see storedKey) links nobody, as in the statements.
    enum : quint8 { kNoFather = 1, kNoMother = 2, kNoKey = 4 };
    RoomVector<qint32> keys, fathers, mothers;
    RoomVector<quint8> missing;
    RoomVector<double> born;
    std::unordered_map<size_t, QByteArray> bornTexts; // the few birthdays that are texts
    std::unordered_set<size_t> bornBlobs;             // and those that are byte strings
    std::unordered_set<size_t> bornEndless;           // and those that are endless numbers
    std::optional<dao::CancelScope> polled;
    pollTurns(polled, turn);
    {
        // Room for all at once: grown step by step, the arrays would for a moment take up to
        // three times their size.
        const auto rows =
            static_cast<size_t>(std::max<qint64>(0, mandantDatabase->countRows(QStringLiteral("PERSONEN"))));
        keys.reserve(rows);
        fathers.reserve(rows);
        mothers.reserve(rows);
        missing.reserve(rows);
        born.reserve(rows);
    }
    double after = -std::numeric_limits<double>::max();
    qint64 last = std::numeric_limits<qint64>::min();
    for (;;) {
        // Straight from the statement, a row at a time: a recordset would copy the slice first.
        int rows = 0;
        mandantDatabase->readRows(
            QStringLiteral(
                "SELECT TOP %1 rowid, KEY, VKEY, MKEY, GEBURTSTAG FROM PERSONEN WHERE rowid > ? ORDER "
                "BY rowid")
                .arg(kFamilySlice),
            dao::Params{Variant(after)}, [&](const dao::RowView& row) {
                ++rows;
                after = row.number(0);
                qint32 key = 0, father = 0, mother = 0;
                const bool keyFound = storedKey(row, 1, key);
                const bool fatherFound = storedKey(row, 2, father);
                const bool motherFound = storedKey(row, 3, mother);
                // Asked before the birthday's value is read.
                const bool bornBlob = row.stored(4) == dao::RowView::Stored::Blob;
                keys.push_back(key);
                // A father's key no statement finds (6.5) is no father, least of all person 6.
                fathers.push_back(fatherFound ? father : 0);
                mothers.push_back(motherFound ? mother : 0);
                missing.push_back(static_cast<quint8>(
                    (keyFound ? 0 : kNoKey) | (fatherFound ? 0 : kNoFather) | (motherFound ? 0 : kNoMother)));
                born.push_back(
                    birthdayOrder(row.value(4), bornBlob, born.size(), bornTexts, bornBlobs, bornEndless));
            });
        turnNow();
        if (rows > 0) last = static_cast<qint64>(after);
        // Looked at by the rows, not the clock: a stop lands at the same place under any load.
        // Also after the last slice, before the steps over all rows.
        if (stop && stop()) {
            TreeFamilyIndex stopped;
            stopped.m_lastRow = last;
            stopped.m_whole = false;
            return stopped;
        }
        if (rows < kFamilySlice) break;
    }
    const size_t n = keys.size();

    // The birthdays as their places in the engine's order, equal birthdays in the same place:
    // all that the order of a person's children asks of them, in half the room of the numbers
    // (held while the children are listed, next to the index).
    RoomVector<quint32> bornRank(n);
    {
        auto compareBorn = [&](size_t a, size_t b) -> int {
            const double ba = born[a];
            const double bb = born[b];
            if (ba != bb) return ba < bb ? -1 : 1;
            if (!std::isinf(ba)) return 0;
            // An endless number after Null, before the texts.
            const bool endlessA = bornEndless.count(a) != 0;
            const bool endlessB = bornEndless.count(b) != 0;
            if (endlessA || endlessB || ba < 0)
                return endlessA == endlessB ? 0 : ((endlessA == (ba < 0)) ? 1 : -1);
            // Byte strings after the texts; among themselves their order is the engine's.
            const bool blobA = bornBlobs.count(a) != 0;
            const bool blobB = bornBlobs.count(b) != 0;
            if (blobA || blobB) return blobA == blobB ? 0 : (blobA ? 1 : -1);
            const QByteArray& ta = bornTexts.at(a);
            const QByteArray& tb = bornTexts.at(b);
            const int c = std::memcmp(ta.constData(), tb.constData(),
                                      static_cast<size_t>(std::min(ta.size(), tb.size())));
            if (c != 0) return c < 0 ? -1 : 1;
            return ta.size() == tb.size() ? 0 : (ta.size() < tb.size() ? -1 : 1);
        };
        RoomVector<quint32> order(n);
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
            step();
            return compareBorn(a, b) < 0;
        });
        quint32 rank = 0;
        for (size_t i = 0; i < n; ++i) {
            step();
            if (i > 0 && compareBorn(order[i - 1], order[i]) != 0) rank = static_cast<quint32>(i);
            bornRank[order[i]] = rank;
        }
    }
    born = {};
    bornTexts = {};
    bornEndless = {};
    turnNow();

    // A person is found by the place of his row; a key standing twice counts once, with its
    // first row (the statements of one person read that row), but the children statement
    // lists each child once for every row of the parent's key: copies counts those rows.
    TreeFamilyIndex index;
    RoomVector<qint32>& slotOfKey = index.m_slotOfKey;
    RoomVector<quint32>& byKey = index.m_byKey;
    std::unordered_map<qint32, quint32> copies; // keys standing more than once: their rows
    auto findable = [&](size_t row) { return !(missing[row] & kNoKey); };
    qint32 lowest = std::numeric_limits<qint32>::max(), highest = -1;
    for (size_t row = 0; row < n; ++row)
        if (step(); findable(row)) {
            lowest = std::min(lowest, keys[row]);
            highest = std::max(highest, keys[row]);
        }
    if (lowest >= 0 && highest >= 0 && static_cast<size_t>(highest) <= 2 * n + 1024) {
        slotOfKey.assign(static_cast<size_t>(highest) + 1, -1);
        for (size_t row = n; row-- > 0;)
            if (step(); findable(row)) slotOfKey[static_cast<size_t>(keys[row])] = static_cast<qint32>(row);
        for (size_t row = 0; row < n; ++row)
            if (step(); findable(row))
                if (const qint32 first = slotOfKey[static_cast<size_t>(keys[row])];
                    first != static_cast<qint32>(row))
                    ++copies.try_emplace(first, 1).first->second;
    } else {
        for (size_t row = 0; row < n; ++row)
            if (findable(row)) byKey.push_back(static_cast<quint32>(row));
        std::stable_sort(byKey.begin(), byKey.end(), [&](quint32 a, quint32 b) {
            step();
            return keys[a] < keys[b];
        });
        for (size_t i = 1, first = 0; i <= byKey.size(); ++i)
            if (i == byKey.size() || keys[byKey[i]] != keys[byKey[first]]) {
                if (i - first > 1) copies.emplace(static_cast<qint32>(byKey[first]), i - first);
                first = i;
            }
        byKey.erase(
            std::unique(byKey.begin(), byKey.end(), [&](quint32 a, quint32 b) { return keys[a] == keys[b]; }),
            byKey.end());
    }
    turnNow();
    index.m_keys = std::move(keys);
    index.m_fathers = std::move(fathers);
    index.m_lastRow = last;
    const RoomVector<qint32>& rowKeys = index.m_keys;
    const RoomVector<qint32>& rowFathers = index.m_fathers;
    RoomVector<quint32>& childBegin = index.m_childBegin;
    RoomVector<qint32>& childKeys = index.m_childKeys;
    auto copiesOf = [&](size_t slot) -> quint32 {
        if (copies.empty()) return 1;
        const auto found = copies.find(static_cast<qint32>(slot));
        return found == copies.end() ? 1 : found->second;
    };

    // The children of a person as the statement of one person lists them: by birthday, on the
    // same day first those found through the father's key, then those through the mother's,
    // each in the table's order, and all that once for every row of the parent's key.
    const bool men = m_settings.ForMen;
    const bool women = m_settings.ForWomen;
    // A child whose own key names no person (2.5) is nobody's child: rounded, it would stand
    // for another person.
    auto parentSlot = [&](size_t row, bool mother) -> qint32 {
        if (missing[row] & kNoKey) return -1;
        const bool noFather = missing[row] & kNoFather;
        if (mother) {
            if (!women || (missing[row] & kNoMother) || (men && !noFather && mothers[row] == rowFathers[row]))
                return -1;
            return index.slotOf(mothers[row]);
        }
        return men && !noFather ? index.slotOf(rowFathers[row]) : -1;
    };
    // The children of one copy of each parent; the places of all copies. childBegin first counts
    // each parent's children, then holds the end of his first copy, which the listing below
    // (the rows from the last) brings down to its start.
    childBegin.assign(n + 1, 0);
    for (size_t row = 0; row < n; ++row, step())
        for (const bool mother : {false, true})
            if (const qint32 slot = parentSlot(row, mother); slot >= 0)
                ++childBegin[static_cast<size_t>(slot)];
    quint32 total = 0;
    for (size_t s = 0; s < n; ++s) {
        const quint32 count = childBegin[s];
        childBegin[s] = total + count;
        total += count * copiesOf(s);
    }
    childBegin[n] = total;
    turnNow();
    childKeys.assign(total, 0);
    for (size_t row = n; row-- > 0; step())
        for (const bool mother : {true, false})
            if (const qint32 slot = parentSlot(row, mother); slot >= 0)
                childKeys[--childBegin[static_cast<size_t>(slot)]] = static_cast<qint32>(row);
    mothers = {};
    turnNow();

    auto compareBorn = [&](qint32 a, qint32 b) -> int {
        const quint32 ra = bornRank[static_cast<size_t>(a)];
        const quint32 rb = bornRank[static_cast<size_t>(b)];
        return ra == rb ? 0 : (ra < rb ? -1 : 1);
    };
    // Persons whose children share a birthday, on a file where the engine chooses their order.
    const bool orderKnown = !m_childrenSql.isEmpty() && childOrderKnown(m_settings, m_childrenSql);
    std::vector<qint32> askEngine;
    for (size_t s = 0; s < n; ++s) {
        if (s % 65536 == 0) turnNow();
        const auto begin = childKeys.begin() + childBegin[s];
        const auto end = childKeys.begin() + childBegin[s + 1];
        const auto one = begin + (end - begin) / copiesOf(s);
        if (end - begin < 2) continue;
        const qint32 parent = rowKeys[s];
        auto throughMother = [&](qint32 row) {
            return !men || (missing[static_cast<size_t>(row)] & kNoFather) ||
                   rowFathers[static_cast<size_t>(row)] != parent;
        };
        std::sort(begin, one, [&](qint32 a, qint32 b) {
            if (const int c = compareBorn(a, b); c != 0) return c < 0;
            const bool ma = throughMother(a);
            const bool mb = throughMother(b);
            if (ma != mb) return mb;
            return a < b;
        });
        // The engine lists a child once for each row of the parent's key, one after the other.
        // Such files are rare and the engine's way with them its own: it is asked below.
        const auto copies = static_cast<size_t>(copiesOf(s));
        for (size_t i = static_cast<size_t>(one - begin); i-- > 0;)
            std::fill_n(begin + static_cast<std::ptrdiff_t>(i * copies), copies,
                        begin[static_cast<std::ptrdiff_t>(i)]);
        // Byte strings sort last: two of them end the list when they tie.
        auto blob = [&](qint32 row) { return bornBlobs.count(static_cast<size_t>(row)) != 0; };
        const bool blobTie = blob(end[-1]) && blob(end[-2]);
        if (blobTie ||
            ((!orderKnown || copies > 1) && std::adjacent_find(begin, end, [&](qint32 a, qint32 b) {
                                                return compareBorn(a, b) == 0;
                                            }) != end))
            askEngine.push_back(static_cast<qint32>(s));
    }
    for (qint32& child : childKeys) {
        step();
        child = rowKeys[static_cast<size_t>(child)];
    }
    // The engine's own order where only it knows it: the children statement of those persons,
    // in the same read transaction as the rows above.
    for (const qint32 s : askEngine) {
        const dao::RecordsetPtr rs = openSnapshot(m_childrenSql, rowKeys[static_cast<size_t>(s)]);
        std::vector<qint32> listed;
        for (; !rs->isEOF(); rs->MoveNext())
            if (const std::optional<qint32> child = keyFromStored(rs->value(QStringLiteral("KEY"))))
                listed.push_back(*child);
        rs->Close();
        const quint32 begin = childBegin[static_cast<size_t>(s)];
        if (listed.size() == childBegin[static_cast<size_t>(s) + 1] - begin)
            std::copy(listed.begin(), listed.end(), childKeys.begin() + begin);
    }
    index.m_keys.shrink_to_fit();
    index.m_fathers.shrink_to_fit();
    return index;
}

size_t TreeFamilyIndex::bytes() const {
    return m_keys.capacity() * sizeof(qint32) + m_slotOfKey.capacity() * sizeof(qint32) +
           m_byKey.capacity() * sizeof(quint32) + m_fathers.capacity() * sizeof(qint32) +
           m_childBegin.capacity() * sizeof(quint32) + m_childKeys.capacity() * sizeof(qint32);
}

void TreeHeldRecords::reset(const TreeFamilyIndex& families) {
    m_families = &families;
    m_records.reset();
    if (families.persons() > 0) m_records = std::make_unique<OwnRoom>(families.persons() * sizeof(Record));
    m_text.clear();
    m_textUsed = 0;
    m_textBytes = 0;
}

size_t TreeHeldRecords::bytes() const {
    return (m_records ? m_records->bytes() : 0) + m_textBytes;
}

char16_t* TreeHeldRecords::textRoom(size_t length) {
    // A person's texts stand together in one chunk; one longer than a chunk gets its own.
    if (m_text.empty() || m_text.back().bytes() / sizeof(char16_t) - m_textUsed < length) {
        m_text.emplace_back(std::max(kTextChunk, length) * sizeof(char16_t));
        m_textBytes += m_text.back().bytes();
        m_textUsed = 0;
    }
    return static_cast<char16_t*>(m_text.back().data()) + m_textUsed;
}

void TreeHeldRecords::hold(qint32 slot, const TreePerson& person, bool exists) {
    Record held{nullptr, 0, 0, 0, kHeld};
    if (exists) {
        const bool blankName = person.displayName == QLatin1String("&nbsp;");
        const size_t length = static_cast<size_t>(person.searchCode.size() + person.sourceRef.size() +
                                                  (blankName ? 0 : person.displayName.size()));
        held.text = textRoom(length);
        auto append = [&](const QString& text) {
            return appendText(reinterpret_cast<const char16_t*>(text.utf16()),
                              static_cast<size_t>(text.size()));
        };
        held.flags |= kExists;
        held.searchLength = append(person.searchCode);
        if (blankName)
            held.flags |= kNameBlank;
        else
            held.nameLength = append(person.displayName);
        held.sourceLength = append(person.sourceRef);
        if (person.hasPage) held.flags |= kHasPage;
        if (treeCellWidens(blankName ? QStringView() : QStringView(person.displayName), person.sourceRef))
            held.flags |= kWide;
    }
    record(slot) = held;
}

bool TreeHeldRecords::holdAscii(qint32 slot, const dao::RowView& row, int first) {
    // A text column's ASCII text, a Null as no text (as treePersonOfRow reads it).
    const auto asciiText = [&row](int column, QByteArrayView& out, bool& null) {
        null = false;
        if (row.textBytes(column, out))
            return std::all_of(out.begin(), out.end(),
                               [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (row.stored(column) != dao::RowView::Stored::Null) return false;
        out = {};
        null = true;
        return true;
    };
    QByteArrayView search, name, source, sex;
    bool null = false, noName = false;
    if (!asciiText(first, search, null) || !asciiText(first + 1, name, noName) ||
        !asciiText(first + 3, source, null))
        return false;
    // A woman's name is marked as treePersonOfRow marks it; a sex stored as a byte string reads
    // as a text there: left to it.
    bool woman = false;
    if (row.textBytes(first + 2, sex))
        woman = sex == QByteArrayView("W");
    else if (const dao::RowView::Stored stored = row.stored(first + 2);
             stored == dao::RowView::Stored::Blob || stored == dao::RowView::Stored::Text)
        return false;
    const bool blankName = noName || name == QByteArrayView("&nbsp;");
    constexpr QByteArrayView kWoman(" (w)");
    const size_t length = static_cast<size_t>(search.size() + source.size() +
                                              (blankName ? 0 : name.size() + (woman ? kWoman.size() : 0)));
    Record held{textRoom(length), 0, 0, 0, static_cast<quint8>(kHeld | kExists)};
    auto append = [&](QByteArrayView text) {
        return appendText(text.data(), static_cast<size_t>(text.size()));
    };
    held.searchLength = append(search);
    if (blankName) {
        held.flags |= kNameBlank;
    } else {
        held.nameLength = append(name);
        if (woman) held.nameLength += append(kWoman);
    }
    held.sourceLength = append(source);
    if (storedYes(row, first + 4)) held.flags |= kHasPage;
    // ASCII: a character is a unit.
    if (treeCellWidensBy(held.nameLength, held.sourceLength)) held.flags |= kWide;
    record(slot) = held;
    return true;
}

TreeCell TreeHeldRecords::cell(qint32 slot, qint32 key) const {
    const Record& held = record(slot);
    TreeCell cell;
    cell.key = key;
    if (!(held.flags & kExists)) return cell;
    cell.searchCode = QStringView(held.text, held.searchLength);
    if (!(held.flags & kNameBlank))
        cell.displayName = QStringView(held.text + held.searchLength, held.nameLength);
    cell.sourceRef = QStringView(held.text + held.searchLength + held.nameLength, held.sourceLength);
    cell.hasPage = (held.flags & kHasPage) != 0;
    cell.wide = (held.flags & kWide) != 0 ? 1 : 0;
    return cell;
}

void TreeReader::holdRecordsBy(const TreeFamilyIndex& families) {
    m_held.reset(families);
    m_heldByKey.clear();
    RoomVector<quint64>().swap(m_askedNow);
}

size_t TreeReader::heldRecordBytes() const {
    return m_held.bytes();
}

bool TreeReader::holdEveryRecord(const std::function<void()>& turn, const std::function<bool()>& stop) {
    const TreeFamilyIndex* families = m_held.families();
    if (!families || families->persons() == 0) return true;
    if (!mandantDatabase) throw dao::DaoError(dao::err::ObjectClosed);
    std::optional<dao::CancelScope> polled;
    pollTurns(polled, turn);
    // The rows in the order the families were read, in the same read transaction: the row at a
    // place is the row the families hold there. Each person's record is that of the first row of
    // his key, as a read by key gives it; a row that is not (a copy of a key, a key no statement
    // finds) is left to such a read.
    size_t at = 0;
    double after = -std::numeric_limits<double>::max();
    for (;;) {
        int rows = 0;
        mandantDatabase->readRows(
            QStringLiteral("SELECT TOP %1 rowid, KEY, SUCHCODE, WEBNAME, GESCHLECHT, QUELLE, KIVRAUM FROM "
                           "PERSONEN WHERE rowid > ? AND rowid <= ? ORDER BY rowid")
                .arg(kFamilySlice),
            dao::Params{Variant(after), Variant(static_cast<double>(families->lastRow()))},
            [&](const dao::RowView& row) {
                ++rows;
                after = row.value(0).number();
                const size_t slot = at++;
                if (slot >= families->persons()) return;
                const std::optional<qint32> key = storedKeyOf(row, 1);
                if (!key || *key == 0 || families->m_keys[slot] != *key ||
                    families->slotOf(*key) != static_cast<qint32>(slot) ||
                    m_held.holds(static_cast<qint32>(slot)))
                    return;
                if (!m_held.holdAscii(static_cast<qint32>(slot), row, 2))
                    m_held.hold(static_cast<qint32>(slot), treePersonOfRow(row, *key, 2), true);
                ++m_recordsRead;
            });
        if (turn) turn();
        if (rows < kFamilySlice) break;
        // Before a further slice; after the last one the pass looks itself.
        if (stop && stop()) return false;
    }
    return true;
}

std::shared_ptr<const TreeRecordBatch> TreeReader::readPersons(RoomVector<qint32> keys) {
    const TreeFamilyIndex* families = m_held.families();
    // The records held already are read in place by the pages; the others are read here, those
    // of persons the families know into the records held, the rest copied for the batch. A
    // batch names most persons on several of its pages: each is counted and read once, those
    // the families know marked by their place (a batch's thousands of keys are not
    // sorted for it), the others by sorting.
    std::vector<TreePerson> others;
    RoomVector<qint32> missing; // keys
    RoomVector<qint32> unknown; // keys the families do not know
    RoomVector<qint32> marked;  // places marked as asked in this batch
    if (families && m_askedNow.size() < (families->persons() + 63) / 64)
        m_askedNow.assign((families->persons() + 63) / 64, 0);
    qint64 asked = 0;
    for (const qint32 key : keys) {
        // A person that does not exist is shown as an empty cell, as key 0 is.
        if (key == 0) continue;
        const qint32 slot = families ? families->slotOf(key) : -1;
        if (slot < 0) {
            unknown.push_back(key);
            continue;
        }
        quint64& bits = m_askedNow[static_cast<size_t>(slot) / 64];
        const quint64 bit = quint64(1) << (static_cast<size_t>(slot) % 64);
        if (bits & bit) continue;
        bits |= bit;
        marked.push_back(slot);
        ++asked;
        if (!m_held.holds(slot)) missing.push_back(key);
    }
    for (const qint32 slot : marked)
        m_askedNow[static_cast<size_t>(slot) / 64] = 0;
    std::sort(unknown.begin(), unknown.end());
    unknown.erase(std::unique(unknown.begin(), unknown.end()), unknown.end());
    for (const qint32 key : unknown) {
        ++asked;
        if (const auto found = m_heldByKey.find(key); found != m_heldByKey.end())
            others.push_back(found->second);
        else
            missing.push_back(key);
    }
    std::sort(missing.begin(), missing.end());
    m_recordsAsked += asked;
    m_recordsRead += static_cast<qint64>(missing.size());
    if (!mandantDatabase && !missing.empty()) throw dao::DaoError(dao::err::ObjectClosed);
    // A fixed number of places in one prepared statement; the last key fills those left over.
    constexpr int kPlaces = 256;
    static const QString sql = [] {
        QString text = QStringLiteral(
            "SELECT KEY, SUCHCODE, WEBNAME, GESCHLECHT, QUELLE, KIVRAUM FROM PERSONEN WHERE KEY IN (?");
        for (int i = 1; i < kPlaces; ++i)
            text += QStringLiteral(", ?");
        return text + QStringLiteral(")");
    }();
    std::vector<TreePerson> read(missing.size());
    std::vector<bool> filled(missing.size(), false);
    for (size_t from = 0; from < missing.size(); from += kPlaces) {
        dao::Params params;
        params.reserve(kPlaces);
        for (size_t i = 0; i < static_cast<size_t>(kPlaces); ++i)
            params.push_back(Variant::fromLong(missing[std::min(from + i, missing.size() - 1)]));
        // Straight from the engine into the records: a recordset's copy of the rows and a Variant
        // per cell cost the pass's thread several times the engine's own read.
        mandantDatabase->readRows(sql, params, [&](const dao::RowView& row) {
            const std::optional<qint32> stored = storedKeyOf(row, 0);
            if (!stored) return;
            const qint32 key = *stored;
            const auto at =
                static_cast<size_t>(std::lower_bound(missing.begin(), missing.end(), key) - missing.begin());
            // A key standing on several rows shows its first.
            if (at == missing.size() || missing[at] != key || filled[at]) return;
            read[at] = treePersonOfRow(row, key, 1);
            filled[at] = true;
        });
    }
    // What was read is held for the rest of the pass, and so is what was not found.
    for (size_t i = 0; i < missing.size(); ++i) {
        const qint32 key = missing[i];
        read[i].key = key;
        const qint32 slot = families ? families->slotOf(key) : -1;
        if (slot >= 0) {
            m_held.hold(slot, read[i], filled[i]);
        } else {
            m_heldByKey.emplace(key, read[i]);
            others.push_back(std::move(read[i]));
        }
    }
    std::sort(others.begin(), others.end(),
              [](const TreePerson& a, const TreePerson& b) { return a.key < b.key; });
    return std::make_shared<const TreeRecordBatch>(&m_held, std::move(others));
}

} // namespace kivra
