#pragma once

#include <QWidget>

namespace kivra {

// The list of persons, a child window of the main window.
class kivPersonenliste : public QWidget {
    Q_OBJECT
public:
    explicit kivPersonenliste(QWidget* parent = nullptr);
};

// Opens a new person list as a child window of the main window.
void showNewPersonenliste();

} // namespace kivra
