/*
 * Builds a form's input controls for the user fields of one record kind and moves their values to
 * and from the FELD columns of a recordset. initialize sets the place, update builds the controls,
 * initFieldsWithSrcRS loads them; then isDataChanged and refusedInput can be asked and
 * fillFieldsToSrcRS writes back. What is known of a field sits on its control as dynamic
 * properties, and the controls are found again by their tag. m_setting is shared by building and
 * loading and mutes the change notes that watch connects, so that what the user changed stays
 * apart from what the program set.
 */
#include "binding/comZusatzfelderController.h"

#include "binding/comDAORSBind.h"
#include "binding/comDAORSBindDTPicker.h"
#include "binding/comZusatzfelder.h"
#include "common/comControls.h"
#include "common/comConvert.h"
#include "common/comDatabaseHandles.h"
#include "common/comForms.h"
#include "common/comOptionen.h"
#include "common/comSystemError.h"
#include "platform/controls/CheckBox.h"
#include "platform/controls/ControlProperties.h"
#include "platform/controls/DatePicker.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/variant/comClock.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <cmath>

namespace kivra {

namespace {

// The mark by which fieldControls recognises a field's control; a control without it is neither
// loaded nor stored.
const char* const kTag = "tag";
// What loading found in the column (invalid for Null), and whether the user changed the control
// since.
const char* const kLoaded = "zusatzfeldLoaded";
const char* const kStored = "zusatzfeldStored";
// Set by watch on a change by the user and put back to false by loading. While it is false after
// loading, the stored text is written back instead of the control's.
const char* const kTouched = "zusatzfeldTouched";
// What the field's definition declares: its type piece and the caption the user knows it by.
const char* const kPic = "zusatzfeldPic";
const char* const kCaption = "zusatzfeldCaption";

// A control's tag taken apart: "Zusatzfeld;07;TEXT;#0" gives column FELD07, type TEXT and format
// "#0". The type is the tagType, so a ZAHL field reads as TEXT here; declaredType tells them
// apart.
struct FieldTag {
    QString column;
    QString type;
    QString format;
};

// Answers false for a widget that is no user field. The loops over fieldControls ignore the
// answer, since that list was already filtered by it.
bool readTag(const QWidget* w, FieldTag& tag) {
    const QVariant t = w->property(kTag);
    if (!t.isValid() || t.isNull()) return false;
    const QString text = t.toString();
    if (!text.contains(QLatin1String("Zusatzfeld"))) return false;
    const QStringList pieces = text.split(QLatin1Char(';'));
    const int number = static_cast<int>(std::nearbyint(Val(pieces.value(1))));
    tag.column = QStringLiteral("FELD") + zusatzfeldNumber(number);
    tag.type = pieces.value(2);
    tag.format = pieces.value(3);
    return true;
}

// The same form as zusatzfeldDateText writes, so that dates from the sheet and from elsewhere are
// stored alike.
QString pickerText(const DatePicker* picker) {
    return picker->isNull() ? QString() : picker->date().toString(QStringLiteral("dd.MM.yyyy"));
}

// A date field's stored value read by the one reader of typed dates, as the mass change reads
// it; none for what it does not read.
std::optional<double> storedDay(const Variant& value) {
    if (IsEmptyOrNull(value)) return std::nullopt;
    if (value.isString()) return dateFromTypedText(value.text());
    if (value.isDate() && dateInCalendar(value.number())) return value.number();
    return std::nullopt;
}

// The two kinds of widget a TEXT or LISTE field is built from; another widget under such a tag
// raises a runtime error.
QString controlText(QWidget* w) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text();
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText();
    throwRuntimeError(438);
}

// A control that was never loaded has neither property and so counts as changed: its own content
// is then stored, as there is no earlier text to keep.
bool untouchedSinceLoading(const QWidget* w) {
    return w->property(kLoaded).toBool() && !w->property(kTouched).toBool();
}

// Keeps Null and an empty text apart: the property is invalid for Null, so each goes back into the
// record as it was.
Variant storedAtLoading(const QWidget* w) {
    const QVariant v = w->property(kStored);
    return v.isValid() ? Variant(v.toString()) : Variant::null();
}

// Parses the kept "type;option" again and so gets the full type with its length, which the tag
// does not carry.
ZusatzfeldTyp declaredType(const QWidget* w) {
    return zusatzfeldTyp(w->property(kPic).toString());
}

// The name used in refusals: the caption the user sees, or the column name for a field without
// one.
QString declaredName(const QWidget* w, const FieldTag& tag) {
    const QString caption = w->property(kCaption).toString().trimmed();
    return caption.isEmpty() ? tag.column : caption;
}

int columnSize(dao::Recordset& rs, const QString& column) {
    return rs.Fields(column).Size();
}

// What a text box or list the user changed would store, read by the field's declared type: the
// text, or the words that refuse it.
ZusatzfeldWert typedValue(QWidget* w, const FieldTag& tag, dao::Recordset& rs) {
    // No date reader is handed over, because date fields are read through their picker and do not
    // come here.
    return zusatzfeldValue(declaredType(w), declaredName(w, tag), columnSize(rs, tag.column),
                           Variant(controlText(w)), {});
}

} // namespace

comZusatzfelderController::comZusatzfelderController(QObject* parent) : QObject(parent) {}

// Chooses where update will put the controls: the form itself when pbName is empty, else the named
// widget. With pbIndex -1 the first widget of that name is taken; otherwise its "Index" property
// must exist and match. A name that is not found raises a runtime error. Nothing is built here.
void comZusatzfelderController::initialize(QWidget* l_frm, const QString& pbName, int pbIndex, qint16 l_nTop,
                                           qint16 l_nFeldCount) {
    m_form = l_frm;
    // Cleared first, so that a second call without a name goes back to the form.
    m_container = nullptr;
    m_top = l_nTop;
    m_count = l_nFeldCount;
    if (!l_frm) throwRuntimeError(91);
    if (IsEmptyOrNull(pbName)) return;
    for (QWidget* w : l_frm->findChildren<QWidget*>(pbName)) {
        if (pbIndex == -1 || (w->property("Index").isValid() && w->property("Index").toInt() == pbIndex)) {
            m_container = w;
            return;
        }
    }
    throwRuntimeError(730);
}

// Raises a runtime error when initialize has not set a form, so building before it fails at once.
QWidget* comZusatzfelderController::parentOfFields() const {
    if (m_container) return m_container;
    if (!m_form) throwRuntimeError(91);
    return m_form;
}

// Searches the whole form and not just the container, so controls left in an earlier container go
// as well.
void comZusatzfelderController::removeControl(const QString& name) {
    if (!m_form) return;
    // At once, not later: the new controls of the same names follow right away.
    for (QWidget* w : m_form->findChildren<QWidget*>(name))
        delete w;
}

// Takes twips and sets pixels. A factor of 1.5 turns a width of 3000 twips into 4500 before the
// conversion. The font is scaled first, because the size hints used below depend on it. A height
// of 0 asks for the widget's own height. Call it once per control: a second call would scale the
// font again.
void comZusatzfelderController::placeControl(QWidget* w, double left, double top, double width,
                                             double height) {
    // The whole place grows by the user's scale factor, the top offset included.
    const double f = comOptScaleFactor(-1);
    if (f != 1.0) {
        QFont font = w->font();
        font.setPointSizeF(font.pointSizeF() * f);
        w->setFont(font);
    }
    int pixelWidth = pixelsFromTwips(width * f);
    // A date picker's check box, whole date and button need more than the designed place at
    // larger fonts; the next field's column leaves room for it.
    if (qobject_cast<DateTimePicker*>(w)) pixelWidth = qMax(pixelWidth, w->sizeHint().width());
    w->setGeometry(pixelsFromTwips(left * f), pixelsFromTwips(top * f), pixelWidth,
                   height > 0 ? pixelsFromTwips(height * f) : w->sizeHint().height());
}

// Connects the change signal that fits the widget. The note checks m_setting when the signal
// comes, not when it is connected, so one connection serves loading and typing: a value set by
// loading leaves no mark, one typed by the user sets kTouched and emits zusatzfeldChanged.
void comZusatzfelderController::watch(QWidget* input) {
    auto note = [this, input] {
        if (m_setting) return;
        input->setProperty(kTouched, true);
        Q_EMIT zusatzfeldChanged();
    };
    if (auto* line = qobject_cast<QLineEdit*>(input))
        connect(line, &QLineEdit::textChanged, this, note);
    else if (auto* combo = qobject_cast<QComboBox*>(input))
        connect(combo, &QComboBox::editTextChanged, this, note);
    else if (auto* box = qobject_cast<QCheckBox*>(input))
        connect(box, &QCheckBox::stateChanged, this, note);
    else if (auto* picker = qobject_cast<DatePicker*>(input))
        connect(picker, &DatePicker::valueChanged, this, note);
}

// Deletes the controls of the earlier kind and builds those of art. The new ones are empty and not
// marked as loaded, so initFieldsWithSrcRS has to follow before a record is compared or stored.
void comZusatzfelderController::update(const QString& art) {
    if (!globalDatabase) throwRuntimeError(91);
    dao::RecordsetPtr def = globalDatabase->OpenRecordset(
        QStringLiteral("SELECT * FROM ZUSATZ WHERE [ART]=?"), {Variant(art)}, dao::dbOpenSnapshot);
    QWidget* previous = nullptr;
    m_setting = true;
    // Clears the flag on every way out, the early return for a kind without a row and exceptions
    // included; left set, it would mute the user's changes for good.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_setting};
    for (int n = 1; n <= m_count; ++n)
        removeControl(QStringLiteral("zlabel") + zusatzfeldNumber(n));
    for (int n = 1; n <= m_count; ++n)
        removeControl(QStringLiteral("zctrl") + zusatzfeldNumber(n));

    // Counts the inputs built. The label "labNoFields" is shown or hidden by it when the method is
    // left, so the count must be declared before the guard that reads it.
    int built = 0;
    const auto showNoFields = [this, &built] {
        if (!m_form) return;
        if (QWidget* label = m_form->findChild<QWidget*>(QStringLiteral("labNoFields")))
            label->setVisible(built == 0);
    };
    // Runs on leaving, whichever way that is, so the label also appears when the kind has no row.
    struct Finally {
        std::function<void()> f;
        ~Finally() { f(); }
    } noFields{showNoFields};

    // The old controls are gone by now, so a kind without a definition row leaves the form without
    // fields.
    if (def->isEOF()) return;
    // The four left edges in twips, 60 for each unit of TAB: labels and inputs of the left column,
    // then labels and inputs of the right.
    double p1 = CLngErrorless(def->value(QStringLiteral("TAB1"))) * 60.0;
    double p2 = CLngErrorless(def->value(QStringLiteral("TAB2"))) * 60.0;
    double p3 = CLngErrorless(def->value(QStringLiteral("TAB3"))) * 60.0;
    double p4 = CLngErrorless(def->value(QStringLiteral("TAB4"))) * 60.0;
    // Each edge must lie right of the one before, else it gets a default distance. The order
    // matters, as each test uses the corrected edge: with all four at 0 they become 0, 1620, 4740
    // and 6360.
    if (p2 <= p1) p2 = p1 + 1620;
    if (p3 <= p2) p3 = p2 + 3120;
    if (p4 <= p3) p4 = p3 + 1620;
    // With 30 fields the half is 15: field 15 is the last on the left, and field 16 starts the
    // right column in row 1.
    const double half = m_count / 2.0;

    QWidget* parent = parentOfFields();
    for (int n = 1; n <= m_count; ++n) {
        const QString nn = zusatzfeldNumber(n);
        const QString caption = CStrErrorless(def->value(QStringLiteral("FELDNAME") + nn));
        const QString pic = CStrErrorless(def->value(QStringLiteral("PIC") + nn));
        // A field without caption and type is not defined. Its row stays empty, since the row
        // follows from the number and not from the fields built so far.
        if ((caption + pic).trimmed().isEmpty()) continue;
        const ZusatzfeldTyp typ = zusatzfeldTyp(pic);
        const bool left = n <= half;
        const double row = left ? n : n - half;

        auto* label = new QLabel(caption, parent);
        label->setObjectName(QStringLiteral("zlabel") + nn);
        // The label may reach beneath its input: 3000 wide, with the input perhaps only 1620
        // further right. The input is created later and so lies on top.
        placeControl(label, left ? p1 : p3, m_top + 45 + 360 * (row - 1), 3000, 315);
        label->setVisible(true);

        // buildInput decides the size and leaves it on the control in twips; the place is decided
        // here.
        QWidget* input = buildInput(n, typ, caption);
        placeControl(input, left ? p2 : p4, m_top + 360 * (row - 1),
                     input->property("designWidth").toDouble(), input->property("designHeight").toDouble());
        // The tab order runs over the inputs alone, by field number.
        if (previous) QWidget::setTabOrder(previous, input);
        previous = input;
        input->setVisible(true);
        // Tagged only when built and placed; from here on loading and storing find the control.
        input->setProperty(kTag, zusatzfeldTag(n, typ));
        watch(input);
        ++built;
    }
    def->Close();
}

// Makes the widget for the field's tagType as a child of the container, which owns it, and gives
// it the name removeControl looks for later. The caller has still to place, tag and watch it. An
// unknown type becomes a line edit, as zusatzfeldTyp treats it as TEXT.
QWidget* comZusatzfelderController::buildInput(int n, const ZusatzfeldTyp& typ, const QString& caption) {
    QWidget* parent = parentOfFields();
    QWidget* input = nullptr;
    double width = 3000, height = 315;
    if (typ.tagType == QLatin1String("JN")) {
        // For a yes/no field the option is the text beside the box.
        auto* box = new CheckBox(typ.option, parent);
        box->setCheckState(Qt::Unchecked);
        input = box;
    } else if (typ.tagType == QLatin1String("DATUM")) {
        auto* picker = new DatePicker(parent);
        // The new picker's pending events run before it is set up, as the form expects.
        QApplication::processEvents();
        picker->setCheckBox(true);
        // Ticking an empty field starts at today, as every other date field of the program.
        picker->setDate(currentDate());
        picker->setNull();
        sayPickerRefusals(picker, caption.trimmed().isEmpty() ? QStringLiteral("FELD") + zusatzfeldNumber(n)
                                                              : caption.trimmed());
        width = 1500;
        input = picker;
    } else if (typ.tagType == QLatin1String("LISTE")) {
        auto* combo = new QComboBox(parent);
        setComboStyle(combo, 0);
        // The field's choices are the rows of ZUSATZLISTEN under this name, in the order of SORT.
        const QString list = zusatzListName(typ.option, caption);
        dao::RecordsetPtr choices = globalDatabase->OpenRecordset(
            QStringLiteral("SELECT * FROM ZUSATZLISTEN WHERE [ART]=? ORDER BY SORT"), {Variant(list)},
            dao::dbOpenSnapshot);
        fillComboFromRecordset(choices, combo, QStringLiteral("Inhalt"), QString());
        choices->Close();
        // Without this the box could start on its first choice, which would look like a value of
        // the record.
        combo->setCurrentIndex(-1);
        combo->setEditText(QString());
        height = 0; // the combo box's own height
        input = combo;
    } else {
        auto* line = new QLineEdit(parent);
        // The box takes what the field's length allows; loading narrows it to its column and
        // widens it to a longer stored text, which is never cut.
        // A number's box takes its shown form, thousands marks and all: the length counts the
        // number as stored, and a number too long is refused with words, not cut by the box.
        if (typ.length > 0 && !zusatzfeldHoldsNumber(typ)) line->setMaxLength(typ.length);
        if (zusatzfeldHoldsNumber(typ)) line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The width follows the length at 180 twips a character: 10 gives 1800, and 4 or fewer
        // give 720. From 17 on (3060) the box stays at the full 3000.
        const double length = Val(typ.lengthText);
        if (length > 0 && length < 40 && length * 180 < 3000) width = length > 4 ? length * 180 : 720;
        input = line;
    }
    input->setObjectName(QStringLiteral("zctrl") + zusatzfeldNumber(n));
    // Type and option in the form zusatzfeldTyp reads, so that declaredType gets the same
    // definition without asking the database again.
    input->setProperty(kPic, typ.type + QLatin1Char(';') + typ.option);
    input->setProperty(kCaption, caption);
    input->setProperty("designWidth", width);
    input->setProperty("designHeight", height);
    return input;
}

// Searches the form and not the container, and goes by the tag alone, so a control tagged in this
// way elsewhere on the form takes part too.
QList<QWidget*> comZusatzfelderController::fieldControls() const {
    QList<QWidget*> found;
    if (!m_form) return found;
    for (QWidget* w : m_form->findChildren<QWidget*>()) {
        FieldTag tag;
        if (readTag(w, tag)) found.append(w);
    }
    return found;
}

// Shows the record's values and remembers each stored text beside its control. The control may
// show less or something else than the column holds; the remembered text lets an unchanged field
// go back exactly as it was.
void comZusatzfelderController::initFieldsWithSrcRS(dao::Recordset& rs) {
    m_setting = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_setting};
    for (QWidget* w : fieldControls()) {
        FieldTag tag;
        readTag(w, tag);
        // A tag with another type is left alone and not marked as loaded; fillFieldsToSrcRS skips
        // it likewise.
        if (tag.type != QLatin1String("JN") && tag.type != QLatin1String("DATUM") &&
            tag.type != QLatin1String("LISTE") && tag.type != QLatin1String("TEXT"))
            continue;
        const Variant value = rs.value(tag.column);
        if (tag.type == QLatin1String("JN")) {
            if (auto* box = qobject_cast<QCheckBox*>(w))
                box->setCheckState(zusatzfeldReadsYes(value) ? Qt::Checked : Qt::Unchecked);
        } else if (tag.type == QLatin1String("DATUM")) {
            auto* picker = qobject_cast<DatePicker*>(w);
            if (picker && !IsEmptyOrNull(value)) {
                // A text that is no date, such as "ca. 1850", leaves the picker empty but is still
                // kept in kStored, so storing without a change does not lose it.
                const std::optional<double> day = storedDay(value);
                if (!day || !picker->setDate(dateToQDate(*day))) {
                    // Not a date: the picker holds none.
                    picker->setDate(currentDate());
                    picker->setNull();
                }
            }
        } else if (tag.type == QLatin1String("LISTE")) {
            if (auto* combo = qobject_cast<QComboBox*>(w)) combo->setEditText(CStrErrorless(value));
        } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
            const QString shown = zusatzfeldDisplayText(CStrErrorless(value), tag.format);
            const int most = zusatzfeldHoldsNumber(declaredType(w))
                                 ? 0
                                 : zusatzfeldMaxLength(declaredType(w), columnSize(rs, tag.column));
            // Set before the text, because a line edit cuts a text beyond its maximum. With a
            // limit of 10 and a stored text of 14 characters the box takes 14. Number fields get
            // the wide limit, as their length is checked on the stored form.
            line->setMaxLength(std::max<qsizetype>({most > 0 ? most : 32767, shown.size(), 1}));
            line->setText(shown);
        }
        // Set after the control was filled. kStored takes the column's text and not the shown one:
        // "1250,505" is kept where the box shows "1.250,505".
        w->setProperty(kLoaded, true);
        w->setProperty(kStored, value.isNull() ? QVariant() : QVariant(CStrErrorless(value)));
        w->setProperty(kTouched, false);
    }
}

// Writes the fields into the row's columns; starting the edit and storing the row are the
// caller's. A refusal is thrown at the field where it occurs, when columns before it are already
// set, so ask refusedInput first to learn of it before the row is touched.
void comZusatzfelderController::fillFieldsToSrcRS(dao::Recordset& rs) {
    for (QWidget* w : fieldControls()) {
        FieldTag tag;
        readTag(w, tag);
        Variant value;
        if (tag.type == QLatin1String("JN")) {
            auto* box = qobject_cast<QCheckBox*>(w);
            if (!box) continue;
            // An unchanged box keeps the spelling it was loaded with, so "Ja" does not become "J".
            // A blank column is given "N" even when the box was not touched.
            const Variant stored = storedAtLoading(w);
            if (untouchedSinceLoading(w) && !IsEmptyOrNull(stored))
                value = stored;
            else
                value = zusatzfeldYesNoText(box->checkState() == Qt::Checked);
        } else if (tag.type == QLatin1String("DATUM")) {
            auto* picker = qobject_cast<DatePicker*>(w);
            if (!picker) continue;
            // Asked before the untouched test: a typed date that did not read must be reported,
            // not quietly replaced by the stored one.
            const QString refused = pickerRefusal(picker, declaredName(w, tag));
            if (!refused.isEmpty()) {
                RuntimeError error = runtimeError(13);
                error.description = refused;
                throw RuntimeException(error);
            }
            // The stored text goes back as it was, also when it is no date or is written in
            // another form.
            if (untouchedSinceLoading(w))
                value = storedAtLoading(w);
            else
                value = picker->isNull() ? Variant::null() : Variant(pickerText(picker));
        } else if (tag.type == QLatin1String("LISTE") || tag.type == QLatin1String("TEXT")) {
            if (untouchedSinceLoading(w)) {
                value = storedAtLoading(w);
            } else {
                const ZusatzfeldWert typed = typedValue(w, tag, rs);
                if (!typed.refusal.isEmpty()) {
                    RuntimeError error = runtimeError(13);
                    error.description = typed.refusal;
                    throw RuntimeException(error);
                }
                // The text in the field's form (a number as the field writes one, " 7 " as "7"),
                // as the mass change stores it; a blank number box stores an empty text, as before.
                value = typed.stored.isNull() ? Variant(controlText(w)) : typed.stored;
            }
        } else {
            continue;
        }
        // Reached for the four known types only; the branches above leave the loop's pass for a
        // widget that does not fit its tag.
        rs.setValue(tag.column, value);
    }
}

// Answers the first control whose content would be refused, with the words for the user, and
// writes nothing. It applies the same checks as fillFieldsToSrcRS. Yes/no boxes are passed over,
// as either state can be stored.
std::optional<comZusatzfelderController::Refusal>
comZusatzfelderController::refusedInput(dao::Recordset& rs) {
    for (QWidget* w : fieldControls()) {
        FieldTag tag;
        readTag(w, tag);
        if (tag.type == QLatin1String("DATUM")) {
            const QString refused = pickerRefusal(qobject_cast<DatePicker*>(w), declaredName(w, tag));
            if (!refused.isEmpty()) return Refusal{w, refused};
            continue;
        }
        if (tag.type != QLatin1String("LISTE") && tag.type != QLatin1String("TEXT")) continue;
        // A stored text that breaks the present definition, say one longer than a length set
        // later, does not stop the user from storing other changes.
        if (untouchedSinceLoading(w)) continue;
        ZusatzfeldWert typed;
        try {
            typed = typedValue(w, tag, rs);
        } catch (...) {
            // A column the record lacks is the store's to fail on, as it always was.
            continue;
        }
        if (typed.refusal.isEmpty()) continue;
        return Refusal{w, typed.refusal};
    }
    return std::nullopt;
}

// Compares with what rs holds now, and only for controls the user touched or that were never
// loaded. A change that was taken back in a yes/no box or a picker is therefore no change. Stops
// at the first difference.
bool comZusatzfelderController::isDataChanged(dao::Recordset& rs) {
    for (QWidget* w : fieldControls()) {
        FieldTag tag;
        readTag(w, tag);
        // A date typed that did not read is asked for, so that storing says its refusal.
        if (tag.type == QLatin1String("DATUM") &&
            !pickerRefusal(qobject_cast<DatePicker*>(w), tag.column).isEmpty())
            return true;
        // Without this a field whose control cannot show the stored text would count as changed on
        // a record nobody edited.
        if (untouchedSinceLoading(w)) continue;
        const Variant value = rs.value(tag.column);
        bool differs = false;
        if (tag.type == QLatin1String("JN")) {
            auto* box = qobject_cast<QCheckBox*>(w);
            if (!box) continue;
            // The stored text is read as loading reads it, so "Ja" and "J" both equal a checked
            // box.
            const Qt::CheckState loaded = zusatzfeldReadsYes(value) ? Qt::Checked : Qt::Unchecked;
            differs = box->checkState() != loaded;
        } else if (tag.type == QLatin1String("DATUM")) {
            auto* picker = qobject_cast<DatePicker*>(w);
            if (!picker) continue;
            const std::optional<double> day = storedDay(value);
            // An empty picker differs only when the column holds a readable day. A picker with a
            // date differs when the column holds another day or none that reads: with "ca. 1850"
            // stored, an empty picker is no change, a ticked one is.
            differs = picker->isNull() ? day.has_value() : !day || dateToQDate(*day) != picker->date();
        } else if (tag.type == QLatin1String("LISTE") || tag.type == QLatin1String("TEXT")) {
            differs = controlText(w) != CStrErrorless(value);
        } else {
            continue;
        }
        if (differs) return true;
    }
    return false;
}

} // namespace kivra
