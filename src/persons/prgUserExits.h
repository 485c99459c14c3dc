#pragma once

#include "common/comText.h"

#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

namespace kivra {

namespace dao {
class Recordset;
}

class comProgressIndicatorForm;

// Called by the progress window's start after the window is constructed and before it is
// shown, with the start's first text (the title when that is blank). Nothing to do here.
void userExitProgressStart(comProgressIndicatorForm* form, const QString& firstText);

// The template engine's "setfunction" tag: nothing to do here.
void userExitSetFunction(const QString& functionName, QList<TemplateVariable>& variables);
// The template engine's loop record (or "Zusatzfelder" with the table): nothing; false.
bool userExitRecordFunction(dao::Recordset& rs, const QString& functionName,
                            QList<TemplateVariable>& variables);
// The template engine's "function" tag: nothing written.
void userExitTemplateFunction(const QString& functionName, QIODevice& output,
                              QList<TemplateVariable>& variables);

// The list functions of the office templates: "GetFunctions" names them, name + ":GetSQL" says
// how their rows come ("LOOP:" and a count, or a statement), and the name itself fills one row
// template from the variable of that row number or from the current record. Any other name "".
QString userExitDocumentFunction(const QString& functionName, QList<TemplateVariable>& variables,
                                 const QString& rowTemplate, dao::Recordset* rs, qint16 row);

// A field function of the mass change the framework does not know: none here; false.
bool userExitFieldFunction(dao::Recordset& rs, const QString& fieldName, const QString& functionText);
// The detail table "BEZIEHUNGEN" of the print lists: "" for every relation and mode.
QString userExitRelationSQL(const QString& relation, int mode);
// Documents can be given to another person: appends the row ("KEY", caption).
void userExitAssignTargets(QList<QStringList>& targets);
// The key of the chosen target: a person through the selection dialog for "KEY", else 0.
qint32 userExitPickKey(const QString& caption, const QString& text1, const QString& text2,
                       const QString& keyType, qint32 number);
// "": every record's documents go to the default documents folder.
QString userExitDocumentFolder(qint32 key, const QString& keyType);

// Called after an option was stored. "LAND": the code becomes the default country of new
// persons. Other kinds change nothing. A failing statement reaches the caller.
void userExitOptionChanged(const QString& value, const QString& kind);

// Asked by the definition dialog of the user-defined fields before it moves the definitions of
// the kind to insert (option 1) or delete (option 2) a field at position: true when the stored
// field contents of the records were moved along. This product moves no contents and answers
// false, so the dialog moves no definitions.
bool userExitMoveZusatzfelder(const QString& art, int fieldCount, int position, int option);

} // namespace kivra
