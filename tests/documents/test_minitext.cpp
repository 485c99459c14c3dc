/*
 * Drives the editor window comMinitextDialog, and the functions comDokumentProcessRtfTemplate and
 * openMinitext that run it, on real RTF files in the test data folder. A test writes its input as
 * RTF bytes, lets the window or function work on it, and reads the outcome back as raw bytes where
 * the RTF itself matters, or as plain text through rtf::readRtf. Message boxes and modal windows
 * are met by a ScriptedAnswerer, whose steps are used up in the order the program asks, so they
 * are set before the call that needs them. The window's vorlage, filename, variablesArray and
 * sActions must likewise be set before it is shown, since loading and the action letters run while
 * it shows.
 */
#include "documents/comMinitext.h"

#include "common/comModal.h"
#include "platform/printer/Printers.h"
#include "platform/rtf/RtfReader.h"
#include "platform/rtf/RtfWriter.h"
#include "support/LogCapture.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include <sys/stat.h>

using namespace kivra;
using namespace kivra::test;

namespace {

// The group is left open: whoever appends a body must also append the closing brace. The blank
// after \pard ends that control word, so a body may begin with plain text without becoming part of
// it.
const QByteArray kHead = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Arial;}}\\pard ";

// Names are reused between calls, Vorlage.rtf for one, so a caller that needs two inputs at once
// must give them different names.
QString file(const QString& name, const QByteArray& content) {
    const QString path = dataFolder() + QLatin1Char('/') + name;
    writeFileBytes(path, content);
    return path;
}

// Formatting is dropped and paragraphs are joined by a line feed, so <Na{\b me}> comes back as
// <Name>.
QString plainOf(const QByteArray& rtf) {
    QTextDocument doc;
    rtf::readRtf(rtf, &doc);
    return doc.toPlainText();
}

// Needs pdftotext on the search path. A missing program, a run over 30 seconds and a non-zero exit
// code all give an empty string, so the caller's check for a text in it fails instead of being
// skipped.
QString pdfText(const QString& path) {
    QProcess p;
    // The last argument "-" sends the text to standard output, where it is read without a second
    // file.
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The step for an editor that ran its actions and closed itself while showing: the modal seam
// still hands it over, already hidden.
int closedItself(QDialog* d) {
    EXPECT_FALSE(d->isVisible()) << d->metaObject()->className();
    // The result the editor ended with is handed back unchanged, so this step does not alter what
    // the caller of the modal window sees.
    return d->result();
}

// Fills the template into a fresh target with the actions and answers the target's text ("" when
// no target was written).
QString fill(const QByteArray& body, const QList<TemplateVariable>& rows, const QString& actions = "RSC") {
    const QString templ = file(QStringLiteral("Vorlage.rtf"), kHead + body + "}");
    const QString target = dataFolder() + QStringLiteral("/Brief.rtf");
    // A target left by the case before would otherwise pass for the output of this one.
    QFile::remove(target);
    comMinitextDialog dialog;
    dialog.vorlage = templ;
    dialog.filename = target;
    dialog.variablesArray = rows;
    dialog.sActions = actions;
    ScriptedAnswerer answers;
    answers.then(closedItself);
    execModal(&dialog);
    EXPECT_FALSE(dialog.isVisible());
    // An empty answer can also mean that a target with no text was written; the two are not told
    // apart here.
    return QFile::exists(target) ? plainOf(readFileBytes(target)) : QString();
}

} // namespace

TEST(Minitext, TemplateFillingReplacesPlaceholdersRowByRow) {
    installFailingAnswerer();
    struct Case {
        const char* name;
        // Only what follows kHead; fill adds the closing brace.
        QByteArray body;
        QList<TemplateVariable> rows;
        QString text;
    };
    // Each row is replaced through the whole text before the next one starts. With rows A=<B>, B=b
    // the text <A> becomes <B> and then b. With rows A=a, B=<A> the text <B> finds nothing for A,
    // then becomes <A>, and no later row is left to replace that.
    const Case cases[] = {
        {"plain", "Herr <Name>, <Name>!", {{"Name", "Kurz"}}, "Herr Kurz, Kurz!"},
        {"blank name skipped, empty value", "<>x<Leer>y", {{"", "NIE"}, {"Leer", ""}}, "<>xy"},
        {"first of two same names wins", "<A>", {{"A", "1"}, {"A", "2"}}, "1"},
        {"value with a later placeholder is replaced again", "<A>", {{"A", "<B>"}, {"B", "b"}}, "b"},
        {"value with an earlier placeholder stays", "<B>", {{"A", "a"}, {"B", "<A>"}}, "<A>"},
        {"exact case", "<name> <Name>", {{"Name", "X"}}, "<name> X"},
        {"placeholder split by formatting stays", "<Na{\\b me}>", {{"Name", "X"}}, "<Name>"},
        {"values are escaped", "<V>", {{"V", "C:\\Pfad {x} Bär\r\nZeile"}}, "C:\\Pfad {x} Bär\nZeile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fill(c.body, c.rows), c.text);
    }
}

// The order is replace, save, close, whatever order the letters are given in. Were "CSRRS" taken
// as written, the window would close before anything was filled or saved.
TEST(Minitext, ActionLettersRunInTheirFixedOrderOnlyInCapitals) {
    installFailingAnswerer();
    // C, S and R given in that order still replace before saving; a letter twice runs once.
    EXPECT_EQ(fill("<A>", {{"A", "a"}}, "CSRRS"), "a");
    // Without R the placeholder is saved as it stands.
    EXPECT_EQ(fill("<A>", {{"A", "a"}}, "SC"), "<A>");

    // Lower-case letters run nothing: the window stays open and asks before closing unsaved.
    const QString templ = file(QStringLiteral("Vorlage.rtf"), kHead + "<A>}");
    comMinitextDialog dialog;
    dialog.vorlage = templ;
    dialog.filename = dataFolder() + QStringLiteral("/Neu.rtf");
    dialog.variablesArray = {{"A", "a"}};
    dialog.sActions = QStringLiteral("rsc");
    // Shown without execModal, so the test goes on while the window is open and can look at it.
    dialog.show();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.windowTitle(), "Textverarbeitung - " + dialog.filename);
    EXPECT_EQ(dialog.rtbText->toPlainText(), QStringLiteral("<A>"));
    // Saving is offered though nobody typed: the text came from the template and the target does
    // not exist yet.
    EXPECT_TRUE(dialog.cmdSave->isEnabled());
    EXPECT_FALSE(QFile::exists(dialog.filename));
    ScriptedAnswerer answers;
    // 7 refuses and 6 agrees: after the first reject() the window must still be there, after the
    // second it is gone.
    answers.answer(7).answer(6);
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible());
    dialog.reject();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(answers.texts(),
              QStringList(2, QStringLiteral("Die Datei wurde geändert und noch nicht "
                                            "gespeichert! Die Änderungen wirklich verwerfen?")));
}

// A group opening with \* is one that an RTF reader skips when it does not know the word. Saving
// only what the editor's document holds would lose it, so finding it in the target shows that the
// value was put into the template's own RTF.
TEST(Minitext, UnattendedSaveKeepsWhatTheEditorDoesNotKnow) {
    installFailingAnswerer();
    const QString templ =
        file(QStringLiteral("Vorlage.rtf"), kHead + "{\\*\\eigenes behalten}\\sa200 <A>\\par}");
    const QString target = dataFolder() + QStringLiteral("/Ziel.rtf");
    ScriptedAnswerer answers;
    answers.then(closedItself);
    EXPECT_TRUE(comDokumentProcessRtfTemplate(templ, target, {{"A", "Wert"}}, false));
    const QByteArray written = readFileBytes(target);
    EXPECT_TRUE(written.contains("{\\*\\eigenes behalten}\\sa200 Wert\\par")) << written.constData();
}

// A template every account may change decides what is written only once the user trusts them:
// asked before the window opens; without the trust nothing is filled or saved.
TEST(Minitext, ATemplateOthersMayChangeIsAskedAboutFirst) {
    installFailingAnswerer();
    const QString templ = file(QStringLiteral("Offen.rtf"), kHead + "Hallo <A>}");
    // Set by chmod because the mode of a newly created file is cut by the umask; with 0666 every
    // account may write, which the question words as "alle Konten".
    ASSERT_EQ(::chmod(QFile::encodeName(templ).constData(), 0666), 0);
    const QString target = dataFolder() + QStringLiteral("/Offen-Ziel.rtf");
    {
        ScriptedAnswerer answers;
        // The first step refuses the trust, the second acknowledges the box saying the file is not
        // used. No step for an editor follows, since none may open.
        answers.answer(7).answer(1);
        EXPECT_FALSE(comDokumentProcessRtfTemplate(templ, target, {{"A", "Wert"}}, false));
        // Both boxes must have appeared; only then do the texts compared below stand for the
        // question and the notice.
        ASSERT_EQ(answers.pending(), 0);
        EXPECT_TRUE(answers.texts().value(0).startsWith("Die Datei '" + templ +
                                                        "' darf außer Ihnen auch ändern: alle Konten."));
        EXPECT_EQ(answers.texts().value(1),
                  "Die Datei '" + templ +
                      "' wird nicht benutzt: Außer Ihnen darf sie auch ändern: alle "
                      "Konten. Ihnen haben Sie bei dieser Datei nicht vertraut. Das Programm fragt "
                      "beim nächsten Start wieder.");
        EXPECT_FALSE(QFileInfo::exists(target));
    }
    // Trusted (a no holds for the run: another template), it is filled.
    const QString trusted = file(QStringLiteral("Vertraut.rtf"), kHead + "Hallo <A>}");
    ASSERT_EQ(::chmod(QFile::encodeName(trusted).constData(), 0666), 0);
    ScriptedAnswerer answers;
    // The question comes first and the editor second, so the steps may not be swapped.
    answers.answer(6).then(closedItself);
    EXPECT_TRUE(comDokumentProcessRtfTemplate(trusted, target, {{"A", "Wert"}}, false));
    EXPECT_TRUE(readFileBytes(target).contains("Hallo Wert"));
}

TEST(Minitext, SaveErrorsAndEmptyNames) {
    // Action S without a file name shows the box with an empty name, as always.
    {
        ScriptedAnswerer answers;
        // The box appears while the editor is still showing, so its answer stands before the
        // editor's step. closedItself also checks that C closes the window although S has failed.
        answers.answer(1).then(closedItself);
        const QString templ = file(QStringLiteral("Vorlage.rtf"), kHead + "x}");
        comMinitextDialog dialog;
        dialog.vorlage = templ; // without filename nothing is loaded
        dialog.sActions = QStringLiteral("SC");
        execModal(&dialog);
        EXPECT_EQ(dialog.rtbText->toPlainText(), QString());
        EXPECT_EQ(answers.texts().value(0), "Die Datei '' konnte nicht gespeichert werden!");
        EXPECT_EQ(answers.seen().value(0).icon, 3); // critical
    }
    // A target in a folder that is a file cannot be written: the box names it, false comes back.
    {
        ScriptedAnswerer answers;
        answers.answer(1).then(closedItself);
        // A plain file where the path needs a folder makes the write fail for every account, even
        // one that permission bits do not hold back.
        file(QStringLiteral("Datei"), "kein Ordner");
        const QString target = dataFolder() + QStringLiteral("/Datei/Brief.rtf");
        EXPECT_FALSE(
            comDokumentProcessRtfTemplate(file(QStringLiteral("V.rtf"), kHead + "x}"), target, {}, false));
        EXPECT_EQ(answers.texts().value(0),
                  "Die Datei '" + target + "' konnte nicht gespeichert werden!\r\nDie Datei '" + target +
                      "' kann nicht geschrieben werden: Ein Teil des Pfades ist kein Ordner.");
    }
}

TEST(Minitext, PrintsUnattendedOnTheCurrentPrinter) {
    installFailingAnswerer();
    const QString pdf = dataFolder() + QStringLiteral("/druck.pdf");
    // The test printer writes its output to this PDF file, which is how the printed text can be
    // read back.
    printer::installTestPrinters({{QStringLiteral("Testdrucker"), pdf}});
    const QString target = dataFolder() + QStringLiteral("/Gedruckt.rtf");
    ScriptedAnswerer answers;
    answers.then(closedItself);
    // The last argument asks for printing; the other tests pass false.
    EXPECT_TRUE(comDokumentProcessRtfTemplate(file(QStringLiteral("V.rtf"), kHead + "Hallo <Name>}"), target,
                                              {{"Name", "Welt"}}, true));
    // The printer list outlives the test, so it is cleared here. The check before it is an EXPECT,
    // which lets the run get this far even when it fails.
    printer::removeTestPrinters();
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("Hallo Welt")));
}

// The picture buttons show a picture whatever fonts are installed, and the print button says
// what it does.
TEST(Minitext, ThePictureButtonsShowAPicture) {
    comMinitextDialog dialog;
    for (QToolButton* button : {dialog.cmdOpen, dialog.cmdSave, dialog.cmdPrint}) {
        SCOPED_TRACE(button->objectName().toStdString());
        // An icon without a picture gives an image of zero width and height; the loops then never
        // run and drawn stays false.
        const QImage picture = button->icon().pixmap(16, 16).toImage();
        bool drawn = false;
        for (int y = 0; y < picture.height() && !drawn; ++y)
            for (int x = 0; x < picture.width() && !drawn; ++x)
                drawn = qAlpha(picture.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn);
    }
    EXPECT_EQ(dialog.cmdPrint->toolTip(), QStringLiteral("Drucken"));
}

TEST(Minitext, FormattingCommandsOnMixedSelections) {
    installFailingAnswerer();
    // Positions used below: abcd is 0 to 3 and its paragraph end 4, zwei starts at 5, drei at 10.
    // \pard clears the indent of 480 before the third paragraph.
    const QString path =
        file(QStringLiteral("Brief.rtf"), kHead + "ab{\\b cd}\\par\\li480 zwei\\par\\pard drei}");
    comMinitextDialog dialog;
    dialog.filename = path;
    dialog.show();
    EXPECT_FALSE(dialog.cmdSave->isEnabled()); // the file alone was loaded
    QTextCursor c(dialog.rtbText->document());
    c.setPosition(0);
    c.setPosition(4, QTextCursor::KeepAnchor);
    dialog.rtbText->setTextCursor(c);
    EXPECT_FALSE(dialog.cmdFormat[0]->isChecked()); // mixed counts as not set
    // On a mixed selection the click sets bold everywhere instead of taking it away from cd.
    dialog.cmdFormat[0]->click();
    EXPECT_TRUE(dialog.cmdFormat[0]->isChecked());
    EXPECT_TRUE(dialog.cmdSave->isEnabled());
    for (int pos : {1, 3}) {
        QTextCursor at(dialog.rtbText->document());
        // A cursor's charFormat is that of the character before it, so pos + 1 reads the character
        // at pos: b, which was plain, and d, which was bold already.
        at.setPosition(pos + 1);
        EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold) << pos;
    }
    EXPECT_TRUE(dialog.lblFont->text().startsWith(QStringLiteral("Arial")));

    // Indent over the first two paragraphs (0 and 480 twips): one step from 0, then back to 0
    // and no further.
    c.setPosition(0);
    // Position 7 lies inside zwei. Touching a paragraph is enough for the paragraph commands, and
    // drei stays outside.
    c.setPosition(7, QTextCursor::KeepAnchor);
    dialog.rtbText->setTextCursor(c);
    auto indents = [&] {
        QList<int> out;
        for (QTextBlock b = dialog.rtbText->document()->begin(); b.isValid(); b = b.next())
            out.append(qRound(b.blockFormat().leftMargin() * rtf::twipsPerPixel));
        return out;
    };
    dialog.cmdAbsatz[5]->click();
    // The second paragraph goes from 480 down to 240: the selection gets one common indent counted
    // from 0, not a step added to each paragraph's own.
    EXPECT_EQ(indents(), (QList<int>{240, 240, 0}));
    dialog.cmdAbsatz[6]->click();
    dialog.cmdAbsatz[6]->click();
    // The first click takes 240 back to 0, the second finds 0 and must not go negative.
    EXPECT_EQ(indents(), (QList<int>{0, 0, 0}));

    dialog.cmdAbsatz[1]->click();
    EXPECT_TRUE(dialog.cmdAbsatz[1]->isChecked());
    dialog.cmdAbsatz[4]->click();
    EXPECT_TRUE(dialog.cmdAbsatz[4]->isChecked());
    // The second paragraph is looked at because it shows that the command reached beyond the one
    // where the selection starts.
    EXPECT_NE(dialog.rtbText->document()->begin().next().textList(), nullptr);

    // Printing with a selection refuses, before any printer chooser.
    {
        ScriptedAnswerer answers;
        answers.answer(1);
        // The selection from 0 to 7 is still set, and that is what makes printing refuse.
        dialog.printFile();
        EXPECT_EQ(answers.texts(), QStringList{"Bitte zum Drucken die Markierung entfernen."});
    }

    // Saved, it reads back as edited.
    dialog.saveFile();
    EXPECT_FALSE(dialog.cmdSave->isEnabled());
    QTextDocument back;
    ASSERT_TRUE(rtf::readRtf(readFileBytes(path), &back));
    EXPECT_EQ(back.toPlainText(), QStringLiteral("abcd\nzwei\ndrei"));
    // The centring set by cmdAbsatz[1] has survived both the list command and the way through the
    // file.
    EXPECT_EQ(back.begin().next().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    dialog.reject();
}

TEST(Minitext, SaveAsJudgesTheWriteItself) {
    const QString folder = dataFolder() + QStringLiteral("/Schreibgeschuetzt/");
    QDir().mkpath(folder);
    const QString existing = folder + QStringLiteral("Alt.rtf");
    writeFileBytes(existing, kHead + "alt}");
    const QString path = file(QStringLiteral("Brief.rtf"), kHead + "neu}");
    comMinitextDialog dialog;
    dialog.filename = path;
    dialog.show();
    // Makes the text unsaved, so that the save button still being enabled at the end means
    // something.
    dialog.rtbText->insertPlainText(QStringLiteral("x"));

    ::chmod(folder.toLocal8Bit().constData(), 0555);
    RightsEnforced rights;
    // Permission bits do not bind root, for one; the write would then succeed and there would be
    // no failure to judge.
    if (!rights.enforced()) GTEST_SKIP() << "no way to make the folder unwritable here";
    ScriptedAnswerer answers;
    // Three steps for three windows: the file chooser, the question about overwriting, the box
    // with the failure. The chooser takes up index 0 of texts(), so the failure is found at index
    // 2.
    answers
        .then([&](QDialog* d) {
            // This dialog hides the editor of the same name inside the step.
            auto* dialog = qobject_cast<QFileDialog*>(d);
            EXPECT_TRUE(dialog);
            if (!dialog) return 0;
            if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                field->setText(existing);
            else
                dialog->selectFile(existing);
            // accept() is protected in QFileDialog, so it is called through the QDialog pointer;
            // being virtual, it still runs the chooser's own version.
            d->accept();
            return dialog->result();
        })
        .answer(6)
        .answer(1);
    dialog.saveFileAs();
    ::chmod(folder.toLocal8Bit().constData(), 0755);
    EXPECT_TRUE(answers.texts().contains(QStringLiteral("Die Datei existiert bereits! Überschreiben?")));
    // The failed save is said with its reason.
    EXPECT_TRUE(answers.texts().value(2).endsWith(
        QStringLiteral("kann nicht geschrieben werden: Keine Berechtigung.")))
        << answers.texts().value(2).toStdString();
    // A failed save under a new name must leave the editor on its old file, or the next plain save
    // would go to the wrong one.
    EXPECT_EQ(dialog.filename, path);
    EXPECT_TRUE(dialog.cmdSave->isEnabled());
    EXPECT_EQ(plainOf(readFileBytes(existing)), QStringLiteral("alt"));
    // The text is still unsaved and the script has no answer left, so the button is switched off
    // to let reject() close without asking.
    dialog.cmdSave->setEnabled(false);
    dialog.reject();
}

TEST(Minitext, OpenerResultIsWhetherTheFileExists) {
    ScriptedAnswerer answers;
    answers.then([](QDialog* d) {
        auto* editor = qobject_cast<comMinitextDialog*>(d);
        EXPECT_TRUE(editor);
        if (editor) {
            EXPECT_EQ(editor->rtbText->toPlainText(), QStringLiteral("Hallo"));
            EXPECT_FALSE(editor->cmdSave->isEnabled());
        }
        // Both steps return 0, so the different results of openMinitext come from the file being
        // there or not.
        return 0;
    });
    EXPECT_TRUE(openMinitext(file(QStringLiteral("Notiz.rtf"), kHead + "Hallo}")));
    answers.then([](QDialog*) { return 0; });
    EXPECT_FALSE(openMinitext(dataFolder() + QStringLiteral("/Fehlt.rtf")));
}

// A line typed after Enter at the end of a loaded file has the font of the text above it, on
// screen and in the file written, whether the file's last paragraph ends with its mark or not.
TEST(Minitext, ALineTypedAtTheEndOfALoadedFileKeepsItsFont) {
    installFailingAnswerer();
    // \fs counts half points, so 24 is the 12 point size expected below.
    for (const QByteArray& body : {QByteArray("\\f0\\fs24 Hallo}"), QByteArray("\\f0\\fs24 Hallo\\par\n}")}) {
        SCOPED_TRACE(body.constData());
        comMinitextDialog dialog;
        dialog.filename = file(QStringLiteral("Brief.rtf"), kHead + body);
        dialog.show();
        dialog.rtbText->setFocus();
        dialog.rtbText->moveCursor(QTextCursor::End);
        QTest::keyClick(dialog.rtbText, Qt::Key_Return);
        QTest::keyClicks(dialog.rtbText, QStringLiteral("neu"));
        QTextCursor typed(dialog.rtbText->document());
        typed.movePosition(QTextCursor::End);
        // What the typed text does not set itself is filled in from the document's default font,
        // which gives the font as it appears on screen.
        const QFont shown = typed.charFormat().font().resolve(dialog.rtbText->document()->defaultFont());
        EXPECT_EQ(shown.family(), QStringLiteral("Arial"));
        EXPECT_EQ(shown.pointSizeF(), 12.0);
        QTextDocument written;
        ASSERT_TRUE(rtf::readRtf(rtf::writeRtf(dialog.rtbText->document()), &written));
        QTextCursor again(&written);
        again.movePosition(QTextCursor::End);
        // Read without that fallback: family and size must stand in the written RTF itself, not
        // merely be inherited from a default.
        EXPECT_EQ(again.charFormat().fontFamilies().toStringList().value(0), QStringLiteral("Arial"));
        EXPECT_EQ(again.charFormat().fontPointSize(), 12.0);
    }
}
