#pragma once

#include <QIcon>
#include <QString>

namespace kivra {

// The program's own pictures, drawn rather than shipped: the window icon (a small family
// tree) and the toolbar pictures of the main window, each with its active and inactive form.
QIcon programIcon();
// The picture of a toolbar button by its key; the disabled mode carries the inactive form.
QIcon toolbarIcon(const QString& key);

} // namespace kivra
