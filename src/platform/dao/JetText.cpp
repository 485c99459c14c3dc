/*
 * Compares and matches UTF-8 text under two different rules. Ordering turns characters into
 * weights: weightOf supplies them, Walker hands them out one primary letter at a time, and
 * compareGermanUtf8 and primaryStartsWith consume that stream. LIKE compares case-folded code
 * points instead, so accents and ß stay distinct there; a LikePattern is compiled once and can
 * then test many texts. sortsLikeItsFold and likePrefixSpan connect the two, telling when a LIKE
 * prefix may be looked up in the sorted order.
 */
#include "platform/dao/JetText.h"
#include "platform/dao/JetSql.h"

#include <QChar>
#include <QHash>
#include <QSet>
#include <array>

namespace kivra::dao::text {

namespace {

// Sort weights of one character: up to two primary letters (umlauts count as their base letter,
// ß as "ss") and a secondary weight that puts accented letters after the plain one.
struct Weight {
    char32_t p1 = 0;
    // 0 when the character gives a single letter; Walker takes that as nothing pending.
    char32_t p2 = 0;
    quint8 secondary = 0;
};

constexpr char32_t kTableEnd = 0x250;

// The caller passes accent in as 0, since it is written only while it is 0. For ä the
// decomposition is a plus U+0308, giving the accent 1 + 8 = 9 and the base a; ǖ goes through ü to
// u and keeps the mark split off first, U+0304, as 5.
char32_t baseLetter(char32_t c, quint8& accent) {
    // Follow canonical decompositions to the base letter; the first mark names the accent.
    QString s = QString::fromUcs4(&c, 1);
    for (int guard = 0; guard < 4; ++guard) {
        const QChar ch = s.at(0);
        if (ch.decompositionTag() != QChar::Canonical) break;
        const QString d = ch.decomposition();
        if (d.size() < 2) break;
        // The added 1 keeps U+0300 from giving 0, which stands for no accent; the modulo keeps the
        // result at 200 or less, within a quint8.
        if (accent == 0) accent = static_cast<quint8>(1 + (d.at(1).unicode() - 0x300) % 200);
        s = d.left(1);
    }
    return s.at(0).unicode();
}

const std::array<Weight, kTableEnd>& weights() {
    static const std::array<Weight, kTableEnd> table = [] {
        std::array<Weight, kTableEnd> t{};
        for (char32_t c = 0; c < kTableEnd; ++c) {
            Weight w;
            const char32_t lower = QChar::toCaseFolded(c);
            if (lower < 0x80) {
                w.p1 = lower;
            } else {
                quint8 accent = 0;
                w.p1 = QChar::toCaseFolded(baseLetter(lower, accent));
                w.secondary = accent;
            }
            t[c] = w;
        }
        // These letters have no canonical decomposition, so the loop leaves them as primaries of
        // their own, beyond z. The overrides must run after it.
        auto special = [&](char32_t upper, char32_t lower, char32_t p1, char32_t p2, quint8 sec) {
            for (char32_t c : {upper, lower})
                t[c] = Weight{p1, p2, sec};
        };
        special(0xDF, 0xDF, 's', 's', 1);   // ß
        special(0xC6, 0xE6, 'a', 'e', 1);   // æ
        special(0x152, 0x153, 'o', 'e', 1); // œ
        // 220 lies above the 200 that baseLetter can reach, so ø sorts after ö when the rest is
        // equal.
        special(0xD8, 0xF8, 'o', 0, 220);   // ø
        special(0x110, 0x111, 'd', 0, 220); // đ
        special(0xD0, 0xF0, 'd', 0, 221);   // ð
        special(0x141, 0x142, 'l', 0, 220); // ł
        special(0xDE, 0xFE, 't', 'h', 1);   // þ
        special(0x131, 0x131, 'i', 0, 220); // ı
        return t;
    }();
    return table;
}

Weight weightOf(char32_t c) {
    if (c < kTableEnd) return weights()[c];
    // Capital ß lies past the table. It needs the weight of ß, to which it folds, or the two would
    // sort apart.
    if (c == 0x1E9E) return Weight{'s', 's', 1};
    return Weight{QChar::toCaseFolded(c), 0, 0};
}

// Needs p < end and consumes at least one byte, so loops over it end. C3 A4 gives (3 << 6) | 0x24
// = 0xE4, ä.
char32_t decodeOne(const unsigned char*& p, const unsigned char* end) {
    const unsigned char c = *p++;
    if (c < 0x80) return c;
    int extra = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return 0xFFFD;
    }
    for (int i = 0; i < extra; ++i) {
        // The offending byte stays unread and starts the next character: C3 41 gives U+FFFD, then
        // A.
        if (p >= end || (*p & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (*p++ & 0x3F);
    }
    return cp;
}

// Walks a UTF-8 text as primary letters (an expansion such as ß gives two), each with the
// secondary weight of the character it came from.
class Walker {
public:
    // Borrows the bytes, which must outlive the walker.
    Walker(const unsigned char* p, const unsigned char* end) : m_p(p), m_end(end) {}
    bool next(char32_t& primary, quint8& secondary) {
        if (m_pending) {
            primary = m_pending;
            secondary = m_pendingSecondary;
            m_pending = 0;
            return true;
        }
        if (m_p >= m_end) return false;
        const Weight w = weightOf(decodeOne(m_p, m_end));
        primary = w.p1;
        secondary = w.secondary;
        // For ß the first call returns s and leaves the second s here for the next call; both
        // carry the secondary weight 1.
        m_pending = w.p2;
        m_pendingSecondary = w.secondary;
        return true;
    }

private:
    const unsigned char* m_p;
    const unsigned char* m_end;
    char32_t m_pending = 0;
    quint8 m_pendingSecondary = 0;
};

const std::array<unsigned char, 128>& asciiLower() {
    static const std::array<unsigned char, 128> t = [] {
        std::array<unsigned char, 128> a{};
        for (int i = 0; i < 128; ++i)
            a[i] = static_cast<unsigned char>((i >= 'A' && i <= 'Z') ? i + 32 : i);
        return a;
    }();
    return t;
}

} // namespace

// Lengths are in bytes. "Muller" sorts before "Müller" by the accent alone, but "Müllea" sorts
// before "Muller" because a primary letter differs.
int compareGermanUtf8(const unsigned char* a, int na, const unsigned char* b, int nb) {
    // Most names are plain ASCII: compare folded bytes until the first byte that is not.
    const auto& lower = asciiLower();
    const int n = na < nb ? na : nb;
    int i = 0;
    for (; i < n; ++i) {
        const unsigned ca = a[i];
        const unsigned cb = b[i];
        // Everything before i is ASCII in both texts, so the walkers can start here on a character
        // boundary, and no accent has been skipped.
        if ((ca | cb) & 0x80) break;
        if (ca != cb) {
            const unsigned la = lower[ca];
            const unsigned lb = lower[cb];
            if (la != lb) return la < lb ? -1 : 1;
        }
    }
    if (i == n) {
        // One is a prefix of the other; the rest of the longer one still counts.
        if (na == nb) return 0;
        return na < nb ? -1 : 1;
    }
    // Primary letters decide; the first differing accent decides between equal letters.
    Walker wa(a + i, a + na), wb(b + i, b + nb);
    int secondary = 0;
    for (;;) {
        char32_t pa, pb;
        quint8 sa, sb;
        const bool ha = wa.next(pa, sa);
        const bool hb = wb.next(pb, sb);
        // Length outranks a remembered accent: "Mü" sorts before "Mull".
        if (!ha || !hb) {
            if (ha) return 1;
            if (hb) return -1;
            return secondary;
        }
        if (pa != pb) return pa < pb ? -1 : 1;
        if (secondary == 0 && sa != sb) secondary = sa < sb ? -1 : 1;
    }
}

// Unlike weightOf this keeps accents and does not expand ß: Ä becomes ä, not a.
char32_t foldChar(char32_t c) {
    if (c < 0x80) return asciiLower()[c];
    return QChar::toCaseFolded(c);
}

bool startsWithFolded(const unsigned char* text, int n, const std::u32string& foldedPrefix) {
    const unsigned char* p = text;
    const unsigned char* end = text + n;
    for (char32_t want : foldedPrefix) {
        if (p >= end) return false;
        if (foldChar(decodeOne(p, end)) != want) return false;
    }
    return true;
}

// Weaker than startsWithFolded: "Straße" passes for the prefix "Stras", since ß supplies the s,
// though LIKE 'Stras*' does not match it.
bool primaryStartsWith(const unsigned char* text, int n, const unsigned char* prefix, int np) {
    Walker wt(text, text + n), wp(prefix, prefix + np);
    char32_t pt, pp;
    quint8 st, sp;
    while (wp.next(pp, sp)) {
        if (!wt.next(pt, st) || pt != pp) return false;
    }
    return true;
}

// Å as U+212B folds to å but has the primary 0xE5, while å weighs as a with an accent, so å is
// reported as odd. Code points from 0x10000 on need no check, as weightOf gives them their fold as
// weight.
bool sortsLikeItsFold(char32_t c) {
    // A few signs (the Kelvin and Angstrom signs) fold onto a letter yet weigh as themselves.
    static const QSet<char32_t> odd = [] {
        QHash<char32_t, quint64> byFold;
        QSet<char32_t> out;
        for (char32_t x = 0; x < 0x10000; ++x) {
            if (x >= 0xD800 && x < 0xE000) continue;
            const Weight w = weightOf(x);
            // The three weights occupy separate bits, so equal packed values mean equal weights.
            const quint64 packed = (quint64(w.p1) << 40) | (quint64(w.p2) << 8) | w.secondary;
            const char32_t f = foldChar(x);
            const auto it = byFold.constFind(f);
            if (it == byFold.constEnd())
                byFold.insert(f, packed);
            else if (it.value() != packed)
                out.insert(f);
        }
        return out;
    }();
    return !odd.contains(foldChar(c));
}

// "Mü*" gives the primaries "mu" and so the span from "Mü" up to "mv". The span can hold texts
// that do not match, so LIKE must still be tested. The outputs are set only on success.
bool likePrefixSpan(const QString& pattern, QString& lower, QString& upper) {
    const QList<uint> points = pattern.toUcs4();
    if (points.size() < 2 || points.back() != U'*') return false;
    std::string primaries;
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        const char32_t c = points[i];
        if (!QChar::isLetter(c) || !sortsLikeItsFold(c)) return false;
        const Weight w = weightOf(c);
        for (const char32_t p : {w.p1, w.p2}) {
            if (p == 0) continue;
            if (p < U'a' || p > U'z') return false;
            primaries.push_back(static_cast<char>(p));
        }
    }
    // A z has no following letter to raise it to, so the raise moves left: "Fizz*" ends at "fj".
    while (!primaries.empty() && primaries.back() == 'z')
        primaries.pop_back();
    if (primaries.empty()) return false;
    ++primaries.back();
    lower = pattern.left(pattern.size() - 1);
    upper = QString::fromLatin1(primaries);
    return true;
}

void decodeUtf8(const unsigned char* s, int n, std::u32string& out) {
    out.clear();
    const unsigned char* p = s;
    const unsigned char* end = s + n;
    while (p < end)
        out.push_back(decodeOne(p, end));
}

LikePattern::LikePattern(const unsigned char* pattern, int n) {
    std::u32string p;
    decodeUtf8(pattern, n, p);
    for (size_t i = 0; i < p.size(); ++i) {
        const char32_t c = p[i];
        Item it{Item::Literal, 0, false, {}};
        if (c == U'*') {
            // Merging neighbouring stars lets "ab**" still qualify as a plain prefix.
            if (!m_items.empty() && m_items.back().kind == Item::Star) continue;
            it.kind = Item::Star;
        } else if (c == U'?') {
            it.kind = Item::AnyChar;
        } else if (c == U'#') {
            it.kind = Item::Digit;
        } else if (c == U'[') {
            // The first ] closes the set, so "[]" has no ranges and matches no character, while
            // "[!]" matches any one.
            const size_t close = p.find(U']', i + 1);
            if (close == std::u32string::npos) {
                it.ch = foldChar(c); // an unclosed bracket stands for itself
            } else {
                size_t j = i + 1;
                it.kind = Item::Set;
                if (j < close && p[j] == U'!') {
                    it.negated = true;
                    ++j;
                }
                while (j < close) {
                    char32_t from = foldChar(p[j]);
                    char32_t to = from;
                    // A hyphen makes a range only with a character on both sides inside the
                    // brackets; in "[a-]" it stands for itself.
                    if (j + 2 < close && p[j + 1] == U'-') {
                        to = foldChar(p[j + 2]);
                        j += 3;
                    } else {
                        ++j;
                    }
                    it.ranges.emplace_back(from, to);
                }
                i = close;
            }
        } else {
            it.ch = foldChar(c);
        }
        m_items.push_back(std::move(it));
    }
    // A lone star qualifies too, with an empty prefix that every text passes.
    m_prefixOnly = !m_items.empty() && m_items.back().kind == Item::Star;
    for (size_t k = 0; m_prefixOnly && k + 1 < m_items.size(); ++k) {
        if (m_items[k].kind != Item::Literal)
            m_prefixOnly = false;
        else
            m_prefix.push_back(m_items[k].ch);
    }
}

bool LikePattern::matchItem(const Item& it, char32_t c) const {
    switch (it.kind) {
    case Item::Literal:
        return foldChar(c) == it.ch;
    case Item::AnyChar:
        return true;
    case Item::Digit:
        return c >= U'0' && c <= U'9';
    case Item::Set: {
        const char32_t f = foldChar(c);
        bool in = false;
        for (const auto& r : it.ranges) {
            // Ranges go by folded code point, not by sort weight, so [a-c] does not take ä.
            if (f >= r.first && f <= r.second) {
                in = true;
                break;
            }
        }
        return in != it.negated;
    }
    // matches handles stars before it calls this, so the case just completes the switch.
    case Item::Star:
        return true;
    }
    return false;
}

bool LikePattern::matches(const unsigned char* text, int n) const {
    if (m_prefixOnly) {
        const unsigned char* p = text;
        const unsigned char* end = text + n;
        for (char32_t want : m_prefix) {
            if (p >= end) return false;
            if (foldChar(decodeOne(p, end)) != want) return false;
        }
        return true;
    }
    // Kept per thread so that repeated calls reuse its storage.
    thread_local std::u32string s;
    decodeUtf8(text, n, s);
    // Classic wildcard matching with one back-tracking point at the last star.
    size_t ti = 0, pi = 0;
    size_t starP = std::string::npos, starT = 0;
    while (ti < s.size()) {
        if (pi < m_items.size() && m_items[pi].kind == Item::Star) {
            starP = pi++;
            starT = ti;
        } else if (pi < m_items.size() && matchItem(m_items[pi], s[ti])) {
            ++pi;
            ++ti;
        } else if (starP != std::string::npos) {
            // The last star takes one more character and the items after it are tried again. With
            // "*ab" on "aab", the first try fails at the second a, then the star takes one a and
            // the rest fits.
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    // The text is used up: stars may match nothing, but any other item left needs a character. An
    // empty pattern thus matches only empty text.
    while (pi < m_items.size() && m_items[pi].kind == Item::Star)
        ++pi;
    return pi == m_items.size();
}

} // namespace kivra::dao::text

namespace kivra::dao {

int compareGerman(const QString& a, const QString& b) {
    const QByteArray ua = a.toUtf8();
    const QByteArray ub = b.toUtf8();
    return text::compareGermanUtf8(reinterpret_cast<const unsigned char*>(ua.constData()), ua.size(),
                                   reinterpret_cast<const unsigned char*>(ub.constData()), ub.size());
}

// Compiles the pattern on each call; to test many texts, keep one LikePattern instead.
bool jetLike(const QString& value, const QString& pattern) {
    const QByteArray up = pattern.toUtf8();
    const QByteArray ut = value.toUtf8();
    const text::LikePattern p(reinterpret_cast<const unsigned char*>(up.constData()), up.size());
    return p.matches(reinterpret_cast<const unsigned char*>(ut.constData()), ut.size());
}

} // namespace kivra::dao
