#pragma once

namespace kivra {

// Fills the hooks of common (comHooks.h) with the frame's and the product's routines. Called at
// start before anything can need them; calling it again changes nothing.
void installFrameHooks();

} // namespace kivra
