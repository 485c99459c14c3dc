#pragma once

#include <QString>

namespace kivra {

class comProgressIndicatorForm;

// Called by the progress window's start after the window is constructed and before it is
// shown, with the start's first text (the title when that is blank). Nothing to do here.
void userExitProgressStart(comProgressIndicatorForm* form, const QString& firstText);

// Called after an option was stored. "LAND": the code becomes the default country of new
// persons. Other kinds change nothing. A failing statement reaches the caller.
void userExitOptionChanged(const QString& value, const QString& kind);

// Asked by the definition dialog of the user-defined fields before it moves the definitions of
// the kind to insert (option 1) or delete (option 2) a field at position: true when the stored
// field contents of the records were moved along. This product moves no contents and answers
// false, so the dialog moves no definitions.
bool userExitMoveZusatzfelder(const QString& art, int fieldCount, int position, int option);

} // namespace kivra
