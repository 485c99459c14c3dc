// The mass change of one field over every person of a database the program made itself (its
// definition through its create path; KEY there carries a plain index, as in every user's file):
// a typed text, another field's content (into a text, a whole-number and a date field) and the
// field function =gross, each beside the raw UPDATE that writes a value of the same kind (a
// constant, another column, a case change) into
// the same rows in one transaction on the same connection, and the peak memory the runs added.
// Five runs each, taken in turn; the middle one counts, so that the first use of the dialog
// and a neighbour's burst on a shared machine do not decide the figure.

#include "BenchDatabase.h"

#include "common/comDatabaseHandles.h"
#include "common/comModal.h"
#include "platform/dao/Dao.h"
#include "selection/comUpdate.h"
#include "selection/comUpdateDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <vector>

using namespace kivra;

namespace {

constexpr double kTargetRatio = 1.5;
constexpr int kRuns = 5;

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void addPersons(int persons) {
    dao::WriteLock lock(mandantDatabase);
    for (int k = 1; k <= persons; ++k)
        mandantDatabase->Execute(
            QStringLiteral("INSERT INTO PERSONEN ([KEY], SUCHCODE, NAME, VORNAME, WOHNORT, VKEY, GEBURTSTAG) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {Variant::fromLong(k), Variant(QStringLiteral("Müller%1, Käthe").arg(k)),
             Variant(QStringLiteral("Müller") + QString::number(k)), Variant(QStringLiteral("Käthe")),
             Variant(QStringLiteral("Ort %1").arg(k % 500)), Variant::fromLong(k % 30 + 1),
             Variant::fromDate(dateSerial(1700 + k % 300, k % 12 + 1, k % 28 + 1))},
            dao::dbFailOnError);
    mandantDatabase->Execute(QStringLiteral("INSERT INTO NUMMERN (KEYNAME, KeyValue) VALUES ('KEY', ") +
                             QString::number(persons) + QLatin1Char(')'));
    lock.commit();
}

// The user of the dialog: the field and its content, then Yes to the start.
void answerWith(const QString& field, const QString& content) {
    setModalAnswerer([field, content](QDialog* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            box->button(QMessageBox::Yes)->click();
            return 6;
        }
        auto* d = static_cast<comUpdateDialog*>(dialog);
        d->cbFelder->setCurrentIndex(d->cbFelder->findText(field));
        if (content.startsWith(QLatin1String("_FIELD_"))) {
            d->optFillWith[1]->click();
            d->cbInhalt->setCurrentIndex(d->cbInhalt->findText(content.mid(7)));
        } else {
            d->txtInhalt->setText(content);
        }
        d->cmdOK->click();
        return d->result();
    });
}

double seconds(const std::function<void()>& run) {
    QElapsedTimer timer;
    timer.start();
    run();
    return timer.nsecsElapsed() / 1e9;
}

double middle(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int changedRows(const QString& where) {
    dao::RecordsetPtr rs = mandantDatabase->OpenRecordset(
        QStringLiteral("SELECT COUNT(*) AS N FROM PERSONEN WHERE ") + where, dao::dbOpenSnapshot);
    return rs->value(QStringLiteral("N")).toLong();
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const int persons = bench::personsToRun(100000);
    if (!bench::createProgramDatabase(dir.path() + QStringLiteral("/kivra.mdb"))) return 1;
    addPersons(persons);
    QList<qint32> keys;
    for (int k = 1; k <= persons; ++k)
        keys.append(k);
    std::printf("mass change over %d marked persons of a database made from %s (load average %s)\n", persons,
                qPrintable(bench::definitionFile()), qPrintable(bench::loadAverage()));
    std::printf("  both sides: the same rows and values, one transaction committed on the same connection "
                "(the same journal and sync settings), middle of %d runs\n",
                kRuns);

    const long before = peakKilobytes();
    bool ok = true;
    // The raw side writes the other value back after each run, so that every run of either side
    // changes every row.
    const struct {
        const char* what;
        QString field;
        QString content;
        QString raw;
        QString holds;
    } kinds[] = {
        {"typed text", QStringLiteral("ZUSATZ"), QStringLiteral("Neu"),
         QStringLiteral("UPDATE PERSONEN SET ZUSATZ = 'Alt'"), QStringLiteral("ZUSATZ = 'Neu'")},
        {"another field", QStringLiteral("ZUSATZ"), QStringLiteral("_FIELD_VORNAME"),
         QStringLiteral("UPDATE PERSONEN SET ZUSATZ = WOHNORT"), QStringLiteral("ZUSATZ = VORNAME")},
        // Copies into a number or a date field read each value by the field's type as they
        // write it, record by record.
        {"number field", QStringLiteral("KIVRATIEFE"), QStringLiteral("_FIELD_VKEY"),
         QStringLiteral("UPDATE PERSONEN SET KIVRATIEFE = VKEY + 1"), QStringLiteral("KIVRATIEFE = VKEY")},
        {"date field", QStringLiteral("TODESTAG"), QStringLiteral("_FIELD_GEBURTSTAG"),
         QStringLiteral("UPDATE PERSONEN SET TODESTAG = GEBURTSTAG + 1"),
         QStringLiteral("TODESTAG = GEBURTSTAG")},
        {"field function", QStringLiteral("NAME"), QStringLiteral("=gross"),
         QStringLiteral("UPDATE PERSONEN SET NAME = lower(NAME)"), QStringLiteral("NAME = ucase(NAME)")}};
    for (const auto& kind : kinds) {
        std::vector<double> ours, raws;
        int oursRows = 0, rawRows = 0;
        for (int run = 0; run < kRuns; ++run) {
            answerWith(kind.field, kind.content);
            ours.push_back(seconds(
                [&] { comUpdateField(QStringLiteral("PERSONEN"), QStringLiteral("KEY"), keys, false); }));
            oursRows = changedRows(kind.holds);
            raws.push_back(seconds([&] {
                dao::WriteTransaction transaction;
                mandantDatabase->Execute(kind.raw, dao::dbFailOnError);
                rawRows = mandantDatabase->RecordsAffected();
                transaction.commit();
            }));
        }
        const double s = middle(ours), raw = middle(raws);
        const bool met = s <= kTargetRatio * raw && oursRows == persons;
        ok = ok && met;
        std::printf("  %-15s %-16s %.3f s (%d rows hold it); raw \"%s\" %.3f s (%d rows); ratio %.2fx, "
                    "spread %.3f-%.3f s against %.3f-%.3f s (target at most %.1fx): %s\n",
                    kind.what, qPrintable(kind.content), s, oursRows, qPrintable(kind.raw), raw, rawRows,
                    s / raw, *std::min_element(ours.begin(), ours.end()),
                    *std::max_element(ours.begin(), ours.end()), *std::min_element(raws.begin(), raws.end()),
                    *std::max_element(raws.begin(), raws.end()), kTargetRatio, met ? "met" : "MISSED");
    }
    std::printf("  peak memory added by the runs: %ld KiB\n", peakKilobytes() - before);
    mandantDatabase.reset();
    globalDatabase->Close();
    globalDatabase.reset();
    // The figures are for reading beside their targets; a missed one is marked, not fatal.
    std::printf("  %s\n", ok ? "all targets met" : "a target was missed");
    return 0;
}
