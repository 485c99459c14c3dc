/*
 * Hands out the current moment from one replaceable source, kept as a plain pointer without
 * ownership; while none is set, the system clock answers.
 */
#include "platform/variant/comClock.h"

namespace kivra {

namespace {

DateTimeSource*& sourceSlot() {
    static DateTimeSource* source = nullptr;
    return source;
}

} // namespace

QDateTime currentDateTime() {
    if (DateTimeSource* source = sourceSlot()) return source->now();
    return QDateTime::currentDateTime();
}

QDate currentDate() {
    return currentDateTime().date();
}

void setDateTimeSource(DateTimeSource* source) {
    sourceSlot() = source;
}

FixedDateTimeSource::FixedDateTimeSource(const QDateTime& moment) : m_now(moment) {
    setDateTimeSource(this);
}

FixedDateTimeSource::~FixedDateTimeSource() {
    // The slot is cleared only while it still points here, so a source installed later keeps its
    // place.
    if (sourceSlot() == this) setDateTimeSource(nullptr);
}

} // namespace kivra
