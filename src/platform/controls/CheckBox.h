#pragma once

#include <QCheckBox>

namespace kivra {

// A check box with a grey state that only code sets (Qt::PartiallyChecked, standing for "no
// value"): a click on a grey box checks it, and later clicks toggle between checked and unchecked
// without passing through grey again.
class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit CheckBox(QWidget* parent = nullptr);
    explicit CheckBox(const QString& text, QWidget* parent = nullptr);

protected:
    void nextCheckState() override;
};

} // namespace kivra
