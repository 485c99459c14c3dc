#pragma once

#include <QString>

namespace kivra {

class comProgressIndicatorForm;

// Called by the progress window's start after the window is constructed and before it is
// shown, with the start's first text (the title when that is blank). Nothing to do here.
void userExitProgressStart(comProgressIndicatorForm* form, const QString& firstText);

} // namespace kivra
