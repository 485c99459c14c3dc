#pragma once

#include "common/comText.h"
#include "platform/dao/Field.h"
#include "reports/comValueTags.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace kivra {

namespace dao {
class Recordset;
}

// The variable table of one row loop, looked up by a hash of the names in capitals instead of a
// scan of the rows: the same first row of a name, the same row appended for a missing name.
// Rows appended by anyone are picked up on the next lookup; after code that may rename or
// remove rows (the product's functions), refresh() reads the table anew.
class VariableIndex {
public:
    explicit VariableIndex(QList<TemplateVariable>& variables);
    // As getVariable; key is name.toUpper().
    QString get(const QString& name, const QString& key);
    // As setVariable.
    void set(const QString& name, const QString& key, const QString& value);
    void refresh();
    // Rows read into any index since the program started: each row once, however many lookups
    // follow, until a refresh (tests follow the work of a loop through it).
    static quint64 rowsIndexed();

private:
    qsizetype find(const QString& key);

    QList<TemplateVariable>& m_variables;
    QHash<QString, qsizetype> m_first;
    qsizetype m_indexed = 0;
};

// The body of a row loop after its conditional blocks, read once: the literal text, the
// variable markers and the value tags in the order the row's own replacing would meet them.
// A row filled from it is the row the replacing would give as long as no inserted text holds a
// "<" or ">" (which could make new markers); fill() says when a row must take the long way.
class RowTemplate {
public:
    // With csv each value stands as csvField spells it, as the long way's fillValueTags does.
    RowTemplate(const QString& text, const QString& sumSpec, bool csv = false);
    const QString& text() const { return m_text; }
    // False when the body holds something only the long way handles (a detail statement,
    // a value tag built from a variable, a marker that could join across a replacement ...).
    bool usable() const { return m_usable; }
    // The filled row into out; sums added as the value tags' replacing adds them. False, with
    // nothing changed but names the lookups appended (as the long way appends them too), when
    // this row needs the long way.
    bool fill(QString& out, VariableIndex& index, dao::Recordset& rs, const ValueSubstitutions& pairs);

private:
    struct Piece {
        enum Kind { Literal, Variable, Value } kind;
        QString text; // the literal, or the variable's name
        QString key;  // the variable's name in capitals
        int tag = -1; // the value tag
    };
    struct Tag {
        ValueTagSpec parsed;
        bool specRead = false;
        // The tag's column in the recordset last read, found by name once per recordset.
        const dao::Recordset* columnOf = nullptr;
        std::optional<dao::Field> column;
        bool summed = false;
        QString sumName;
        QString sumKey;
        // The sum text last seen and what it reads as, so a sum is read once per change.
        QString sumText;
        bool sumIsNumber = false;
        double sumValue = 0;
        std::optional<ExactDecimal> sumExact;
    };

    QString m_text;
    bool m_csv = false;
    bool m_usable = true;
    std::vector<Piece> m_pieces;
    std::vector<Tag> m_tags;
    std::vector<QString> m_values;    // a row's value per variable piece and tag, reused
    std::vector<QString> m_tagTexts;  // a row's formatted tag texts
    std::vector<double> m_tagAmounts; // what a summed tag adds (see summedAmount), when
    std::vector<bool> m_tagHasAmount; // it adds a number at all
    std::vector<Variant> m_tagStored; // the stored value a summed tag adds
    qsizetype m_literalSize = 0;
};

// The conditional blocks of a row loop's body: which blocks pass depends only on whether their
// variables are blank, so the body each pattern of answers leaves is worked out once and kept.
class RowConditions {
public:
    RowConditions(const QString& body, const QString& sumSpec, bool csv = false);
    // The row template for this row's answers; nullptr when too many different patterns were
    // met to keep (the caller then works the conditions out itself).
    RowTemplate* resolve(VariableIndex& index);

private:
    struct Node {
        QString text;
        int round = 0;
        bool expanded = false;
        bool terminal = false;
        QString block;
        QString inner;
        QStringList names;
        QStringList keys;
        std::unique_ptr<Node> next[2];
        std::unique_ptr<RowTemplate> row;
    };
    void expand(Node& node);

    QString m_sumSpec;
    bool m_csv = false;
    Node m_root;
    int m_nodes = 1;
};

} // namespace kivra
