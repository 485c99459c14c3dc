#pragma once

#include "common/comText.h"

#include <QList>
#include <QString>

namespace kivra {

// Produces one report of the category: with repkey 0 the user chooses it in the report dialog
// first (the chosen key is written back); the run appends its rows to variablesArray. Returns
// the stored document path when the report is stored as a document, else "".
QString comReportCreate(const QString& category, QList<TemplateVariable>& variablesArray, qint32& repkey,
                        QString& filterSpec);

// The report chooser "Bericht wählen..." of the category; the chosen REPKEY, 0 when none.
qint32 comReportSelect(const QString& category, bool bCreate);

// The property dialog of a new definition of the category, of a stored one, or of either.
void comReportNew(const QString& category);
void comReportEdit(qint32 repkey);
void comReportShowProperties(qint32 repkey, const QString& category);

// Deletes a definition, with ask after the user's Yes; the open chooser shows the change.
void comReportDelete(qint32 repkey, bool ask);
// Refreshes an open report chooser; the key is passed along and not used.
void comReportUpdateList(qint32 repkey);

// The output name that goes with a template: the template's file name up to its first blank
// (or, without one, its first dot), its folder kept, with the ending its kind produces.
QString reportOutputName(const QString& templateName);

// The box of an error that ended a report command: logged as the routine's error line, then
// shown as the unexpected error it is. For use inside a catch block.
void showReportFailure(const QString& routine);

} // namespace kivra
