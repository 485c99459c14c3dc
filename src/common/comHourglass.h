#pragma once

#include <QApplication>
#include <QCursor>

namespace kivra {

// The arrow with hourglass while an operation runs: shown for the guard's lifetime and restored
// on every way out, a thrown error included.
class comHourglass {
public:
    comHourglass() { QApplication::setOverrideCursor(QCursor(Qt::BusyCursor)); }
    ~comHourglass() { QApplication::restoreOverrideCursor(); }
    comHourglass(const comHourglass&) = delete;
    comHourglass& operator=(const comHourglass&) = delete;
};

} // namespace kivra
