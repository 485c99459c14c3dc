#pragma once

#include <QString>

namespace kivra::isam {

// A file that a library writes by name beside the target and that replaces the target once
// whole. The name ends in the target's suffix, which the libraries want to see.
class TempTarget {
public:
    TempTarget() = default;
    TempTarget(const TempTarget&) = delete;
    TempTarget& operator=(const TempTarget&) = delete;
    // Removes a temporary file that was never committed.
    ~TempTarget();
    // Reserves a new empty file beside target; IsamError when its folder cannot take one.
    void create(const QString& target, const QString& suffix);
    QString tempPath() const { return m_temp; }
    QByteArray tempPathBytes() const;
    // Moves the temporary file over the target in one step.
    void commit();

private:
    QString m_target;
    QString m_temp;
};

} // namespace kivra::isam
