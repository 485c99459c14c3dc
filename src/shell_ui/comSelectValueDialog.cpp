/*
 * Lets the user enter one value in a small window. The texts handed to constructor() wait in
 * members until formLoad() puts them into the widgets, so constructor() has to run before the
 * dialog is first shown. OK copies the field back into value, and getValue() converts that text
 * anew at each call. The up and down arrows are caught by an event filter on the field and rewrite
 * its text directly.
 */
#include "shell_ui/comSelectValueDialog.h"

#include "common/comConvert.h"
#include "common/comForms.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kivra {

comSelectValueDialog::comSelectValueDialog(QWidget* parent)
    : comDialogForm(parent, QStringLiteral("comSelectValueDialog"), QString(),
                    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Wert eingeben"));

    lbl = new QLabel(QStringLiteral("Wert eingeben"), this);
    lbl->setObjectName(QStringLiteral("lbl"));
    lbl->setMinimumWidth(designPixels(1515));
    fldValue = new QLineEdit(this);
    fldValue->setObjectName(QStringLiteral("fldValue"));
    fldValue->setMinimumWidth(designPixels(1230));
    fldValue->installEventFilter(this);
    cmdOK = makeButton(
        "cmdOK", QStringLiteral("OK"), 1080,
        [this] {
            // Set to false only here, so every other way out of the window still counts as
            // canceled.
            m_canceled = false;
            value = fldValue->text();
            accept();
        },
        Role::Default, 390);
    cmdCancel = makeButton(
        "cmdCancel", QStringLiteral("Abbrechen"), 1080,
        [this] {
            // value still holds the starting text at this point; emptied, it cannot be taken for
            // an entry.
            value.clear();
            reject();
        },
        Role::Cancel, 390);

    // The caller's label text takes the width it needs; the window keeps the layout's size.
    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->setContentsMargins(designPixels(180), designPixels(300), designPixels(180), designPixels(150));
    grid->setVerticalSpacing(designPixels(300));
    grid->addWidget(lbl, 0, 0);
    grid->addWidget(fldValue, 0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addStretch();
    // The row spans both columns, so the two stretches centre the buttons under label and field
    // together.
    grid->addLayout(buttons, 1, 0, 1, 2);
}

void comSelectValueDialog::constructor(const QString& l_value, const QString& l_labeltxt,
                                       const QString& title) {
    value = l_value;
    m_label = l_labeltxt;
    // A blank title falls back to the label: with the label "Anzahl" and no title, the window is
    // called "Anzahl" too.
    m_title = IsEmptyOrNull(title) ? l_labeltxt : title;
}

double comSelectValueDialog::getValue() const {
    return CDblErrorless(value);
}

void comSelectValueDialog::formLoad() {
    fldValue->setText(value);
    setWindowTitle(m_title);
    lbl->setText(m_label);
    m_canceled = true;
}

bool comSelectValueDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fldValue && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // With "7" in the field, Up writes "8"; with an empty field, Down writes "-1".
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            // The arrows count the whole-number reading of the text (no number counts as 0).
            const qint64 n =
                static_cast<qint64>(CLngErrorless(fldValue->text())) + (key == Qt::Key_Up ? 1 : -1);
            fldValue->setText(QString::number(n));
            // Swallows the key press, so the line edit does not act on it as well.
            return true;
        }
    }
    return comDialogForm::eventFilter(watched, event);
}

} // namespace kivra
