/*
 * Drives the open and save file dialogs with scripted user actions and compares the returned path,
 * the questions asked and the folder shown. A test first queues steps in a ScriptedAnswerer and
 * then makes the call; the steps answer the dialogs in queue order, so entry 0 of seen() or
 * texts() is the file dialog and entry 1 the question after it. The choose() step also moves the
 * process to the temp folder, which lets tests see whether the call puts the working folder back.
 */
#include "FileFixture.h"
#include "common/comFileHandling.h"
#include "common/comFolders.h"
#include "common/comForms.h"
#include "support/ScriptedAnswerer.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace kivra;
using namespace kivra::test;

namespace {

const QString kHtml = QStringLiteral("HTML-Dokumente (*.htm;*.html)|*.htm;*.html");
const QString kWord = QStringLiteral("Microsoft Word Dokumente (*.doc)|*.doc");
const QString kAll = QStringLiteral("Alle Dateien (*.*)|*.*");

// A dialog step: types the name into the dialog's name field, picks a filter, and accepts.
ScriptedAnswerer::Step choose(const QString& name, int filter = 0, QWidget** owner = nullptr) {
    // Captures by copy because the step runs after choose() has returned. The owner pointer is
    // copied too, so the variable behind it must still exist when the dialog opens.
    return [=](QDialog* d) {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        EXPECT_TRUE(dialog) << d->metaObject()->className();
        if (!dialog) return static_cast<int>(QDialog::Rejected);
        if (owner) *owner = dialog->parentWidget();
        // The user wanders about while the dialog is open.
        QDir::setCurrent(QDir::tempPath());
        // value() gives an empty string for an index past the last filter instead of reading out
        // of range.
        dialog->selectNameFilter(dialog->nameFilters().value(filter));
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (field)
            field->setText(name);
        else
            dialog->selectFile(name);
        d->accept(); // QFileDialog::accept checks the name as a click on the button would
        return dialog->result();
    };
}

} // namespace

TEST(FileSaveTests, AppendsTheChosenFiltersExtensionBeforeAsking) {
    const QString folder = makeFolder(QStringLiteral("Briefe"));
    QDir::setCurrent(programFolder());
    // The index picks one label|pattern pair: with Word and HTML joined, index 1 is HTML, so
    // "Brief" becomes "Brief.htm". The first pattern supplies the extension, but "Brief.html"
    // already fits the second and stays as typed. A dot alone is not enough: ".Schulze" fits no
    // pattern, so ".htm" is still added. "*.*" adds nothing.
    const struct {
        QString filter;
        int index;
        QString typed;
        QString expected;
    } cases[] = {
        {kWord, 0, "Brief", "Brief.doc"},
        {kHtml, 0, "Brief", "Brief.htm"},
        {kHtml, 0, "Brief.html", "Brief.html"},
        {kAll, 0, "Brief", "Brief"},
        {kWord + "|" + kHtml, 1, "Brief", "Brief.htm"},
        {kHtml, 0, "Brief.an.Meier.Schulze", "Brief.an.Meier.Schulze.htm"},
    };
    for (const auto& c : cases) {
        const QString path = folder + QLatin1Char('/') + c.expected;
        ScriptedAnswerer answers;
        answers.then(choose(c.typed, c.index)).answer(6);
        EXPECT_EQ(FileSave(c.filter, QStringLiteral("Speichern"), folder,
                           QStringLiteral("EinSehrLangerVorgeschlagenerName.htm"), nullptr, true),
                  path)
            << c.typed.toStdString();
        // The question must already name the file with its extension, or the user would confirm a
        // different path from the one returned.
        EXPECT_EQ(answers.texts().value(1),
                  QStringLiteral("Die Datei '") + path +
                      QStringLiteral("' ist nicht vorhanden. Möchten Sie sie erstellen?"));
        // choose() left the process in the temp folder, so this holds only if FileSave restores
        // the working folder.
        EXPECT_EQ(QDir::currentPath(), programFolder());
    }
}

TEST(FileSaveTests, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
    // The dot in the folder name is deliberate: "Bf" has no extension and must get ".htm" even
    // though the full path contains a dot.
    const QString folder = makeFolder(QStringLiteral("x.y"));
    const QString existing = makeFile(QStringLiteral("x.y/Bf.htm"), "alt");
    const QString question = QStringLiteral("Die Datei '") + existing +
                             QStringLiteral("' ist bereits vorhanden. Möchten Sie sie ersetzen?");
    {
        // "Nein" opens the dialog again; cancelling it gives nothing.
        ScriptedAnswerer answers;
        answers.then(choose(QStringLiteral("Bf"))).answer(7).reject();
        EXPECT_EQ(FileSave(kHtml, QString(), folder, QString(), nullptr, true), QString());
        EXPECT_EQ(answers.texts().value(1), question);
        // "Nein" is the preselected button, so a hasty Enter does not agree to replacing the file.
        EXPECT_EQ(answers.seen().value(1).defaultAnswer, 7);
    }
    {
        ScriptedAnswerer answers;
        answers.then(choose(QStringLiteral("Bf"))).answer(6);
        EXPECT_EQ(FileSave(kHtml, QString(), folder, QString(), nullptr, true), existing);
    }
    {
        // Without confirmOverwrite an existing file is taken unasked.
        ScriptedAnswerer answers;
        answers.then(choose(QStringLiteral("Bf")));
        EXPECT_EQ(FileSave(kHtml, QString(), folder, QString(), nullptr, false), existing);
    }
    // FileSave just returns a path; even after an agreed replacement the old content is still
    // there, and writing is left to the caller.
    EXPECT_EQ(readFileBytes(existing), QByteArray("alt"));
}

TEST(FileOpenTests, ChoosesOrCancelsOverTheMainWindow) {
    QWidget main;
    main.setObjectName(QStringLiteral("kivMain"));
    registerForm(&main);
    const QString file = makeFile(QStringLiteral("Vorlagen/Brief.doc"));
    QDir::setCurrent(programFolder());
    // Declared outside the block because the step writes through its address while the dialog is
    // open.
    QWidget* owner = nullptr;
    {
        ScriptedAnswerer answers;
        answers.then(choose(QStringLiteral("Brief.doc"), 0, &owner));
        EXPECT_EQ(FileOpen(kWord + "|" + kAll, QStringLiteral("Vorlage wählen"),
                           dataPath(QStringLiteral("Vorlagen")), QString(), nullptr, true),
                  file);
        EXPECT_EQ(answers.seen().value(0).title, QStringLiteral("Vorlage wählen"));
    }
    // No call is handed this window, so the dialog must have found its parent through the
    // registered form.
    EXPECT_EQ(owner, &main);
    EXPECT_EQ(QDir::currentPath(), programFolder());
    {
        ScriptedAnswerer answers;
        answers.reject();
        EXPECT_EQ(FileOpen(kWord, QString(), dataPath(QStringLiteral("Vorlagen")), QString(), nullptr, true),
                  QString());
    }
    {
        // Without mustExist a new name is an answer too.
        ScriptedAnswerer answers;
        answers.then(choose(QStringLiteral("Neu.doc")));
        EXPECT_EQ(FileOpen(kWord, QString(), dataPath(QStringLiteral("Vorlagen")), QString(), nullptr, false),
                  dataPath(QStringLiteral("Vorlagen/Neu.doc")));
    }
}

TEST(FileDialogTests, ADialogWithoutAFolderOfItsOwnOpensInTheDataFolder) {
    const QString data = makeFolder(QStringLiteral("Daten"));
    const QString own = makeFolder(QStringLiteral("Eigene"));
    // The data folder is a global shared with other tests. EXPECT checks carry on after a failure,
    // so the restore at the end is reached even when a case does not match.
    const QString keptData = kivra::dataFolder;
    kivra::dataFolder = data + QLatin1Char('/');
    QDir::setCurrent(programFolder());
    const struct {
        QString initial;
        QString opened;
    } cases[] = {
        {QString(), data},
        {own + QStringLiteral("/fehlt"), data},
        {own, own},
    };
    for (const auto& c : cases) {
        for (const bool save : {true, false}) {
            SCOPED_TRACE(c.initial.toStdString() + (save ? " save" : " open"));
            // Starts empty for each run, so a call that opens no file dialog fails the comparison
            // instead of passing on an old value.
            QString opened;
            ScriptedAnswerer answers;
            answers.then([&](QDialog* d) {
                if (auto* dialog = qobject_cast<QFileDialog*>(d)) opened = dialog->directory().absolutePath();
                return static_cast<int>(QDialog::Rejected);
            });
            if (save)
                FileSave(kAll, QStringLiteral("Speichern"), c.initial, QString(), nullptr, true);
            else
                FileOpen(kAll, QStringLiteral("Öffnen"), c.initial, QString(), nullptr, true);
            EXPECT_EQ(opened, c.opened);
        }
    }
    kivra::dataFolder = keptData;
}
