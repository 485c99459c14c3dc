#pragma once

#include "common/comModal.h"

#include <QLabel>
#include <QMainWindow>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

namespace kivra::test {

// The control of that objectName below parent; a missing one fails the test where it is asked for.
template <typename T> T* child(const QWidget* parent, const char* name) {
    T* w = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// A shown main window whose status text is a label found by the frame's name for it, set as the
// program's main window while it lives: what a command says in the status bar lands in status.
struct StatusMainWindow {
    QMainWindow main;
    QLabel* status = new QLabel(&main);
    StatusMainWindow() {
        status->setObjectName(QStringLiteral("StatusText"));
        main.setCentralWidget(status);
        main.show();
        setMainWindow(&main);
    }
    ~StatusMainWindow() { setMainWindow(nullptr); }
    StatusMainWindow(const StatusMainWindow&) = delete;
    StatusMainWindow& operator=(const StatusMainWindow&) = delete;
};

} // namespace kivra::test
