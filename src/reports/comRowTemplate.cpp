/*
 * Compiles the body of a row loop so that a row costs lookups instead of repeated text searches.
 * For each row, RowConditions::resolve follows the answers about blank variables down to a
 * RowTemplate, whose fill joins literals, variable values and formatted fields. Both use the
 * variable table through a VariableIndex. The running sums live in that table too, so templates of
 * different answer patterns and the plain text replacing add to the same sums. Where the result
 * could differ from that replacing, fill returns false or resolve returns nullptr, and the caller
 * replaces the markers itself.
 */
#include "reports/comRowTemplate.h"

#include "common/comConvert.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"
#include "reports/comTemplateTags.h"

namespace kivra {

namespace {

// Stand-ins for a replaced variable and a replaced value tag while the body is read: private-use
// characters, which a body read from Windows-1252 never holds.
constexpr char16_t kVariableMark = 0xE000;
constexpr char16_t kValueMark = 0xE001;

// Keeps a memory bound on the answer patterns of a body with many blocks.
constexpr int kMaxConditionNodes = 4096;

bool isBlank(const QString& text) {
    return IsEmptyOrNull(Variant(text));
}

bool holdsAngle(const QString& text) {
    for (const QChar c : text)
        if (c == QLatin1Char('<') || c == QLatin1Char('>')) return true;
    return false;
}

// True when a text put in at a stand-in could complete a marker begun before it: the text since
// the last "<" not closed by a ">" is the start of a marker, or holds another inserted text.
bool couldJoin(const QString& text, char16_t mark) {
    static const QString markers[] = {kVariableOpen, kVariableClose, kValueOpen,
                                      kValueClose,   kSourceOpen,    kSourceClose};
    qsizetype open = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'<') {
            open = i;
        } else if (c == u'>') {
            open = -1;
        } else if (c == mark && open >= 0) {
            const QStringView begun = QStringView(text).mid(open, i - open);
            if (begun.contains(QChar(kVariableMark)) || begun.contains(QChar(kValueMark))) return true;
            for (const QString& marker : markers)
                if (marker.startsWith(begun)) return true;
        }
    }
    return false;
}

} // namespace

VariableIndex::VariableIndex(QList<TemplateVariable>& variables) : m_variables(variables) {}

void VariableIndex::refresh() {
    m_first.clear();
    m_indexed = 0;
}

namespace {
quint64 g_rowsIndexed = 0;
} // namespace

quint64 VariableIndex::rowsIndexed() {
    return g_rowsIndexed;
}

// Returns the row number, or -1 for a missing name. The key must already be in capitals. Rows
// added since the last call are indexed first, so appending needs no notice to the index.
qsizetype VariableIndex::find(const QString& key) {
    // A shorter table shows that rows were removed. A renamed row leaves the size unchanged and
    // goes unnoticed here, which is why such code must be followed by refresh().
    if (m_variables.size() < m_indexed) refresh();
    for (; m_indexed < m_variables.size(); ++m_indexed) {
        ++g_rowsIndexed;
        const QString key = m_variables[m_indexed].name.toUpper();
        // The first row of a name wins: with rows "Ort" and "ORT" the key "ORT" stays at row 0.
        if (!m_first.contains(key)) m_first.insert(key, m_indexed);
    }
    return m_first.value(key, -1);
}

QString VariableIndex::get(const QString& name, const QString& key) {
    const qsizetype i = find(key);
    if (i >= 0) return m_variables[i].value;
    // The new row is left out of the index here; the next find() reads it, so m_indexed keeps
    // marking an unbroken read prefix of the table.
    m_variables.append(TemplateVariable{name, QString()});
    return QString();
}

void VariableIndex::set(const QString& name, const QString& key, const QString& value) {
    const qsizetype i = find(key);
    if (i >= 0)
        m_variables[i].value = value;
    else
        m_variables.append(TemplateVariable{name, value});
}

RowTemplate::RowTemplate(const QString& text, const QString& sumSpec, bool csv) : m_text(text), m_csv(csv) {
    QString s = text;
    if (s.contains(QChar(kVariableMark)) || s.contains(QChar(kValueMark))) {
        m_usable = false;
        return;
    }
    // The variable markers as the row's replacing meets them.
    QStringList names;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = s.indexOf(kVariableOpen, from);
        const qsizetype close = s.indexOf(kVariableClose, from);
        if (open < 0 || close < 0 || open > close) break;
        from = firstSearchAfterReplacing(open, kVariableClose);
        // At this limit replaceVariablesBy ends with a failure text. Giving up here sends the row
        // there, so the failure is still reported.
        if (names.size() >= kMaxMarkerReplacements) {
            m_usable = false;
            return;
        }
        names << s.mid(open + kVariableOpen.size(), close - open - kVariableOpen.size());
        s.replace(open, close + kVariableClose.size() - open, QChar(kVariableMark));
    }
    if (couldJoin(s, kVariableMark)) {
        m_usable = false;
        return;
    }
    // Then the value tags, numbered from 1.
    from = 0;
    for (;;) {
        const qsizetype open = s.indexOf(kValueOpen, from);
        const qsizetype close = s.indexOf(kValueClose, from);
        if (open < 0 || close < 0 || open > close) break;
        from = firstSearchAfterReplacing(open, kValueClose);
        const QString tagText = s.mid(open + kValueOpen.size(), close - open - kValueOpen.size());
        // A variable inside a value tag can change the field or format from row to row, so the tag
        // cannot be parsed once for all rows.
        if (tagText.contains(QChar(kVariableMark)) || m_tags.size() >= size_t(kMaxMarkerReplacements)) {
            m_usable = false;
            return;
        }
        Tag tag;
        // A tag that cannot be parsed keeps its number, so the tags after it are still counted
        // correctly; specRead stays false and fill() then refuses the row.
        try {
            tag.parsed = parseValueTag(tagText);
            tag.specRead = true;
        } catch (const std::exception&) {
        }
        const QString number = QString::number(m_tags.size() + 1);
        // The bars on both sides keep numbers apart: with "|12|" tag 12 is summed, while tag 1
        // looks for "|1|" and is not.
        tag.summed = sumSpec.contains(QLatin1Char('|') + number + QLatin1Char('|'));
        tag.sumName = QStringLiteral("_Summe_") + number;
        tag.sumKey = tag.sumName.toUpper();
        m_tags.push_back(tag);
        s.replace(open, close + kValueClose.size() - open, QChar(kValueMark));
    }
    if (couldJoin(s, kVariableMark) || couldJoin(s, kValueMark) || s.contains(kSourceOpen) ||
        s.contains(kSourceClose)) {
        m_usable = false;
        return;
    }
    qsizetype at = 0;
    int variable = 0, tag = 0;
    auto literal = [&](qsizetype end) {
        if (end > at) {
            m_pieces.push_back(Piece{Piece::Literal, s.mid(at, end - at), QString(), -1});
            m_literalSize += end - at;
        }
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c == kVariableMark) {
            literal(i);
            const QString& name = names[variable++];
            m_pieces.push_back(Piece{Piece::Variable, name, name.toUpper(), -1});
            at = i + 1;
        } else if (c == kValueMark) {
            literal(i);
            m_pieces.push_back(Piece{Piece::Value, QString(), QString(), tag++});
            at = i + 1;
        }
    }
    literal(s.size());
    // m_values is indexed by piece, the other buffers by tag.
    m_values.resize(m_pieces.size());
    m_tagTexts.resize(m_tags.size());
    m_tagAmounts.resize(m_tags.size());
    m_tagHasAmount.resize(m_tags.size());
    m_tagStored.resize(m_tags.size());
}

// Runs in three stages: read and check all values, add to the sums, build the text. Every return
// of false must stay ahead of the sums, or the caller's own replacing would add the same row a
// second time.
bool RowTemplate::fill(QString& out, VariableIndex& index, dao::Recordset& rs,
                       const ValueSubstitutions& pairs) {
    if (!m_usable) return false;
    // Variables are read before the sums change, as in the long way, so a body that shows
    // "_Summe_1" as a variable gets the sum without the current row.
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        const Piece& piece = m_pieces[i];
        if (piece.kind != Piece::Variable) continue;
        m_values[i] = index.get(piece.text, piece.key);
        if (holdsAngle(m_values[i])) return false;
    }
    if (!m_tags.empty() && (rs.isEOF() || rs.isBOF())) return false;
    for (size_t i = 0; i < m_tags.size(); ++i) {
        Tag& tag = m_tags[i];
        if (!tag.specRead) return false;
        try {
            if (tag.columnOf != &rs) {
                // Cleared before the lookup so that a failing Fields() cannot leave the old column
                // marked as valid. The recordset is recognised by its address, so a template must
                // not be used beyond the life of the recordset it was filled from.
                tag.columnOf = nullptr;
                tag.column = rs.Fields(tag.parsed.field);
                tag.columnOf = &rs;
            }
            const Variant value = tag.column->Value();
            m_tagTexts[i] = substituteValue(formatTagValue(tag.parsed, value), pairs);
            if (tag.summed) {
                double amount = 0;
                // Takes the text after substitution but before the CSV quoting below, so quotes
                // never reach the reading of the amount.
                m_tagHasAmount[i] = summedAmount(value, m_tagTexts[i], amount);
                m_tagAmounts[i] = amount;
                m_tagStored[i] = value;
            }
        } catch (const std::exception&) {
            return false;
        }
        if (holdsAngle(m_tagTexts[i])) return false;
    }
    if (m_csv)
        for (QString& text : m_tagTexts)
            text = csvField(text);
    // Nothing can send this row the long way any more: the sums take the row.
    for (size_t i = 0; i < m_tags.size(); ++i) {
        Tag& tag = m_tags[i];
        if (!tag.summed) continue;
        const QString sum = index.get(tag.sumName, tag.sumKey);
        // The sum may have been changed since this template's last row, by another template or by
        // a function of the product. Sharing the same data is the cheap test; the characters are
        // compared only when it fails. An empty sum at the start equals the empty sumText and
        // keeps the initial zero.
        if (!sum.isSharedWith(tag.sumText) && sum != tag.sumText) {
            tag.sumText = sum;
            tag.sumValue = 0;
            tag.sumIsNumber = textToNumber(sum, tag.sumValue);
            if (!tag.sumIsNumber) tag.sumValue = 0;
            tag.sumExact = exactSum(sum);
        }
        const double value = m_tagAmounts[i];
        const bool valueIsNumber = m_tagHasAmount[i];
        if (!valueIsNumber && !tag.sumIsNumber) {
            // A column of texts counts its rows.
            QString rest = sum;
            // "Anzahl: 4" leaves " 4", which becomes "Anzahl: 5". A text met when the sum is
            // already a number takes neither branch and leaves the sum as it is.
            rest.remove(QStringLiteral("Anzahl:"));
            index.set(tag.sumName, tag.sumKey,
                      QStringLiteral("Anzahl: ") + QString::number(qint64(CLngErrorless(rest)) + 1));
        } else if (valueIsNumber) {
            // If the sum so far was a count of texts, sumValue is 0, so the count does not enter
            // the numeric sum.
            const QString next = addedToSum(tag.sumExact, tag.sumValue, m_tagStored[i], value);
            index.set(tag.sumName, tag.sumKey, next);
            // What the next row reads back from that text.
            tag.sumText = next;
            tag.sumValue = 0;
            tag.sumIsNumber = textToNumber(next, tag.sumValue);
            if (!tag.sumIsNumber) tag.sumValue = 0;
        }
    }
    qsizetype size = m_literalSize;
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        const Piece& piece = m_pieces[i];
        if (piece.kind == Piece::Variable) size += m_values[i].size();
        if (piece.kind == Piece::Value) size += m_tagTexts[static_cast<size_t>(piece.tag)].size();
    }
    out.resize(0);
    // The exact length is known by now, so the row is built without growing the buffer step by
    // step.
    out.reserve(size);
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        const Piece& piece = m_pieces[i];
        switch (piece.kind) {
        case Piece::Literal:
            out += piece.text;
            break;
        case Piece::Variable:
            out += m_values[i];
            break;
        case Piece::Value:
            out += m_tagTexts[static_cast<size_t>(piece.tag)];
            break;
        }
    }
    return true;
}

RowConditions::RowConditions(const QString& body, const QString& sumSpec, bool csv)
    : m_sumSpec(sumSpec), m_csv(csv) {
    m_root.text = body;
}

// Prepares a node on its first visit: either it has no further block and gets its row template, or
// its first block is split into variable names and inner text.
void RowConditions::expand(Node& node) {
    node.expanded = true;
    const QString& row = node.text;
    const qsizetype open = row.indexOf(kIfOpen);
    const qsizetype close = row.indexOf(kIfClose);
    // 101 rounds is also the limit in the engine's rowConditions; blocks left after it stay in the
    // text on both ways.
    if (node.round >= 101 || open < 0 || close < 0 || open > close) {
        node.terminal = true;
        // Value tags are numbered in the text that remains, so a tag behind a dropped block gets a
        // lower number than it has when the block stays.
        node.row = std::make_unique<RowTemplate>(node.text, m_sumSpec, m_csv);
        return;
    }
    node.block = row.mid(open, close + kIfClose.size() - open);
    qsizetype at = 0;
    for (int marker = 0; marker < 101; ++marker) {
        const qsizetype vOpen = node.block.indexOf(kVariableOpen, at);
        if (vOpen < 0) break;
        const qsizetype vClose = node.block.indexOf(kVariableClose, vOpen + kVariableOpen.size());
        if (vClose < 0) break;
        node.names << node.block.mid(vOpen + kVariableOpen.size(), vClose - vOpen - kVariableOpen.size());
        node.keys << node.names.back().toUpper();
        at = vClose + kVariableClose.size();
    }
    node.inner = node.block.mid(kIfOpen.size(), node.block.size() - kIfOpen.size() - kIfClose.size());
}

// The returned template belongs to the tree and lives as long as this object.
RowTemplate* RowConditions::resolve(VariableIndex& index) {
    Node* node = &m_root;
    for (;;) {
        if (!node->expanded) expand(*node);
        if (node->terminal) return node->row.get();
        bool pass = false;
        // Stops at the first variable that is not blank, so later names are not looked up and not
        // appended to the table. A block without variables never passes.
        for (qsizetype i = 0; i < node->names.size() && !pass; ++i)
            pass = !isBlank(index.get(node->names[i], node->keys[i]));
        std::unique_ptr<Node>& next = node->next[pass ? 1 : 0];
        if (!next) {
            // Only a new pattern is refused at the limit; rows whose nodes already exist are still
            // served.
            if (m_nodes >= kMaxConditionNodes) return nullptr;
            ++m_nodes;
            next = std::make_unique<Node>();
            // Replaces every copy of the same block text at once, so identical blocks share one
            // answer. Two different blocks that do not depend on each other give at most 1 + 2 + 4
            // = 7 nodes.
            next->text = QString(node->text).replace(node->block, pass ? node->inner : QString());
            next->round = node->round + 1;
        }
        node = next.get();
    }
}

} // namespace kivra
