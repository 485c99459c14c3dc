#pragma once

#include "common/comText.h"

#include <QList>
#include <QString>

class QWidget;

namespace kivra {

// --- Document rows and their files (comDokument.cpp) ---

// Deletes one document row after asking (with ask): "wirklich gelöscht werden?" and, when its file
// exists, whether the file goes too. True when the row was deleted.
bool deleteDokument(qint32 key, bool ask);
// Deletes the rows of the keys after the three questions (with ask); one broadcast with 0.
// True when they were deleted.
bool deleteDokumente(const QList<qint32>& keys, bool ask);
// Deletes the row and, with deleteFile, then its file. A row the database refuses to delete
// is reported ("Fehler beim Löschen: '$0'") and its file kept; false then.
bool deleteDokumentRecord(qint32 key, bool deleteFile);

// Where a chosen file goes when its row is created. With copy the file is copied into folder
// ("[Dokumente]" when blank) under its name joined with prefix, counted up ("_1", "_2" ...)
// until the name is free; a file already there under its final name stays. The path to store
// comes back; copied tells whether a new file was made (which move then deletes the original
// of, once the row is stored). Throws RuntimeException when the copy fails.
QString placeDokumentFile(const QString& source, const QString& prefix, bool copy, const QString& folder,
                          bool* copied);

// A new document from a template the user chooses, stored where the user says; the full path
// of the made document, or "" when cancelled or not made. Sets DOKUMENTEFILENAME in variables.
QString createDokumentFromTemplate(QList<TemplateVariable>& variables, const QString& proposedName,
                                   const QString& folder, const QString& templateSubfolder, QWidget* owner);
// The filter of the office templates the detected office fills; "" when there is none.
QString getTemplateFilter();

// --- Office templates: detection, dispatch and the Writer filler (comDokumentTemplates.cpp) ---

// Detects Writer and Word once a run (the properties "OfficeNoCheck", "OpenOfficeIsInstalled",
// "MSOfficeIsInstalled" spare the probes); true once the detection has run.
bool checkOfficeInstalled();
// What the detection found for this run.
bool officeWriterAvailable();
bool officeWordAvailable();
// Forgets the detection of this run, so that the next need detects again (for tests).
void resetOfficeDetection();
// A version text read as a number: the leading digits with at most one point ("2.4.1" 2.4).
double officeVersionNumber(const QString& version);

// Fills a Word or Writer template into target with Writer, or with Word when it is available and
// "BenutzeWord" is "Ja"; false when neither is there or the filler failed.
bool comDokumentProcessTemplate(const QString& templatePath, const QString& targetPath,
                                const QList<TemplateVariable>& variables, bool print,
                                const QString& printerName);
bool comDokumentProcessWriterTemplate(const QString& templatePath, const QString& targetPath,
                                      const QList<TemplateVariable>& variables, bool print,
                                      const QString& printerName);
// The number of cells of a row of a Writer table (negative: the last row), at most 101.
int getWriterTableColumnCount(qint64 document, const QString& table, int row);
// The office's version text, "" when it cannot be read (after an error box).
QString OOoVersion();

} // namespace kivra
