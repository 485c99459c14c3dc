#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace kivra {

// An INI file in the layout QSettings reads and writes, held as its lines. A change rewrites only
// the line it sets (or adds one); comments, lines we cannot read, blank lines and the order of
// everything else stay byte for byte, as the user left them. Reading, changing and writing cost
// time in proportion to the file, never more, however many values a start reads or stores.
//
// Names are the logical names QSettings uses ("Group/Sub/key" split into parts); they compare
// case-insensitively. Of names differing only in case the first in the file counts, and the
// values under a later spelling are not looked at.
class comIniFile {
public:
    explicit comIniFile(const QByteArray& bytes = QByteArray());

    // False for bytes that are no text at all (zero bytes or other control characters): such a
    // file holds no values and is never to be written over.
    bool isText() const { return m_text; }

    // The value as text; nullopt when missing or when it is not plain text (a list, a typed value).
    std::optional<QString> value(const QStringList& groups, const QString& key) const;
    // True when the file's bytes changed (storing the value already there changes nothing). A name
    // the file cannot hold (empty, or nothing but "/") is refused: false, and nothing is written.
    // What is stored reads back as stored.
    bool setValue(const QStringList& groups, const QString& key, const QString& text);
    bool remove(const QStringList& groups, const QString& key);

    QByteArray toBytes() const;

private:
    struct Line {
        QByteArray bytes; // the line with its line end; empty once removed
        int next = -1;
    };
    struct Section {
        int lastLine;           // the header or the last value line of its first block
        QStringList groupParts; // the header's groups as stored
    };

    void parse();
    void indexValue(int line, const QStringList& parts);
    QStringList storedGroups(const QStringList& groups) const;
    int insertAfter(int line, const QByteArray& bytes);
    QByteArray lineEnd() const;

    QByteArray m_source; // the lines read point into it
    std::vector<Line> m_lines;
    int m_first = -1;
    int m_last = -1;
    bool m_text = true;
    QByteArray m_eol = "\n";
    // Folded "group/…/key" to its line; folded group prefix to its first spelling; folded
    // header groups to the section.
    QHash<QString, int> m_values;
    QHash<QString, QString> m_spelling;
    QHash<QString, int> m_sectionIndex;
    std::vector<Section> m_sections;
};

} // namespace kivra
