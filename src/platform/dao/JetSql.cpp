// Translation of the Jet SQL dialect into SQLite's, token by token. The program keeps writing
// (and logging) Jet text; only the prepared statement sees the SQLite form.

#include "platform/dao/JetSql.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/JetText.h"

#include "platform/variant/Variant.h"

#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <memory>
#include <vector>

namespace kivra::dao {

namespace {

// Bracketed names have a kind of their own, so [Select] or [Yes] does not match in isWord and is
// written out as a name. An Op with empty text is the end token that tokenize may append.
enum class Kind { Word, Bracket, Str, DStr, Date, Num, Op, Param };

struct Tok {
    Kind kind = Kind::Op;
    QString text; // raw text; for Bracket/Str/DStr/Date the content without delimiters
    QString ws;   // whitespace (and comments) before the token
};

// For a group, tok is the opening parenthesis and tok.ws the blanks before it; the closing one
// survives only as closeWs. A group built by rewriteSelects may have an empty tok.text, so a test
// for the end token has to look at the group flag as well.
struct Node {
    Tok tok;
    bool group = false;
    std::vector<Node> kids; // of a group
    QString closeWs;        // whitespace before a group's ")"
};

// A text as an SQL literal.
QString sqlText(const QString& text) {
    QString inner = text;
    inner.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

[[noreturn]] void syntaxError(const QString& sql) {
    throw DaoError::withArg(err::SyntaxError, sql);
}

// isLetter takes letters of any script, so a name with umlauts needs no brackets. A digit or $ can
// continue a word but not begin one.
bool isWordStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}
bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Blanks and comments gather in ws and travel with the token that follows them, so text that needs
// no rewriting comes out with its layout intact. Each pass of the loop either moves i forward or
// throws.
std::vector<Tok> tokenize(const QString& s) {
    std::vector<Tok> out;
    QString ws;
    const int n = s.size();
    int i = 0;
    // Enters with i on the opening quote and leaves it just behind the closing one. A doubled
    // quote stands for a single one, so 'it''s' yields it's; reaching the end of the text first is
    // a syntax error.
    auto readQuoted = [&](QChar q) {
        QString v;
        ++i;
        for (;;) {
            if (i >= n) syntaxError(s);
            if (s[i] == q) {
                if (i + 1 < n && s[i + 1] == q) {
                    v += q;
                    i += 2;
                    continue;
                }
                ++i;
                return v;
            }
            v += s[i++];
        }
    };
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ws += c;
            ++i;
            continue;
        }
        // The comment ends before its line break, which the blank branch then adds to the same ws.
        // Without that break in the output, the words after the comment would become part of it.
        if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
            const int e = s.indexOf(QLatin1Char('\n'), i);
            const int end = e < 0 ? n : e;
            ws += s.mid(i, end - i);
            i = end;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            const int e = s.indexOf(QLatin1String("*/"), i + 2);
            if (e < 0) syntaxError(s);
            ws += s.mid(i, e + 2 - i);
            i = e + 2;
            continue;
        }
        Tok t;
        t.ws = ws;
        ws.clear();
        if (c == QLatin1Char('[')) {
            const int e = s.indexOf(QLatin1Char(']'), i + 1);
            if (e < 0) syntaxError(s);
            t.kind = Kind::Bracket;
            t.text = s.mid(i + 1, e - i - 1);
            i = e + 1;
        } else if (c == QLatin1Char('\'')) {
            t.kind = Kind::Str;
            t.text = readQuoted(c);
        } else if (c == QLatin1Char('"')) {
            t.kind = Kind::DStr;
            t.text = readQuoted(c);
        } else if (c == QLatin1Char('#')) {
            const int e = s.indexOf(QLatin1Char('#'), i + 1);
            if (e < 0) syntaxError(s);
            t.kind = Kind::Date;
            t.text = s.mid(i + 1, e - i - 1);
            i = e + 1;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && s[i + 1].isDigit())) {
            const int start = i;
            while (i < n && (s[i].isDigit() || s[i] == QLatin1Char('.')))
                ++i;
            // The exponent is taken only if a digit follows the optional sign. 1e5 and 2E-3 are
            // one number each, while 1ELSE gives the number 1 and then the word ELSE.
            if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
                int j = i + 1;
                if (j < n && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-'))) ++j;
                if (j < n && s[j].isDigit()) {
                    i = j;
                    while (i < n && s[i].isDigit())
                        ++i;
                }
            }
            t.kind = Kind::Num;
            t.text = s.mid(start, i - start);
        } else if (isWordStart(c)) {
            const int start = i;
            while (i < n && isWordChar(s[i]))
                ++i;
            t.kind = Kind::Word;
            t.text = s.mid(start, i - start);
        } else if (c == QLatin1Char('?')) {
            t.kind = Kind::Param;
            t.text = c;
            ++i;
        } else {
            t.kind = Kind::Op;
            const QString two = s.mid(i, 2);
            // The pairs have to be tried before the single characters: <= read as < and = would
            // give two comparison tokens with nothing between them.
            if (two == QLatin1String("<=") || two == QLatin1String(">=") || two == QLatin1String("<>") ||
                two == QLatin1String("!=") || two == QLatin1String("||") || two == QLatin1String("==")) {
                t.text = two;
                i += 2;
            } else {
                t.text = c;
                ++i;
            }
        }
        out.push_back(std::move(t));
    }
    // Empty input gets the end token too, so the result has at least one token. Its ws may hold a
    // trailing comment, which is why added words have to go in front of this token.
    if (!ws.isEmpty() || out.empty()) {
        Tok end;
        end.kind = Kind::Op;
        end.ws = ws;
        out.push_back(end); // an empty end token keeps trailing blanks
    }
    return out;
}

// Deeper parentheses than any stored condition needs; each level costs the rewrite a copy of
// what it holds, and the engine refuses deeper expressions anyway.
constexpr int kMaxNesting = 100;

// Reads one level and calls itself for each group, all calls sharing i. A nested call returns with
// i still on its closing parenthesis, because the caller takes closeWs from it before stepping
// over it. A closing parenthesis at depth 0 and running out of tokens inside a group are both
// syntax errors.
std::vector<Node> buildTree(const std::vector<Tok>& toks, size_t& i, int depth, const QString& sql) {
    std::vector<Node> seq;
    const bool inGroup = depth > 0;
    while (i < toks.size()) {
        const Tok& t = toks[i];
        if (t.kind == Kind::Op && t.text == QLatin1String("(")) {
            // Depths 0 to 99 may open a group, so 100 nested levels pass and the next one raises
            // TooComplex. This also bounds the later recursion over the tree.
            if (depth >= kMaxNesting) throw DaoError(err::TooComplex);
            Node g;
            g.group = true;
            g.tok = t;
            ++i;
            g.kids = buildTree(toks, i, depth + 1, sql);
            if (i >= toks.size()) syntaxError(sql);
            g.closeWs = toks[i].ws;
            ++i;
            seq.push_back(std::move(g));
            continue;
        }
        if (t.kind == Kind::Op && t.text == QLatin1String(")")) {
            if (!inGroup) syntaxError(sql);
            return seq;
        }
        Node n;
        n.tok = t;
        seq.push_back(std::move(n));
        ++i;
    }
    if (inGroup) syntaxError(sql);
    return seq;
}

// Compares without regard to case and matches plain words only; groups, bracketed names and text
// literals fail whatever they contain.
bool isWord(const Node& n, const char* w) {
    return !n.group && n.tok.kind == Kind::Word &&
           n.tok.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
}
bool isOp(const Node& n, const char* op) {
    return !n.group && n.tok.kind == Kind::Op && n.tok.text == QLatin1String(op);
}

// These words cut a sequence into the segments emitSeq works on. MOD is absent because it is an
// operator within a segment: listed here, it would part its own operands and parseMod would not
// see it.
const QSet<QString>& boundaryWords() {
    static const QSet<QString> words = [] {
        QSet<QString> w;
        for (const char* k :
             {"SELECT",   "FROM",   "WHERE",   "AND",   "OR",        "NOT",    "XOR",     "EQV",   "IMP",
              "BETWEEN",  "IN",     "LIKE",    "IS",    "ON",        "AS",     "JOIN",    "INNER", "LEFT",
              "RIGHT",    "OUTER",  "CROSS",   "GROUP", "ORDER",     "BY",     "HAVING",  "UNION", "ALL",
              "DISTINCT", "INTO",   "VALUES",  "SET",   "UPDATE",    "DELETE", "INSERT",  "ASC",   "DESC",
              "CASE",     "WHEN",   "THEN",    "ELSE",  "END",       "TOP",    "PERCENT", "LIMIT", "OFFSET",
              "EXISTS",   "ESCAPE", "COLLATE", "GLOB",  "INTERSECT", "EXCEPT"})
            w.insert(QLatin1String(k));
        return w;
    }();
    return words;
}

bool isComparison(const Node& n) {
    if (n.group || n.tok.kind != Kind::Op) return false;
    static const QSet<QString> ops = {"=", "==", "<>", "!=", "<", ">", "<=", ">="};
    return ops.contains(n.tok.text);
}

// Commas, semicolons, comparisons and the end token also separate segments. In a & b = 'x' the
// segments are a & b and 'x', so the concatenation is rebuilt without touching the comparison.
bool isBoundary(const Node& n) {
    if (n.group) return false;
    if (n.tok.kind == Kind::Word) return boundaryWords().contains(n.tok.text.toUpper());
    if (n.tok.kind == Kind::Op)
        return isComparison(n) || n.tok.text == QLatin1String(",") || n.tok.text == QLatin1String(";") ||
               n.tok.text.isEmpty();
    return false;
}

// Operators whose Jet meaning SQLite lacks; a segment holding one is rebuilt from a parse.
bool isSpecialOp(const Node& n) {
    if (n.group) return false;
    if (n.tok.kind == Kind::Op)
        return n.tok.text == QLatin1String("&") || n.tok.text == QLatin1String("\\") ||
               n.tok.text == QLatin1String("^");
    return isWord(n, "MOD");
}

// These operators end an operand in parsePrimary. The ones SQLite shares are included because,
// once a segment is rebuilt, their rank against &, \, ^ and MOD has to be parsed as well. An
// operator added here needs a parse function that consumes it, or the parse stops before the end
// of the segment.
bool isArithmeticOp(const Node& n) {
    if (n.group) return false;
    if (n.tok.kind == Kind::Op) {
        static const QSet<QString> ops = {"&", "\\", "^", "+", "-", "*", "/"};
        return ops.contains(n.tok.text);
    }
    return isWord(n, "MOD");
}

// A whole number below 1e15 fits a qint64 and is written without a fraction or exponent. Anything
// else gets 17 significant digits, enough for a double to read back as the same value.
QString numberLiteral(double v) {
    if (v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(static_cast<qint64>(v));
    return QString::number(v, 'g', 17);
}

// #m/d/yyyy#, #m/d/yyyy hh:nn:ss#, #yyyy-mm-dd#, #hh:nn# (AM/PM allowed) as a day number.
double jetDateLiteral(const QString& text, const QString& sql) {
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(?:(\d{1,4})([/.-])(\d{1,2})\2(\d{1,4}))?\s*(?:(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?\s*([AaPp][Mm])?)?\s*$)"));
    // The \2 in the pattern demands the same separator twice, so 1/2.2020 does not match. Date and
    // time are each optional there, hence the extra test that at least one of them was found.
    const auto m = re.match(text);
    if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(5).isEmpty())) syntaxError(sql);
    double day = 0;
    if (!m.captured(1).isEmpty()) {
        int a = m.captured(1).toInt(), b = m.captured(3).toInt(), c = m.captured(4).toInt();
        int y, mo, d;
        const QString sep = m.captured(2);
        // A first part of four digits decides for year-month-day whatever the separator is.
        // Otherwise a dot means day first and the other separators month first: 4.3.2021 and
        // 3/4/2021 are both 4 March.
        if (m.captured(1).size() == 4) { // yyyy-mm-dd
            y = a;
            mo = b;
            d = c;
        } else if (sep == QLatin1String(".")) { // d.m.yyyy
            d = a;
            mo = b;
            y = c;
        } else { // m/d/yyyy, the engine's own order
            mo = a;
            d = b;
            y = c;
        }
        // A year of one or two digits is put between 1930 and 2029: 29 becomes 2029 and 30 becomes
        // 1930. With the year in front, the fourth capture is the day, so its length says nothing
        // about the year and the rule is skipped.
        if (m.captured(4).size() <= 2 && m.captured(1).size() != 4) y += y < 30 ? 2000 : 1900;
        if (mo < 1 || mo > 12 || d < 1 || d > 31) syntaxError(sql);
        day = dateSerial(y, mo, d);
    }
    double time = 0;
    if (!m.captured(5).isEmpty()) {
        int h = m.captured(5).toInt();
        const int mi = m.captured(6).toInt();
        const int se = m.captured(7).isEmpty() ? 0 : m.captured(7).toInt();
        const QString ampm = m.captured(8).toUpper();
        // Twelve is the odd hour of this clock: 12 PM stays 12 and 12 AM becomes 0, while 1 PM
        // becomes 13. Without AM or PM the hour is taken as written.
        if (ampm == QLatin1String("PM") && h < 12) h += 12;
        if (ampm == QLatin1String("AM") && h == 12) h = 0;
        time = timeSerial(h, mi, se);
    }
    return joinDayAndTime(day, time);
}

// Translates one statement. run() makes tokens, then a tree of parenthesised groups, then text.
// emitSeq rewrites the SELECT level of a sequence, cuts it into segments and writes them;
// emitToken calls emitSeq again for the inside of each group, so subqueries and argument lists
// take the same path. The ? parameters come out in the order they were written, which binding by
// position depends on.
class Translator {
public:
    explicit Translator(const QString& sql) : m_sql(sql) {}

    QString run() {
        const std::vector<Tok> toks = tokenize(m_sql);
        size_t i = 0;
        std::vector<Node> tree = buildTree(toks, i, 0, m_sql);
        // Checked on the tree as written, before any rewriting, and for nested groups too, so a
        // WITH inside a subquery is found as well.
        refuseCommonTableExpressions(tree);
        return emitSeq(tree, true);
    }

private:
    QString m_sql;

    // Jet has no WITH clause; SQLite's (WITH RECURSIVE above all) would let a stored condition
    // run without end. Jet's own WITH (OWNERACCESS OPTION, index options) never has this shape.
    void refuseCommonTableExpressions(const std::vector<Node>& seq) {
        for (size_t i = 0; i < seq.size(); ++i) {
            if (seq[i].group) {
                refuseCommonTableExpressions(seq[i].kids);
                continue;
            }
            // After a dot or an exclamation mark WITH is the name of a field, not a keyword.
            if (!isWord(seq[i], "WITH") || (i > 0 && (isOp(seq[i - 1], ".") || isOp(seq[i - 1], "!"))))
                continue;
            const auto at = [&](size_t k) { return k < seq.size() ? &seq[k] : nullptr; };
            const Node* name = at(i + 1);
            if (!name || name->group) continue;
            if (isWord(*name, "RECURSIVE")) syntaxError(m_sql);
            // The shapes refused are WITH x AS and WITH x (a, b) AS; the optional column list is
            // one group node and is stepped over. WITH OWNERACCESS OPTION passes, since OPTION
            // stands where AS would be.
            const Node* next = at(i + 2);
            if (next && next->group) next = at(i + 3);
            if (next && isWord(*next, "AS")) syntaxError(m_sql);
        }
    }

    // Takes the sequence and an index rather than the node alone, because the neighbours decide
    // what a word means: a group after it makes it a call, a dot or exclamation mark before it
    // makes it part of a qualified name.
    QString emitToken(const std::vector<Node>& seq, size_t idx) {
        const Node& n = seq[idx];
        if (n.group)
            return n.tok.ws + QLatin1Char('(') + emitSeq(n.kids, false) + n.closeWs + QLatin1Char(')');
        const Tok& t = n.tok;
        switch (t.kind) {
        case Kind::Bracket: {
            QString inner = t.text;
            // SQLite quotes names with double quotes, so one inside the name has to be doubled:
            // [a"b] becomes "a""b".
            inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
            return t.ws + QLatin1Char('"') + inner + QLatin1Char('"');
        }
        case Kind::Str:
        case Kind::DStr:
            // Both quote styles end up as single-quoted literals, because SQLite takes double
            // quotes for names first. "O'Brien" becomes 'O''Brien'.
            return t.ws + sqlText(t.text);
        case Kind::Date:
            return t.ws + numberLiteral(jetDateLiteral(t.text, m_sql));
        case Kind::Word: {
            const bool call = idx + 1 < seq.size() && seq[idx + 1].group;
            const bool qualified = idx > 0 && (isOp(seq[idx - 1], ".") || isOp(seq[idx - 1], "!"));
            // Names that are keywords in SQLite (ISNULL, LEFT, RIGHT) call functions of their own.
            if (call && !qualified) {
                const QString u = t.text.toUpper();
                if (u == QLatin1String("ISNULL") || u == QLatin1String("LEFT") || u == QLatin1String("RIGHT"))
                    return t.ws + QLatin1String("jet_") + t.text.toLower();
            }
            if (!call && !qualified) {
                // Jet's True is -1, not the 1 that SQLite's own TRUE gives, so comparisons with
                // stored yes/no values need the number. A field of such a name keeps it when
                // qualified, as in t.Yes, or in brackets.
                const QString u = t.text.toUpper();
                if (u == QLatin1String("TRUE") || u == QLatin1String("YES"))
                    return t.ws + QLatin1String("-1");
                if (u == QLatin1String("FALSE") || u == QLatin1String("NO")) return t.ws + QLatin1String("0");
            }
            return t.ws + t.text;
        }
        case Kind::Op:
            if (t.text == QLatin1String("!")) return t.ws + QLatin1Char('.');
            return t.ws + t.text;
        default:
            return t.ws + t.text;
        }
    }

    // SELECT-level rewrites on one sequence: DISTINCTROW, TOP n, DELETE *, parenthesised UNION
    // members.
    std::vector<Node> rewriteSelects(const std::vector<Node>& in) {
        // Only this level is rewritten; the contents of a group get the same treatment when
        // emitToken hands them to emitSeq. The input stays unchanged, and indices into it do not
        // fit the returned sequence.
        std::vector<Node> seq;
        seq.reserve(in.size());
        for (size_t i = 0; i < in.size(); ++i) {
            const Node& n = in[i];
            if (isWord(n, "DISTINCTROW")) continue; // rows of one table are distinct anyway
            // DELETE counts only as the first word of the sequence. The jumps of one or three
            // nodes, together with the loop's own ++i, land on FROM.
            if (i == 0 && isWord(n, "DELETE")) {
                seq.push_back(n);
                // DELETE * FROM t and DELETE t.* FROM t name no columns in SQLite.
                if (i + 2 < in.size() && isOp(in[i + 1], "*") && isWord(in[i + 2], "FROM")) {
                    i += 1;
                } else if (i + 4 < in.size() && !in[i + 1].group && isOp(in[i + 2], ".") &&
                           isOp(in[i + 3], "*") && isWord(in[i + 4], "FROM")) {
                    i += 3;
                }
                continue;
            }
            seq.push_back(n);
        }
        // Parenthesised members of a UNION lose their parentheses.
        for (size_t i = 0; i < seq.size(); ++i) {
            Node& n = seq[i];
            if (!n.group || n.kids.empty() || !isWord(firstNonEmpty(n.kids), "SELECT")) continue;
            // The two flags describe where the group stands: before is true when a UNION follows
            // it, after when it follows UNION or ALL. A subquery such as the one in IN (SELECT
            // ...) has neither and keeps its parentheses.
            const bool before = i + 1 < seq.size() && isWord(seq[i + 1], "UNION");
            const bool after = i > 0 && (isWord(seq[i - 1], "UNION") || isWord(seq[i - 1], "ALL"));
            if (!before && !after) continue;
            // A copy, because replaceWithSeq erases the very node n refers to; n must not be used
            // after that call.
            Node member = n;
            // SQLite accepts ORDER BY and LIMIT only after the last member of a compound. (SELECT
            // TOP 3 a FROM t ORDER BY a) UNION ... therefore becomes SELECT * FROM (SELECT a FROM
            // t ORDER BY a LIMIT 3) UNION ..., where the inner TOP is turned into LIMIT later,
            // when the group itself is emitted.
            if (hasTopLevel(member.kids, {"ORDER", "TOP", "LIMIT"})) {
                // A member with its own order or limit stays a subquery.
                member.tok.ws = QString();
                std::vector<Node> wrapped;
                wrapped.push_back(word(n.tok.ws, "SELECT"));
                wrapped.push_back(opTok(QStringLiteral(" "), "*"));
                wrapped.push_back(word(QStringLiteral(" "), "FROM"));
                member.tok.ws = QStringLiteral(" ");
                wrapped.push_back(member);
                replaceWithSeq(seq, i, wrapped);
                // The wrapped member still stands next to its UNION: go on after it, or it would
                // be wrapped again and again.
                i += wrapped.size() - 1;
            } else {
                std::vector<Node> kids = member.kids;
                if (!kids.empty()) kids.front().tok.ws = n.tok.ws;
                // The closing parenthesis parted the member from a UNION written right after it
                // ("...=20)UNION"); without it the two need a blank.
                const size_t next = i + kids.size();
                replaceWithSeq(seq, i, kids);
                if (next < seq.size() && seq[next].tok.ws.isEmpty()) seq[next].tok.ws = QStringLiteral(" ");
            }
        }
        // TOP n becomes LIMIT n at the end of its SELECT.
        for (size_t i = 0; i < seq.size(); ++i) {
            if (!isWord(seq[i], "SELECT")) continue;
            size_t j = i + 1;
            while (j < seq.size() && (isWord(seq[j], "DISTINCT") || isWord(seq[j], "ALL")))
                ++j;
            // Only TOP followed by a literal number is the clause. In SELECT Top, a the next node
            // is a comma, so Top stays a column name. A DISTINCT or ALL in front has been stepped
            // over and stays where it is.
            if (j + 1 >= seq.size() || !isWord(seq[j], "TOP") || seq[j + 1].group ||
                seq[j + 1].tok.kind != Kind::Num)
                continue;
            const QString count = seq[j + 1].tok.text;
            size_t drop = 2;
            if (j + 2 < seq.size() && isWord(seq[j + 2], "PERCENT")) syntaxError(m_sql);
            seq.erase(seq.begin() + j, seq.begin() + j + drop);
            // LIMIT has to go before a semicolon and before the end token. In SELECT TOP 5 a FROM
            // t -- note, the comment belongs to the end token's ws, and a LIMIT placed after it
            // would be swallowed by the comment.
            size_t end = j;
            while (end < seq.size() && !isWord(seq[end], "UNION") && !isOp(seq[end], ";") &&
                   !(seq[end].tok.kind == Kind::Op && !seq[end].group && seq[end].tok.text.isEmpty()))
                ++end;
            std::vector<Node> limit{word(QStringLiteral(" "), "LIMIT"), num(QStringLiteral(" "), count)};
            if (end < seq.size() && isWord(seq[end], "UNION")) {
                // LIMIT inside a compound member needs a subquery around the member.
                Node g;
                g.group = true;
                g.tok.kind = Kind::Op;
                g.tok.ws = QStringLiteral(" ");
                // The member is copied into the group before its nodes are erased, and the blank
                // before its SELECT goes to the new outer SELECT. SELECT TOP 3 a FROM t UNION
                // SELECT b FROM u becomes SELECT * FROM (SELECT a FROM t LIMIT 3) UNION SELECT b
                // FROM u.
                g.kids.assign(seq.begin() + i, seq.begin() + end);
                g.kids.front().tok.ws = QString();
                g.kids.insert(g.kids.end(), limit.begin(), limit.end());
                std::vector<Node> wrapped{word(seq[i].tok.ws, "SELECT"), opTok(QStringLiteral(" "), "*"),
                                          word(QStringLiteral(" "), "FROM"), g};
                seq.erase(seq.begin() + i, seq.begin() + end);
                seq.insert(seq.begin() + i, wrapped.begin(), wrapped.end());
            } else {
                seq.insert(seq.begin() + end, limit.begin(), limit.end());
            }
        }
        return seq;
    }

    // Returns the front node without looking at it, so kids must not be empty; the caller tests
    // that first.
    static const Node& firstNonEmpty(const std::vector<Node>& kids) { return kids.front(); }

    // Looks at this level only. An ORDER or TOP inside a nested group belongs to that subquery and
    // does not count.
    static bool hasTopLevel(const std::vector<Node>& kids, std::initializer_list<const char*> words) {
        for (const Node& k : kids)
            for (const char* w : words)
                if (isWord(k, w)) return true;
        return false;
    }

    // Erases first and inserts afterwards, so repl must not refer into seq. References and
    // iterators into seq are invalid after the call.
    static void replaceWithSeq(std::vector<Node>& seq, size_t i, const std::vector<Node>& repl) {
        seq.erase(seq.begin() + i);
        seq.insert(seq.begin() + i, repl.begin(), repl.end());
    }

    // This and the next two helpers make nodes that had no place in the source text. The blank has
    // to be passed in, since emission puts nothing between tokens but their ws, and without it
    // neighbouring words would run together.
    static Node word(const QString& ws, const char* w) {
        Node n;
        n.tok.kind = Kind::Word;
        n.tok.ws = ws;
        n.tok.text = QLatin1String(w);
        return n;
    }
    static Node opTok(const QString& ws, const char* w) {
        Node n;
        n.tok.kind = Kind::Op;
        n.tok.ws = ws;
        n.tok.text = QLatin1String(w);
        return n;
    }
    static Node num(const QString& ws, const QString& v) {
        Node n;
        n.tok.kind = Kind::Num;
        n.tok.ws = ws;
        n.tok.text = v;
        return n;
    }

    // Writes a sequence as alternating boundaries and segments, where a segment is the longest run
    // of nodes without a boundary, given as begin and one past its end. Boundaries go out by
    // emitToken. A segment is first offered to emitPrefixLike, which also consumes the LIKE and
    // its pattern, hence the step to end + 2.
    QString emitSeq(const std::vector<Node>& input, bool /*topLevel*/) {
        const std::vector<Node> seq = rewriteSelects(input);
        QString out;
        size_t i = 0;
        while (i < seq.size()) {
            if (isBoundary(seq[i])) {
                out += emitToken(seq, i);
                ++i;
                continue;
            }
            size_t end = i;
            while (end < seq.size() && !isBoundary(seq[end]))
                ++end;
            const QString ranged = emitPrefixLike(seq, i, end);
            if (!ranged.isEmpty()) {
                out += ranged;
                i = end + 2;
                continue;
            }
            out += emitSegment(seq, i, end);
            i = end;
        }
        return out;
    }

    // Our LIKE is a function of its own, which the engine never turns into a seek. A column
    // compared with letters and a trailing star gets the span of the German order its matches lie
    // in beside the LIKE, so that an index on the column serves it; the LIKE still decides. The
    // span passes every value the LIKE passes: Null gives Null both ways; a text matched lies in
    // it (likePrefixSpan); a blob, which the LIKE reads as text and the order puts after every
    // text, has a span of its own; a number's text is digits with a sign, or Inf for an infinite
    // real (SQLite reads a NaN as Null), so no letters match it but a beginning of "Inf", which
    // gets no span. The LIKE and its column only move into parentheses where they were already
    // an operand of their own: after WHERE, AND (not a BETWEEN's), OR, NOT and before AND, OR
    // or the end of the clause. "" where this does not apply.
    QString emitPrefixLike(const std::vector<Node>& seq, size_t begin, size_t end) {
        // The segment has to be followed directly by LIKE. In a NOT LIKE 'x*' it is followed by
        // NOT, so the negated form gets no span.
        if (end + 1 >= seq.size() || !isWord(seq[end], "LIKE")) return QString();
        const Node& pattern = seq[end + 1];
        if (pattern.group || (pattern.tok.kind != Kind::Str && pattern.tok.kind != Kind::DStr))
            return QString();
        // The column text is repeated in the result, so it must be a plain reference: a ? written
        // several times would become several parameters. An ESCAPE after the pattern makes
        // standsAlone fail, which keeps that form out as well.
        if (!isColumnReference(seq, begin, end) || !standsAlone(seq, begin, end + 2)) return QString();
        QString lower, upper;
        if (!text::likePrefixSpan(pattern.tok.text, lower, upper)) return QString();
        if (jetLike(QStringLiteral("Inf"), pattern.tok.text)) return QString();
        QString column;
        for (size_t k = begin; k < end; ++k)
            column += emitToken(seq, k);
        // The blanks before the column go in front of the new parenthesis instead, so the column
        // can be repeated without them.
        column = column.trimmed();
        // The arg overload with several strings fills all places in one pass. A pattern that
        // itself contains %2 is therefore left alone; chained single calls would replace it.
        return seq[begin].tok.ws +
               QStringLiteral(
                   "(%1%2%3 AND (%1 >= %4 COLLATE GERMAN AND %1 < %5 COLLATE GERMAN OR %1 >= X''))")
                   .arg(column, emitToken(seq, end), emitToken(seq, end + 1), sqlText(lower), sqlText(upper));
    }

    // A plain column: name, table.name or schema.table.name, each plain or in brackets.
    static bool isColumnReference(const std::vector<Node>& seq, size_t begin, size_t end) {
        // Names and separators alternate, so only 1, 3 or 5 nodes fit. A call such as f(x) has two
        // and is turned down here.
        const size_t n = end - begin;
        if (n != 1 && n != 3 && n != 5) return false;
        for (size_t k = begin; k < end; ++k) {
            const Node& node = seq[k];
            if (node.group) return false;
            if ((k - begin) % 2 == 1) {
                if (!isOp(node, ".") && !isOp(node, "!")) return false;
            } else if (node.tok.kind == Kind::Word) {
                // As plain words these are values; emitToken writes TRUE as -1, for example. A
                // column of such a name can still be meant by putting it in brackets.
                for (const char* constant : {"TRUE", "FALSE", "YES", "NO", "NULL"})
                    if (isWord(node, constant)) return false;
            } else if (node.tok.kind != Kind::Bracket) {
                return false;
            }
        }
        return true;
    }

    // True when the operand from begin to end binds to nothing around it more tightly than AND.
    static bool standsAlone(const std::vector<Node>& seq, size_t begin, size_t end) {
        // end is the node after the pattern, and being past the sequence counts as closed. In
        // IIf(a LIKE 'b*', 1, 0) a comma follows, so the condition is left as it is.
        if (end < seq.size()) {
            const Node& after = seq[end];
            const bool closes = isWord(after, "AND") || isWord(after, "OR") || isWord(after, "ORDER") ||
                                isWord(after, "GROUP") || isWord(after, "HAVING") || isWord(after, "UNION") ||
                                isOp(after, ";") ||
                                (!after.group && after.tok.kind == Kind::Op && after.tok.text.isEmpty());
            if (!closes) return false;
        }
        size_t start = begin;
        while (start > 0 && isWord(seq[start - 1], "NOT"))
            --start;
        // The operand, with any NOTs before it, opens its sequence: the start of a parenthesised
        // group or of a bare condition.
        if (start == 0) return true;
        const Node& before = seq[start - 1];
        if (isWord(before, "WHERE") || isWord(before, "OR") || isWord(before, "HAVING")) return true;
        if (!isWord(before, "AND")) return false;
        // An AND that closes a BETWEEN takes the operand into the BETWEEN.
        int openBetweens = 0;
        // Pairs each earlier BETWEEN with the next AND; the AND right before the operand is not
        // counted. In x BETWEEN 1 AND 5 AND a LIKE 'b*' the first AND closes the BETWEEN and the
        // result is true. In x BETWEEN 1 AND a LIKE 'b*' it is still open at the end, so the
        // result is false.
        for (size_t k = 0; k + 1 < start; ++k) {
            if (isWord(seq[k], "BETWEEN"))
                ++openBetweens;
            else if (isWord(seq[k], "AND") && openBetweens > 0)
                --openBetweens;
        }
        return openBetweens == 0;
    }

    // A segment without special operators is written token by token, which keeps its layout. One
    // with them is parsed and written with function calls and explicit parentheses.
    QString emitSegment(const std::vector<Node>& seq, size_t begin, size_t end) {
        bool special = false;
        for (size_t k = begin; k < end; ++k)
            if (isSpecialOp(seq[k])) special = true;
        if (special) {
            size_t pos = begin;
            std::unique_ptr<Expr> e;
            // Starts anew for each segment. Groups inside an operand are parsed only when emitExpr
            // writes them, after this parse has finished, so the resets do not disturb each other.
            m_terms = 0;
            try {
                e = parseConcat(seq, pos, end);
            } catch (const DaoError& err) {
                // Going over a limit has to reach the caller, while other parse errors only drop
                // the tree, and the segment is then written token by token. The name before :: is
                // looked up without regard to variables, so err::TooComplex is still the constant
                // although the exception is also called err.
                if (err.number() == err::TooComplex) throw;
                e.reset();
            }
            if (e && pos == end) return seq[begin].tok.ws + emitExpr(seq, *e);
        }
        QString out;
        for (size_t k = begin; k < end; ++k)
            out += emitToken(seq, k);
        // A text literal compared with something compares as the text columns do.
        const bool lonelyText = end == begin + 1 && !seq[begin].group &&
                                (seq[begin].tok.kind == Kind::Str || seq[begin].tok.kind == Kind::DStr);
        const bool compared =
            (begin > 0 && isComparison(seq[begin - 1])) || (end < seq.size() && isComparison(seq[end]));
        if (lonelyText && compared) out += QLatin1String(" COLLATE GERMAN");
        return out;
    }

    // A primary holds no text, only a range of nodes in the sequence that was parsed, so emitExpr
    // must be given that same sequence. A unary expression uses left alone.
    struct Expr {
        enum Type { Primary, Unary, Binary } type = Primary;
        QString op;
        size_t begin = 0, end = 0; // node range of a primary
        std::unique_ptr<Expr> left, right;
    };

    [[noreturn]] void fail() { syntaxError(m_sql); }

    static constexpr int kMaxTerms = 1000;
    int m_terms = 0; // operators of the expression being parsed

    // All binary operators are built here, so the count covers the whole segment: 1000 pass and
    // the next one throws. Chains lean to the left, so a & b & c deepens the tree by one level per
    // operator.
    std::unique_ptr<Expr> binary(const QString& op, std::unique_ptr<Expr> l, std::unique_ptr<Expr> r) {
        // The tree is walked recursively; the engine refuses deeper expressions anyway.
        if (++m_terms > kMaxTerms) throw DaoError(err::TooComplex);
        auto e = std::make_unique<Expr>();
        e->type = Expr::Binary;
        e->op = op;
        e->left = std::move(l);
        e->right = std::move(r);
        return e;
    }

    // MOD reaches the parser as a word and the others as operator tokens; this hides the
    // difference. The bound is checked first, so pos may equal end.
    bool peekOp(const std::vector<Node>& s, size_t pos, size_t end, const char* op) {
        if (pos >= end) return false;
        if (QLatin1String(op) == QLatin1String("MOD")) return isWord(s[pos], "MOD");
        return isOp(s[pos], op);
    }

    // The lowest rank, and the entry to the parse. Each function calls the next tighter one for
    // its operands: &, then + and -, MOD, \, * and /, signs, ^. a & b + 1 becomes jet_concat(a, (b
    // + 1)), and 10 - 7 MOD 4 becomes (10 - jet_mod(7, 4)).
    std::unique_ptr<Expr> parseConcat(const std::vector<Node>& s, size_t& pos, size_t end) {
        auto l = parseAdd(s, pos, end);
        while (peekOp(s, pos, end, "&")) {
            ++pos;
            l = binary(QStringLiteral("&"), std::move(l), parseAdd(s, pos, end));
        }
        return l;
    }
    std::unique_ptr<Expr> parseAdd(const std::vector<Node>& s, size_t& pos, size_t end) {
        auto l = parseMod(s, pos, end);
        while (peekOp(s, pos, end, "+") || peekOp(s, pos, end, "-")) {
            const QString op = s[pos++].tok.text;
            l = binary(op, std::move(l), parseMod(s, pos, end));
        }
        return l;
    }
    std::unique_ptr<Expr> parseMod(const std::vector<Node>& s, size_t& pos, size_t end) {
        auto l = parseIDiv(s, pos, end);
        while (peekOp(s, pos, end, "MOD")) {
            ++pos;
            l = binary(QStringLiteral("MOD"), std::move(l), parseIDiv(s, pos, end));
        }
        return l;
    }
    std::unique_ptr<Expr> parseIDiv(const std::vector<Node>& s, size_t& pos, size_t end) {
        auto l = parseMul(s, pos, end);
        while (peekOp(s, pos, end, "\\")) {
            ++pos;
            l = binary(QStringLiteral("\\"), std::move(l), parseMul(s, pos, end));
        }
        return l;
    }
    std::unique_ptr<Expr> parseMul(const std::vector<Node>& s, size_t& pos, size_t end) {
        auto l = parseUnary(s, pos, end);
        while (peekOp(s, pos, end, "*") || peekOp(s, pos, end, "/")) {
            const QString op = s[pos++].tok.text;
            l = binary(op, std::move(l), parseUnary(s, pos, end));
        }
        return l;
    }
    // A sign binds more loosely than ^, so -2 ^ 2 becomes (-jet_pow(2, 2)). Signs recurse without
    // going through binary(), so they have a limit of their own: 100 in a row pass.
    std::unique_ptr<Expr> parseUnary(const std::vector<Node>& s, size_t& pos, size_t end, int signs = 0) {
        if (peekOp(s, pos, end, "-") || peekOp(s, pos, end, "+")) {
            if (signs >= kMaxNesting) throw DaoError(err::TooComplex);
            auto e = std::make_unique<Expr>();
            e->type = Expr::Unary;
            e->op = s[pos++].tok.text;
            e->left = parseUnary(s, pos, end, signs + 1);
            return e;
        }
        return parsePow(s, pos, end);
    }
    // Groups from the left like the other levels: 2 ^ 3 ^ 2 is jet_pow(jet_pow(2, 3), 2).
    std::unique_ptr<Expr> parsePow(const std::vector<Node>& s, size_t& pos, size_t end) {
        auto l = parsePrimary(s, pos, end);
        while (peekOp(s, pos, end, "^")) {
            ++pos;
            l = binary(QStringLiteral("^"), std::move(l), parsePrimary(s, pos, end));
        }
        return l;
    }
    // Takes every node up to the next arithmetic operator, so t.a or f(x) is one operand of
    // several nodes. An empty range means an operand is missing, and the error sends emitSegment
    // back to writing plain tokens.
    std::unique_ptr<Expr> parsePrimary(const std::vector<Node>& s, size_t& pos, size_t end) {
        const size_t start = pos;
        while (pos < end && !isArithmeticOp(s[pos]))
            ++pos;
        if (pos == start) fail();
        auto e = std::make_unique<Expr>();
        e->begin = start;
        e->end = pos;
        return e;
    }

    QString emitExpr(const std::vector<Node>& s, const Expr& e) {
        switch (e.type) {
        case Expr::Primary: {
            QString out;
            for (size_t k = e.begin; k < e.end; ++k) {
                QString t = emitToken(s, k);
                // Only the blanks around the first token go, since the operators and calls bring
                // their own spacing; those between the nodes of an operand stay.
                if (k == e.begin) t = t.trimmed();
                out += t;
            }
            return out;
        }
        case Expr::Unary:
            // The parentheses keep two signs apart: - -3 becomes (-(-3)), where a bare -- would
            // start a comment.
            return QLatin1Char('(') + e.op + emitExpr(s, *e.left) + QLatin1Char(')');
        case Expr::Binary: {
            const QString l = emitExpr(s, *e.left);
            const QString r = emitExpr(s, *e.right);
            // Both operands are filled in by one arg call, so a text such as '%2' inside l is not
            // taken for the second place.
            if (e.op == QLatin1String("&")) return QStringLiteral("jet_concat(%1, %2)").arg(l, r);
            if (e.op == QLatin1String("MOD")) return QStringLiteral("jet_mod(%1, %2)").arg(l, r);
            if (e.op == QLatin1String("\\")) return QStringLiteral("jet_idiv(%1, %2)").arg(l, r);
            if (e.op == QLatin1String("^")) return QStringLiteral("jet_pow(%1, %2)").arg(l, r);
            return QStringLiteral("(%1 %2 %3)").arg(l, e.op, r);
        }
        }
        return QString();
    }
};

} // namespace

// Every call has its own Translator, so no count or text carries over between statements. On a
// DaoError the caller gets no partial translation.
QString translateJetSql(const QString& jetSql) {
    return Translator(jetSql).run();
}

} // namespace kivra::dao
