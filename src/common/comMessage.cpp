/*
 * Puts German message boxes on the screen from a text and the numeric style bits, and turns the
 * button pressed back into the matching answer number. showMessage writes the text to the log and
 * then calls showBox, which decodes the style, runs the box through execModal and settles the
 * answer; showPlainMessage goes to showBox directly. askYesNo and rowsFitFormat build on
 * showMessage, so their questions and refusals are logged too. msgText fills the numbered
 * placeholders beforehand.
 */
#include "common/comMessage.h"

#include "common/comBusyCancelScope.h"
#include "common/comLogFile.h"
#include "common/comModal.h"
#include "common/comNurDeutsch.h"
#include "common/comProgramInfo.h"

#include <QAbstractButton>
#include <QLocale>
#include <QMessageBox>

namespace kivra {

// Without arguments the text comes back untouched, placeholders included.
QString msgText(const QString& text, const QList<Variant>& arguments) {
    if (arguments.isEmpty()) return text;
    // One pass through the text: a value goes in as it is, and a placeholder inside it (a file or
    // program name another account chose may hold "$0") is never filled. Where digits follow,
    // the longest number that has an argument is the placeholder ("$10" before "$1").
    QString result;
    result.reserve(text.size());
    qsizetype at = 0;
    while (at < text.size()) {
        const QChar c = text.at(at);
        // Counts the ASCII digits after the "$"; other Unicode digits count as ordinary text.
        qsizetype digits = 0;
        if (c == QLatin1Char('$'))
            while (at + 1 + digits < text.size() && text.at(at + 1 + digits).isDigit() &&
                   text.at(at + 1 + digits).unicode() < 128)
                ++digits;
        bool filled = false;
        // With two arguments "$10" first tries 10, which has no argument, then 1: argument 1 goes
        // in and the "0" follows as text. A number too large for toLongLong is shortened the same
        // way, and if no length fits, the "$" itself is copied.
        for (qsizetype length = digits; length > 0 && !filled; --length) {
            bool ok = false;
            const QString number = text.mid(at + 1, length);
            const qsizetype n = number.toLongLong(&ok);
            // "$01" is "$0" and a 1, as it always was.
            if (!ok || n >= arguments.size() || number != QString::number(n)) continue;
            result += arguments[n].toString();
            at += 1 + length;
            filled = true;
        }
        if (filled) continue;
        result += c;
        ++at;
    }
    return result;
}

namespace {

// The low four bits choose the set. Keep the cases in step with buttonOrder, from which showBox
// picks the default and escape buttons.
QMessageBox::StandardButtons buttonsOf(int style) {
    switch (style & 0xF) {
    case msgOKCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case msgAbortRetryIgnore:
        return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case msgYesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case msgYesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case msgRetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    default:
        return QMessageBox::Ok;
    }
}

// The position counts here: the default-button bits index this list, 0 being the first button.
QList<QMessageBox::StandardButton> buttonOrder(int style) {
    switch (style & 0xF) {
    case msgOKCancel:
        return {QMessageBox::Ok, QMessageBox::Cancel};
    case msgAbortRetryIgnore:
        return {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore};
    case msgYesNoCancel:
        return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    case msgYesNo:
        return {QMessageBox::Yes, QMessageBox::No};
    case msgRetryCancel:
        return {QMessageBox::Retry, QMessageBox::Cancel};
    default:
        return {QMessageBox::Ok};
    }
}

int answerOf(QMessageBox::StandardButton b) {
    switch (b) {
    case QMessageBox::Ok:
        return ansOK;
    case QMessageBox::Cancel:
        return ansCancel;
    case QMessageBox::Abort:
        return ansAbort;
    case QMessageBox::Retry:
        return ansRetry;
    case QMessageBox::Ignore:
        return ansIgnore;
    case QMessageBox::Yes:
        return ansYes;
    case QMessageBox::No:
        return ansNo;
    default:
        return 0;
    }
}

QMessageBox::Icon iconOf(int style) {
    switch (style & 0xF0) {
    case msgCritical:
        return QMessageBox::Critical;
    case msgQuestion:
        return QMessageBox::Question;
    case msgExclamation:
        return QMessageBox::Warning;
    case msgInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The box itself, without the log line.
int showBox(const QString& text, int style, const QString& title) {
    // Only the bare values 32 and 4 become 36, a Yes/No box with a question mark; a style with
    // further bits, such as 292, stays as passed.
    if (style == msgQuestion || style == msgYesNo) style = msgQuestion + msgYesNo;
    const QString caption =
        title.trimmed().isEmpty() ? productName : productName + QStringLiteral(" - ") + title;
    comBusyCancelScope::letEventsRun();
    QString shown = text;
    // A text starting this way is a key to look up. Only looked-up texts get their "$CRLF$" marks
    // turned into line breaks.
    if (shown.startsWith(QLatin1String("cErr")) || shown.startsWith(QLatin1String("cMsg"))) {
        shown = lookupMsgKey(shown, true);
        shown.replace(QLatin1String("$CRLF$"), QLatin1String("\r\n"));
    }
    // A bare 3 becomes 291, so the question icon appears and "No" is the default; with an icon or
    // default bit of its own the style is kept.
    if (style == msgYesNoCancel) style = msgYesNoCancel + msgQuestion + msgDefaultButton2;

    QMessageBox box(iconOf(style), caption, shown, buttonsOf(style), mainWindow());
    const QList<QMessageBox::StandardButton> order = buttonOrder(style);
    // 256 gives index 1 and 512 index 2; an index beyond the buttons sets no default here.
    const int defaultIndex = (style & 0xF00) / 256;
    if (defaultIndex < order.size()) box.setDefaultButton(order[defaultIndex]);
    // execModal also reads this button when the program is ending, to answer a box it cancels.
    if (order.contains(QMessageBox::Cancel))
        box.setEscapeButton(QMessageBox::Cancel);
    else if (order.size() == 1)
        box.setEscapeButton(order.first());

    const int code = execModal(&box);
    // The clicked button counts first. Without one, a code from 1 to 7 is taken as the answer
    // itself, and a larger one as a Qt button value: a cancelled Yes/No box returns
    // QMessageBox::No, which becomes 7. Anything else ends as Cancel, or as the first button where
    // there is no Cancel.
    int answer = 0;
    if (QAbstractButton* clicked = box.clickedButton()) answer = answerOf(box.standardButton(clicked));
    if (answer == 0 && code >= ansOK && code <= ansNo) answer = code;
    if (answer == 0) answer = answerOf(static_cast<QMessageBox::StandardButton>(code));
    if (answer == 0) answer = order.contains(QMessageBox::Cancel) ? ansCancel : answerOf(order.first());

    // In debug mode the trace gets the text as displayed, after the box has closed, for plain
    // messages too.
    writeTrace(shown);
    return answer;
}

} // namespace

// Logged before the box opens, so the entry exists while the user still decides. A message key is
// logged as the key, not as its looked-up text.
int showMessage(const QString& text, int style, const QString& title) {
    writeLog(text);
    return showBox(text, style, title);
}

void showPlainMessage(const QString& text) {
    showBox(text, msgOKOnly, QString());
}

bool askYesNo(const QString& text, int defaultButton, const QString& title) {
    // 36 is question plus Yes/No with "Yes" as default; 292 adds 256, which moves the default to
    // "No".
    const int style = defaultButton == ansYes ? 36 : 292;
    const bool yes = showMessage(text, style, title) != ansNo;
    // A question the ending program closed (or never showed) was answered by nobody: the log
    // says so rather than put a "Nein" in the user's mouth.
    if (modalsCancelled())
        writeLog(QStringLiteral("- Keine Antwort: das Programm wurde beendet -"));
    else
        writeLog(yes ? QStringLiteral("- Antwort: Ja -") : QStringLiteral("- Antwort: Nein -"));
    return yes;
}

void showNotPossible() {
    showMessage(msgText(QStringLiteral("Diese Aktion ist zur Zeit leider nicht möglich!")), msgInformation);
}

// One value shared by the whole program: a test that sets it must put 0 back, or later checks keep
// the lowered limit.
qint64& formatRowLimitForTests() {
    static qint64 limit = 0;
    return limit;
}

bool rowsFitFormat(qint64 rows, qint64 limit, const QString& format, const QString& file) {
    // The replaced limit is also the one the message names.
    if (formatRowLimitForTests() > 0) limit = formatRowLimitForTests();
    // Exactly the limit still fits: with 65536, a list of 65536 rows passes and one of 65537 is
    // refused.
    if (rows <= limit) return true;
    // The numbers as the German user reads them, whatever the regional settings say.
    const QLocale german(QLocale::German, QLocale::Germany);
    showMessage(msgText(QStringLiteral("Die Datei '$0' hätte $1 Zeilen, eine Tabelle im Format $2 fasst aber "
                                       "höchstens $3 Zeilen. Die Datei wurde nicht erstellt."),
                        {file, german.toString(rows), format, german.toString(limit)}),
                msgExclamation);
    return false;
}

} // namespace kivra
