#include "common/comBusyCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace kivra {

comBusyCursor::comBusyCursor() {
    // Without an application (a tool run) there is no pointer to change.
    if (!qGuiApp) return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    m_set = true;
}

comBusyCursor::~comBusyCursor() {
    if (m_set && qGuiApp) QGuiApplication::restoreOverrideCursor();
}

} // namespace kivra
