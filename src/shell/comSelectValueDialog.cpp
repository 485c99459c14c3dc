/*
 * Asks the user for one value in a small dialog with a text field, OK and Abbrechen. The caller's
 * start value, label and title wait in members until the first show, when formLoad puts them into
 * the controls. So constructor() has to run before that show. OK copies the field's text back into
 * value, which getValue then reads as a number.
 */
#include "shell/comSelectValueDialog.h"

#include "common/comConvert.h"
#include "common/comNurDeutsch.h"
#include "common/comOptionen.h"
#include "shell/comFormResizeController.h"
#include "shell/comTwips.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kivra {

comSelectValueDialog::comSelectValueDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("comSelectValueDialog"));
    setWindowTitle(QStringLiteral("Wert eingeben"));
    // 3360 by 1560 twips come to 224 by 104 pixels before formLoad applies the form size.
    setFixedSize(twips(3360), twips(1560));

    lbl = new QLabel(QStringLiteral("Wert eingeben"), this);
    lbl->setObjectName(QStringLiteral("lbl"));
    lbl->setGeometry(twips(180), twips(360), twips(1515), twips(255));
    fldValue = new QLineEdit(this);
    fldValue->setObjectName(QStringLiteral("fldValue"));
    fldValue->setGeometry(twips(1800), twips(300), twips(1230), twips(315));
    fldValue->installEventFilter(this);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(twips(600), twips(960), twips(1080), twips(390));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(twips(1920), twips(960), twips(1080), twips(390));

    connect(cmdOK, &QPushButton::clicked, this, [this] {
        m_canceled = false;
        // Stored before accept(), which ends the dialog and lets a waiting caller read value.
        value = fldValue->text();
        accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        // The start value must not pass for an entry; m_canceled is still true from formLoad.
        value.clear();
        reject();
    });
}

void comSelectValueDialog::constructor(const QString& l_value, const QString& l_labeltxt,
                                       const QString& title) {
    value = l_value;
    m_label = l_labeltxt;
    // With "Anzahl" as label and an empty title, the caption also reads "Anzahl".
    m_title = IsEmptyOrNull(title) ? l_labeltxt : title;
}

double comSelectValueDialog::getValue() const {
    return CDblErrorless(value);
}

void comSelectValueDialog::setVisible(bool visible) {
    // Loading comes before the base call, so the window appears already filled; a later show keeps
    // the typed text.
    if (visible && !m_loaded) {
        m_loaded = true;
        formLoad();
    }
    QDialog::setVisible(visible);
}

void comSelectValueDialog::formLoad() {
    fldValue->setText(value);
    setWindowTitle(m_title);
    lbl->setText(m_label);
    // Only a click on OK takes this back.
    m_canceled = true;
    auto* resizer = new comFormResizeController(this);
    resizer->loadInitialValues(this, nullptr, comOptScaleFactor(-1), true);
    comSetLocals(this, true);
}

bool comSelectValueDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fldValue && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // "7" becomes "8" on Up, and an empty field becomes "-1" on Down.
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            // The arrows count the whole-number reading of the text (no number counts as 0).
            const qint64 n =
                static_cast<qint64>(CLngErrorless(fldValue->text())) + (key == Qt::Key_Up ? 1 : -1);
            fldValue->setText(QString::number(n));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kivra
