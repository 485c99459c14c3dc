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
#include <QStyle>
#include <QStyleOption>
#include <QTimeEdit>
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

const QString kForm = QStringLiteral("dd.MM.yyyy");
// The digits of day, month and year in the picker's form.
constexpr int partDigits[] = {2, 2, 4};

bool isTypedDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Where each of the three parts of a text "d.m.y" begins; none for a text of other shape.
std::optional<std::array<int, 4>> partStarts(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 3) return std::nullopt;
    std::array<int, 4> starts{};
    int position = 0;
    for (int i = 0; i < 3; ++i) {
        starts[i] = position;
        position += int(parts[i].size()) + 1;
    }
    starts[3] = position; // one past the end, as if a dot followed
    return starts;
}

bool opensCalendar(const QKeyEvent* key) {
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_F4 && modifiers == Qt::NoModifier) ||
           (key->key() == Qt::Key_Down && modifiers == Qt::AltModifier);
}

int partAt(const QString& text, int position) {
    const auto starts = partStarts(text);
    if (!starts) return 0;
    return position < (*starts)[1] ? 0 : position < (*starts)[2] ? 1 : 2;
}

void selectPart(QLineEdit* line, int part) {
    const auto starts = partStarts(line->text());
    if (!starts) return;
    line->setSelection((*starts)[part], (*starts)[part + 1] - 1 - (*starts)[part]);
}

// The text box keeps the date edit's width: the date, and room for the calendar's arrow.
class DateBox : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    QSize sizeHint() const override {
        ensurePolished();
        const QSize hint = QLineEdit::sizeHint();
        const int text = fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000"));
        return QSize(text + hint.height() + 12, hint.height());
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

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

DatePicker::DatePicker(QWidget* parent) : DateTimePicker(new DateBox, parent), m_date(currentDate()) {
    QLineEdit* line = editor();
    line->setText(m_date.toString(kForm));
    line->installEventFilter(this);
    QAction* open = line->addAction(dropDownArrow(line), QLineEdit::TrailingPosition);
    open->setToolTip(QStringLiteral("Kalender (F4)"));
    connect(open, &QAction::triggered, this, &DatePicker::showCalendar);
    connect(line, &QLineEdit::textChanged, this, [this] { Q_EMIT valueChanged(); });
    // The check box changed answers instead of a text that does not read: the box shows the
    // day the picker holds again.
    connect(checkBoxControl(), &QCheckBox::toggled, this, [this] {
        endTyping();
        if (!readDate(editor()->text())) showDay(m_date);
    });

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
}

QLineEdit* DatePicker::editor() const {
    return static_cast<QLineEdit*>(field());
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

bool DatePicker::textReads() const {
    return readDate(editor()->text()).has_value();
}

QString DatePicker::unreadText() const {
    const QString text = editor()->text();
    return readDate(text) ? QString() : text;
}

bool DatePicker::setDate(const QDate& date) {
    if (!date.isValid() || date < minimumDate() || date > maximumDate()) return false;
    endTyping();
    showDay(date);
    markValue();
    return true;
}

void DatePicker::showDay(const QDate& date) {
    m_date = date;
    const QString text = date.toString(kForm);
    if (editor()->text() != text) editor()->setText(text);
}

void DatePicker::pick(const QDate& date) {
    m_popup->hide();
    setDate(date);
    editor()->setFocus(Qt::PopupFocusReason);
}

void DatePicker::tidyText() {
    if (const std::optional<QDate> read = readDate(editor()->text())) showDay(*read);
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
    QLineEdit* line = editor();
    if (watched == m_popup) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            m_popup->hide();
            line->setFocus(Qt::PopupFocusReason);
            return true;
        }
        return DateTimePicker::eventFilter(watched, event);
    }
    if (watched != line) return DateTimePicker::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // The calendar's keys belong to the box while it has the focus, before any menu's shortcut.
        if (opensCalendar(static_cast<QKeyEvent*>(event))) {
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
            selectPart(line, partAt(line->text(), position));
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

bool DatePicker::keyPressed(QKeyEvent* key) {
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const int k = key->key();
    if (opensCalendar(key)) {
        showCalendar();
        return true;
    }
    const QString text = key->text();
    if (!(modifiers & ~Qt::ShiftModifier) && text.size() == 1 &&
        (isTypedDigit(text[0]) || text[0] == QLatin1Char('.')))
        return typeOverPart(text[0]);
    endTyping();
    const bool unread = !readDate(editor()->text());
    switch (k) {
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The focus stays where the date was typed, and the owner says why.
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
        // A text that does not read is no day to step from.
        if (!step(steps)) Q_EMIT typingRefused(unreadText());
        return true;
    }
    default:
        return false;
    }
}

// Digits and dots typed over a selected part write a date from that part on: the parts typed
// replace those shown, a dot or a full part moving on to the next, so a whole date typed over
// the selected day is that date. Elsewhere a key is typed into the text as in any text box.
bool DatePicker::typeOverPart(QChar key) {
    QLineEdit* line = editor();
    if (m_typedFrom >= 0 && line->text() != m_typedShown) endTyping();
    if (m_typedFrom < 0) {
        if (!line->hasSelectedText()) return false;
        const auto starts = partStarts(line->text());
        if (!starts) return false;
        int from = -1;
        for (int i = 0; i < 3; ++i)
            if (line->selectionStart() == (*starts)[i] &&
                line->selectedText().size() == (*starts)[i + 1] - 1 - (*starts)[i] &&
                !line->selectedText().isEmpty())
                from = i;
        if (from < 0) return false;
        if (key == QLatin1Char('.')) {
            // A dot alone moves on to the next part.
            if (from < 2) selectPart(line, from + 1);
            return true;
        }
        m_typedFrom = from;
        m_typedOver = line->text().split(QLatin1Char('.'));
        m_typed.clear();
    }
    m_typed += key;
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
    if (parts.size() > 3) {
        // More than a date holds: from here on the key is typed as into any text box.
        m_typed.chop(1);
        endTyping();
        return false;
    }
    int from = m_typedFrom;
    // More parts than the date has left: the user is typing a whole date.
    if (from + parts.size() > 3) from = 0;
    QStringList shown = m_typedOver;
    for (int i = 0; i < parts.size(); ++i)
        shown[from + i] = parts[i];
    m_typedShown = shown.join(QLatin1Char('.'));
    line->selectAll();
    line->insert(m_typedShown);
    const int current = qMax(from + int(parts.size()) - 1, from);
    const bool full = complete || (!parts.isEmpty() && parts.last().size() >= partDigits[current]);
    if (full && current < 2) {
        selectPart(line, current + 1);
    } else {
        const auto starts = partStarts(m_typedShown);
        line->setCursorPosition(starts ? (*starts)[current + 1] - 1 : int(m_typedShown.size()));
    }
    return true;
}

bool DatePicker::step(int steps) {
    QLineEdit* line = editor();
    const std::optional<QDate> read = readDate(line->text());
    if (!read) return false;
    const int part =
        partAt(line->text(), line->hasSelectedText() ? line->selectionStart() : line->cursorPosition());
    const QDate stepped = part == 0   ? read->addDays(steps)
                          : part == 1 ? read->addMonths(steps)
                                      : read->addYears(steps);
    if (stepped.isValid() && stepped >= minimumDate() && stepped <= maximumDate())
        showDay(stepped);
    else
        showDay(*read);
    selectPart(line, part);
    return true;
}

TimePicker::TimePicker(QWidget* parent) : DateTimePicker(new QTimeEdit, parent) {
    editor()->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    connect(editor(), &QDateTimeEdit::dateTimeChanged, this, [this] { Q_EMIT valueChanged(); });
}

QDateTimeEdit* TimePicker::editor() const {
    return static_cast<QDateTimeEdit*>(field());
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
