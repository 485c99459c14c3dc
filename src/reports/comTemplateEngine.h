#pragma once

#include "common/comText.h"
#include "platform/dao/DaoTypes.h"

#include <QList>
#include <QString>

namespace kivra {

// Writes a report from a ".htt" or ".lst" template: literal text is copied, the tags of the
// report language are executed against the variable table and against the statements the
// template opens, and every other tag is copied with its variable markers filled. Template and
// output are Windows-1252 bytes without byte-order mark, line ends as they stand; a character
// the code page lacks becomes "&#N;" in the output of a ".htt" template and "?" otherwise (one
// log line per run counts them).
//
// Statements run only as read-only queries, tried on the handles in order until one opens
// them; the variable "filterClause" narrows a statement without "WHERE". With append the output
// grows at its end; without, it holds only what this run writes. A missing or unreadable
// template leaves the output alone.
//
// Returns "" or the failure text that ended the run (the output keeps what was written). A
// failure of the product's record function, of a value tag after its field was read, or of
// writing the rows of a row loop ends the run as a RuntimeException instead.
QString generateReportFile(const QString& templatePath, const QString& outputPath,
                           const QList<dao::DatabasePtr>& databases, QList<TemplateVariable>& variables,
                           bool transliterate, bool append);
// The same into the open file outputFd, written from its current end; outputPath names it in
// messages. For a report made beside its place, written through the descriptor that made it.
QString generateReportInto(const QString& templatePath, int outputFd, const QString& outputPath,
                           const QList<dao::DatabasePtr>& databases, QList<TemplateVariable>& variables,
                           bool transliterate);

// Reads from text at pos up to the end text, without ever going back: a byte that breaks a
// started match goes to the result with the whole match so far, so an end text that begins
// inside a broken match is not found. found tells whether the end text was met (it is
// consumed); at the end of the text an unfinished match is lost.
QString readUntil(const QString& text, qsizetype& pos, const QString& endText, bool* found = nullptr);

// Every "<variable>name</variable>" replaced by the variable's value (a missing name is added
// empty), rescanning from the start after each, so values holding markers expand in turn.
// "" or the failure text (a value that holds its own marker stops after 10,000 replacements).
QString replaceVariables(QString& text, QList<TemplateVariable>& variables);

} // namespace kivra
