#include "platform/controls/DatePicker.h"

#include "platform/variant/Variant.h"
#include "platform/variant/comClock.h"
#include "platform/variant/comTypedText.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <array>
#include <cmath>

namespace kivra {

DateTimePicker::DateTimePicker(QWidget* editor, QWidget* parent)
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

const QString kDateForm = QStringLiteral("dd.MM.yyyy");

bool isTypedDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool opensCalendar(const QKeyEvent* key) {
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_F4 && modifiers == Qt::NoModifier) ||
           (key->key() == Qt::Key_Down && modifiers == Qt::AltModifier);
}

// The text box keeps the width of a sectioned edit: a value of the form, and room beside it.
class PartBox : public QLineEdit {
public:
    PartBox(QString sample, int extraWidth) : m_sample(std::move(sample)), m_extra(extraWidth) {}
    void setSample(const QString& sample) {
        m_sample = sample;
        updateGeometry();
    }
    QSize sizeHint() const override {
        ensurePolished();
        const QSize hint = QLineEdit::sizeHint();
        const int text = fontMetrics().horizontalAdvance(m_sample);
        return QSize(text + m_extra + hint.height() + 12, hint.height());
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    QString m_sample;
    int m_extra;
};

// A value of the form with one digit more, so that the text never scrolls.
QString sampleOf(QChar separator, const QList<int>& digits) {
    QStringList parts;
    for (const int n : digits)
        parts.append(QString(n, QLatin1Char('0')));
    return parts.join(separator) + QLatin1Char('0');
}

// The arrow of a drop-down list, as the style draws it, so that the box looks as a date edit did.
QIcon dropDownArrow(QWidget* widget) {
    const int size = widget->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, widget);
    const qreal ratio = widget->devicePixelRatioF();
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QStyleOption option;
    option.initFrom(widget);
    option.rect = QRect(size / 4, size / 4, size / 2, size / 2);
    widget->style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &painter, widget);
    return QIcon(pixmap);
}

} // namespace

TypedPicker::TypedPicker(QChar separator, QList<int> partDigits, int extraWidth, QWidget* parent)
    : DateTimePicker(new PartBox(sampleOf(separator, partDigits), extraWidth), parent),
      m_separator(separator), m_digits(std::move(partDigits)) {
    QLineEdit* line = editor();
    line->installEventFilter(this);
    connect(line, &QLineEdit::textChanged, this, [this] { Q_EMIT valueChanged(); });
    // The check box changed answers instead of a text that does not read: the box shows the
    // value the picker holds again.
    connect(checkBoxControl(), &QCheckBox::toggled, this, [this] {
        endTyping();
        if (!textReads()) showHeld();
    });
}

void TypedPicker::setPartDigits(QList<int> partDigits) {
    endTyping();
    m_digits = std::move(partDigits);
    static_cast<PartBox*>(editor())->setSample(sampleOf(m_separator, m_digits));
}

QLineEdit* TypedPicker::editor() const {
    return static_cast<QLineEdit*>(field());
}

bool TypedPicker::textReads() const {
    return readsText(editor()->text());
}

QString TypedPicker::unreadText() const {
    const QString text = editor()->text();
    return readsText(text) ? QString() : text;
}

void TypedPicker::showText(const QString& text) {
    endTyping();
    if (editor()->text() != text) editor()->setText(text);
}

// Where each part of a text begins, and one past the end as if a separator followed; none for a
// text of other shape.
std::optional<QList<int>> TypedPicker::partStarts(const QString& text) const {
    const QStringList parts = text.split(m_separator);
    if (parts.size() != m_digits.size()) return std::nullopt;
    QList<int> starts;
    int position = 0;
    for (const QString& part : parts) {
        starts.append(position);
        position += int(part.size()) + 1;
    }
    starts.append(position);
    return starts;
}

int TypedPicker::partAt(const QString& text, int position) const {
    const auto starts = partStarts(text);
    if (!starts) return 0;
    int part = 0;
    while (part + 1 < m_digits.size() && position >= (*starts)[part + 1])
        ++part;
    return part;
}

void TypedPicker::selectPart(int part) {
    QLineEdit* line = editor();
    const auto starts = partStarts(line->text());
    if (!starts) return;
    line->setSelection((*starts)[part], (*starts)[part + 1] - 1 - (*starts)[part]);
}

bool TypedPicker::eventFilter(QObject* watched, QEvent* event) {
    QLineEdit* line = editor();
    if (watched != line) return DateTimePicker::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // The picker's own keys belong to the box while it has the focus, before any menu's shortcut.
        if (ownKey(static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress:
        return keyPressed(static_cast<QKeyEvent*>(event));
    case QEvent::MouseButtonPress:
        endTyping();
        break;
    case QEvent::MouseButtonRelease:
        // A click selects the part under it, where typing writes from.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !line->hasSelectedText()) {
            const int position =
                line->cursorPositionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            selectPart(partAt(line->text(), position));
        }
        break;
    case QEvent::FocusOut:
        endTyping();
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) tidyText();
        break;
    case QEvent::Wheel:
        // The wheel steps the focused box as the step keys do; over another it scrolls the window.
        if (line->hasFocus()) {
            const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
            if (delta != 0 && !step(delta > 0 ? 1 : -1)) Q_EMIT typingRefused(unreadText());
            return true;
        }
        break;
    default:
        break;
    }
    return DateTimePicker::eventFilter(watched, event);
}

bool TypedPicker::keyPressed(QKeyEvent* key) {
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const int k = key->key();
    if (ownKey(key)) {
        endTyping();
        pressOwnKey(key);
        return true;
    }
    const QString text = key->text();
    if (!(modifiers & ~Qt::ShiftModifier) && text.size() == 1 &&
        (isTypedDigit(text[0]) || text[0] == m_separator))
        return typeOverPart(text[0]);
    endTyping();
    const bool unread = !textReads();
    switch (k) {
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The focus stays where the value was typed, and the owner says why.
        if (unread) {
            Q_EMIT typingRefused(unreadText());
            return true;
        }
        tidyText();
        return false;
    case Qt::Key_Backtab:
        // Back to the picker's own check box the way is open: clearing it is an answer too.
        if (unread && !hasCheckBox()) {
            Q_EMIT typingRefused(unreadText());
            return true;
        }
        return false;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int steps = k == Qt::Key_Up ? 1 : k == Qt::Key_Down ? -1 : k == Qt::Key_PageUp ? 10 : -10;
        // A text that does not read is no value to step from.
        if (!step(steps)) Q_EMIT typingRefused(unreadText());
        return true;
    }
    default:
        return false;
    }
}

// Digits and separators typed over a selected part write a value from that part on: the parts
// typed replace those shown, a separator or a full part moving on to the next, so a whole value
// typed over the selected first part is that value. Elsewhere a key is typed into the text as in
// any text box.
bool TypedPicker::typeOverPart(QChar key) {
    QLineEdit* line = editor();
    const int count = int(m_digits.size());
    if (m_typedFrom >= 0 && line->text() != m_typedShown) endTyping();
    if (m_typedFrom < 0) {
        if (!line->hasSelectedText()) return false;
        const auto starts = partStarts(line->text());
        if (!starts) return false;
        int from = -1;
        for (int i = 0; i < count; ++i)
            if (line->selectionStart() == (*starts)[i] &&
                line->selectedText().size() == (*starts)[i + 1] - 1 - (*starts)[i] &&
                !line->selectedText().isEmpty())
                from = i;
        if (from < 0) return false;
        if (key == m_separator) {
            // A separator alone moves on to the next part.
            if (from < count - 1) selectPart(from + 1);
            return true;
        }
        m_typedFrom = from;
        m_typedOver = line->text().split(m_separator);
        m_typed.clear();
    }
    m_typed += key;
    // Split into parts: a separator ends a part, and so does a part full of digits.
    QStringList parts{QString()};
    for (const QChar c : m_typed) {
        const int index = m_typedFrom + int(parts.size()) - 1;
        if (c == m_separator) {
            if (!parts.last().isEmpty()) parts.append(QString());
            continue;
        }
        if (index < count && parts.last().size() >= m_digits[index]) parts.append(QString());
        parts.last() += c;
    }
    const bool complete = parts.last().isEmpty();
    if (complete) parts.removeLast();
    if (parts.size() > count) {
        // More than the value holds: from here on the key is typed as into any text box.
        m_typed.chop(1);
        endTyping();
        return false;
    }
    int from = m_typedFrom;
    // More parts than the value has left: the user is typing a whole value.
    if (from + parts.size() > count) from = 0;
    QStringList shown = m_typedOver;
    for (int i = 0; i < parts.size(); ++i)
        shown[from + i] = parts[i];
    m_typedShown = shown.join(m_separator);
    line->selectAll();
    line->insert(m_typedShown);
    const int current = qMax(from + int(parts.size()) - 1, from);
    const bool full = complete || (!parts.isEmpty() && parts.last().size() >= m_digits[current]);
    if (full && current < count - 1) {
        selectPart(current + 1);
    } else {
        const auto starts = partStarts(m_typedShown);
        line->setCursorPosition(starts ? (*starts)[current + 1] - 1 : int(m_typedShown.size()));
    }
    return true;
}

bool TypedPicker::step(int steps) {
    QLineEdit* line = editor();
    const int part =
        partAt(line->text(), line->hasSelectedText() ? line->selectionStart() : line->cursorPosition());
    if (!stepRead(part, steps)) return false;
    selectPart(part);
    return true;
}

DatePicker::DatePicker(QWidget* parent)
    : TypedPicker(QLatin1Char('.'), {2, 2, 4}, 0, parent), m_date(currentDate()) {
    QLineEdit* line = editor();
    line->setText(m_date.toString(kDateForm));
    QAction* open = line->addAction(dropDownArrow(line), QLineEdit::TrailingPosition);
    open->setToolTip(QStringLiteral("Kalender (F4)"));
    connect(open, &QAction::triggered, this, &DatePicker::showCalendar);

    m_popup = new QWidget(this, Qt::Popup);
    m_popup->setObjectName(QStringLiteral("popCalendar"));
    auto* popupLayout = new QVBoxLayout(m_popup);
    popupLayout->setContentsMargins(0, 0, 0, 0);
    m_calendar = new QCalendarWidget(m_popup);
    m_calendar->setDateRange(minimumDate(), maximumDate());
    popupLayout->addWidget(m_calendar);
    m_popup->installEventFilter(this);
    // A day clicked is picked even when it is the day shown.
    connect(m_calendar, &QCalendarWidget::clicked, this, &DatePicker::pick);
    connect(m_calendar, &QCalendarWidget::activated, this, &DatePicker::pick);
    // Another month chosen by its menu, the year box or the arrow buttons shows a page without the
    // day marked, while Return would still take the marked day: the mark moves to the same day of
    // the page shown, so Return takes the day the user sees marked.
    connect(m_calendar, &QCalendarWidget::currentPageChanged, this, [this](int year, int month) {
        const QDate marked = m_calendar->selectedDate();
        if (!marked.isValid() || (marked.year() == year && marked.month() == month)) return;
        const QDate first(year, month, 1);
        const QDate day(year, month, qMin(marked.day(), first.daysInMonth()));
        m_calendar->setSelectedDate(qBound(minimumDate(), day, maximumDate()));
    });
    // A year typed into the calendar's year box: once it is taken, the keys go to the days again
    // (Qt leaves the focus in the hidden box, where Return and the arrow keys do nothing).
    if (auto* year = m_calendar->findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit")))
        connect(year, &QSpinBox::editingFinished, this, [this] {
            if (m_popup->isVisible()) m_calendar->setFocus(Qt::PopupFocusReason);
        });
}

std::optional<QDate> DatePicker::readDate(const QString& text) {
    const std::optional<double> days = dateFromTypedText(text);
    // A time of day is none the picker could show or store.
    if (!days || *days != std::floor(*days)) return std::nullopt;
    const QDate date = dateToQDate(*days);
    if (!date.isValid() || date < minimumDate() || date > maximumDate()) return std::nullopt;
    return date;
}

QDate DatePicker::date() const {
    return readDate(editor()->text()).value_or(m_date);
}

bool DatePicker::setDate(const QDate& date) {
    if (!date.isValid() || date < minimumDate() || date > maximumDate()) return false;
    showDay(date);
    markValue();
    return true;
}

void DatePicker::showDay(const QDate& date) {
    m_date = date;
    showText(date.toString(kDateForm));
}

void DatePicker::pick(const QDate& date) {
    m_popup->hide();
    setDate(date);
    editor()->setFocus(Qt::PopupFocusReason);
}

void DatePicker::tidyText() {
    if (const std::optional<QDate> read = readDate(editor()->text())) showDay(*read);
}

bool DatePicker::ownKey(const QKeyEvent* key) const {
    return opensCalendar(key);
}

void DatePicker::showCalendar() {
    if (!editor()->isEnabled()) return;
    endTyping();
    m_calendar->setSelectedDate(date());
    m_popup->adjustSize();
    QPoint at = editor()->mapToGlobal(QPoint(0, editor()->height()));
    if (const QScreen* screen = editor()->screen()) {
        const QRect room = screen->availableGeometry();
        if (at.y() + m_popup->height() > room.bottom())
            at.setY(editor()->mapToGlobal(QPoint(0, 0)).y() - m_popup->height());
        at.setX(qMax(room.left(), qMin(at.x(), room.right() - m_popup->width())));
    }
    m_popup->move(at);
    m_popup->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}

bool DatePicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_popup && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        m_popup->hide();
        editor()->setFocus(Qt::PopupFocusReason);
        return true;
    }
    return TypedPicker::eventFilter(watched, event);
}

bool DatePicker::stepRead(int part, int steps) {
    const std::optional<QDate> read = readDate(editor()->text());
    if (!read) return false;
    const QDate stepped = part == 0   ? read->addDays(steps)
                          : part == 1 ? read->addMonths(steps)
                                      : read->addYears(steps);
    showDay(stepped.isValid() && stepped >= minimumDate() && stepped <= maximumDate() ? stepped : *read);
    return true;
}

namespace {
QString timeForm(bool seconds) {
    return seconds ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
}
QList<int> timeDigits(bool seconds) {
    return seconds ? QList<int>{2, 2, 2} : QList<int>{2, 2};
}
} // namespace

TimePicker::TimePicker(QWidget* parent)
    : TypedPicker(QLatin1Char(':'), timeDigits(true), 0, parent), m_time(currentDateTime().time()) {
    m_time = QTime(m_time.hour(), m_time.minute(), m_time.second());
    editor()->setText(m_time.toString(timeForm(m_seconds)));
}

void TimePicker::setShowsSeconds(bool on) {
    if (on == m_seconds) return;
    m_seconds = on;
    setPartDigits(timeDigits(on));
    if (!on) m_time = QTime(m_time.hour(), m_time.minute());
    showTime(m_time);
}

QString TimePicker::typedForm() const {
    return m_seconds ? QStringLiteral("HH:MM:SS") : QStringLiteral("HH:MM");
}

std::optional<QTime> TimePicker::readTime(const QString& text, bool seconds) {
    if (!seconds && text.count(QLatin1Char(':')) > 1) return std::nullopt;
    const std::optional<double> fraction = timeFromTypedText(text);
    if (!fraction) return std::nullopt;
    int h = 0, m = 0, s = 0;
    splitTime(*fraction, h, m, s);
    return QTime(h, m, s);
}

QTime TimePicker::time() const {
    return readTime(editor()->text(), m_seconds).value_or(m_time);
}

bool TimePicker::setTime(const QTime& time) {
    if (!time.isValid()) return false;
    showTime(m_seconds ? QTime(time.hour(), time.minute(), time.second())
                       : QTime(time.hour(), time.minute()));
    markValue();
    return true;
}

void TimePicker::showTime(const QTime& time) {
    m_time = time;
    showText(time.toString(timeForm(m_seconds)));
}

void TimePicker::tidyText() {
    if (const std::optional<QTime> read = readTime(editor()->text(), m_seconds)) showTime(*read);
}

bool TimePicker::stepRead(int part, int steps) {
    const std::optional<QTime> read = readTime(editor()->text(), m_seconds);
    if (!read) return false;
    const int seconds = read->msecsSinceStartOfDay() / 1000 + steps * (part == 0 ? 3600 : part == 1 ? 60 : 1);
    // A step beyond the day keeps the time read, as a step beyond the calendar keeps the day.
    showTime(seconds >= 0 && seconds < 86400 ? QTime(0, 0).addSecs(seconds) : *read);
    return true;
}

} // namespace kivra
