#pragma once

#include <QString>
#include <stdexcept>

namespace kivra::dao {

// A failure of the database engine, numbered as the program's error handling knows them
// (3021 no current row, 3022 duplicate key, 3024 file not found ...).
class DaoError : public std::runtime_error {
public:
    DaoError(int number, const QString& description)
        : std::runtime_error(description.toStdString()), m_number(number), m_description(description) {}
    int number() const { return m_number; }
    const QString& description() const { return m_description; }

private:
    int m_number;
    QString m_description;
};

} // namespace kivra::dao
