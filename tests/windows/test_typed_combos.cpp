// What the user types into an open combo box is what it holds: an entry the typed text begins
// never completes it while typing (a masculine profession is the start of the feminine one). A
// box whose values are its list's entries keeps only an entry: typed letters pick the first entry
// they begin, as in a list box, and letters no entry begins with are refused.

#include "shell/MainWindowFixture.h"

#include "binding/comZusatzfelderEigenschaften.h"
#include "common/comDatabaseHandles.h"
#include "common/comForms.h"
#include "documents/comDokumentEigenschaften.h"
#include "grids/comTDBGridOptionenDialog.h"
#include "grids/comTDBGridSpaltenDefDialog.h"
#include "persons/kivPersonSelect.h"
#include "persons/kivPersonenEigenschaften.h"
#include "persons/prgPerson.h"
#include "printing/comDrucklistenEigenschaften.h"
#include "printing/comPrinterDefEigenschaften.h"
#include "printing/comPrinterOptionenDialog.h"
#include "reports/comReportEigenschaften.h"
#include "shell_ui/comOptionenDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <functional>

using namespace kivra;
using namespace kivra::test;

namespace {

struct ComboWindow {
    const char* name;
    std::function<QWidget*()> open;
    int editableCombos; // at least this many are met
    QStringList closed; // the boxes whose values are their list's entries; every other one is open
};

template <typename T> QWidget* plain() {
    return new T;
}

template <typename T> QWidget* listSettings() {
    auto* d = new T;
    if constexpr (std::is_same_v<T, comTDBGridSpaltenDefDialog>)
        d->constructor(QStringLiteral("Personenliste"), dao::RecordsetPtr(), QString());
    else
        d->constructor(QStringLiteral("Personenliste"), dao::RecordsetPtr());
    return d;
}

const ComboWindow comboWindows[] = {
    {"kivPersonenEigenschaften (Beruf, Kurz-Notiz)",
     [] {
         newPerson(0, 0, QString());
         for (QWidget* form : loadedForms())
             if (auto* sheet = qobject_cast<kivPersonenEigenschaften*>(form))
                 return static_cast<QWidget*>(sheet);
         return static_cast<QWidget*>(nullptr);
     },
     2,
     {}},
    {"comDokumentEigenschaften (Kategorie)", plain<comDokumentEigenschaften>, 1, {}},
    {"comOptionenDialog (Landeskennzeichen)", plain<comOptionenDialog>, 1, {}},
    {"kivPersonSelect", plain<kivPersonSelect>, 1, {}},
    {"comReportEigenschaften (Filter)",
     [] {
         auto* d = new comReportEigenschaften;
         d->constructor(1, QStringLiteral("Person"));
         return static_cast<QWidget*>(d);
     },
     1,
     {}},
    {"comDrucklistenEigenschaften",
     [] {
         auto* d = new comDrucklistenEigenschaften;
         d->constructor(0, QStringLiteral("Person"));
         return static_cast<QWidget*>(d);
     },
     1,
     {QStringLiteral("cbTabelle"), QStringLiteral("cbTabelle2")}},
    {"comPrinterOptionenDialog",
     plain<comPrinterOptionenDialog>,
     1,
     {QStringLiteral("cbPrinter"), QStringLiteral("cbFont")}},
    {"comPrinterDefEigenschaften",
     [] {
         auto* d = new comPrinterDefEigenschaften;
         d->constructor(0);
         return static_cast<QWidget*>(d);
     },
     1,
     {QStringLiteral("cbPrinter"), QStringLiteral("cbFont")}},
    {"comTDBGridOptionenDialog (Wert)", listSettings<comTDBGridOptionenDialog>, 1, {}},
    {"comTDBGridSpaltenDefDialog (Bedingung)", listSettings<comTDBGridSpaltenDefDialog>, 1, {}},
    {"comZusatzfelderEigenschaften (Typ)",
     [] {
         auto* d = new comZusatzfelderEigenschaften;
         d->constructor(QStringLiteral("Person"), QStringLiteral("Personendatensätze"), 16, true);
         return static_cast<QWidget*>(d);
     },
     1,
     {}},
};

class TypedCombos : public MainWindowFixture {
protected:
    // Calls check for every editable box of every window, with whether its list is closed.
    void forEachBox(const std::function<void(QComboBox*, bool closed)>& check) {
        for (const ComboWindow& w : comboWindows) {
            SCOPED_TRACE(w.name);
            QPointer<QWidget> window = w.open();
            ASSERT_TRUE(window);
            window->show();
            QApplication::processEvents();
            int met = 0;
            for (QComboBox* combo : window->findChildren<QComboBox*>()) {
                if (!combo->isEditable()) continue;
                ++met;
                SCOPED_TRACE(combo->objectName().toStdString());
                if (!combo->isEnabled()) continue;
                check(combo, w.closed.contains(combo->objectName()));
            }
            EXPECT_GE(met, w.editableCombos);
            for (const QString& name : w.closed)
                EXPECT_NE(window->findChild<QComboBox*>(name), nullptr) << name.toStdString();
            if (window) {
                window->hide();
                delete window.data();
            }
            QApplication::processEvents();
        }
    }
    // The user comes into the box (Tab) and types.
    static void type(QComboBox* combo, const QString& keys) {
        combo->setCurrentIndex(-1);
        combo->setEditText(QString());
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(combo, &in);
        QTest::keyClicks(combo->lineEdit(), keys);
    }
    // The user leaves the box (Tab, a click elsewhere).
    static void leave(QComboBox* combo) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(combo->lineEdit(), &out);
    }
};

} // namespace

TEST_F(TypedCombos, AnOpenBoxKeepsTheTypedTextWhenAnEntryBeginsWithIt) {
    const QString listed = QStringLiteral("Lehrerin");
    forEachBox([&](QComboBox* combo, bool closed) {
        if (closed) return;
        EXPECT_EQ(combo->completer(), nullptr);
        combo->addItem(listed);
        // The person picker's own rule completes on leaving only: typing is left alone.
        for (const QString& typed : {QStringLiteral("Lehrer"), QStringLiteral("lehr")}) {
            type(combo, typed);
            EXPECT_EQ(combo->currentText(), typed);
            EXPECT_EQ(combo->lineEdit()->selectedText(), QString());
        }
    });
}

TEST_F(TypedCombos, AClosedBoxKeepsOnlyAnEntryOfItsList) {
    struct Case {
        const char* keys;
        const char* shown;    // while typing
        const char* selected; // of what is shown (nullptr: not looked at)
        const char* left;     // after leaving the box
        int chosen;
    };
    const Case cases[] = {
        {"l", "lehrer", "ehrer", "Lehrer", 1},       // the first entry the letter begins
        {"lehreri", "lehrerin", "n", "Lehrerin", 2}, // further letters go on along the entries
        {"x", "", "", "", -1},                       // a letter no entry begins is refused
        {"lex", "lehrer", nullptr, "Lehrer", 1},     // so is a letter that leaves the entries
        {"LEHRERIN", "LEHRERIN", "", "Lehrerin", 2}, // the entry as listed
    };
    forEachBox([&](QComboBox* combo, bool closed) {
        if (!closed) return;
        combo->clear();
        combo->addItems({QStringLiteral("Arzt"), QStringLiteral("Lehrer"), QStringLiteral("Lehrerin")});
        for (const Case& c : cases) {
            SCOPED_TRACE(c.keys);
            type(combo, QString::fromLatin1(c.keys));
            EXPECT_EQ(combo->currentText(), QString::fromLatin1(c.shown));
            if (c.selected) {
                EXPECT_EQ(combo->lineEdit()->selectedText(), QString::fromLatin1(c.selected));
            }
            leave(combo);
            EXPECT_EQ(combo->currentText(), QString::fromLatin1(c.left));
            EXPECT_EQ(combo->currentIndex(), c.chosen);
        }
        // A stored value the list lacks (a printer no longer installed) stays until the user chooses.
        // So does one an entry begins: only what the user types goes along the entries.
        for (const QString& stored : {QStringLiteral("Alter Drucker"), QStringLiteral("Lehr")}) {
            combo->setEditText(stored);
            leave(combo);
            EXPECT_EQ(combo->currentText(), stored);
        }
    });
}

// A closed box showing a value its list lacks (a font not installed, a printer removed) says that
// it is not available and keeps it until the user chooses an entry: typed keys that no entry
// begins are refused, whether the box or its line edit gets them, and leaving keeps the value.
TEST_F(TypedCombos, AClosedBoxShowingAValueItsListLacksKeepsItAndTakesNoOtherText) {
    const QString notAvailable = QStringLiteral(
        "'Arial' ist nicht verfügbar: der Wert bleibt, bis ein Eintrag der Liste gewählt wird.");
    const struct {
        bool toLineEdit; // else to the box, which has the focus
        const char* keys;
        const char* left; // after leaving the box
        int chosen;
    } cases[] = {
        {false, "qx", "Arial", -1}, {true, "qx", "Arial", -1},        {false, "x", "Arial", -1},
        {false, "le", "Lehrer", 1}, {true, "lehreri", "Lehrerin", 2},
    };
    forEachBox([&](QComboBox* combo, bool closed) {
        if (!closed) return;
        combo->clear();
        combo->addItems({QStringLiteral("Arzt"), QStringLiteral("Lehrer"), QStringLiteral("Lehrerin")});
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.keys) + (c.toLineEdit ? " to the line edit" : " to the box"));
            combo->setCurrentIndex(-1);
            combo->setEditText(QStringLiteral("Arial"));
            EXPECT_EQ(combo->toolTip(), notAvailable);
            QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
            QApplication::sendEvent(combo, &in);
            QWidget* target = c.toLineEdit ? static_cast<QWidget*>(combo->lineEdit()) : combo;
            QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(target, QString::fromLatin1(c.keys));
            leave(combo);
            EXPECT_EQ(combo->currentText(), QString::fromLatin1(c.left));
            EXPECT_EQ(combo->currentIndex(), c.chosen);
            EXPECT_EQ(combo->toolTip().isEmpty(), c.chosen >= 0);
        }
    });
}
