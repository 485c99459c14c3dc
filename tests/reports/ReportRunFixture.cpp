/*
 * Prepares a complete program environment for report tests and runs reports in it. On top of the
 * main window set-up it copies the shipped templates into the test's program folder, fixes the
 * clock and stores a small family, so that report output is predictable. Tests then add report
 * definitions and templates of their own and start a report. The run leaves the key, filter and
 * variables as the report code changed them in members, where the test can inspect them. Report
 * definitions go to the global database, persons to the client database.
 */
#include "ReportRunFixture.h"

#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "platform/dao/Dao.h"
#include "reports/comReport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPushButton>
#include <QUrl>

namespace kivra::test {

namespace {

void copyFolder(const QString& source, const QString& target) {
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // Keeps the path below the source: with ".../Vorlagen" as source,
        // ".../Vorlagen/Berichte/x" gives "/Berichte/x". The source must not end in a slash, or
        // the separator would be missing.
        const QString to = target + file.mid(source.size());
        // QFile::copy creates no folders, so the target's folder has to exist first. It does not
        // overwrite either, so a file already there stays as it is.
        QDir().mkpath(QFileInfo(to).absolutePath());
        QFile::copy(file, to);
    }
}

} // namespace

void ReportRunFixture::SetUp() {
    // Has to come first, as the program folder and the open databases used below are taken from
    // it.
    MainWindowFixture::SetUp();
    copyFolder(QStringLiteral(KIVRA_SOURCE_DIR "/resources/program/Vorlagen"),
               programFolder() + QStringLiteral("/Vorlagen"));
    clock = std::make_unique<FixedDateTimeSource>(QDateTime(QDate(2026, 3, 14), QTime(9, 15, 30)));
    const char* insert =
        "INSERT INTO PERSONEN (KEY, NAME, VORNAME, GESCHLECHT, GEBURTSTAG, WOHNORT, VKEY, MKEY) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
    struct Person {
        int key;
        const char* name;
        const char* vorname;
        const char* sex;
        QDate born;
        const char* town;
        int father;
        int mother;
    };
    // Clara is the child of Bernd (2) and Anna (1), who have no parents themselves. The 0 in their
    // rows is written as Null, not as a key.
    const Person persons[] = {{1, "Abel", "Anna", "W", QDate(1950, 5, 2), "Berlin", 0, 0},
                              {2, "Berg", "Bernd", "M", QDate(1948, 11, 17), "Köln", 0, 0},
                              {3, "Abel", "Clara", "W", QDate(1975, 1, 8), "Berlin", 2, 1}};
    for (const Person& p : persons) {
        const Variant father = p.father ? Variant(p.father) : Variant::null();
        const Variant mother = p.mother ? Variant(p.mother) : Variant::null();
        // Dates are stored as days since 30 December 1899, so 2 May 1950 becomes 18385.
        mandantDatabase->Execute(QString::fromLatin1(insert),
                                 {Variant(p.key), Variant(QString::fromUtf8(p.name)),
                                  Variant(QString::fromUtf8(p.vorname)), Variant(QString::fromLatin1(p.sex)),
                                  Variant::fromDate(static_cast<double>(QDate(1899, 12, 30).daysTo(p.born))),
                                  Variant(QString::fromUtf8(p.town)), father, mother},
                                 dao::dbFailOnError);
    }
}

void ReportRunFixture::TearDown() {
    // Undone in reverse order: the fixed clock goes before the environment it was set up on.
    clock.reset();
    MainWindowFixture::TearDown();
}

void ReportRunFixture::addReport(qint32 key, const QString& name, const QString& category,
                                 const QString& table, const QString& filter, const QString& infile,
                                 const QString& outfile) {
    // Distinguishes a null text, stored as Null, from an empty one, stored as empty text. Table
    // and filter go through it, so a test can leave either unset.
    auto text = [](const QString& v) { return v.isNull() ? Variant::null() : Variant(v); };
    QStringList columns = {QStringLiteral("REPKEY"),  QStringLiteral("NAME"),   QStringLiteral("CATEGORY"),
                           QStringLiteral("TABELLE"), QStringLiteral("FILTER"), QStringLiteral("INFILE"),
                           QStringLiteral("OUTFILE"), QStringLiteral("FONT")};
    dao::Params values = {Variant(key), Variant(name),   Variant(category), text(table),
                          text(filter), Variant(infile), Variant(outfile),  Variant(QStringLiteral("Arial"))};
    // The five style levels get values that differ by their digit: level 3 has size "30pt", font
    // colour "000003" and background "FFFFF3". A report that mixes up levels shows it. Columns and
    // values must be appended in the same order, since they are matched by position.
    for (int i = 1; i <= 5; ++i) {
        const QString n = QString::number(i);
        columns << QStringLiteral("FONTSIZE") + n << QStringLiteral("FONTWEIGHT") + n
                << QStringLiteral("TEXTALIGN") + n << QStringLiteral("FONTCOLOR") + n
                << QStringLiteral("BGCOLOR") + n;
        values << Variant(n + QStringLiteral("0pt")) << Variant(QStringLiteral("bold"))
               << Variant(QStringLiteral("center")) << Variant(QStringLiteral("00000") + n)
               << Variant(QStringLiteral("FFFFF") + n);
    }
    // One placeholder per column, 8 fixed and 5 times 5 style columns, which makes 33.
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    globalDatabase->Execute(QStringLiteral("INSERT INTO REPORTS (") + columns.join(QStringLiteral(", ")) +
                                QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) +
                                QStringLiteral(")"),
                            values, dao::dbFailOnError);
}

QString ReportRunFixture::templateFolder() {
    return programFolder() + QStringLiteral("/Vorlagen/Berichte");
}

QString ReportRunFixture::reportFolder() {
    return test::dataFolder() + QStringLiteral("/Berichte");
}

QString ReportRunFixture::writeTemplate(const QString& name, const QByteArray& text) {
    const QString path = templateFolder() + QLatin1Char('/') + name;
    writeFileBytes(path, text);
    return path;
}

QString ReportRunFixture::run(const QString& category, qint32 repkey, const QString& filterSpec,
                              QList<TemplateVariable> variables) {
    // The call gets the members and not the parameters, so changes it makes to key and filter
    // remain readable after the run. The variables are a copy, so the caller's list stays
    // untouched.
    keyAfterRun = repkey;
    filterAfterRun = filterSpec;
    const QString result = comReportCreate(category, variables, keyAfterRun, filterAfterRun);
    variablesAfterRun = variables;
    return result;
}

int ReportRunFixture::count(const QString& statement) {
    return DCount(statement, globalDatabase);
}

QStringList ReportRunFixture::opened() {
    QStringList files;
    for (const QUrl& url : openedUrls())
        files << url.toLocalFile();
    return files;
}

void clickButton(QWidget* window, const char* name) {
    auto* button = window->findChild<QPushButton*>(QString::fromLatin1(name));
    // A failed ASSERT leaves just this function, not the calling test, which carries on with its
    // next line.
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

} // namespace kivra::test
