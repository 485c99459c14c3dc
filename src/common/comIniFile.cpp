#include "common/comIniFile.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <cctype>

namespace kivra {

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

QString foldedPath(const QStringList& parts) {
    return parts.join(QLatin1Char('/')).toCaseFolded();
}

// Text of the file's bytes. Every U+FEFF at the start of a value or name is a character of it, not
// a byte order mark: QString::fromUtf8 would drop the first.
QString utf8Text(QByteArrayView bytes) {
    QStringDecoder decode(QStringDecoder::Utf8,
                          QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    return decode(bytes);
}

// Key names in the file: text a user editing the file can read (umlauts, blanks, ":" and the
// like as they are), "/" as "\"; percent-encoded as QSettings writes it only what the reader
// would take for something else ("=", ";", quotes, "%", brackets, which bound a section's name,
// blanks at either end, control and invisible characters). Both spellings of a character read back the same.
QByteArray escapeKey(const QString& key) {
    QByteArray out;
    out.reserve(key.size() * 3 / 2);
    const qsizetype n = key.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar qc = key.at(i);
        const char16_t c = qc.unicode();
        const bool edge = i == 0 || i == n - 1;
        if (c == u'/') {
            out += '\\';
        } else if (c > 0x20 && c < 0x7F && c != u'=' && c != u';' && c != u'"' && c != u'%' && c != u'\\' &&
                   c != u'[' && c != u']') {
            out += char(c);
        } else if (c == u' ' && !edge) {
            out += ' ';
        } else if (c > 0x7F && !qc.isSurrogate() && qc.isPrint() && !qc.isSpace()) {
            out += QString(qc).toUtf8();
        } else if (c <= 0xFF) {
            out += '%';
            out += kHexDigits[c / 16];
            out += kHexDigits[c % 16];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHexDigits[(c >> shift) & 0xF];
        }
    }
    return out;
}

QString unescapeKey(QByteArrayView bytes) {
    const QString in = utf8Text(bytes);
    QString out;
    out.reserve(in.size());
    qsizetype i = 0;
    while (i < in.size()) {
        const QChar c = in.at(i);
        if (c == QLatin1Char('\\')) {
            out += QLatin1Char('/');
            ++i;
            continue;
        }
        if (c != QLatin1Char('%') || i == in.size() - 1) {
            out += c;
            ++i;
            continue;
        }
        qsizetype first = i + 1;
        int digits = 2;
        if (in.at(first) == QLatin1Char('U')) {
            ++first;
            digits = 4;
        }
        bool ok = false;
        const ushort code = first + digits <= in.size() ? in.mid(first, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        out += QChar(code);
        i = first + digits;
    }
    return out;
}

QStringList splitPath(const QString& path) {
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// A text value as QSettings writes it: C escapes for control characters, quotes and backslashes,
// quotes around text with ";", ",", "=" or outer blanks, "@" doubled at the start.
QByteArray escapeValue(const QString& value) {
    const QString text = value.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + value : value;
    QString out;
    out.reserve(text.size() + 8);
    bool quotes = false;
    bool escapeNextIfHex = false;
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c == u';' || c == u',' || c == u'=') quotes = true;
        if (escapeNextIfHex && c < 0x80 && isxdigit(c)) {
            out += QStringLiteral("\\x") + QString::number(c, 16);
            continue;
        }
        escapeNextIfHex = false;
        switch (c) {
        case u'\0':
            out += QLatin1String("\\0");
            escapeNextIfHex = true;
            break;
        case u'\a':
            out += QLatin1String("\\a");
            break;
        case u'\b':
            out += QLatin1String("\\b");
            break;
        case u'\f':
            out += QLatin1String("\\f");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        case u'\v':
            out += QLatin1String("\\v");
            break;
        case u'"':
        case u'\\':
            out += QLatin1Char('\\');
            out += qc;
            break;
        default:
            if (c <= 0x1F || c == 0x7F) {
                out += QStringLiteral("\\x") + QString::number(c, 16);
                escapeNextIfHex = true;
            } else {
                out += qc;
            }
        }
    }
    if (quotes || out.startsWith(QLatin1Char(' ')) || out.endsWith(QLatin1Char(' ')))
        out = QLatin1Char('"') + out + QLatin1Char('"');
    return out.toUtf8();
}

void chopTrailingBlanks(QString& text, qsizetype limit) {
    qsizetype n = text.size();
    while (n > limit && (text.at(n - 1) == QLatin1Char(' ') || text.at(n - 1) == QLatin1Char('\t')))
        --n;
    text.truncate(n);
}

// The value as QSettings reads it; nullopt for a list (a comma outside quotes) or a typed value.
std::optional<QString> decodeValue(QByteArrayView s) {
    QString result;
    bool inQuotes = false;
    bool quoted = false;
    qsizetype i = 0;
    const qsizetype n = s.size();
    auto skipBlanks = [&] {
        while (i < n && isBlank(s[i]))
            ++i;
    };
    skipBlanks();
    qsizetype chopLimit = 0;
    while (i < n) {
        const char c = s[i];
        if (c == '\\') {
            ++i;
            if (i >= n) break;
            const char e = s[i++];
            static const char codes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                            {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                            {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
            bool simple = false;
            for (const auto& code : codes)
                if (e == code[0]) {
                    result += QLatin1Char(code[1]);
                    simple = true;
                    break;
                }
            if (simple) {
                chopLimit = result.size();
                continue;
            }
            if (e == 'x' || (e >= '0' && e <= '7')) {
                const int base = e == 'x' ? 16 : 8;
                char16_t code = e == 'x' ? 0 : char16_t(e - '0');
                while (i < n) {
                    const char d = s[i];
                    int v = -1;
                    if (d >= '0' && d <= '9')
                        v = d - '0';
                    else if (base == 16 && d >= 'a' && d <= 'f')
                        v = d - 'a' + 10;
                    else if (base == 16 && d >= 'A' && d <= 'F')
                        v = d - 'A' + 10;
                    if (v < 0 || v >= base) break;
                    code = char16_t(code * base + v);
                    ++i;
                }
                result += QChar(code);
            } else if (isLineEnd(e)) {
                // A line continued on the next one.
                if (i < n && isLineEnd(s[i]) && s[i] != e) ++i;
            }
            chopLimit = result.size();
            continue;
        }
        if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
                chopLimit = result.size();
            }
            continue;
        }
        if (c == ',' && !inQuotes) return std::nullopt;
        qsizetype j = i + 1;
        while (j < n && s[j] != '\\' && s[j] != '"' && s[j] != ',')
            ++j;
        result += utf8Text(s.sliced(i, j - i));
        i = j;
    }
    if (!quoted) chopTrailingBlanks(result, chopLimit);
    if (result.startsWith(QLatin1Char('@'))) {
        if (result.startsWith(QLatin1String("@@"))) return result.mid(1);
        // "@ByteArray(…)", "@Variant(…)", "@Rect(…)" and the like hold typed values.
        static const char* const typed[] = {"@ByteArray(", "@String(", "@Variant(", "@DateTime(",
                                            "@Rect(",      "@Size(",   "@Point(",   "@Invalid("};
        if (result.endsWith(QLatin1Char(')')))
            for (const char* prefix : typed)
                if (result.startsWith(QLatin1String(prefix))) return std::nullopt;
    }
    return result;
}

// One line as the INI reader sees it. Offsets index the line's bytes.
struct LineShape {
    enum Kind { Other, Header, Value } kind = Other;
    qsizetype start = 0;   // after leading blanks
    qsizetype equals = -1; // the first "=" of a value line
    qsizetype dataEnd = 0; // before a trailing "; comment" or the line end
};

LineShape shapeOf(const QByteArray& line, qsizetype from) {
    LineShape shape;
    qsizetype n = line.size();
    while (n > from && isLineEnd(line[n - 1]))
        --n;
    qsizetype i = from;
    while (i < n && isBlank(line[i]))
        ++i;
    shape.start = i;
    shape.dataEnd = n;
    if (i >= n || line[i] == ';') return shape;
    bool inQuotes = false;
    for (; i < n; ++i) {
        const char c = line[i];
        if (c == '\\') {
            ++i;
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == '=' && shape.equals < 0) {
            shape.equals = i;
        } else if (c == ';' && !inQuotes) {
            shape.dataEnd = i;
            break;
        }
    }
    if (line[shape.start] == '[') {
        shape.kind = LineShape::Header;
    } else if (shape.equals >= 0) {
        shape.kind = LineShape::Value;
    }
    return shape;
}

QByteArrayView slice(const QByteArray& bytes, qsizetype from, qsizetype to) {
    return QByteArrayView(bytes.constData() + from, to - from);
}

QByteArrayView trimmed(QByteArrayView v) {
    while (!v.isEmpty() && isBlank(v.front()))
        v = v.sliced(1);
    while (!v.isEmpty() && isBlank(v.back()))
        v.chop(1);
    return v;
}

// The groups a section header names; "General" is the top level, as QSettings has it.
QStringList headerGroups(const QByteArray& line, const LineShape& shape) {
    qsizetype close = line.indexOf(']', shape.start);
    if (close < 0 || close > shape.dataEnd) close = shape.dataEnd;
    const QByteArrayView name = trimmed(slice(line, shape.start + 1, close));
    if (name.compare("general", Qt::CaseInsensitive) == 0) return {};
    if (name.compare("%general", Qt::CaseInsensitive) == 0) return {utf8Text(name.sliced(1))};
    return splitPath(unescapeKey(name));
}

// The key's parts relative to its section.
QStringList keyParts(const QByteArray& line, const LineShape& shape) {
    return splitPath(unescapeKey(trimmed(slice(line, shape.start, shape.equals))));
}

// A name of letters, digits and "_-." only: it reads as it is written.
bool isPlainKey(QByteArrayView key) {
    if (key.isEmpty()) return false;
    for (const char c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-' || c == '.'))
            return false;
    return true;
}

// True when a line read as the reader splits lines ends in a backslash that escapes its line end:
// the value goes on into whatever line follows. A line the program adds must not follow such a
// line, or it would become part of that value.
bool continuesPastEnd(const QByteArray& line) {
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n && isBlank(line[i]))
        ++i;
    if (i < n && line[i] == ';') return false;
    bool inQuotes = false;
    while (i < n) {
        const char c = line[i++];
        if (isLineEnd(c)) return false;
        if (c == '\\') {
            if (i >= n) return true;
            const char e = line[i++];
            if (isLineEnd(e)) {
                if (i < n && isLineEnd(line[i]) && line[i] != e) ++i;
                if (i >= n) return true;
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';' && !inQuotes) {
            return false;
        }
    }
    return false;
}

// Where the first line starts: after a UTF-8 byte order mark.
qsizetype contentStart(const QByteArray& line, int index) {
    return index == 0 && line.startsWith("\xEF\xBB\xBF") ? 3 : 0;
}

} // namespace

comIniFile::comIniFile(const QByteArray& bytes) : m_source(bytes) {
    parse();
}

void comIniFile::parse() {
    const char* d = m_source.constData();
    const qsizetype n = m_source.size();
    for (qsizetype i = 0; i < n; ++i) {
        const uchar c = uchar(d[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') {
            m_text = false;
            return;
        }
    }
    // New lines end as the file's first line does: CR LF, LF, or CR alone.
    for (qsizetype i = 0; i < n; ++i) {
        if (!isLineEnd(d[i])) continue;
        m_eol = d[i] == '\n' ? "\n" : (i + 1 < n && d[i + 1] == '\n' ? "\r\n" : "\r");
        break;
    }

    // Split into lines as the reader does: a backslash escapes the next character, so one before
    // the line end carries the value on to the next line; a comment ends at its line end.
    m_lines.reserve(m_source.count('\n') + 1);
    qsizetype pos = 0;
    while (pos < n) {
        const qsizetype start = pos;
        qsizetype i = pos;
        while (i < n && isBlank(d[i]))
            ++i;
        bool dataEnded = i < n && d[i] == ';';
        bool inQuotes = false;
        while (i < n) {
            const char c = d[i];
            if (isLineEnd(c)) {
                ++i;
                if (i < n && isLineEnd(d[i]) && d[i] != c) ++i;
                break;
            }
            ++i;
            if (dataEnded) continue;
            if (c == '\\') {
                if (i < n) {
                    const char e = d[i++];
                    if (isLineEnd(e) && i < n && isLineEnd(d[i]) && d[i] != e) ++i;
                }
            } else if (c == '"') {
                inQuotes = !inQuotes;
            } else if (c == ';' && !inQuotes) {
                dataEnded = true;
            }
        }
        m_lines.push_back(Line{QByteArray::fromRawData(d + start, i - start), -1});
        pos = i;
    }
    for (int k = 0; k + 1 < int(m_lines.size()); ++k)
        m_lines[k].next = k + 1;
    if (!m_lines.empty()) {
        m_first = 0;
        m_last = int(m_lines.size()) - 1;
    }

    QStringList groups;
    QString groupsFolded;
    bool groupsSeen = true; // false under a later spelling of a group already seen
    int section = -1;       // the first block of the current section, else -1
    m_values.reserve(qsizetype(m_lines.size() / 2));
    for (int k = 0; k < int(m_lines.size()); ++k) {
        const QByteArray& line = m_lines[k].bytes;
        const LineShape shape = shapeOf(line, contentStart(line, k));
        if (shape.kind == LineShape::Header) {
            groups = headerGroups(line, shape);
            groupsSeen = true;
            QString prefix;
            for (const QString& part : groups) {
                prefix += (prefix.isEmpty() ? QString() : QStringLiteral("/")) + part;
                const QString folded = prefix.toCaseFolded();
                const auto it = m_spelling.constFind(folded);
                if (it == m_spelling.constEnd()) {
                    m_spelling.insert(folded, prefix);
                } else if (it.value() != prefix) {
                    // Neither this group nor the ones below it are read under this spelling,
                    // so none of them may take its spelling or the program's new values.
                    groupsSeen = false;
                    break;
                }
            }
            groupsFolded = foldedPath(groups);
            section = -1;
            if (groupsSeen && !m_sectionIndex.contains(groupsFolded)) {
                section = int(m_sections.size());
                m_sections.push_back(Section{k, groups});
                m_sectionIndex.insert(groupsFolded, section);
            }
        } else if (shape.kind == LineShape::Value) {
            if (section >= 0) m_sections[section].lastLine = k;
            const QByteArrayView key = trimmed(slice(line, shape.start, shape.equals));
            if (isPlainKey(key)) {
                // The common line, a plain name below its section: no groups of its own to check.
                if (!groupsSeen) continue;
                // Folded by hand in one allocation: such names are ASCII, and a start of a large
                // file spends its time here.
                QString folded;
                folded.reserve(groupsFolded.size() + 1 + key.size());
                folded += groupsFolded;
                if (!groupsFolded.isEmpty()) folded += QLatin1Char('/');
                for (const char c : key)
                    folded += QLatin1Char(c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c);
                if (!m_values.contains(folded)) m_values.insert(folded, k);
                continue;
            }
            const QStringList parts = groups + keyParts(line, shape);
            if (!parts.isEmpty()) indexValue(k, parts);
        }
    }
}

void comIniFile::indexValue(int line, const QStringList& parts) {
    QString prefix;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        prefix += (i ? QStringLiteral("/") : QString()) + parts.at(i);
        const QString folded = prefix.toCaseFolded();
        auto it = m_spelling.find(folded);
        if (it == m_spelling.end())
            m_spelling.insert(folded, prefix);
        else if (it.value() != prefix)
            return; // a later spelling of a group already seen
    }
    const QString folded = foldedPath(parts);
    if (!m_values.contains(folded)) m_values.insert(folded, line);
}

QStringList comIniFile::storedGroups(const QStringList& groups) const {
    QStringList stored;
    QString prefix;
    for (const QString& part : groups) {
        prefix += (prefix.isEmpty() ? QString() : QStringLiteral("/")) + part;
        const auto it = m_spelling.constFind(prefix.toCaseFolded());
        stored.append(it == m_spelling.constEnd() ? part : it.value().section(QLatin1Char('/'), -1));
        prefix = stored.join(QLatin1Char('/'));
    }
    return stored;
}

std::optional<QString> comIniFile::value(const QStringList& groups, const QString& key) const {
    const QStringList name = splitPath(key);
    if (name.isEmpty()) return std::nullopt;
    const auto it = m_values.constFind(foldedPath(groups + name));
    if (it == m_values.constEnd()) return std::nullopt;
    const QByteArray& line = m_lines[it.value()].bytes;
    const LineShape shape = shapeOf(line, contentStart(line, it.value()));
    return decodeValue(slice(line, shape.equals + 1, shape.dataEnd));
}

QByteArray comIniFile::lineEnd() const {
    return m_eol;
}

int comIniFile::insertAfter(int line, const QByteArray& bytes) {
    if (line >= 0 && !m_lines[line].bytes.isEmpty() && !isLineEnd(m_lines[line].bytes.back()))
        m_lines[line].bytes += m_eol;
    // A value continued past its last line (a path ending in "\" typed by hand) ends at an empty
    // line, which reads the value as before and keeps the new line out of it.
    // That empty line ends with the character the line ends with: a CR and an LF would pair into
    // one line end, which the backslash carries on into the new line.
    if (line >= 0 && continuesPastEnd(m_lines[line].bytes)) m_lines[line].bytes += m_lines[line].bytes.back();
    const int added = int(m_lines.size());
    m_lines.push_back(Line{bytes, line >= 0 ? m_lines[line].next : m_first});
    if (line >= 0)
        m_lines[line].next = added;
    else
        m_first = added;
    if (line == m_last) m_last = added;
    return added;
}

bool comIniFile::setValue(const QStringList& groups, const QString& rawKey, const QString& text) {
    if (!m_text) return false;
    // An empty name would be written as "=v" and read as nothing, or below a group as the group
    // itself: such a name is refused.
    const QStringList keyPath = splitPath(rawKey);
    if (keyPath.isEmpty()) return false;
    // A key holding "/" names groups as the groups do ("a/b" is key "b" of group "a", as the
    // reader reads it back): they take the spelling the file already has, and a section of them
    // takes the value, or a later spelling would hide it when the file is read anew.
    const QString key = keyPath.last();
    const QStringList parts = storedGroups(groups + keyPath.first(keyPath.size() - 1));
    const auto it = m_values.constFind(foldedPath(parts + QStringList{key}));
    if (it != m_values.constEnd()) {
        const int k = it.value();
        QByteArray& line = m_lines[k].bytes;
        const LineShape shape = shapeOf(line, contentStart(line, k));
        if (decodeValue(slice(line, shape.equals + 1, shape.dataEnd)) == text) return false;
        // The key as the user wrote it, the blanks around the value and any comment stay.
        qsizetype from = shape.equals + 1;
        while (from < shape.dataEnd && isBlank(line[from]))
            ++from;
        qsizetype to = shape.dataEnd;
        while (to > from && isBlank(line[to - 1]))
            --to;
        line = line.left(from) + escapeValue(text) + line.mid(to);
        return true;
    }

    // A new value goes below the last value of the deepest section that holds its group.
    for (qsizetype depth = parts.size(); depth >= 0; --depth) {
        const auto found = m_sectionIndex.constFind(foldedPath(parts.first(depth)));
        if (found == m_sectionIndex.constEnd()) continue;
        Section* section = &m_sections[found.value()];
        const QStringList relative = parts.mid(depth) + QStringList{key};
        const int k = insertAfter(section->lastLine, escapeKey(relative.join(QLatin1Char('/'))) + '=' +
                                                         escapeValue(text) + m_eol);
        section->lastLine = k;
        indexValue(k, section->groupParts + relative);
        return true;
    }

    // A new section at the end, set off by a blank line as QSettings sets its sections off.
    const QStringList header = parts.isEmpty() ? QStringList{} : parts.first(1);
    const QStringList relative = parts.mid(header.size()) + QStringList{key};
    if (m_last >= 0) {
        const QByteArray& tail = m_lines[m_last].bytes;
        if (!tail.isEmpty() && !isLineEnd(tail.back())) m_lines[m_last].bytes += m_eol;
        if (!tail.trimmed().isEmpty()) insertAfter(m_last, m_eol);
    }
    // A group of that name is set apart from the top level by a "%", as QSettings writes it.
    const QByteArray name = header.isEmpty() ? QByteArray("General")
                            : header.first().compare(QLatin1String("General"), Qt::CaseInsensitive) == 0
                                ? '%' + escapeKey(header.first())
                                : escapeKey(header.first());
    const int headerLine = insertAfter(m_last, '[' + name + ']' + m_eol);
    const int k =
        insertAfter(headerLine, escapeKey(relative.join(QLatin1Char('/'))) + '=' + escapeValue(text) + m_eol);
    m_sectionIndex.insert(foldedPath(header), int(m_sections.size()));
    m_sections.push_back(Section{k, header});
    if (!header.isEmpty() && !m_spelling.contains(header.first().toCaseFolded()))
        m_spelling.insert(header.first().toCaseFolded(), header.first());
    indexValue(k, header + relative);
    return true;
}

bool comIniFile::remove(const QStringList& groups, const QString& key) {
    const QStringList name = splitPath(key);
    if (name.isEmpty()) return false;
    const auto it = m_values.find(foldedPath(storedGroups(groups) + name));
    if (it == m_values.end()) return false;
    m_lines[it.value()].bytes.clear();
    m_values.erase(it);
    return true;
}

QByteArray comIniFile::toBytes() const {
    qsizetype total = 0;
    for (const Line& line : m_lines)
        total += line.bytes.size();
    QByteArray out;
    out.reserve(total);
    for (int k = m_first; k >= 0; k = m_lines[k].next)
        out += m_lines[k].bytes;
    return out;
}

} // namespace kivra
