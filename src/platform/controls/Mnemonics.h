#pragma once

class QMainWindow;

namespace kivra {

// The underlined letters of menus and windows, as the user expects them to work:
// - A letter in an open menu goes to the entries it underlines that can be chosen: an entry
//   switched off is passed over, so that a letter shared with it still reaches the entry after it
//   (one such entry is chosen at once; several are marked in turn at each press).
// - Alt with a letter that both the frame's menu bar and the window the user works in (a window
//   inside the frame) underline goes to that window: its button is pressed, its tab shown, the
//   field of its label takes the focus. Letters only one of them underlines work as ever. A tab
//   shown so gets the letter as its bar's own shortcut, so that the focus follows into its page
//   where the window asks for that (focusPageOnTabLetter).
// - A letter that two controls of that window underline, one on the page shown (inside a stacked
//   page) and one outside the pages, goes to the one on the page: it presses, shows or takes the
//   focus as the letter alone would.
// Installed once on the application for the frame whose menu bar and windows it watches; it ends
// with the frame.
void installMnemonicRules(QMainWindow* frame);

} // namespace kivra
