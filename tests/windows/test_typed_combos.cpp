// What the user types into an editable combo box is what it holds: an entry the typed text begins
// never completes it while typing (a masculine profession is the start of the feminine one).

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
#include "printing/comPrinterOptionenDialog.h"
#include "reports/comReportEigenschaften.h"
#include "shell_ui/comOptionenDialog.h"

#include <QApplication>
#include <QComboBox>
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
     2},
    {"comDokumentEigenschaften (Kategorie)", plain<comDokumentEigenschaften>, 1},
    {"comOptionenDialog (Landeskennzeichen)", plain<comOptionenDialog>, 1},
    {"kivPersonSelect", plain<kivPersonSelect>, 1},
    {"comReportEigenschaften (Filter)",
     [] {
         auto* d = new comReportEigenschaften;
         d->constructor(1, QStringLiteral("Person"));
         return static_cast<QWidget*>(d);
     },
     1},
    {"comDrucklistenEigenschaften",
     [] {
         auto* d = new comDrucklistenEigenschaften;
         d->constructor(0, QStringLiteral("Person"));
         return static_cast<QWidget*>(d);
     },
     1},
    {"comPrinterOptionenDialog", plain<comPrinterOptionenDialog>, 1},
    {"comTDBGridOptionenDialog (Wert)", listSettings<comTDBGridOptionenDialog>, 1},
    {"comTDBGridSpaltenDefDialog (Bedingung)", listSettings<comTDBGridSpaltenDefDialog>, 1},
    {"comZusatzfelderEigenschaften (Typ)",
     [] {
         auto* d = new comZusatzfelderEigenschaften;
         d->constructor(QStringLiteral("Person"), QStringLiteral("Personendatensätze"), 16, true);
         return static_cast<QWidget*>(d);
     },
     1},
};

class TypedCombos : public MainWindowFixture {};

} // namespace

TEST_F(TypedCombos, TheTypedTextStaysWhenAnEntryBeginsWithIt) {
    const QString listed = QStringLiteral("Lehrerin");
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
            // A combo switched off until another choice is made offers no completion either.
            EXPECT_EQ(combo->completer(), nullptr);
            if (!combo->isEnabled()) continue;
            combo->addItem(listed);
            combo->setCurrentIndex(-1);
            combo->setEditText(QString());
            // The person picker's own rule completes on leaving only: typing is left alone.
            for (const QString& typed : {QStringLiteral("Lehrer"), QStringLiteral("lehr")}) {
                combo->lineEdit()->clear();
                QTest::keyClicks(combo->lineEdit(), typed);
                EXPECT_EQ(combo->currentText(), typed);
                EXPECT_EQ(combo->lineEdit()->selectedText(), QString());
            }
        }
        EXPECT_GE(met, w.editableCombos);
        if (window) {
            window->hide();
            delete window.data();
        }
        QApplication::processEvents();
    }
}
