/*
 * Checks how a pattern or a label is turned into a "label (patterns)|patterns" filter string, and
 * what other input yields.
 */
#include "common/comOpenDocument.h"

#include <gtest/gtest.h>

using namespace kivra;

TEST(FileFilter, PatternOrLabelGivesTheFilterAndUnknownKindsFallBack) {
    // "*.htt" belongs to two labels, and the pattern alone gives "Berichtvorlagen". "*.DOC" keeps
    // its case in label and pattern. "Bilder" offers no pattern, so it falls back to all files.
    const struct {
        const char* kind;
        const char* filter;
    } cases[] = {
        {"*.htt", "Berichtvorlagen (*.htt)|*.htt"},
        {"Berichtvorlagen", "Berichtvorlagen (*.htt)|*.htt"},
        {"HTML-Vorlagen", "HTML-Vorlagen (*.htt)|*.htt"},
        {"*.htm", "HTML-Dokumente (*.htm;*.html)|*.htm;*.html"},
        {"*.log", "Log-Dateien (*.log)|*.log"},
        {"*.*", "Alle Dateien (*.*)|*.*"},
        {"*.jpg", "JPG-Dateien (*.jpg)|*.jpg"},
        {"*.DOC", "DOC-Dateien (*.DOC)|*.DOC"},
        {"Bilder", "Alle Dateien (*.*)|*.*"},
        {"", "Alle Dateien (*.*)|*.*"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getFileFilter(QString::fromUtf8(c.kind)), QString::fromUtf8(c.filter)) << c.kind;
}
