#pragma once

#include <QDate>
#include <QDateTime>

namespace kivra {

// The one local date and time the program reads: "today" of the row rules and the person
// sheet, the date and time of reports, documents and backups, and the Now and Date of the
// database functions. Reading it through one source lets tests fix the moment, so a report
// written "today" or a backup stamped "now" is checked against a known date.
QDateTime currentDateTime();
QDate currentDate();

class DateTimeSource {
public:
    virtual ~DateTimeSource() = default;
    virtual QDateTime now() = 0;
};

// nullptr restores the real clock.
void setDateTimeSource(DateTimeSource* source);

// A clock that stands still until told otherwise; installs itself for its lifetime.
class FixedDateTimeSource : public DateTimeSource {
public:
    explicit FixedDateTimeSource(const QDateTime& moment);
    ~FixedDateTimeSource() override;
    FixedDateTimeSource(const FixedDateTimeSource&) = delete;
    FixedDateTimeSource& operator=(const FixedDateTimeSource&) = delete;

    QDateTime now() override { return m_now; }
    void set(const QDateTime& moment) { m_now = moment; }
    void advanceSeconds(qint64 seconds) { m_now = m_now.addSecs(seconds); }

private:
    QDateTime m_now;
};

} // namespace kivra
