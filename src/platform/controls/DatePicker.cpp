#include "platform/controls/DatePicker.h"

#include "platform/variant/Variant.h"
#include "platform/variant/comTypedText.h"

#include <QCalendarWidget>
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
    // A day picked, stepped or set, or the check box changed, answers instead of the refused typing.
    connect(checkBoxControl(), &QCheckBox::toggled, this, [this] { m_unread.clear(); });
    connect(editor(), &QDateTimeEdit::dateChanged, this, [this] {
        if (!m_showing) m_unread.clear();
    });
    // A day clicked in the calendar is picked even when it is the day shown, which changes nothing.
    if (QCalendarWidget* calendar = editor()->calendarWidget())
        connect(calendar, &QCalendarWidget::clicked, this, [this] { m_unread.clear(); });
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
        finishTyping();
        break;
    case QEvent::KeyPress:
        if (watched == edit) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool plain = !(key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
            const QString text = key->text();
            if (plain && text.size() == 1 && (text[0].isDigit() || text[0] == QLatin1Char('.')))
                return typeKey(text[0]);
            if (!finishTyping()) {
                // The key that would leave the picker or answer the window is taken: the focus
                // stays where the date was typed, and the owner says why. So is a key that steps
                // the day: it would step from the day shown, which the user did not type.
                const int k = key->key();
                if (k == Qt::Key_Tab || k == Qt::Key_Backtab || k == Qt::Key_Return || k == Qt::Key_Enter ||
                    k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_PageUp || k == Qt::Key_PageDown) {
                    Q_EMIT typingRefused(m_unread);
                    return true;
                }
            }
        }
        break;
    case QEvent::Wheel:
        // The wheel steps the day shown as the step keys do.
        if ((watched == edit || watched == line) && !finishTyping()) {
            Q_EMIT typingRefused(m_unread);
            return true;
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
    // The parts as typed over those shown when the typing began, read by the one reader of
    // typed dates: a two-digit year is completed as everywhere ("50" 1950), and a day the month
    // does not have is refused, never moved onto another day. While the last part is still being
    // typed ("19" of 1950) it may not read yet: the date then shows with that part as it was.
    QString text[3] = {QString::number(m_typedOver.day()), QString::number(m_typedOver.month()),
                       QString::number(m_typedOver.year()).rightJustified(4, QLatin1Char('0'))};
    const QString before = parts.isEmpty() ? QString() : text[qMin(from + int(parts.size()) - 1, 2)];
    for (int i = 0; i < parts.size(); ++i)
        text[from + i] = parts[i];
    std::optional<double> read = dateFromTypedParts(text[0], text[1], text[2]);
    const int last = qMin(from + int(parts.size()) - 1, 2);
    if (!read && !complete && !parts.isEmpty() && parts.last().size() < partDigits[last]) {
        text[last] = before;
        read = dateFromTypedParts(text[0], text[1], text[2]);
    }
    // What does not read shows the day the picker had before the typing: refused, not changed.
    showDay(read ? dateToQDate(*read) : m_typedOver);
    // The typing ends with its last part full or when it is finished: it read, or it is held as
    // unread, the parts not typed as they were shown.
    if (complete || (from + parts.size() == 3 && parts.last().size() >= partDigits[2])) {
        if (read) {
            m_unread.clear();
        } else {
            QString shown[3] = {QString::number(m_typedOver.day()).rightJustified(2, QLatin1Char('0')),
                                QString::number(m_typedOver.month()).rightJustified(2, QLatin1Char('0')),
                                text[2]};
            for (int i = 0; i < parts.size(); ++i)
                shown[from + i] = parts[i];
            m_unread = shown[0] + QLatin1Char('.') + shown[1] + QLatin1Char('.') + shown[2];
        }
    }
    // Keep the part being typed selected, or the next one once a part is complete.
    int current = from + int(parts.size()) - 1;
    if (current < 0) current = from;
    if ((complete || parts.last().size() >= partDigits[current]) && current < 2) ++current;
    edit->setSelectedSection(partSection[qMin(current, 2)]);
    if (from + parts.size() == 3 && parts.last().size() >= partDigits[2]) m_typed.clear();
}

// The typing ends (the picker left, another key): what was typed is read whole, with no part
// taken as still being typed, so "31.2" left alone is refused rather than shown as another day.
bool DatePicker::finishTyping() {
    // Asked from a change the picker itself is showing (its owner's change signal while a part
    // is being typed): the typing goes on.
    if (m_typed.isEmpty() || m_showing) return m_unread.isEmpty();
    m_typed += QLatin1Char('.');
    showTyped();
    m_typed.clear();
    return m_unread.isEmpty();
}

void DatePicker::showDay(const QDate& date) {
    m_showing = true;
    setDate(date);
    m_showing = false;
}

QDate DatePicker::date() const {
    // Reading the typing whole changes what the picker shows, never what it answers.
    const_cast<DatePicker*>(this)->finishTyping();
    return editor()->date();
}

QString DatePicker::unreadText() const {
    const_cast<DatePicker*>(this)->finishTyping();
    return m_unread;
}

bool DatePicker::setDate(const QDate& date) {
    if (!date.isValid() || date < minimumDate() || date > maximumDate()) return false;
    // A day set by code ends what was typed.
    if (!m_showing) {
        m_unread.clear();
        m_typed.clear();
    }
    const bool showing = m_showing;
    m_showing = true;
    editor()->setDate(date);
    markValue();
    m_showing = showing;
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
