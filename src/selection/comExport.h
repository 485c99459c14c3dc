#pragma once

#include "platform/dao/DaoTypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace kivra {

namespace dao {
class Workspace;
}

// Exports the records of rs (only the bookmarked ones, in their order, when bookmarks are
// given), asking fields and target format in its dialog, which remembers them per name.
void comExportDoExport(const dao::RecordsetPtr& rs, const QList<dao::Bookmark>* bookmarks,
                       const QString& name);
// The export by a stored export definition: the user picks one, answers its prompts, and its
// query's result is exported.
void comExportFromDefinition();
// The statement with every prompt marker "[?prompt?]" replaced by the user's answer; "" when an
// answer was empty or cancelled, or the markers are faulty (which shows its message).
QString comExportAskParameters(const QString& statement);

// One target format as the format list names it, with the probe's target below the start
// folder ("" for the folder itself), the file pattern of its dialog and the extension taken off
// the chosen name for the table name ("" for none).
struct ExportTargetFormat {
    QString listText;
    QString probeTarget;
    QString pattern;
    QString extension;
};
// Every target format in the order the format list offers them.
const QList<ExportTargetFormat>& exportTargetFormats();
// The format's pattern and extension, found by the first word of its text.
ExportTargetFormat exportFormatOf(const QString& listText);
// True when this build writes the format (the Access formats always).
bool exportFormatWritable(const QString& listText);

// The target field names for the chosen source fields in the format of the list text format:
// "A.B" becomes "B_A"; a dBase file's names are cut to 8 characters, other formats take them
// whole; a name given before gets a running number (in a cut name's last characters).
QStringList comExportTargetNames(const QStringList& fields, const QString& format);

// Writes the chosen fields of the rows (the selection's, or all) into a target of the format
// that the user picks by file dialog, reporting the end in a message box.
void comExportToTarget(dao::Workspace& ws, const dao::RecordsetPtr& rs, const QList<dao::Bookmark>* selection,
                       const QStringList& fields, const QString& format);

// The folder the export's file dialogs open in.
QString exportFolder();

// At the start: the hidden temporaries that file exports killed on the way left in the folders
// they wrote into (each folder remembered while its export runs, and only that very folder: a
// folder at the path on another device, a stick plugged in again, is taken for it; one put in its
// place on the same device is not) go, those of exports still running in other programs stay, and
// their folders stay remembered until they are gone; nothing else there is touched. A dBase
// export killed between its memo file's move and its table's gets its new table put in place
// first, or the user is told which pair no longer fits.
void comExportSweepAbandonedTemporaries();

// The steps of an export's command after its dialogs, each told to the step watch as it begins
// (a test places a key there instead of waiting for it): an Access export's drop of the old
// table, a dBase export's look for date columns with times, the rows, and the step past stopping
// (the commit, or a file's end that puts it in place), told once nothing can be stopped any
// more. Empty: none is told.
enum class ExportStep { DropOldTable, LookForTimes, CopyRows, PastStopping };
std::function<void(ExportStep)>& exportStepWatch();

} // namespace kivra
