#pragma once

#include "common/comHooks.h"
#include "common/comText.h"
#include "platform/dao/Dao.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <gtest/gtest.h>

namespace kivra::test {

// A data folder with a small person table, the product's exits emptied for every test and put
// back afterwards, and a helper that runs a template given as bytes.
// PERSONEN: KEY long, NAME text 30, VORNAME text 30, GESCHLECHT text 1, BETRAG double,
// GEBURTSTAG date, NOTIZ memo; rows 1 Abel Anna W 1,5; 2 Berg Bernd M 2; 3 Cramer Clara W (null).
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void addPerson(int key, const QString& name, const QString& vorname, const QString& geschlecht,
                   const Variant& betrag, const Variant& notiz = Variant::null());

    // Writes the template (".htt" unless told) and runs the engine on the test's database into
    // a fresh output; out gets the output's bytes. Returns the engine's answer.
    QString run(const QByteArray& templ, QByteArray* out = nullptr,
                const QString& extension = QStringLiteral(".htt"), bool transliterate = false);

    QString templatePath(const QString& extension = QStringLiteral(".htt")) const;
    QString outputPath() const;

    dao::DatabasePtr db;
    QList<dao::DatabasePtr> databases;
    QList<TemplateVariable> variables;

private:
    Hooks m_savedHooks;
};

} // namespace kivra::test
