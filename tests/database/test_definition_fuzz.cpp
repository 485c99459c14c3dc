// Mutated definition sources: the reader answers every one, whole or with its faults listed,
// within a bound and without throwing. The corpus is tests/database/fuzz/definition.txt.

#include "database/comDefinitionSource.h"
#include "support/FuzzSupport.h"

#include <gtest/gtest.h>

using namespace kivra;
using namespace std::chrono_literals;

// Builds mutated texts from the corpus and the word list and parses them one after another; the
// random texts leave no exact result to expect, so the checks are that nothing is thrown, that a
// round ends in time, and that enough texts still read without a fault.
TEST(DefinitionSource, MutatedSourcesAllAnswer) {
    const QStringList corpus =
        test::readCorpus(QStringLiteral(KIVRA_SOURCE_DIR "/tests/database/fuzz/definition.txt"), true);
    // Stops here on a corpus that is missing or has shrunk, before a mutator is built on it.
    ASSERT_GE(corpus.size(), 3);
    // Several pieces sit on the reader's limits: sizes 300 and 0 fall outside 1 to 255, 31.02. and
    // 25:61 do not exist, and the twenty-digit number overflows 64 bits.
    const QStringList words = {"table ",
                               "rows ",
                               "UpdateDefinition",
                               " | ",
                               "\"",
                               "\"\"",
                               " text 300",
                               " text 0",
                               " indexed",
                               " nonempty",
                               " default ",
                               "\n    ",
                               "\n",
                               "Ja",
                               "Nein",
                               "12.03.2005",
                               "31.02.2005 25:61",
                               "#",
                               "\r\n",
                               "_def",
                               "Update: ",
                               "SetKey: ",
                               "UpdateKey: ",
                               "2.x",
                               "99999999999999999999",
                               "-",
                               " long",
                               " yesno",
                               "__"};
    test::Mutator mutate(15883, corpus, words);
    test::Watchdog watchdog(2s);
    int whole = 0;
    for (int n = 0; n < 4000; ++n) {
        const QString text = mutate.next();
        watchdog.run(text, [&] {
            // A fresh list per round, so that its being empty speaks for this text alone.
            QStringList errors;
            EXPECT_NO_THROW(parseDefinitionSource(text, QStringLiteral("fuzz"), errors))
                << text.toStdString();
            if (errors.isEmpty()) ++whole;
        });
    }
    // Not a vacuous run: some mutations still read whole.
    EXPECT_GT(whole, 100);
}
