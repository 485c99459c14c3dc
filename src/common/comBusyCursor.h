#pragma once

namespace kivra {

// The arrow with hourglass over the program while an operation opens a window or writes the
// database. The pointer that was there before comes back when the guard ends, on every way out;
// guards nest, each putting back what it found.
class comBusyCursor {
public:
    comBusyCursor();
    ~comBusyCursor();
    comBusyCursor(const comBusyCursor&) = delete;
    comBusyCursor& operator=(const comBusyCursor&) = delete;

private:
    bool m_set = false;
};

} // namespace kivra
