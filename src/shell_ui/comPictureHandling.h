#pragma once

class QWidget;

namespace kivra {

// The colour dialog, the chosen colour preselected and the custom colours open. Owner is the
// given window, or the main window when none is given. Returns the chosen colour value (red in
// the lowest byte) or -1 when the user cancelled or the dialog failed. "solid" has no
// counterpart here: every colour Qt offers is a solid one.
double ShowColorDlg(double colour, QWidget* owner = nullptr, bool solid = false);

} // namespace kivra
