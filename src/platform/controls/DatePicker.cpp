#include "platform/controls/DatePicker.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QTimeEdit>

namespace kivra {

DateTimePicker::DateTimePicker(QDateTimeEdit* editor, QWidget* parent)
    : QWidget(parent), m_check(new QCheckBox(this)), m_edit(editor) {
    m_check->setObjectName(QStringLiteral("chkValue"));
    m_edit->setObjectName(QStringLiteral("edtValue"));
    m_edit->setParent(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_check);
    layout->addWidget(m_edit, 1);
    setFocusProxy(m_edit);
    m_check->setChecked(true);
    m_check->setVisible(false);
    connect(m_check, &QCheckBox::toggled, this, [this] {
        updateEnabled();
        Q_EMIT valueChanged();
    });
    connect(m_edit, &QDateTimeEdit::dateTimeChanged, this, [this] { Q_EMIT valueChanged(); });
}

void DateTimePicker::setCheckBox(bool on) {
    m_hasCheckBox = on;
    m_check->setVisible(on);
    if (!on) m_check->setChecked(true);
    updateEnabled();
}

bool DateTimePicker::isNull() const {
    return m_hasCheckBox && !m_check->isChecked();
}

bool DateTimePicker::setNull() {
    if (!m_hasCheckBox) return false;
    m_check->setChecked(false);
    return true;
}

void DateTimePicker::markValue() {
    m_check->setChecked(true);
}

void DateTimePicker::updateEnabled() {
    m_edit->setEnabled(m_check->isChecked());
}

DatePicker::DatePicker(QWidget* parent) : DateTimePicker(new QDateEdit, parent) {
    editor()->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    editor()->setCalendarPopup(true);
    editor()->setDateRange(minimumDate(), maximumDate());
}

QDate DatePicker::date() const {
    return editor()->date();
}

bool DatePicker::setDate(const QDate& date) {
    if (!date.isValid() || date < minimumDate() || date > maximumDate()) return false;
    editor()->setDate(date);
    markValue();
    return true;
}

TimePicker::TimePicker(QWidget* parent) : DateTimePicker(new QTimeEdit, parent) {
    editor()->setDisplayFormat(QStringLiteral("HH:mm:ss"));
}

QTime TimePicker::time() const {
    return editor()->time();
}

bool TimePicker::setTime(const QTime& time) {
    if (!time.isValid()) return false;
    editor()->setTime(time);
    markValue();
    return true;
}

} // namespace kivra
