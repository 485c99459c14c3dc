#include "support/LogCapture.h"

#include "common/comModal.h"
#include "common/comTickCount.h"
#include "shell_ui/comProgressLogger.h"
#include "shell_ui/comProgressLoggerForm.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"
#include "support/Widgets.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace kivra;

namespace {

class ProgressLog : public testing::Test {
protected:
    void TearDown() override {
        if (comProgressLoggerForm* form = comProgressLoggerWindow()) {
            form->doStop();
            form->close();
        }
        QApplication::processEvents();
    }

    static QStringList lines() {
        QStringList out;
        comProgressLoggerForm* form = comProgressLoggerWindow();
        for (int i = 0; i < form->lineCount(); ++i)
            out.append(form->line(i));
        return out;
    }

    // Chooses the path in the save dialog.
    static test::ScriptedAnswerer::Step choose(const QString& path) {
        return [path](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            EXPECT_TRUE(files) << dialog->metaObject()->className();
            if (!files) return static_cast<int>(QDialog::Rejected);
            EXPECT_EQ(files->windowTitle(), QStringLiteral("Speicherziel auswählen"));
            EXPECT_EQ(files->nameFilters(), (QStringList{QStringLiteral("Log-Dateien (*.log)"),
                                                         QStringLiteral("Alle Dateien (*.*)")}));
            // Typed into the name field, as a user would (selectFile leaves a focused field alone).
            QLineEdit* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            EXPECT_TRUE(name);
            if (name) name->setText(path);
            static_cast<QDialog*>(files)->accept(); // QFileDialog::accept, reached through its base
            return files->result();
        };
    }
};

TEST_F(ProgressLog, StartShowsTheTextAndAnEmptyLineAndCannotBeClosedWhileRunning) {
    comProgressLoggerStart(QStringLiteral("Datenbank wird erstellt"), QString());
    comProgressLoggerForm* form = comProgressLoggerWindow();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QString());
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("Datenbank wird erstellt"), QString()}));
    EXPECT_FALSE(form->cmdClose->isEnabled());
    EXPECT_TRUE(form->cmdSave->isVisibleTo(form));
    EXPECT_FALSE(form->cmdSave->isEnabled());

    form->close();
    QTest::keyClick(form, Qt::Key_Escape);
    QApplication::processEvents();
    ASSERT_EQ(comProgressLoggerWindow(), form);
    EXPECT_TRUE(form->isVisible());

    // A second start only appends; the caption stays.
    comProgressLoggerStart(QStringLiteral("Zweiter Lauf"), QStringLiteral("Neu"));
    EXPECT_EQ(lines().size(), 4);
    EXPECT_EQ(form->windowTitle(), QString());

    comProgressLoggerStop(QStringLiteral("Fertig"));
    EXPECT_EQ(lines().mid(4), (QStringList{QStringLiteral("Fertig"), QString()}));
    EXPECT_TRUE(form->cmdClose->isEnabled());
    EXPECT_TRUE(form->cmdSave->isEnabled());
    // The end of the run shows the last line at once.
    EXPECT_EQ(form->listProgress->currentRow(), form->lineCount() - 1);
    EXPECT_EQ(form->listProgress->shownCount(), form->lineCount());
    QTest::mouseClick(form->cmdClose, Qt::LeftButton);
    EXPECT_FALSE(comProgressLoggerWindow());
}

// A click on the main window's close box while a run that may be stopped holds the input (the
// tree pass) is not dropped: the status bar says so, and the main window closes once the run has
// ended, taking its usual way.
TEST_F(ProgressLog, TheMainWindowsCloseBoxDuringARunIsSaidAndClosesItAfterTheRun) {
    test::StatusMainWindow window;
    comProgressLoggerStart(QStringLiteral("Stammbaum wird erstellt"), QString());
    comProgressLoggerAllowStop();
    window.main.windowHandle()->close();
    QApplication::processEvents();
    EXPECT_TRUE(window.main.isVisible());
    EXPECT_EQ(window.status->text(),
              QStringLiteral("Der Befehl läuft noch: das Programm wird danach beendet. "
                             "Mit Esc kann er abgebrochen werden."));
    comProgressLoggerStop(QStringLiteral("Fertig"));
    EXPECT_TRUE(window.main.isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window.main.isVisible());
}

TEST_F(ProgressLog, ALongLineStaysWholeBehindAScrollBar) {
    comProgressLoggerStart(QStringLiteral("Start"), QString());
    const QString line = QStringLiteral("Sichere bestehende Datenbank '/home/benutzer/") +
                         QString(60, QLatin1Char('x')) +
                         QStringLiteral("/kivra.mdb' nach '/home/benutzer/backupNew_kivra.mdb':");
    comProgressLoggerAdd(line);
    comProgressLoggerStop(QStringLiteral("Fertig"));
    comProgressLogView* list = comProgressLoggerWindow()->listProgress;
    QApplication::processEvents();
    // Scrolled to the right end, the view reaches past the line's last character.
    EXPECT_GT(list->horizontalScrollBar()->maximum(), 0);
    EXPECT_GE(list->horizontalScrollBar()->maximum() + list->viewport()->width(),
              list->fontMetrics().horizontalAdvance(line));
    EXPECT_EQ(list->line(2), line);
}

TEST_F(ProgressLog, ALongLogLaysOutOnlyTheLinesInSightAndReachesEveryLine) {
    comProgressLoggerStart(QStringLiteral("Start"), QString());
    comProgressLoggerForm* form = comProgressLoggerWindow();
    constexpr int kLines = 100000;
    QStringList batch;
    for (int i = 0; i < kLines; ++i) {
        batch.append(QStringLiteral("Person %1: Jürgen Müller-Lüdenscheidt").arg(i));
        if (batch.size() == 1000) {
            comProgressLoggerAddLines(batch);
            batch.clear();
        }
    }
    comProgressLoggerStop(QStringLiteral("Fertig"));
    comProgressLogView* list = form->listProgress;
    ASSERT_EQ(form->lineCount(), kLines + 4);

    // The last line in view and painted, with no more lines laid out than fit.
    list->viewport()->repaint();
    EXPECT_EQ(list->currentRow(), form->lineCount() - 1);
    EXPECT_GE(list->laidOutRows(), 1);
    EXPECT_LE(list->laidOutRows(), list->visibleRows() + 1);
    EXPECT_EQ(list->firstLaidOutRow() + list->laidOutRows(), form->lineCount());

    // Every line can be scrolled to, with its text as added.
    for (const int row : {0, 1, 2, 54321, kLines + 1}) {
        SCOPED_TRACE(row);
        list->verticalScrollBar()->setValue(row);
        list->viewport()->repaint();
        EXPECT_EQ(list->firstLaidOutRow(), qMin(row, list->verticalScrollBar()->maximum()));
        EXPECT_LE(list->laidOutRows(), list->visibleRows() + 1);
        EXPECT_GE(row, list->firstLaidOutRow());
        EXPECT_LT(row, list->firstLaidOutRow() + list->laidOutRows());
    }
    EXPECT_EQ(form->line(2), QStringLiteral("Person 0: Jürgen Müller-Lüdenscheidt"));
    EXPECT_EQ(form->line(kLines + 1), QStringLiteral("Person 99999: Jürgen Müller-Lüdenscheidt"));
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
}

TEST_F(ProgressLog, AddSplitsLinesAndCountRewritesTheLastLine) {
    test::LogCapture logs;
    SteppedTickSource clock(5000);
    comProgressLoggerStart(QStringLiteral("Start"), QStringLiteral("Konvertierung"));
    comProgressLoggerAdd(QStringLiteral("a\r\nb"));
    EXPECT_EQ(lines().mid(2), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // Lines in quick succession: the newest is selected (and the list scrolled) within the
    // paint interval.
    comProgressLogView* list = comProgressLoggerWindow()->listProgress;
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->currentRow() == 3; }, 1000));
    EXPECT_EQ(list->line(3), QStringLiteral("b"));

    comProgressLoggerCount(5, true);
    EXPECT_EQ(lines().last(), QStringLiteral("b5"));
    EXPECT_EQ(logs.general().last(), QStringLiteral("b5"));
    comProgressLoggerCount(0, true);
    EXPECT_EQ(lines().last(), QStringLiteral("b0"));
    EXPECT_FALSE(logs.general().contains(QStringLiteral("b0")));

    // Unforced counts come through at most every 500 ms.
    clock.advance(500);
    comProgressLoggerCount(7);
    EXPECT_EQ(lines().last(), QStringLiteral("b0"));
    clock.advance(1);
    comProgressLoggerCount(8);
    EXPECT_EQ(lines().last(), QStringLiteral("b8"));
    clock.advance(10);
    comProgressLoggerCount(9);
    EXPECT_EQ(lines().last(), QStringLiteral("b8"));
    EXPECT_EQ(lines().size(), 4);
    // The add logs the whole text once.
    EXPECT_TRUE(logs.general().contains(QStringLiteral("a b")));
}

TEST_F(ProgressLog, WithoutWindowOnlyTheErrorBoxShows) {
    test::ScriptedAnswerer answers;
    answers.answer(1);
    comProgressLoggerAdd(QStringLiteral("Fehler beim Erstellen"), true);
    comProgressLoggerCount(3, true);
    comProgressLoggerStop(QStringLiteral("Ende"));
    comProgressLoggerWait(); // returns at once
    EXPECT_FALSE(comProgressLoggerWindow());
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(answers.seen()[0].text, QStringLiteral("Fehler beim Erstellen"));
    EXPECT_EQ(answers.seen()[0].icon, 3); // QMessageBox::Critical
}

TEST_F(ProgressLog, WaitReturnsOnceTheUserClosedTheWindow) {
    setWindowCloser({}); // the real wait for the user
    comProgressLoggerStart(QStringLiteral("Start"), QString());
    comProgressLoggerStop(QStringLiteral("Ende"));
    QTimer::singleShot(0, [] { comProgressLoggerWindow()->cmdClose->click(); });
    comProgressLoggerWait();
    EXPECT_FALSE(comProgressLoggerWindow());
}

// Enter presses the button the closing text points to: nothing while the run goes on, "Schliessen"
// where the text asks to close the window, "Speichern" where it asks for nothing; a button the user
// moved the focus to takes Enter while it has the focus.
TEST_F(ProgressLog, EnterPressesTheButtonTheClosingTextPointsTo) {
    const struct {
        const char* state;
        bool stopped;
        LoggerNext next;
        bool focusOnSave;
        bool saveDialog; // Enter opened the save dialog
        bool closed;     // Enter closed the log
    } cases[] = {
        {"läuft", false, LoggerNext::Save, false, false, false},
        {"Ende, Text fragt nichts", true, LoggerNext::Save, false, true, false},
        {"Ende, Text bittet zu schliessen", true, LoggerNext::Close, false, false, true},
        {"Ende, Fokus auf Speichern", true, LoggerNext::Close, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        comProgressLoggerStart(QStringLiteral("Erzeuge Hauptdatenbank:"),
                               QStringLiteral("Datenbank-Operationen"));
        if (c.stopped) comProgressLoggerStop(QStringLiteral("Fenster schliessen..."), c.next);
        const QPointer<comProgressLoggerForm> form = comProgressLoggerWindow();
        ASSERT_TRUE(form);
        // Enter where the focus is: the list, or the button the user moved it to.
        QWidget* focused = c.focusOnSave ? static_cast<QWidget*>(form->cmdSave) : form->listProgress;
        {
            test::ScriptedAnswerer answers;
            if (c.saveDialog) answers.reject();
            QTest::keyClick(focused, Qt::Key_Return);
            EXPECT_EQ(answers.seen().size(), c.saveDialog ? 1u : 0u);
        }
        EXPECT_EQ(!form || !form->isVisible(), c.closed);
        if (form && !c.stopped) comProgressLoggerStop(QString());
        if (form) form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ProgressLog, SaveWritesTheLinesInTheAnsiCodePage) {
    comProgressLoggerStart(QStringLiteral("Prüfung"), QString());
    comProgressLoggerStop(QStringLiteral("Fertig"));
    comProgressLoggerForm* form = comProgressLoggerWindow();
    const QString base = test::dataFolder() + QStringLiteral("/lauf");
    {
        test::ScriptedAnswerer answers;
        answers.then(choose(base)).answer(6).answer(1);
        QTest::mouseClick(form->cmdSave, Qt::LeftButton);
        EXPECT_EQ(answers.texts().value(2), QStringLiteral("Log-Datei wurde erfolgreich gespeichert!"));
    }
    const QByteArray saved("Pr\xFC"
                           "fung\r\n\r\nFertig\r\n\r\n");
    EXPECT_EQ(test::readFileBytes(base + QStringLiteral(".log")), saved);

    // An existing file is kept when the user declines, then the dialog comes again.
    {
        test::ScriptedAnswerer answers;
        answers.then(choose(base + QStringLiteral(".log"))).answer(7).reject();
        form->addItem(QStringLiteral("neu"));
        QTest::mouseClick(form->cmdSave, Qt::LeftButton);
    }
    EXPECT_EQ(test::readFileBytes(base + QStringLiteral(".log")), saved);
}

TEST_F(ProgressLog, SaveIntoAMissingFolderShowsTheErrorAndKeepsTheWindow) {
    comProgressLoggerStart(QStringLiteral("Start"), QString());
    comProgressLoggerStop(QStringLiteral("Ende"));
    comProgressLoggerForm* form = comProgressLoggerWindow();
    test::ScriptedAnswerer answers;
    answers.then(choose(test::dataFolder() + QStringLiteral("/fehlt/x.log"))).answer(6).answer(1);
    QTest::mouseClick(form->cmdSave, Qt::LeftButton);
    ASSERT_EQ(answers.seen().size(), 3);
    EXPECT_EQ(
        answers.seen()[2].text,
        QStringLiteral("Leider ist folgender unerwarteter Fehler aufgetreten:\r\nDie Datei '%1' kann nicht "
                       "geschrieben werden: Die Datei oder der Ordner ist nicht vorhanden.")
            .arg(test::dataFolder() + QStringLiteral("/fehlt/x.log")));
    EXPECT_EQ(answers.seen()[2].icon, 3);
    EXPECT_EQ(comProgressLoggerWindow(), form);
    EXPECT_TRUE(form->isVisible());
}

// The log of an ended run (the tree pass's, open while its pass waits for the user) belongs to no
// command any more: what another command that runs meanwhile hands the log (its reopening of the
// databases, its row count) goes nowhere, its stop and wait find nothing of its own, and a run
// of its own opens a log of its own, which is the one it waits for. A wait under a modal dialog,
// which blocks the log, is not made: the log stays open.
TEST_F(ProgressLog, AnEndedLogTakesNothingFromAnotherCommandAndIsNotWaitedFor) {
    const auto endedLog = [] {
        comProgressLoggerStart(QStringLiteral("Erstelle den Stammbaum:"), QStringLiteral("Stammbaum"));
        comProgressLoggerAddLines({QStringLiteral("Seite 1")});
        comProgressLoggerStop(QStringLiteral("Fertig..."));
        return QPointer<comProgressLoggerForm>(comProgressLoggerWindow());
    };
    const struct {
        const char* calls;
        std::function<void()> run;
        bool ownLog; // the calls open a log of their own, which they wait for
    } cases[] = {
        {"Zeilen", [] { comProgressLoggerAdd(QStringLiteral("Fertig mit dem Erstellen der Datenbanken.")); },
         false},
        {"viele Zeilen",
         [] {
             comProgressLoggerAddLines({QStringLiteral("a"), QStringLiteral("b")});
         },
         false},
        {"Zähler", [] { comProgressLoggerCount(1234, true); }, false},
        {"Ende und Warten",
         [] {
             comProgressLoggerStop(QStringLiteral("Zum Starten von Kivra können Sie dieses Fenster nun "
                                                  "schliessen..."));
             comProgressLoggerWait();
         },
         false},
        {"ein eigener Lauf",
         [] {
             comProgressLoggerStart(QStringLiteral("Erzeuge Hauptdatenbank:"), QString());
             comProgressLoggerAdd(QStringLiteral("Fertig mit dem Erstellen der Datenbanken."));
             comProgressLoggerStop(QStringLiteral("Zum Starten..."));
             comProgressLoggerWait();
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calls);
        const QPointer<comProgressLoggerForm> log = endedLog();
        ASSERT_TRUE(log);
        const QStringList before = lines();
        // The pass waits for its log; the other command runs meanwhile, its waits are noted.
        std::vector<const QWidget*> waited;
        const QWidget* passLog = log.data();
        QStringList kept;
        QString ownFirstLine;
        setWindowCloser([&](QWidget* window) {
            waited.emplace_back(window);
            if (waited.size() > 1) {
                if (auto* own = qobject_cast<comProgressLoggerForm*>(window)) ownFirstLine = own->line(0);
                return;
            }
            c.run();
            for (int i = 0; log && i < log->lineCount(); ++i)
                kept.append(log->line(i));
            EXPECT_FALSE(log && log->isRunning());
        });
        comProgressLoggerWait();
        setWindowCloser([](QWidget*) {});
        EXPECT_EQ(kept, before);
        ASSERT_EQ(waited.size(), c.ownLog ? 2u : 1u);
        EXPECT_EQ(waited.front(), passLog);
        if (c.ownLog) {
            EXPECT_NE(waited.back(), passLog);
            EXPECT_EQ(ownFirstLine, QStringLiteral("Erzeuge Hauptdatenbank:"));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A run's own log under a modal dialog: no wait, the log stays open to be read afterwards.
    QDialog modal;
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    comProgressLoggerStart(QStringLiteral("Konvertiere Hauptdatenbank:"), QString());
    comProgressLoggerStop(QStringLiteral("Fertig"));
    const QPointer<comProgressLoggerForm> underModal = comProgressLoggerWindow();
    bool waitedUnderModal = false;
    setWindowCloser([&waitedUnderModal](QWidget*) { waitedUnderModal = true; });
    comProgressLoggerWait();
    setWindowCloser([](QWidget*) {});
    EXPECT_FALSE(waitedUnderModal);
    ASSERT_TRUE(underModal);
    EXPECT_TRUE(underModal->isVisible());
}

} // namespace
