#pragma once

#include "platform/variant/Variant.h"

#include <QList>
#include <QString>

namespace kivra {

// Message-box style bits and answers, as the program has always numbered them.
enum MessageStyle {
    msgOKOnly = 0,
    msgOKCancel = 1,
    msgAbortRetryIgnore = 2,
    msgYesNoCancel = 3,
    msgYesNo = 4,
    msgRetryCancel = 5,
    msgCritical = 16,
    msgQuestion = 32,
    msgExclamation = 48,
    msgInformation = 64,
    msgDefaultButton2 = 256,
    msgDefaultButton3 = 512
};
enum MessageAnswer {
    ansOK = 1,
    ansCancel = 2,
    ansAbort = 3,
    ansRetry = 4,
    ansIgnore = 5,
    ansYes = 6,
    ansNo = 7
};

// Fills "$0", "$1" ... from the arguments, the highest number first so "$10" is not read as "$1".
QString msgText(const QString& text, const QList<Variant>& arguments = {});

// The program's one message box: logs the text, titles it "Kivra 2.2.0" (" - " + title when
// given) and answers the button pressed (1 OK, 2 Cancel, 6 Yes, 7 No ...).
int showMessage(const QString& text, int style = 0, const QString& title = QString());

// A box with the text, OK and no icon under the program's title, not written to the log.
void showPlainMessage(const QString& text);

// True unless the user answered No; No is the default unless defaultButton is 6.
bool askYesNo(const QString& text, int defaultButton = 7, const QString& title = QString());

// "Diese Aktion ist zur Zeit leider nicht möglich!"
void showNotPossible();

// The rows one sheet of a file format holds: "MS Excel 97" (.xls) and today's workbook (.xlsx).
inline constexpr qint64 kExcel97SheetRows = 65536;
inline constexpr qint64 kWorkbookSheetRows = 1048576;
// The one check a writer of such a file makes before it begins: a list of more rows than the
// format holds would be cut short by the office's store without a word (or fail at its end).
// True when the rows fit; otherwise tells the user the format, both numbers and the file not
// made, and answers false.
bool rowsFitFormat(qint64 rows, qint64 limit, const QString& format, const QString& file);
// A test lowers every format's limit to this one (0: each format's own), so that a small list
// shows the limit.
qint64& formatRowLimitForTests();

} // namespace kivra
