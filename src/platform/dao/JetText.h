#pragma once

// Text rules of the engine on raw UTF-8, for the collation and LIKE registered on every
// connection (the QString forms are in JetSql.h).

#include <QString>
#include <string>
#include <vector>

namespace kivra::dao::text {

// Case-insensitive German order of two UTF-8 texts; see compareGerman.
int compareGermanUtf8(const unsigned char* a, int na, const unsigned char* b, int nb);

// The case-folded code point, as LIKE compares letters.
char32_t foldChar(char32_t c);

// For a seek over a column in the German order by a LIKE prefix: true when the first code points
// of text fold to foldedPrefix (as LIKE 'prefix*' compares), and true when the primary letters of
// text begin with those of prefix. Every text LIKE 'prefix*' matches sorts at or after prefix and
// begins with its primary letters, so those texts stand together in the order, provided every
// character of the prefix weighs as all the characters that fold like it (sortsLikeItsFold).
bool startsWithFolded(const unsigned char* text, int n, const std::u32string& foldedPrefix);
bool primaryStartsWith(const unsigned char* text, int n, const unsigned char* prefix, int np);
bool sortsLikeItsFold(char32_t c);

// For a Jet LIKE pattern of letters and one trailing star: the span [lower, upper) of the German
// order that holds every text the pattern matches. Such a text begins with characters that fold
// like the prefix's and so weigh as they do; it sorts at or after the prefix, and its primary
// letters begin with the prefix's, which sort below those letters with the last one that is not
// a z raised by one. False for any other pattern, for letters whose weight is no plain a to z or
// that fold apart from their weight, and for a prefix of z's alone (no text bounds it).
bool likePrefixSpan(const QString& pattern, QString& lower, QString& upper);

// Decodes UTF-8 into code points (invalid bytes become U+FFFD).
void decodeUtf8(const unsigned char* s, int n, std::u32string& out);

// A compiled Jet LIKE pattern.
class LikePattern {
public:
    explicit LikePattern(const unsigned char* pattern, int n);
    bool matches(const unsigned char* text, int n) const;

private:
    struct Item {
        enum Kind { Literal, AnyChar, Digit, Star, Set } kind;
        char32_t ch = 0;
        bool negated = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;
    };
    bool matchItem(const Item& it, char32_t c) const;
    std::vector<Item> m_items;
    // A pattern of literals followed by one trailing star is tested as a prefix.
    bool m_prefixOnly = false;
    std::u32string m_prefix;
};

} // namespace kivra::dao::text
