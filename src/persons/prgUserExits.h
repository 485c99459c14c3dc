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

} // namespace kivra
