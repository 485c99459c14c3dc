// The refresh broadcasts of the value lists and the place directory.

#include "common/comFormMembers.h"
#include "common/comForms.h"
#include "refdata/comReferenzdaten.h"

#include <QDialog>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace kivra;

namespace {

// Every Listener appends to this one list, so a test can check the order across windows as well as
// the texts. It lives as long as the process, so a test has to clear it before the first
// broadcast.
QStringList heard;

// A loaded window that lists what reaches it.
class Listener : public QWidget, public comFormRefresh {
    Q_OBJECT
public:
    explicit Listener(const QString& name, bool failing = false) : m_failing(failing) {
        setObjectName(name);
        registerForm(this);
    }
    void updateRefDat(const QString& value) override {
        // Throws before anything is noted, so a failing window leaves no RefDat entry. updatePLZ
        // has no such branch, so the same window still notes the place broadcast.
        if (m_failing) throw std::runtime_error("kaputt");
        heard << objectName() + QStringLiteral(":RefDat:") + value;
    }
    void updatePLZ(const QString& country, const QString& postalCode, const QString& town) override {
        heard << objectName() + QStringLiteral(":PLZ:") + country + QLatin1Char('|') + postalCode +
                     QLatin1Char('|') + town;
    }

private:
    bool m_failing;
};

// A loaded window that offers neither member.
class Deaf : public QWidget {
public:
    Deaf() {
        setObjectName(QStringLiteral("kivPersonenliste"));
        // Registered like the listeners but without the comFormRefresh base, so a broadcast meets
        // a window it has to pass over.
        registerForm(this);
    }
};

} // namespace

TEST(ReferenceData, BroadcastsReachEveryLoadedWindowThatListens) {
    heard.clear();
    Listener shown(QStringLiteral("kivPersonenEigenschaften"));
    shown.show();
    Deaf deaf;
    Listener failing(QStringLiteral("comDokumentEigenschaften"), true);
    Listener hidden(QStringLiteral("comReferenzdatenPLZListe"));

    comReferenzdatenNotifyUpdate(QStringLiteral("Schreiner"));
    comReferenzdatenNotifyPLZUpdate(QStringLiteral("D"), QStringLiteral("12345"),
                                    QStringLiteral("Musterstadt"));
    // Entries stand in order of registration. The failing window is absent from the RefDat
    // entries, yet the hidden one registered after it is present, so an exception must neither end
    // the loop nor reach the caller.
    EXPECT_EQ(heard, QStringList({"kivPersonenEigenschaften:RefDat:Schreiner",
                                  "comReferenzdatenPLZListe:RefDat:Schreiner",
                                  "kivPersonenEigenschaften:PLZ:D|12345|Musterstadt",
                                  "comDokumentEigenschaften:PLZ:D|12345|Musterstadt",
                                  "comReferenzdatenPLZListe:PLZ:D|12345|Musterstadt"}));
}

#include "test_refdata.moc"
