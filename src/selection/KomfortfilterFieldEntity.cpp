/*
 * Turns one filter marker into an input control on the dialog and later turns the control's state
 * into SQL text. initialize stores the marker text, createControlsForStatement parses it into
 * m_marker and builds the widgets, and from then on the type in m_marker decides which control
 * pointer is set and how it is read. While the dialog is open, eventFilter and doValidation keep
 * the typed input in shape, and saysRefusedTyping reports what does not read. deinitialize comes
 * last: it needs the widgets and the person list still alive, and takes the answer from valueText
 * to fill translatedStatement.
 */
#include "selection/KomfortfilterFieldEntity.h"

#include "binding/comDAORSBindDTPicker.h"
#include "common/comControls.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comForms.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comStoredKey.h"
#include "common/comSystemError.h"
#include "common/comText.h"
#include "platform/controls/CheckBox.h"
#include "platform/controls/ControlProperties.h"
#include "platform/controls/DatePicker.h"
#include "platform/dao/Recordset.h"
#include "platform/variant/VariantFormat.h"
#include "platform/variant/comClock.h"
#include "platform/variant/comTypedText.h"
#include "selection/comKomfortfilterDialog.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <optional>

namespace kivra {

namespace {

// The controls are made after their window was scaled: they take the form size themselves.
void placeTwips(QWidget* w, int left, int top, int width, int height) {
    // Edges are rounded, not sizes: a control that ends where the next begins still does.
    const int x = designPixels(left);
    // Suppose ten twips made one pixel: a control at 104 with width 104 has its edges at 10 and 21
    // and so is 11 pixels wide. Rounding the width by itself would give 10 and leave a gap before
    // a neighbour starting at 208.
    const int y = designPixels(top);
    w->setGeometry(x, y, designPixels(left + width) - x, designPixels(top + height) - y);
}

// The day the database counts its dates from.
const QDate dayZero(1899, 12, 30);

// The counterpart of the daysTo call in valueText: day number 2 becomes 1 January 1900, and that
// date is written back as 2.
QDate dateOfDayNumber(double days) {
    return dayZero.addDays(static_cast<qint64>(dayOfDate(days)));
}

QTime timeOfDayFraction(double days) {
    const double fraction = timeOfDate(days);
    // Rounding to whole seconds absorbs the inexact fraction: 0.5 gives 43200 seconds, 12:00. A
    // fraction just below one, such as 0.999999, rounds up to 86400, and the remainder brings it
    // to midnight.
    return QTime(0, 0).addSecs(static_cast<int>(std::lround(fraction * 86400)) % 86400);
}

} // namespace

KomfortfilterFieldEntity::KomfortfilterFieldEntity(QObject* parent) : QObject(parent) {}

// Covers an entity destroyed without deinitialize, which otherwise has closed and reset the person
// list already.
KomfortfilterFieldEntity::~KomfortfilterFieldEntity() {
    // A list whose database went away has nothing left to release.
    dao::closeQuietly(m_persons);
}

// Keeps the text only; m_marker is not filled before createControlsForStatement parses it, so the
// type tests mean nothing until then.
void KomfortfilterFieldEntity::initialize(const QString& l_statement) {
    statement = l_statement;
}

// True for the types answered in a QLineEdit, numbers included; it does not mean that the answer
// is written as an SQL text.
bool KomfortfilterFieldEntity::isTextType() const {
    switch (m_marker.type) {
    case KomfortfilterType::Text:
    case KomfortfilterType::CText:
    case KomfortfilterType::Int:
    case KomfortfilterType::CInt:
    case KomfortfilterType::Double:
    case KomfortfilterType::CDouble:
        return true;
    default:
        return false;
    }
}

bool KomfortfilterFieldEntity::isNumberType() const {
    return isTextType() && m_marker.type != KomfortfilterType::Text &&
           m_marker.type != KomfortfilterType::CText;
}

// The widgets made here get the form as parent, and the entity keeps plain pointers to them. The
// KEY types place and show their controls in their own case and return there; the other types
// share the steps after the switch.
bool KomfortfilterFieldEntity::createControlsForStatement(comKomfortfilterDialog* form, int xLabel, int xCtrl,
                                                          int yAll, int xCtrlWidth, int yCtrlHeight) {
    m_marker = parseKomfortfilterMarker(statement);
    type = m_marker.typeName;
    // Decides in deinitialize what a missing answer becomes: the marker's else text for an
    // optional criterion, an empty text for any other.
    optional = isOptionalKomfortfilterType(m_marker.type);

    ctrlLabel = new QLabel(m_marker.label, form);
    ctrlLabel->setObjectName(form->uniqueControlName(QStringLiteral("lblKriterium")));
    placeTwips(ctrlLabel, xLabel, yAll + 60, xCtrl - xLabel, yCtrlHeight);
    ctrlLabel->show();

    QWidget* input = nullptr;
    switch (m_marker.type) {
    case KomfortfilterType::Text:
    case KomfortfilterType::CText:
    case KomfortfilterType::Int:
    case KomfortfilterType::CInt:
    case KomfortfilterType::Double:
    case KomfortfilterType::CDouble: {
        ctrlTextBox = new QLineEdit(form);
        ctrlTextBox->setObjectName(form->uniqueControlName(QStringLiteral("txtKriterium")));
        ctrlTextBox->setText(m_marker.defaultText);
        int width = xCtrlWidth;
        if (m_marker.type == KomfortfilterType::Double || m_marker.type == KomfortfilterType::CDouble) {
            // The marker's number means decimals for the Double types and a character limit for
            // the other text box types. Without a positive number, two decimals apply.
            decimals = static_cast<qint16>(m_marker.number > 0 ? m_marker.number : 2);
        } else if (m_marker.number > 0) {
            m_maxChars = m_marker.number;
            // The box grows with the limit up to 3000 twips: 10 characters give 1350, 23 give
            // 2975, and from 24 on the cap holds.
            width = std::min(125 * m_marker.number + 100, 3000);
        }
        placeTwips(ctrlTextBox, xCtrl, yAll, width, yCtrlHeight);
        ctrlTextBox->installEventFilter(this);
        input = ctrlTextBox;
        // Brings the default text into the criterion's number form. It has to follow the setting
        // of decimals, which both the rounding and the display pattern use.
        doValidation();
        break;
    }
    case KomfortfilterType::CheckBox:
    case KomfortfilterType::CheckBoxX:
    case KomfortfilterType::JaNein:
        ctrlCheckBox = new CheckBox(form);
        ctrlCheckBox->setObjectName(form->uniqueControlName(QStringLiteral("chkKriterium")));
        ctrlCheckBox->setToolTip(
            QStringLiteral("Deaktivieren (für Filter irrelevant) mit rechter Mausklick"));
        // CheckBoxX starts with the answer yes and two states. The others start in the middle
        // state, which valueText reports as no value, so an untouched box sets no condition of its
        // own.
        if (m_marker.type == KomfortfilterType::CheckBoxX) {
            ctrlCheckBox->setCheckState(Qt::Checked);
        } else {
            ctrlCheckBox->setTristate(true);
            ctrlCheckBox->setCheckState(Qt::PartiallyChecked);
        }
        connect(ctrlCheckBox, &QCheckBox::stateChanged, this, [this] { updateCheckCaption(); });
        // The signal was connected after the first state was set, so the first caption needs this
        // direct call.
        updateCheckCaption();
        placeTwips(ctrlCheckBox, xCtrl, yAll, xCtrlWidth, yCtrlHeight);
        ctrlCheckBox->installEventFilter(this);
        input = ctrlCheckBox;
        break;
    case KomfortfilterType::Date:
    case KomfortfilterType::CDate:
    case KomfortfilterType::DateStr:
    case KomfortfilterType::CDateStr: {
        auto* picker = new DatePicker(form);
        picker->setObjectName(form->uniqueControlName(QStringLiteral("dtpKriterium")));
        picker->setDate(currentDate());
        // A default the date reader cannot read leaves today: 0 would be 30.12.1899.
        if (const std::optional<double> day = dateFromTypedText(m_marker.defaultText))
            picker->setDate(dateOfDayNumber(*day));
        // The optional date types start as null, and valueText then reports no value until the
        // user picks a date. Date and DateStr start with a day and so have an answer at once.
        if (m_marker.type == KomfortfilterType::CDate || m_marker.type == KomfortfilterType::CDateStr) {
            picker->setCheckBox(true);
            picker->setNull();
        }
        sayPickerRefusals(picker, fieldName());
        ctrlDTPicker = picker;
        break;
    }
    case KomfortfilterType::Time:
    case KomfortfilterType::CTime: {
        auto* picker = new TimePicker(form);
        picker->setObjectName(form->uniqueControlName(QStringLiteral("dtpKriterium")));
        picker->setShowsSeconds(false);
        picker->setTime(currentDateTime().time());
        if (!m_marker.defaultText.isEmpty()) {
            double value = dateFromText(Variant(m_marker.defaultText), Variant::fromDate(0)).toDate();
            // The date reader takes no time of day alone; "12:00" is read as the time it says.
            if (value == std::floor(value) && m_marker.defaultText.contains(QLatin1Char(':'))) {
                // Reached when the value has no fraction, so no time of day was found, although
                // the text has a colon. A text that gives no time falls back to 00:00.
                const QTime typed = QTime::fromString(
                    timeFromText(Variant(m_marker.defaultText), Variant(QStringLiteral("00:00"))),
                    QStringLiteral("HH:mm"));
                // Back to a fraction of a day, the form timeOfDayFraction expects: "06:30" is
                // 23400000 of 86400000 milliseconds, about 0.2708, and comes out as 06:30 again.
                if (typed.isValid()) value = typed.msecsSinceStartOfDay() / 86400000.0;
            }
            picker->setTime(timeOfDayFraction(value));
        }
        if (m_marker.type == KomfortfilterType::CTime) picker->setCheckBox(true);
        sayPickerRefusals(picker, fieldName());
        ctrlDTPicker = picker;
        break;
    }
    case KomfortfilterType::Key:
    case KomfortfilterType::CKey: {
        ctrlComboBox = form->takeComboBox();
        if (ctrlComboBox && m_marker.type == KomfortfilterType::CKey) {
            ctrlCommandButton = form->takeClearButton();
            // A CKEY criterion needs both the list and its clear button. Dropping the pointer
            // leads a missing button into the same refusal as a missing list.
            if (!ctrlCommandButton) ctrlComboBox = nullptr;
        }
        if (!ctrlComboBox) {
            showMessage(QStringLiteral("In diesem Filter sind zu viele Kombinationsfelder definiert!"),
                        msgCritical);
            return false;
        }
        // A failure here is logged and the dialog goes on. If the list could not be opened,
        // m_persons stays null and valueText reports no value.
        try {
            if (!mandantDatabase) throw RuntimeException(runtimeError(91));
            // The recordset stays open after the combo box is filled, because the combo shows
            // SUCHCODE while valueText later fetches the KEY of the chosen row from it.
            m_persons = mandantDatabase->OpenRecordset(
                QStringLiteral("SELECT KEY, SUCHCODE FROM PERSONEN ORDER BY SUCHCODE"), dao::dbOpenSnapshot,
                dao::dbReadOnly);
            fillComboFromRecordset(m_persons, ctrlComboBox, QStringLiteral("SUCHCODE"), QString());
        } catch (...) {
            writeLog(errorLogLine(QStringLiteral("KomfortfilterFieldEntity.createControlsForStatement"),
                                  currentFailure()));
        }
        int width = xCtrlWidth;
        if (m_marker.type == KomfortfilterType::CKey) {
            ctrlComboBox->setCurrentIndex(-1);
            // List, gap and button together fill the input column: of 3000 twips the list takes
            // 2640, 45 stay free, and the button takes the last 315.
            width = xCtrlWidth - 315 - 45;
            placeTwips(ctrlCommandButton, xCtrl + xCtrlWidth - 315, yAll, 315, 315);
            ctrlCommandButton->show();
            connect(ctrlCommandButton, &QPushButton::clicked, this,
                    [this] { ctrlComboBox->setCurrentIndex(-1); });
        } else {
            // A KEY criterion must have an answer and has no clear button, so the first person is
            // chosen at the start; an empty list leaves nothing chosen.
            ctrlComboBox->setCurrentIndex(ctrlComboBox->count() > 0 ? 0 : -1);
        }
        placeTwips(ctrlComboBox, xCtrl, yAll, width, yCtrlHeight);
        ctrlComboBox->installEventFilter(this);
        ctrlComboBox->show();
        return true;
    }
    }
    if (ctrlDTPicker) {
        placeTwips(ctrlDTPicker, xCtrl, yAll, xCtrlWidth, yCtrlHeight);
        input = ctrlDTPicker;
    }
    if (input) input->show();
    return true;
}

void KomfortfilterFieldEntity::updateCheckCaption() {
    switch (ctrlCheckBox->checkState()) {
    case Qt::Checked:
        ctrlCheckBox->setText(QStringLiteral("Ja"));
        break;
    case Qt::Unchecked:
        ctrlCheckBox->setText(QStringLiteral("Nein"));
        break;
    default:
        ctrlCheckBox->setText(QStringLiteral("egal / irrelevant"));
        break;
    }
}

// The counter is passed by reference and runs on from criterion to criterion. With 5 coming in, a
// CKEY list gets 5, its clear button 6, and the next criterion starts at 7. The numbers are stored
// as a property; the focus order itself is not changed here.
void KomfortfilterFieldEntity::setTabIndex(qint16& nextTabIndex) {
    for (QWidget* w : {static_cast<QWidget*>(ctrlTextBox), static_cast<QWidget*>(ctrlComboBox),
                       static_cast<QWidget*>(ctrlCheckBox), static_cast<QWidget*>(ctrlDTPicker),
                       static_cast<QWidget*>(ctrlCommandButton)}) {
        if (!w) continue;
        w->setProperty("TabIndex", static_cast<int>(nextTabIndex));
        ++nextTabIndex;
    }
}

bool KomfortfilterFieldEntity::isWholeNumberType() const {
    return m_marker.type == KomfortfilterType::Int || m_marker.type == KomfortfilterType::CInt;
}

std::optional<double> KomfortfilterFieldEntity::typedNumber() const {
    const QString text = ctrlTextBox->text();
    // A box left blank asks for nothing where it may stay blank, and for 0 where it may not.
    if (text.trimmed().isEmpty()) return 0.0;
    const std::optional<double> number = numberFromTypedText(text);
    if (!number) return std::nullopt;
    // Shown and written with the criterion's decimals, as the box shows it after the check.
    const double places = std::pow(10.0, isWholeNumberType() ? 0 : decimals);
    // With two decimals 3.14159 becomes 314.159, then 314, then 3.14.
    const double rounded = std::round(*number * places) / places;
    // Scaling a huge number can overflow to infinity; such a text counts as unreadable.
    if (!std::isfinite(rounded)) return std::nullopt;
    // In a whole-number box 2.5 rounds to 3, which differs from what was typed, so the input is
    // refused instead of being changed silently.
    return isWholeNumberType() && rounded != *number ? std::nullopt : std::optional<double>(rounded);
}

// Runs when the control is made, when the box loses the focus and once more in deinitialize. The
// text it writes is read again by typedNumber, so the display form must stay readable to
// numberFromTypedText.
void KomfortfilterFieldEntity::doValidation() {
    if (!ctrlTextBox || !isNumberType()) return;
    const QString text = ctrlTextBox->text();
    const bool mayStayBlank =
        m_marker.type == KomfortfilterType::CInt || m_marker.type == KomfortfilterType::CDouble;
    // A blank CINT or CDOUBLE box stays blank and means no condition. A blank INT or DOUBLE box
    // goes on, is read as 0 and then shows that 0.
    if (mayStayBlank && text.trimmed().isEmpty()) return;
    // A text that reads as no number stays as typed, for OK to say so and the user to correct;
    // only a number read is shown in the criterion's form.
    const std::optional<double> number = typedNumber();
    if (!number) return;
    // Two decimals give the pattern "#,##0.00"; whole numbers keep "#,##0".
    QString pattern = QStringLiteral("#,##0");
    if (!isWholeNumberType() && decimals > 0)
        pattern += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    ctrlTextBox->setText(formatNumberPattern(*number, pattern));
}

// Trims twice because a space may stand before the colon: " &Datum : " becomes "Datum :", then
// "Datum ", then "Datum".
QString KomfortfilterFieldEntity::fieldName() const {
    QString name = m_marker.label;
    name.remove(QLatin1Char('&'));
    name = name.trimmed();
    if (name.endsWith(QLatin1Char(':'))) name.chop(1);
    return name.trimmed();
}

bool KomfortfilterFieldEntity::saysRefusedTyping() {
    if (ctrlTextBox && isNumberType()) {
        if (typedNumber()) return false;
        const QString text = ctrlTextBox->text();
        // typedNumber has already failed here. If the plain reader still finds a number, the
        // fraction was the reason, as with a half in a whole-number box; otherwise the text is no
        // number at all.
        const bool fraction = isWholeNumberType() && numberFromTypedText(text);
        ctrlTextBox->setFocus();
        showMessage(fraction
                        ? QStringLiteral("Der Wert '%1' ist keine ganze Zahl: das Feld '%2' nimmt nur ganze "
                                         "Zahlen auf.")
                              .arg(text, fieldName())
                        : QStringLiteral("Der Wert '%1' ist für das Zahlenfeld '%2' nicht lesbar.")
                              .arg(text, fieldName()),
                    msgExclamation);
        return true;
    }
    // The cast yields null for criteria without a picker, so check boxes, lists and plain texts
    // are never refused.
    auto* picker = qobject_cast<TypedPicker*>(ctrlDTPicker);
    return picker && saysPickerRefusal(picker, fieldName());
}

// Gives the bare value without SQL quotes; deinitialize adds the text treatment for Text and
// CText. For J or N and for the DateStr form, any quotes needed must therefore stand in the
// statement or template around the marker. When the result is false, value is left untouched.
bool KomfortfilterFieldEntity::valueText(QString& value) const {
    switch (m_marker.type) {
    case KomfortfilterType::Text:
    case KomfortfilterType::CText:
        // A blank CTEXT box means no condition, while a blank TEXT box is an answer: the text as
        // it stands, possibly empty.
        if (m_marker.type == KomfortfilterType::CText && ctrlTextBox->text().trimmed().isEmpty())
            return false;
        value = ctrlTextBox->text();
        return true;
    case KomfortfilterType::Int:
    case KomfortfilterType::CInt:
    case KomfortfilterType::Double:
    case KomfortfilterType::CDouble: {
        if (ctrlTextBox->text().trimmed().isEmpty()) return false;
        // Written from the number read, so nothing of the box's text but the number reaches SQL;
        // a text that reads as none was refused at OK and asks for nothing.
        const std::optional<double> number = typedNumber();
        if (!number) return false;
        // Fixed notation with a decimal point and no group separators, whatever the box shows:
        // 1234.5 with two decimals is written as 1234.50.
        value = QString::number(*number, 'f', isWholeNumberType() ? 0 : decimals);
        return true;
    }
    case KomfortfilterType::CheckBox:
    case KomfortfilterType::CheckBoxX:
    case KomfortfilterType::JaNein: {
        const Qt::CheckState state = ctrlCheckBox->checkState();
        if (state == Qt::PartiallyChecked) return false;
        const bool checked = state == Qt::Checked;
        if (m_marker.type == KomfortfilterType::JaNein)
            value = checked ? QStringLiteral("J") : QStringLiteral("N");
        else
            value = checked ? QStringLiteral("-1") : QStringLiteral("0");
        return true;
    }
    case KomfortfilterType::Date:
    case KomfortfilterType::CDate:
    case KomfortfilterType::DateStr:
    case KomfortfilterType::CDateStr: {
        if (ctrlDTPicker->isNull()) return false;
        const QDate date = static_cast<DatePicker*>(ctrlDTPicker)->date();
        // For 1 January 1900 the DateStr types write 01.01.1900 and the others the day number 2.
        if (m_marker.type == KomfortfilterType::DateStr || m_marker.type == KomfortfilterType::CDateStr)
            value = date.toString(QStringLiteral("dd.MM.yyyy"));
        else
            value = QString::number(dayZero.daysTo(date));
        return true;
    }
    case KomfortfilterType::Time:
    case KomfortfilterType::CTime: {
        if (ctrlDTPicker->isNull()) return false;
        const QTime time = static_cast<TimePicker*>(ctrlDTPicker)->time();
        const int seconds = time.hour() * 3600 + time.minute() * 60 + time.second();
        // The time as a fraction of a day, the way the database holds it: 06:30:00 is 23400
        // seconds and is written as 0.270833333333333.
        value = QString::number(seconds / 86400.0, 'g', 15);
        return true;
    }
    case KomfortfilterType::Key:
    case KomfortfilterType::CKey: {
        if (!ctrlComboBox || ctrlComboBox->currentIndex() < 0 || !m_persons) return false;
        // The chosen person's key as stored, so the condition names her row and no other: a key
        // another tool stored as 2.5 is no key 2.
        const Variant stored = comboRecordValue(m_persons, ctrlComboBox, QStringLiteral("KEY"));
        // A numeric key that is no whole key is written with 17 digits, enough to read back as the
        // same double. Anything else becomes Null, and an SQL comparison with Null is true for no
        // row.
        if (const std::optional<qint32> key = keyFromStored(stored))
            value = QString::number(*key);
        else if (stored.isNumeric() && std::isfinite(stored.number()))
            value = QString::number(stored.number(), 'g', 17);
        else
            value = QStringLiteral("Null");
        return true;
    }
    }
    return false;
}

void KomfortfilterFieldEntity::deinitialize() {
    // A criterion whose controls were never made (the dialog stopped opening) has no answer.
    if (ctrlTextBox || ctrlCheckBox || ctrlDTPicker || ctrlComboBox) {
        // Before the value is read, so that a blank INT or DOUBLE box has become 0 and counts as
        // an answer.
        if (isTextType()) doValidation();
        const bool textValue =
            m_marker.type == KomfortfilterType::Text || m_marker.type == KomfortfilterType::CText;
        QString value;
        const bool hasValue = valueText(value);
        // Called anew for each place, because the same typed text is written differently inside
        // and outside an SQL literal. Values of the other types go in unchanged.
        const auto sqlAt = [&](SqlLiteralContext context) {
            return textValue ? sqlValueInContext(value, context, false) : value;
        };
        if (!optional) {
            translatedStatement = hasValue ? sqlAt(m_context) : QString();
        } else if (!hasValue) {
            translatedStatement = m_marker.elseText;
        } else if (!m_marker.hasTemplate) {
            translatedStatement = sqlAt(m_context);
        } else {
            // Every "?[]?" of the template gets the value written for its own place; the search
            // goes on behind the inserted text, so a typed "?[]?" stays text.
            const QString slot = QStringLiteral("?[]?");
            const QString& tpl = m_marker.templateText;
            QString out;
            qsizetype from = 0;
            for (;;) {
                const qsizetype at = tpl.indexOf(slot, from);
                if (at < 0) break;
                out += tpl.mid(from, at - from);
                // The context follows from the output built so far. With the template NAME LIKE
                // '?[]?*' the output ends inside an open quote when the slot is reached, so the
                // typed text is written as part of that literal; the rest of the template closes
                // it.
                out += sqlAt(sqlLiteralContextAfter(out, m_context));
                from = at + slot.size();
            }
            // The text behind the last slot, or the whole template when it has no slot.
            out += tpl.mid(from);
            translatedStatement = out;
        }
    }
    // Not earlier: valueText reads the chosen person's key from this recordset.
    dao::closeQuietly(m_persons);
    m_persons.reset();
}

// Watches the text box, the check box and the combo box; returning true swallows the event before
// the control sees it.
bool KomfortfilterFieldEntity::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ctrlTextBox) {
        if (event->type() == QEvent::FocusOut) {
            // Not as the box is taken down with the focus in it: it is no text box any more.
            if (stillA<QLineEdit>(watched)) doValidation();
        } else if (event->type() == QEvent::FocusIn && isNumberType()) {
            // After the click that gave the focus has placed the caret.
            QTimer::singleShot(0, ctrlTextBox, [box = ctrlTextBox] { box->selectAll(); });
        } else if (event->type() == QEvent::KeyPress && m_maxChars > 0) {
            // The limit stops typing only: a longer default (a year with its group separator)
            // stays as it is shown.
            auto* key = static_cast<QKeyEvent*>(event);
            // Selected text is about to be replaced and does not count. With a limit of 5 and five
            // characters in the box, a further one is swallowed, but with two of them selected the
            // result would be 4 and it passes. Keys without printable text, such as Backspace,
            // pass as well.
            const QString typed = key->text();
            if (!typed.isEmpty() && typed.at(0).isPrint() &&
                ctrlTextBox->text().size() - ctrlTextBox->selectedText().size() + typed.size() > m_maxChars)
                return true;
        }
    } else if (watched == ctrlCheckBox && event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            // CheckBoxX starts with two states, so the third is switched on before it is set. It
            // stays available to later clicks.
            ctrlCheckBox->setTristate(true);
            ctrlCheckBox->setCheckState(Qt::PartiallyChecked);
            return true;
        }
    } else if (watched == ctrlComboBox && event->type() == QEvent::KeyRelease && ctrlCommandButton) {
        // Clears the choice as the clear button does. The condition on that button limits this to
        // CKEY; a KEY list ignores Delete here.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) ctrlComboBox->setCurrentIndex(-1);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kivra
