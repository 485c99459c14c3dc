#pragma once

#include "shell/MainWindowFixture.h"

#include "common/comText.h"
#include "platform/variant/comClock.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

class QDialog;

namespace kivra::test {

// The running program over the delivered schema and report definitions, the delivered
// templates in the program folder, three persons and the clock at 14.03.2026 09:15:30.
// Persons: 1 Abel, Anna (W, born 02.05.1950, Berlin), 2 Berg, Bernd (M, born 17.11.1948,
// Köln), 3 Abel, Clara (W, born 08.01.1975, Berlin, daughter of 1 and 2).
class ReportRunFixture : public MainWindowFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A definition with the given columns; the five styles as the delivered ones.
    static void addReport(qint32 key, const QString& name, const QString& category, const QString& table,
                          const QString& filter, const QString& infile, const QString& outfile);
    // A template file in the report template folder.
    static QString writeTemplate(const QString& name, const QByteArray& text);
    static QString templateFolder();
    static QString reportFolder();

    // The run as the commands start it, with the given key and filter.
    QString run(const QString& category, qint32 repkey, const QString& filterSpec = QString(),
                QList<TemplateVariable> variables = {});
    static int count(const QString& statement);
    // The local files handed to the desktop.
    static QStringList opened();

    QList<TemplateVariable> variablesAfterRun;
    QString filterAfterRun;
    qint32 keyAfterRun = 0;
    std::unique_ptr<FixedDateTimeSource> clock;
};

// Clicks the named button of a window.
void clickButton(QWidget* window, const char* name);

} // namespace kivra::test
