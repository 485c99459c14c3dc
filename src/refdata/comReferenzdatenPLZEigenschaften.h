#pragma once

#include "binding/comPropertyDialog.h"
#include "platform/dao/DaoTypes.h"

#include <QString>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kivra {

class PostalCodeLimit;

// "Neuer Ort..." / "Ort bearbeiten...": one place of the place directory PLZORT, bound to its
// row. A place is changed when the constructor gets a postal code, else created; a change keeps
// country and postal code (they identify the place with the town). The postal code takes at most
// as many typed characters as the country allows.
class comReferenzdatenPLZEigenschaften : public comPropertyDialog {
    Q_OBJECT
public:
    explicit comReferenzdatenPLZEigenschaften(QWidget* parent = nullptr);
    ~comReferenzdatenPLZEigenschaften() override;

    void constructor(const QString& l_Land, const QString& l_plz, const QString& l_ort);
    // True when the place was stored.
    bool wasChanged() const { return !m_notSaved; }
    QString getLand() const;
    QString getPLZ() const;
    QString getOrt() const;
    QString getVorwahl() const;
    // The most characters the user may type into fldPLZ; 0 without a limit.
    int postalCodeLimit() const;

    QLabel* lblLAND = nullptr;
    QLabel* lblPLZ = nullptr;
    QLabel* lblORT = nullptr;
    QLabel* lblVORWAHL = nullptr;
    QLineEdit* fldLAND = nullptr;
    QLineEdit* fldPLZ = nullptr;
    QLineEdit* fldORT = nullptr;
    QLineEdit* fldVORWAHL = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void formLoad() override;
    void applyPostalCodeLimit();
    void save();

    QString m_land;
    QString m_plz;
    QString m_ort;
    bool m_notSaved = true;
    PostalCodeLimit* m_limit = nullptr;
};

} // namespace kivra
