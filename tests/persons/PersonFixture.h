#pragma once

#include "common/comFormMembers.h"
#include "shell/MainWindowFixture.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace kivra::test {

// A loaded window that lists the updateKEY broadcasts reaching it.
class KeyListener : public QWidget, public comFormRefresh {
    Q_OBJECT
public:
    explicit KeyListener(const QString& name, bool failing = false);
    void updateKEY(qint32 key) override;
    QList<int> heard;

private:
    bool m_failing;
};

// The running program over the delivered schema, with a small family:
//   1 "Vater"     father of 2 and 3
//   4 "Mutter"    mother of 2
//   2 "Kind"      VKEY 1, MKEY 4;  3 "Kind2" VKEY 1
//   5 "Muster"    Hauptstr. 1, 80331 München, born 12.03.1980, owns one document
//   6 "Ohne"      80331 München, no street, no birthday
class PersonFixture : public MainWindowFixture {
protected:
    void SetUp() override;

    static void addPerson(int key, const QString& searchTerm, int father = 0, int mother = 0);
    static bool exists(int key);
    // VKEY and MKEY as text ("" for Null).
    static QString parents(int key);
    static int count(const QString& statement);
};

} // namespace kivra::test
