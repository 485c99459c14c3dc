#pragma once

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

} // namespace kivra::test
