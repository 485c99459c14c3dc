#include "platform/controls/DatePicker.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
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

namespace {

// The parts of "dd.MM.yyyy" by position in the text.
constexpr int partStart[] = {0, 3, 6};
constexpr QDateTimeEdit::Section partSection[] = {QDateTimeEdit::DaySection, QDateTimeEdit::MonthSection,
                                                  QDateTimeEdit::YearSection};
constexpr int partDigits[] = {2, 2, 4};

int partAt(int position) {
    return position < partStart[1] ? 0 : position < partStart[2] ? 1 : 2;
}

int partOf(QDateTimeEdit::Section section) {
    return section == QDateTimeEdit::MonthSection ? 1 : section == QDateTimeEdit::YearSection ? 2 : 0;
}

} // namespace

DatePicker::DatePicker(QWidget* parent) : DateTimePicker(new QDateEdit, parent) {
    editor()->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    editor()->setCalendarPopup(true);
    editor()->setDateRange(minimumDate(), maximumDate());
    editor()->installEventFilter(this);
    if (auto* line = editor()->findChild<QLineEdit*>()) line->installEventFilter(this);
}

bool DatePicker::eventFilter(QObject* watched, QEvent* event) {
    QDateTimeEdit* edit = editor();
    auto* line = edit->findChild<QLineEdit*>();
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        // Qt leaves the cursor between two digits, where typing changes the wrong part.
        if (watched == line && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            !line->hasSelectedText()) {
            m_typed.clear();
            const int position =
                line->cursorPositionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            edit->setSelectedSection(partSection[partAt(position)]);
        }
        break;
    case QEvent::FocusOut:
    case QEvent::MouseButtonPress:
        m_typed.clear();
        break;
    case QEvent::KeyPress:
        if (watched == edit) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool plain = !(key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
            const QString text = key->text();
            if (plain && text.size() == 1 && (text[0].isDigit() || text[0] == QLatin1Char('.')))
                return typeKey(text[0]);
            m_typed.clear();
        }
        break;
    default:
        break;
    }
    return DateTimePicker::eventFilter(watched, event);
}

// Digits and dots typed over a selected part are collected and read as a date from that part on.
// Anything else goes to the field as usual.
bool DatePicker::typeKey(QChar key) {
    QDateTimeEdit* edit = editor();
    auto* line = edit->findChild<QLineEdit*>();
    if (m_typed.isEmpty()) {
        if (!line || !line->hasSelectedText()) return false;
        // The whole text selected (Ctrl+A) begins at the day; a selected part at that part.
        m_typedFrom = line->selectedText().size() == line->text().size() ? 0 : partOf(edit->currentSection());
        m_typedOver = edit->date();
        if (key == QLatin1Char('.')) return false; // a dot alone moves on as usual
    }
    m_typed += key;
    showTyped();
    return true;
}

void DatePicker::showTyped() {
    QDateTimeEdit* edit = editor();
    // Split into parts: a dot ends a part, and so does a part full of digits.
    QStringList parts{QString()};
    for (const QChar c : m_typed) {
        const int index = m_typedFrom + int(parts.size()) - 1;
        if (c == QLatin1Char('.')) {
            if (!parts.last().isEmpty()) parts.append(QString());
            continue;
        }
        if (index < 3 && parts.last().size() >= partDigits[index]) parts.append(QString());
        parts.last() += c;
    }
    const bool complete = parts.last().isEmpty();
    if (complete) parts.removeLast();
    int from = m_typedFrom;
    // More parts than the date has left: the user is typing a whole date.
    if (from + parts.size() > 3) from = 0;
    if (parts.size() > 3) {
        m_typed.chop(1);
        return;
    }
    int day = m_typedOver.day(), month = m_typedOver.month(), year = m_typedOver.year();
    for (int i = 0; i < parts.size(); ++i) {
        const int value = parts[i].toInt();
        if (from + i == 0 && value > 0) day = value;
        if (from + i == 1 && value > 0) month = qMin(value, 12);
        if (from + i == 2 && value >= minimumDate().year()) year = value;
    }
    day = qMin(qMin(day, 31), QDate(year, month, 1).daysInMonth());
    const QDate shown(year, month, day);
    if (shown.isValid() && shown >= minimumDate() && shown <= maximumDate()) setDate(shown);
    // Keep the part being typed selected, or the next one once a part is complete.
    int current = from + int(parts.size()) - 1;
    if (current < 0) current = from;
    if ((complete || parts.last().size() >= partDigits[current]) && current < 2) ++current;
    edit->setSelectedSection(partSection[qMin(current, 2)]);
    if (from + parts.size() == 3 && parts.last().size() >= partDigits[2]) m_typed.clear();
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
