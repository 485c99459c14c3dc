#include "persons/kivPersonSelect.h"

#include "common/comBusyCursor.h"
#include "common/comControls.h"
#include "common/comConvert.h"
#include "common/comDatabaseHandles.h"
#include "common/comForms.h"
#include "common/comHooks.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comStoredKey.h"
#include "common/comSystemError.h"
#include "persons/prgPerson.h"
#include "platform/controls/ControlProperties.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

namespace kivra {

namespace {

const QString unknownName = QStringLiteral("Der von Ihnen eingegebene Name ist nicht bekannt!");

} // namespace

kivPersonSelect::kivPersonSelect(QWidget* parent)
    // A plain dialog in the dialog colours of the background gradient.
    : comDialogForm(parent, QStringLiteral("kivPersonSelect")) {
    setWindowTitle(QStringLiteral("Person auswählen"));

    auto* keyLabel = new QLabel(QStringLiteral("Nr. der Person"), this);
    keyLabel->setObjectName(QStringLiteral("lblKEY"));
    fldKEY = new QLineEdit(this);
    fldKEY->setObjectName(QStringLiteral("fldKEY"));
    fldKEY->setMinimumWidth(designPixels(1500));
    keyLabel->setBuddy(fldKEY);
    auto* nameLabel = new QLabel(QStringLiteral("Person"), this);
    nameLabel->setObjectName(QStringLiteral("lblSUCHCODE"));
    fldSUCHCODE = new QComboBox(this);
    fldSUCHCODE->setObjectName(QStringLiteral("fldSUCHCODE"));
    // The box completes on leaving, by the first search term the text begins; a completion
    // while typing would choose before the user has finished.
    setTypedTextCombo(fldSUCHCODE);
    fldSUCHCODE->setMinimumWidth(designPixels(3600));
    nameLabel->setBuddy(fldSUCHCODE);
    makeOkCancel(
        cmdOK, cmdCancel, 1080, [this] { confirm(); }, 390);

    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->setContentsMargins(designPixels(180), designPixels(300), designPixels(180), designPixels(150));
    grid->setVerticalSpacing(designPixels(150));
    grid->addWidget(keyLabel, 0, 0);
    grid->addWidget(fldKEY, 0, 1, Qt::AlignLeft);
    grid->addWidget(nameLabel, 1, 0);
    grid->addWidget(fldSUCHCODE, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addStretch();
    grid->addLayout(buttons, 2, 0, 1, 2);

    // Typing clears the name flag; choosing an entry by number or from the list does not.
    connect(fldSUCHCODE->lineEdit(), &QLineEdit::textEdited, this, [this] { m_nameFound = false; });
    connect(fldSUCHCODE, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (index < 0) return;
        const QVariant data = fldSUCHCODE->itemData(index, Qt::UserRole);
        if (data.isValid())
            fldKEY->setText(QString::number(data.toInt()));
        else
            fldKEY->clear();
    });
    connect(fldKEY, &QLineEdit::textChanged, this, [this] { m_numberFound = false; });
    fldKEY->installEventFilter(this);
    fldSUCHCODE->installEventFilter(this);
    if (fldSUCHCODE->lineEdit()) fldSUCHCODE->lineEdit()->installEventFilter(this);
}

void kivPersonSelect::formLoad() {
    m_nameFound = false;
    m_numberFound = false;
    try {
        comBusyCursor busy;
        if (!mandantDatabase) throw RuntimeException(runtimeError(91));
        dao::RecordsetPtr rs = mandantDatabase->OpenRecordset(
            QStringLiteral("SELECT KEY, SUCHCODE FROM ") + QStringLiteral("PERSONEN ORDER BY SUCHCODE"),
            dao::dbOpenSnapshot, dao::dbReadOnly);
        fillComboFromRecordset(rs, fldSUCHCODE, QStringLiteral("SUCHCODE"), QStringLiteral("KEY"));
        rs->Close();
    } catch (...) {
        writeTrace(errorLogLine(QStringLiteral("kivPersonSelect:Form_Load"), currentFailure()));
    }
    // No entry is chosen before the user chooses one.
    fldSUCHCODE->setCurrentIndex(-1);
    fldSUCHCODE->clearEditText();
    m_nameFound = false;
    m_numberFound = false;
    key = 0;
}

void kivPersonSelect::nameCheck() {
    m_refused = false;
    const QString typed = fldSUCHCODE->currentText();
    const int current = fldSUCHCODE->currentIndex();
    // An entry chosen already, by number or from the list, stays chosen while its text is shown:
    // two persons of one search term keep apart.
    const bool kept = current >= 0 && !typed.isEmpty() && fldSUCHCODE->itemText(current) == typed;
    if (kept || autoCompleteCombo(fldSUCHCODE)) {
        // An entry without a number is a person whose stored key names nobody (2.5): she cannot
        // be chosen, and no other person stands in for her.
        const QVariant data = fldSUCHCODE->itemData(fldSUCHCODE->currentIndex(), Qt::UserRole);
        if (!data.isValid()) {
            tellUnusablePersonKeys({QLatin1Char('\'') + fldSUCHCODE->currentText() + QLatin1Char('\'')});
            fldKEY->clear();
            m_nameFound = false;
            m_refused = true;
            return;
        }
        fldKEY->setText(QString::number(data.toInt()));
        m_nameFound = true;
        return;
    }
    if (!typed.isEmpty()) fldKEY->clear();
    m_nameFound = false;
}

void kivPersonSelect::numberCheck() {
    const QString text = fldKEY->text();
    if (text.isEmpty()) {
        m_numberFound = false;
        return;
    }
    // A typed "2.5" is no number of a person, least of all number 2.
    const std::optional<qint32> typed = keyFromText(text);
    if (typed && *typed != 0 && selectComboByItemData(fldSUCHCODE, Variant::fromLong(*typed))) {
        m_numberFound = true;
        return;
    }
    fldSUCHCODE->setCurrentIndex(-1);
    fldSUCHCODE->clearEditText();
    m_numberFound = false;
}

bool kivPersonSelect::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // A popup (the box's own list) takes the focus without leaving the box.
        if (reason != Qt::PopupFocusReason) {
            if (watched == fldKEY)
                numberCheck();
            else if (watched == fldSUCHCODE || watched == fldSUCHCODE->lineEdit())
                nameCheck();
        }
    }
    return comDialogForm::eventFilter(watched, event);
}

void kivPersonSelect::mousePressEvent(QMouseEvent* event) {
    callHook(hooks().showEditPopup, "showEditPopup", static_cast<QWidget*>(this),
             static_cast<const QMouseEvent*>(event));
    comDialogForm::mousePressEvent(event);
}

void kivPersonSelect::confirm() {
    if (fldSUCHCODE->currentText().isEmpty() && fldKEY->text().isEmpty()) {
        QApplication::beep();
        return;
    }
    if (!fldSUCHCODE->currentText().isEmpty()) {
        if (!m_nameFound) {
            nameCheck();
            if (!m_nameFound && !m_refused) showMessage(unknownName, msgCritical);
        }
    } else {
        m_nameFound = true;
    }
    if (m_refused) return;
    if (!fldKEY->text().isEmpty()) {
        if (!m_numberFound) {
            numberCheck();
            if (!m_numberFound) showMessage(unknownName, msgCritical);
        }
    } else {
        m_numberFound = true;
    }
    if (m_nameFound && m_numberFound) {
        key = keyFromText(fldKEY->text()).value_or(0);
        accept();
    }
}

} // namespace kivra
