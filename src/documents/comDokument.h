#pragma once

#include "common/comText.h"

#include <QList>
#include <QString>

namespace kivra {

bool deleteDokument(qint32 key, bool ask);
bool deleteDokumente(const QList<qint32>& keys, bool ask);
void deleteDokumentRecord(qint32 key);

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
                                const QList<TemplateVariable>& variables, bool print, const QString& printerName);
bool comDokumentProcessWriterTemplate(const QString& templatePath, const QString& targetPath,
                                      const QList<TemplateVariable>& variables, bool print,
                                      const QString& printerName);
// The number of cells of a row of a Writer table (negative: the last row), at most 101.
int getWriterTableColumnCount(qint64 document, const QString& table, int row);
// The office's version text, "" when it cannot be read (after an error box).
QString OOoVersion();

} // namespace kivra
