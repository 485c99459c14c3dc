#pragma once

#include "persons/kivPersonenliste.h"

namespace kivra {

// "Person auswählen": the person list as a modal picker of one person, the father or the mother
// of a person sheet or any person. The caller calls constructor, shows the window modal and then
// reads getPersonIsValid, getPersonKey and getPersonName; the marks play no part, the current row
// is chosen.
class kivReferenzPersonenliste : public kivPersonenliste {
    Q_OBJECT
public:
    explicit kivReferenzPersonenliste(QWidget* parent = nullptr);

    // The key preselected (0 none) and the kind: "Vater", "Mutter" or any other text.
    Q_INVOKABLE void constructor(qint32 l_key, const QString& sArt);
    Q_INVOKABLE bool getPersonIsValid() const { return m_valid; }
    // The given key, replaced by the chosen person's once OK could read it.
    Q_INVOKABLE QString getPersonKey() const { return QString::number(m_key); }
    Q_INVOKABLE QString getPersonName() const { return m_name; }
    // The person whose father or mother is chosen (0 none): the list leaves him out, as nobody
    // is his own parent.
    void leaveOut(qint32 person) { m_leftOut = person; }

protected:
    void beforeOpening() override;
    void afterOpening() override;
    void pick() override;

private:
    qint32 m_key = 0;
    QString m_kind;
    QString m_name;
    bool m_valid = false;
};

} // namespace kivra
