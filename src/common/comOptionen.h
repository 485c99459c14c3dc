#pragma once

namespace kivra {

// The user's scale factor of all windows. A negative argument reads it: the program property
// "ScaleFactor" in percent (default "100"; a stored 0 or a text that is no number counts as
// 100) divided by 100.
double comOptScaleFactor(double factor);

} // namespace kivra
