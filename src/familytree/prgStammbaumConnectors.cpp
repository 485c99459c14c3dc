// The line pieces under every row of persons that join parents to their children.

#include "familytree/prgStammbaumSteps.h"

#include <array>

namespace kivra {

namespace {

// Code 1..12: the image names; the letters give the arms (o up, u down, l left, r right).
constexpr std::array<const char*, 12> kConnectorNames = {"ou",  "lr",  "our", "oul", "oulr", "olr",
                                                         "lru", "ore", "oli", "ru",  "lu",   "etc"};

// Code offset of the wide pieces, used in columns that hold a long name or source reference.
constexpr qint32 kWide = 100;

bool occupied(const TreePage& page, int row, int column) {
    return column <= page.columns && page.keys.at(row, column) > 0;
}

// The last row that holds a person: the row above the first empty one from row 4 on.
int lastPersonRow(const TreePage& page) {
    for (int r = 4; r <= page.settings.MaxRows; ++r) {
        bool empty = true;
        for (qint32 c = 1; c <= page.columns && empty; ++c)
            empty = page.keys.at(r, c) <= 0;
        if (empty) return r - 1;
    }
    return page.settings.MaxRows;
}

// Characters as a reader counts them: a character beyond the 16-bit range is one, not the two
// UTF-16 units it is stored in.
qsizetype codePoints(QStringView text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++count)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
    return count;
}

} // namespace

bool treeCellWidens(QStringView displayName, QStringView sourceRef) {
    return treeCellWidensBy(codePoints(displayName), codePoints(sourceRef));
}

bool treeCellWidensBy(qsizetype nameCharacters, qsizetype sourceCharacters) {
    return sourceCharacters > 12 || nameCharacters > 9;
}

QString connectorImage(qint32 code) {
    qint32 piece = code;
    QString wide;
    if (code >= 99) {
        piece = code - kWide;
        wide = QStringLiteral("2");
    }
    if (piece < 1 || piece > 12) return QString();
    return QStringLiteral("<IMG SRC='IMG/") + QLatin1String(kConnectorNames[static_cast<size_t>(piece - 1)]) +
           wide + QStringLiteral(".gif' BORDER=0>");
}

void computeAncestorConnectors(TreePage& page, qint32 row, qint32 p) {
    const qint32 n = page.childCounts.at(row, 1);
    if (n == 0) return;
    if (n == 1) {
        page.connectors.set(row, p, 1);
        return;
    }
    qint32 found = 0;
    for (qint32 i = 1; i <= page.columns; ++i) {
        const bool child = occupied(page, row + 1, i);
        if (found == 0 && !child) continue;
        if (!child) {
            page.connectors.set(row, i, i == p ? 6 : 2);
            continue;
        }
        ++found;
        qint32 code;
        if (i == p)
            code = found == 1 ? 3 : (found == n ? 4 : 5);
        else
            code = found == 1 ? 10 : (found == n ? 11 : 7);
        page.connectors.set(row, i, code);
        if (found == n) break;
    }
}

void computeConnectors(TreePage& page, TreeReader& reader) {
    computeConnectorPieces(page, reader);
    widenConnectors(page, reader);
}

namespace {

// The same for the reader of one page and the families of a pass: Families gives children.
template <class Families> void computePieces(TreePage& page, Families& reader) {
    page.persons.clear();
    page.shared.reset();
    computeAncestorConnectors(page, 1, page.grandfatherColumn);
    computeAncestorConnectors(page, 2, page.fatherColumn);
    computeAncestorConnectors(page, 3, page.subjectColumn);

    // Under each parent the line runs from its own column to the right until all its
    // children are met.
    for (int r = 4; r <= page.settings.MaxRows - 1; ++r) {
        qint32 ordinal = 0;
        for (qint32 k = 1; k <= page.columns; ++k) {
            if (!occupied(page, r, k)) continue;
            ++ordinal;
            const qint32 n = page.childCounts.at(r, ordinal);
            if (n == cutFamily) {
                // The children are not on the page: marked as further generations are.
                page.connectors.set(r, k, 12);
                continue;
            }
            qint32 child = 1;
            for (qint32 m = k; child <= n; ++m) {
                if (occupied(page, r + 1, m)) {
                    qint32 code;
                    if (n == 1)
                        code = 1;
                    else if (child == 1)
                        code = 3;
                    else
                        code = child < n ? 7 : 11;
                    page.connectors.set(r, m, code);
                    ++child;
                } else {
                    if (m > page.columns) break;
                    page.connectors.set(r, m, 2);
                }
            }
        }
    }

    // Persons of the last row whose children were not built get the mark of further
    // generations.
    const int last = lastPersonRow(page);
    for (qint32 j = 1; j <= page.columns; ++j) {
        const qint32 person = page.keys.at(last, j);
        if (person > 0 && !reader.children(person).empty()) page.connectors.set(last, j, 12);
    }
}

} // namespace

void computeConnectorPieces(TreePage& page, TreeReader& reader) {
    computePieces(page, reader);
}

void computeConnectorPieces(TreePage& page, const TreeFamilyIndex& families) {
    computePieces(page, families);
}

namespace {

// A column that holds a long name or source reference takes the wide pieces, once.
template <class Record> void widenLongColumns(TreePage& page, Record record) {
    for (int j = 1; j <= page.settings.MaxRows; ++j) {
        for (qint32 k = 1; k <= page.columns; ++k) {
            const qint32 person = page.keys.at(j, k);
            if (person <= 0) continue; // an empty cell is never long
            const TreeCell rec = record(person);
            if (page.connectors.at(1, k) >= 99) continue; // widened already
            if (rec.wide >= 0 ? rec.wide != 0 : treeCellWidens(rec.displayName, rec.sourceRef)) {
                for (int r = 1; r <= page.settings.MaxRows; ++r)
                    page.connectors.set(r, k, page.connectors.at(r, k) + kWide);
            }
        }
    }
}

} // namespace

void widenConnectors(TreePage& page, TreeReader& reader) {
    // The record of every person on the page is kept for the page writer.
    widenLongColumns(page, [&](qint32 person) {
        const auto [entry, added] = page.persons.try_emplace(person);
        if (added) entry->second = reader.person(person);
        return treeCellOf(entry->second);
    });
}

void widenConnectors(TreePage& page, std::shared_ptr<const TreeRecordBatch> records) {
    page.shared = std::move(records);
    widenLongColumns(page, [&](qint32 person) { return page.person(person); });
}

} // namespace kivra
