#pragma once

class QMainWindow;

namespace kivra {

// The underlined letters of menus and windows, as the user expects them to work:
// - A letter in an open menu goes to the entries it underlines that can be chosen: an entry
//   switched off is passed over, so that a letter shared with it still reaches the entry after it
//   (one such entry is chosen at once; several are marked in turn at each press).
// - Alt with a letter that both the frame's menu bar and the window the user works in (a window
//   inside the frame) underline goes to that window: its button is pressed, its tab shown, the
//   field of its label takes the focus. Letters only one of them underlines work as ever.
// Installed once on the application for the frame whose menu bar and windows it watches; it ends
// with the frame.
void installMnemonicRules(QMainWindow* frame);

} // namespace kivra
