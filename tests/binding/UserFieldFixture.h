#pragma once

// The delivered schema in both handles and the main window loaded (the owner of every modal), a
// person row, and a small person sheet with what the user-defined fields need of it.

#include "binding/comZusatzfelderController.h"
#include "common/comFormMembers.h"
#include "shell/MainWindowFixture.h"

#include <QLabel>
#include <QMap>
#include <QWidget>

namespace kivra::test {

// The person sheet as far as the user-defined fields go: the label "labNoFields", the tab pages
// "tabControl" 0 and 1 (the fields go onto page 1), and the member the main window calls after
// the definitions were stored.
class kivPersonenEigenschaften : public QWidget, public comFormRefresh {
    Q_OBJECT
public:
    explicit kivPersonenEigenschaften(qint16 fieldCount = 16);
    void updateZusatzfelderPerson() override;

    QLabel* labNoFields = nullptr;
    QWidget* tabControl[2] = {};
    comZusatzfelderController* zusatz = nullptr;
    dao::RecordsetPtr rs;
    int updates = 0;
};

class UserFieldTest : public MainWindowFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // The definition row of a kind, created with the given columns (the others Null).
    void define(const QString& art, const QMap<QString, Variant>& columns);
    void addChoice(const QString& list, const QString& text, int sort);
    // The person row's user-field columns.
    void setPersonField(int number, const Variant& value);
    Variant personField(int number);
    Variant definition(const QString& art, const QString& column);
};

} // namespace kivra::test
