#include "platform/controls/CheckBox.h"

namespace kivra {

CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent) {}

CheckBox::CheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

void CheckBox::nextCheckState() {
    // Qt's own order would lead from unchecked back into grey; the user never makes a box grey.
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    setTristate(false);
}

} // namespace kivra
