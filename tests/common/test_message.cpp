/*
 * Checks how message texts are filled in, which box a numeric style produces, and what the boxes
 * leave in the logs. A ScriptedAnswerer plays the user: answers are queued before the call, the
 * boxes take them in order, and seen() then tells what was shown. The general and the trace log
 * are globals, so a test that looks at log lines sets them up before it shows a box.
 */
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "support/LogCapture.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"

#include <QMessageBox>
#include <gtest/gtest.h>

using namespace kivra;

TEST(MsgText, FillsEachPlaceholderOnceAndNeverReadsAValueAgain) {
    // Entry i is the letter a followed by i, so the result shows which entry was used. In $01 the
    // placeholder is $0 and the 1 is plain text, which gives a01; a placeholder without a matching
    // entry stays as it stands.
    QList<Variant> eleven;
    for (int i = 0; i <= 10; ++i)
        eleven.append(QStringLiteral("a%1").arg(i));
    const struct {
        QString text;
        QList<Variant> args;
        QString expected;
    } cases[] = {
        {QStringLiteral("Datei '$0' nicht gefunden!"),
         {QStringLiteral("x.doc")},
         QStringLiteral("Datei 'x.doc' nicht gefunden!")},
        {QStringLiteral("Datei '$0' nicht gefunden!"), {}, QStringLiteral("Datei '$0' nicht gefunden!")},
        {QStringLiteral("$0 und $1"), {QStringLiteral("a")}, QStringLiteral("a und $1")},
        {QStringLiteral("$10/$1"), eleven, QStringLiteral("a10/a1")},
        {QStringLiteral("$100/$01"), eleven, QStringLiteral("a100/a01")},
        {QStringLiteral("Nr. $0"), {5}, QStringLiteral("Nr. 5")},
        {QStringLiteral("$0$0"), {QStringLiteral("$0")}, QStringLiteral("$0$0")},
        // A value (a file or program name another account chose) goes in as it is, whatever
        // placeholder it holds.
        {QStringLiteral("'$0': $1"),
         {QStringLiteral("a.mdb"), QStringLiteral("Programm '$0$1' (Prozess 7)")},
         QStringLiteral("'a.mdb': Programm '$0$1' (Prozess 7)")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(msgText(c.text, c.args), c.expected) << c.text.toStdString();
}

TEST(ShowMessage, MapsStylesToButtonsIconsAndDefaults) {
    // Style 292 is 256 + 32 + 4: the same question as 4, but with 7 (No) as default instead of 6
    // (Yes). Style 32 alone already offers Yes and No, and style 3 adds Cancel (2) and has No as
    // default.
    const struct {
        int style;
        QList<int> answers;
        int icon;
        int defaultAnswer;
    } cases[] = {
        {0, {1}, QMessageBox::NoIcon, 1},        {32, {6, 7}, QMessageBox::Question, 6},
        {4, {6, 7}, QMessageBox::Question, 6},   {3, {2, 6, 7}, QMessageBox::Question, 7},
        {292, {6, 7}, QMessageBox::Question, 7}, {48, {1}, QMessageBox::Warning, 1},
        {16, {1}, QMessageBox::Critical, 1},     {64, {1}, QMessageBox::Information, 1},
    };
    for (const auto& c : cases) {
        test::ScriptedAnswerer answers;
        answers.answer(c.answers.first());
        EXPECT_EQ(showMessage(QStringLiteral("Text"), c.style), c.answers.first());
        ASSERT_EQ(answers.seen().size(), 1);
        const test::ModalSeen& seen = answers.seen().first();
        EXPECT_EQ(seen.answers, c.answers) << c.style;
        EXPECT_EQ(seen.icon, c.icon) << c.style;
        EXPECT_EQ(seen.defaultAnswer, c.defaultAnswer) << c.style;
        EXPECT_EQ(seen.title, QStringLiteral("Kivra 2.2.0"));
    }
}

TEST(ShowMessage, TitleFollowsTheProductNameAndEscapeCancels) {
    test::ScriptedAnswerer answers;
    answers.answer(1).escape();
    showMessage(QStringLiteral("a"), 0, QStringLiteral("Sicherung"));
    // A title of blanks counts as none, so the product name stands alone. Escape gives 2, the
    // Cancel answer of style 3.
    EXPECT_EQ(showMessage(QStringLiteral("b"), 3, QStringLiteral("   ")), 2);
    EXPECT_EQ(answers.seen()[0].title, QStringLiteral("Kivra 2.2.0 - Sicherung"));
    EXPECT_EQ(answers.seen()[1].title, QStringLiteral("Kivra 2.2.0"));
}

TEST(ShowMessage, LogsTheTextBeforeTheBoxAndTracesItAfter) {
    generalLog = new comLogFile;
    generalLog->setFilename(test::programFolder() + QStringLiteral("/g.log"));
    traceLog = new comLogFile;
    traceLog->setFilename(test::programFolder() + QStringLiteral("/t.log"));
    debugMode = true;
    test::ScriptedAnswerer answers;
    // -1 is no possible count, so it would show that the step below never ran.
    qint32 generalAtBox = -1, traceAtBox = -1;
    // Runs while the box is open and so catches the counters between the two log steps. The second
    // trace entry appears after the answer.
    answers.then([&](QDialog*) {
        generalAtBox = generalLog->Entries();
        traceAtBox = traceLog->Entries();
        return 1;
    });
    showMessage(QStringLiteral("Hallo"), 0);
    EXPECT_EQ(generalAtBox, 1);
    EXPECT_EQ(traceAtBox, 1); // writeLog passes the text to the trace first
    EXPECT_EQ(traceLog->Entries(), 2);
}

TEST(AskYesNo, DefaultsAndLogsTheAnswer) {
    generalLog = new comLogFile;
    const QString path = test::programFolder() + QStringLiteral("/g.log");
    generalLog->setFilename(path);
    generalLog->setAddDate(false);
    generalLog->setAddTime(false);
    test::ScriptedAnswerer answers;
    answers.answer(6).answer(7);
    // In both calls the default differs from the answer given, so the result and the logged line
    // must come from the answer.
    EXPECT_TRUE(askYesNo(QStringLiteral("Frage 1?"), 7));
    EXPECT_FALSE(askYesNo(QStringLiteral("Frage 2?"), 6));
    EXPECT_EQ(answers.seen()[0].defaultAnswer, 7);
    EXPECT_EQ(answers.seen()[1].defaultAnswer, 6);
    EXPECT_EQ(QString::fromUtf8(test::readFileBytes(path)),
              QStringLiteral("Frage 1?\r\n- Antwort: Ja -\r\nFrage 2?\r\n- Antwort: Nein -\r\n"));
}

// The ending program closes an open question (or never shows one asked after it began to end):
// nobody answered it, and the log says that instead of an answer.
TEST(AskYesNo, LogsNoAnswerForAQuestionTheEndingProgramClosed) {
    // Three moments at which the program's end can meet a question: not at all, while the box is
    // open, or before it could be shown.
    enum class When { Answered, EndedWhileOpen, EndedBefore };
    const struct {
        const char* name;
        When when;
        // Read just for the answered rows; the other two have 0 here because nobody answers.
        int answer;
        bool returned;
        QString logged;
    } rows[] = {
        {"answered Yes", When::Answered, ansYes, true, QStringLiteral("- Antwort: Ja -")},
        {"answered No", When::Answered, ansNo, false, QStringLiteral("- Antwort: Nein -")},
        {"ended while the question was open", When::EndedWhileOpen, 0, false,
         QStringLiteral("- Keine Antwort: das Programm wurde beendet -")},
        {"ended before the question came", When::EndedBefore, 0, false,
         QStringLiteral("- Keine Antwort: das Programm wurde beendet -")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::LogCapture logs(test::LogCapture::GeneralOnly);
        logs.clear();
        test::ScriptedAnswerer answers;
        if (row.when == When::Answered)
            answers.answer(row.answer);
        else if (row.when == When::EndedWhileOpen)
            // As the termination closes an open box: with its escape button's answer.
            answers.then([](QDialog*) {
                // The box still returns No after this, the same value as a real No. askYesNo
                // returns false for both, so the log line is what tells them apart.
                cancelModals({});
                return static_cast<int>(QMessageBox::No);
            });
        else
            cancelModals({});
        // The default is Yes, yet a question cut off by the ending program must return false, not
        // the default.
        EXPECT_EQ(askYesNo(QStringLiteral("Änderungen speichern?"), ansYes), row.returned);
        // After cancelModals no box may come up at all, but the question itself is still logged.
        EXPECT_EQ(answers.seen().size(), row.when == When::EndedBefore ? 0 : 1);
        EXPECT_EQ(logs.general(), (QStringList{QStringLiteral("Änderungen speichern?"), row.logged}));
        // Lifts the cancelled state again; otherwise the next row and later tests would get no
        // box.
        resumeModals();
    }
}

TEST(ShowMessage, NotPossibleIsAnInformation) {
    test::ScriptedAnswerer answers;
    answers.answer(1);
    // Takes no arguments: text and icon are fixed, and the box needs one answer.
    showNotPossible();
    EXPECT_EQ(answers.seen().first().text, QStringLiteral("Diese Aktion ist zur Zeit leider nicht möglich!"));
    EXPECT_EQ(answers.seen().first().icon, QMessageBox::Information);
}
