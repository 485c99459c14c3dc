/*
 * Holds the binders of a dialog's controls and passes each request on to them, in the order they
 * were added. The add methods build a binder, initialise it and register it under its column name;
 * addingFinished then fills the combo lists, after which values can be loaded, compared and
 * written back. Loading, storing and defaults catch errors per binder or per row, so that one bad
 * field does not stop the others. Lookups come in two kinds: getItem ignores case and raises on an
 * unknown name, whereas the setters and list refreshes need the exact name and otherwise do
 * nothing.
 */
#include "binding/comFormDAORSBindController.h"

#include "binding/comDAORSBindCheckBox.h"
#include "binding/comDAORSBindComboBox.h"
#include "binding/comDAORSBindDTPicker.h"
#include "binding/comDAORSBindDTPickerTime.h"
#include "binding/comDAORSBindListBox.h"
#include "binding/comDAORSBindTextBox.h"
#include "common/comConvert.h"
#include "common/comLogFile.h"
#include "common/comSystemError.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"

#include <functional>

namespace kivra {

comFormDAORSBindController::comFormDAORSBindController(QObject* parent) : QObject(parent) {}

comFormDAORSBindController::~comFormDAORSBindController() = default;

// Called from inside catch blocks: it takes no exception argument and asks currentFailure for the
// number and description.
void comFormDAORSBindController::logWalkFailure(const char* member) {
    const RuntimeError e = currentFailure();
    writeLog(QString::fromLatin1(member) + QStringLiteral("():  Err.Number '") + QString::number(e.number) +
             QStringLiteral("', Err.Description '") + e.description + QStringLiteral("'"));
}

// Ignores case, so add refuses "Name" beside "NAME", and getItem finds either spelling.
comDAORSBind* comFormDAORSBindController::find(const QString& key) const {
    for (const auto& b : m_binders)
        if (b->srcField.compare(key, Qt::CaseInsensitive) == 0) return b.get();
    return nullptr;
}

// The pointers stay owned by m_binders. As add refuses names that differ only in case, the result
// holds at most one binder while srcField is left alone after adding. A name in another case gives
// an empty result, and the callers' loops then do nothing.
std::vector<comDAORSBind*> comFormDAORSBindController::exactly(const QString& srcFld) const {
    std::vector<comDAORSBind*> found;
    for (const auto& b : m_binders)
        if (b->srcField == srcFld) found.push_back(b.get());
    return found;
}

void comFormDAORSBindController::add(std::unique_ptr<comDAORSBind> binder) {
    if (!binder) throwRuntimeError(91);
    // Checked before the binder is stored: on 457 the list is unchanged and the refused binder is
    // destroyed with its unique_ptr.
    if (find(binder->srcField)) throwRuntimeError(457);
    m_binders.push_back(std::move(binder));
}

// Init must come before add, because add compares the srcField that Init sets. The extra arguments
// are those a binder's Init takes after the column name; of the binders here only the combo box
// has them. If add refuses the binder, Init has already acted on the control.
template <typename Binder, typename Control, typename... Rest>
void comFormDAORSBindController::addBinder(Control* control, const dao::RecordsetPtr& rs,
                                           const QString& field, Rest&&... rest) {
    auto binder = std::make_unique<Binder>();
    binder->Init(control, rs, field, std::forward<Rest>(rest)...);
    add(std::move(binder));
}

void comFormDAORSBindController::addTextBox(QWidget* l_tb, const dao::RecordsetPtr& l_srcRS,
                                            const QString& l_srcField) {
    addBinder<comDAORSBindTextBox>(l_tb, l_srcRS, l_srcField);
}

void comFormDAORSBindController::addDTPicker(DatePicker* l_dtp, const dao::RecordsetPtr& l_srcRS,
                                             const QString& l_srcField) {
    addBinder<comDAORSBindDTPicker>(l_dtp, l_srcRS, l_srcField);
}

void comFormDAORSBindController::addDTPickerTime(TimePicker* l_dtp, const dao::RecordsetPtr& l_srcRS,
                                                 const QString& l_srcField) {
    addBinder<comDAORSBindDTPickerTime>(l_dtp, l_srcRS, l_srcField);
}

void comFormDAORSBindController::addComboBox(QComboBox* l_cb, const dao::RecordsetPtr& l_srcRS,
                                             const QString& l_srcField, const dao::RecordsetPtr& l_fillRS,
                                             const QString& l_showField, const QString& l_boundField,
                                             qint16 l_maxLen) {
    addBinder<comDAORSBindComboBox>(l_cb, l_srcRS, l_srcField, l_fillRS, l_showField, l_boundField, l_maxLen);
}

void comFormDAORSBindController::addListBox(QListWidget* l_lb, const dao::RecordsetPtr& l_srcRS,
                                            const QString& l_srcField) {
    addBinder<comDAORSBindListBox>(l_lb, l_srcRS, l_srcField);
}

void comFormDAORSBindController::addCheckBox(QCheckBox* l_cb, const dao::RecordsetPtr& l_srcRS,
                                             const QString& l_srcField) {
    addBinder<comDAORSBindCheckBox>(l_cb, l_srcRS, l_srcField);
}

// Binders without a list are skipped by the cast, as a list member raises 438 on them. An error
// from one combo box ends the loop and leaves the later ones unfilled.
void comFormDAORSBindController::addingFinished() {
    for (const auto& b : m_binders)
        if (auto* combo = dynamic_cast<comDAORSBindComboBox*>(b.get())) combo->fillComboBox();
}

// The reference stays valid as long as the controller lives, since binders are added but not
// removed.
comDAORSBind& comFormDAORSBindController::getItem(const QString& key) {
    comDAORSBind* b = find(key);
    if (!b) throwRuntimeError(5);
    return *b;
}

comDAORSBind& comFormDAORSBindController::getItem(int index) {
    // Positions start at 1: with three binders 1 to 3 are valid, and 3 reads m_binders[2].
    if (index < 1 || index > count()) throwRuntimeError(9);
    return *m_binders[index - 1];
}

// Puts the default rows stored under dbkey into the controls, one row per field. Only the controls
// change; the columns get the values when fillFieldsToSrcRS runs.
void comFormDAORSBindController::initFieldsWithDefault(const dao::DatabasePtr& db, const QString& dbkey) {
    dao::RecordsetPtr rs;
    try {
        if (!db) throwRuntimeError(91);
        rs = db->OpenRecordset(QStringLiteral("SELECT * FROM STDWERTE WHERE [KEY]=?"), {Variant(dbkey)},
                               dao::dbOpenSnapshot);
    } catch (...) {
        // Without a recordset there is nothing to walk, so the controls keep what they show.
        logWalkFailure("initFieldsWithDefault");
        return;
    }
    while (!rs->isEOF()) {
        // The try block sits inside the loop so that a row with an unknown field name or a Null
        // number is logged and the next row still gets its turn.
        try {
            comDAORSBind& binder = getItem(CStrErrorless(rs->value(QStringLiteral("FIELD"))));
            const Variant type = rs->value(QStringLiteral("Type"));
            // A Null type becomes 0 and falls to the default branch, which ignores the row without
            // logging it.
            switch (type.isNull() ? 0 : CLngErrorless(type)) {
            case 1:
                binder.setFieldValueText(CStrErrorless(rs->value(QStringLiteral("VALTEXT"))));
                break;
            case 2: {
                const Variant v = rs->value(QStringLiteral("VALLONG"));
                // Raising 94 keeps a missing number from being shown as 0; the handler below logs
                // it and the control stays as it was.
                if (v.isNull()) throwRuntimeError(94);
                binder.setFieldValueLong(v.toLong());
                break;
            }
            case 3: {
                const Variant v = rs->value(QStringLiteral("VALDOUBLE"));
                if (v.isNull()) throwRuntimeError(94);
                binder.setFieldValueDouble(v.toDouble());
                break;
            }
            case 4:
                // Type 4 reads no value column: the default is the current day, passed as a date
                // number.
                binder.setFieldValueDouble(todayAsDate());
                break;
            default:
                break;
            }
        } catch (...) {
            logWalkFailure("initFieldsWithDefault");
        }
        // Outside the try block, so the walk also moves on after a failed row; inside it, a
        // failure would repeat the same row forever.
        rs->MoveNext();
    }
    rs->Close();
}

void comFormDAORSBindController::initFieldsWithSrcRS() {
    for (const auto& b : m_binders) {
        try {
            b->initFieldWithSrcRS();
        } catch (...) {
            logWalkFailure("initFieldsWithSrcRS");
        }
    }
}

// Writes into the recordset's current row, which the caller must already have put into edit or add
// mode and must store afterwards.
void comFormDAORSBindController::fillFieldsToSrcRS() {
    for (const auto& b : m_binders) {
        try {
            b->fillFieldToSrcRS();
        } catch (...) {
            logWalkFailure("fillFieldsToSrcRS");
        }
    }
}

void comFormDAORSBindController::refillKeepingValue(comDAORSBind& binder,
                                                    const std::function<void()>& renew) {
    // The value is read while the old list is still in place; renew then changes the list's
    // source, fillComboBox rebuilds the entries, and the value is set again by its text form.
    const Variant value = binder.getCurrentValue();
    renew();
    binder.fillComboBox();
    binder.setFieldValueText(CStrErrorless(value));
}

// The lambda may hold l_fillRS by reference because refillKeepingValue runs it before returning.
void comFormDAORSBindController::updateRS(const QString& srcFld, const dao::RecordsetPtr& l_fillRS) {
    for (comDAORSBind* b : exactly(srcFld))
        refillKeepingValue(*b, [b, &l_fillRS] { b->updateRS(l_fillRS); });
}

// Takes the same path as updateRS, but refreshes the recordset the binder already has.
void comFormDAORSBindController::updateComboBox(const QString& srcFld) {
    for (comDAORSBind* b : exactly(srcFld))
        refillKeepingValue(*b, [b] { b->refreshFillRS(); });
}

// No binder with exactly this name means no effect and no error, unlike getItem.
void comFormDAORSBindController::setFieldValueText(const QString& srcField, const QString& newVal) {
    for (comDAORSBind* b : exactly(srcField))
        b->setFieldValueText(newVal);
}

void comFormDAORSBindController::setFieldValueLong(const QString& srcField, qint32 newVal) {
    for (comDAORSBind* b : exactly(srcField))
        b->setFieldValueLong(newVal);
}

// Stops at the first changed control, so later binders are not asked; getDataChanged asks them
// all.
bool comFormDAORSBindController::isDataChanged() {
    for (const auto& b : m_binders)
        if (b->isCtrlChanged()) return true;
    return false;
}

std::optional<comFormDAORSBindController::Refusal> comFormDAORSBindController::refusedTyping() const {
    for (const auto& b : m_binders) {
        // The cast also catches the time pickers, whose binder type is an alias of this one. A
        // picker whose control is gone is passed over, as there would be nothing to point the user
        // to.
        auto* picker = dynamic_cast<comDAORSBindDTPicker*>(b.get());
        if (!picker || !picker->control()) continue;
        const QString words = picker->refusal();
        if (!words.isEmpty()) return Refusal{picker->control(), words};
    }
    return std::nullopt;
}

// A column NAME changed from Rot to Blau gives "NAME: alt 'Rot', neu 'Blau' - "; the trailing
// separator stays, and an empty result means nothing changed.
QString comFormDAORSBindController::getDataChanged() {
    QString summary;
    for (const auto& b : m_binders)
        if (b->isCtrlChanged())
            summary += b->srcField + QStringLiteral(": alt '") + b->getOldValue() +
                       QStringLiteral("', neu '") + b->getNewValue() + QStringLiteral("' - ");
    return summary;
}

} // namespace kivra
