// Mutated statements of the program's own kinds: the translator and the engine answer every
// one, with a result or a DaoError, within a bound. The corpus is tests/dao/fuzz/jetsql.txt.

#include "support/DbFixture.h"

#include "platform/dao/JetSql.h"
#include "support/FuzzSupport.h"

using namespace kivra;
using namespace std::chrono_literals;
using kivra::test::DaoTest;

namespace {

const QStringList kSqlWords = {
    "SELECT ",
    " FROM PERSONEN",
    " UNION ",
    " UNION ALL ",
    "(",
    ")",
    "(SELECT ",
    "TOP 1 ",
    " ORDER BY 1",
    " WHERE ",
    "[",
    "]",
    "#",
    "#1/2/2003#",
    "'",
    "\"",
    " & ",
    " Mod ",
    " \\ ",
    " ^ ",
    "DISTINCTROW ",
    " LIMIT 1",
    " PERCENT",
    "!",
    ".",
    "*",
    "?",
    ",",
    ";",
    "--",
    "/*",
    "*/",
    " Like \"*\"",
    "DELETE * ",
    "True",
    "Null",
    "IIf(",
    "Format(",
    ", PERSONEN AS X, PERSONEN AS Y",
    " AS ",
    " IN (",
    "-",
    "WITH ",
    "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n FROM r",
};

} // namespace

TEST_F(DaoTest, MutatedStatementsAllReturnOrThrow) {
    for (int k = 1; k <= 4; ++k)
        addPerson(k, QStringLiteral("Name%1").arg(k), k % 2 ? QStringLiteral("Vorname") : QString());
    const QStringList corpus =
        test::readCorpus(QStringLiteral(KIVRA_SOURCE_DIR "/tests/dao/fuzz/jetsql.txt"), false);
    ASSERT_GE(corpus.size(), 20);

    test::Mutator mutate(20261214, corpus, kSqlWords, 2);
    test::Watchdog watchdog(3s);
    auto token = std::make_shared<dao::CancelToken>();
    dao::CancelScope scope(db, token);
    const dao::Params params{Variant(1), Variant(QStringLiteral("x")), Variant(QStringLiteral("y"))};
    int translated = 0, answered = 0;
    for (int n = 0; n < 3000; ++n) {
        const QString sql = mutate.next();
        watchdog.run(sql, [&] {
            try {
                dao::translateJetSql(sql);
                ++translated;
            } catch (const dao::DaoError&) {
                return;
            }
            // What the translator lets through, the engine runs: its end is bounded by the token.
            token->setTimeLimit(250ms);
            try {
                if (n % 2) {
                    db->Execute(sql, params, dao::dbFailOnError);
                } else {
                    dao::RecordsetPtr rs =
                        db->OpenRecordset(sql, params, dao::dbOpenSnapshot, dao::dbReadOnly);
                    if (!rs->isEOF()) rs->MoveLast();
                    rs->Close();
                }
                ++answered;
            } catch (const dao::DaoError&) {
            }
        });
    }
    // Not a vacuous run: many inputs get through the translator, and some run in the engine.
    EXPECT_GT(translated, 1000);
    EXPECT_GT(answered, 20);
}
