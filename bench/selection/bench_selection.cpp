// One field of 100,000 marked persons changed in one step: a typed text, another field's
// content and a field function, each beside a plain UPDATE of the same rows in one transaction
// (the floor), with the peak memory the runs added.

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
#include <cstdio>
#include <sys/resource.h>

using namespace kivra;

namespace {

constexpr int kPersons = 100000;
constexpr double kTargetSeconds = 2.0;
constexpr double kTargetRatio = 2.0;

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void createPersons(const dao::DatabasePtr& db) {
    dao::TableDef def = db->CreateTableDef(QStringLiteral("PERSONEN"));
    auto field = [&](const char* name, int type, int size = 0) {
        dao::Field f = def.CreateField(QString::fromLatin1(name), type, size);
        if (type == dao::dbText) f.setAllowZeroLength(true);
        def.AppendField(f);
    };
    field("KEY", dao::dbLong);
    field("NAME", dao::dbText, 50);
    field("VORNAME", dao::dbText, 50);
    field("ZUSATZ", dao::dbText, 50);
    dao::Index index = def.CreateIndex(QStringLiteral("KEY"));
    index.AppendField(QStringLiteral("KEY"));
    index.setPrimary(true);
    def.AppendIndex(index);
    db->AppendTableDef(def);
    dao::WriteLock lock(db);
    for (int k = 1; k <= kPersons; ++k)
        db->Execute(QStringLiteral("INSERT INTO PERSONEN (KEY, NAME, VORNAME) VALUES (?, ?, ?)"),
                    {Variant::fromLong(k), Variant(QStringLiteral("Müller") + QString::number(k)),
                     Variant(QStringLiteral("Käthe"))},
                    dao::dbFailOnError);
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

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const dao::DatabasePtr db = dao::jetWorkspace.CreateDatabase(dir.path() + QStringLiteral("/kivra.mdb"));
    mandantDatabase = db;
    globalDatabase = db;
    createPersons(db);
    QList<qint32> keys;
    for (int k = 1; k <= kPersons; ++k)
        keys.append(k);

    const double floor = seconds([&] {
        dao::jetWorkspace.BeginTrans();
        db->Execute(QStringLiteral("UPDATE PERSONEN SET ZUSATZ = ?"), {Variant(QStringLiteral("roh"))},
                    dao::dbFailOnError);
        dao::jetWorkspace.CommitTrans();
    });
    std::printf("raw UPDATE of %d rows in one transaction: %.3f s\n", kPersons, floor);

    const long before = peakKilobytes();
    bool ok = true;
    const struct {
        const char* what;
        QString field;
        QString content;
    } runs[] = {{"typed text", QStringLiteral("ZUSATZ"), QStringLiteral("Neu")},
                {"another field", QStringLiteral("ZUSATZ"), QStringLiteral("_FIELD_VORNAME")},
                {"field function =gross", QStringLiteral("NAME"), QStringLiteral("=gross")}};
    for (const auto& r : runs) {
        answerWith(r.field, r.content);
        const double s =
            seconds([&] { comUpdateField(QStringLiteral("PERSONEN"), QStringLiteral("KEY"), keys, false); });
        const bool met = s <= kTargetSeconds && s <= kTargetRatio * floor;
        ok = ok && met;
        std::printf("mass change, %-22s %.3f s; ratio to raw %.2fx (target at most %.1f s and %.1fx): %s\n",
                    r.what, s, s / floor, kTargetSeconds, kTargetRatio, met ? "met" : "MISSED");
    }
    std::printf("peak memory added by the three runs: %ld KiB\n", peakKilobytes() - before);
    db->Close();
    // The figures are for reading beside their targets; a missed one is marked, not fatal.
    std::printf("%s\n", ok ? "all targets met" : "a target was missed");
    return 0;
}
