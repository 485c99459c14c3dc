// Cut, copy and paste of the main window's edit menu: the active window's own members, else the
// focused control's selection.

#include "ProtocolWindows.h"
#include "ShellFixture.h"

#include "shell/kivMain.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace kivra;

namespace {

// Each test starts with an empty call record and a new main window, so what it checks comes from
// its own commands.
class EditCommands : public test::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // The record outlives a single test. Left uncleared, calls noted earlier would break the
        // exact list comparison in AWindowWithItsOwnMembersDoesTheWork.
        test::heard().clear();
        main = new kivMain();
    }

    // A window with a line, a read-only line, a text box and a button, the control focused.
    template <typename Window = QWidget> Window* windowFocusing(const char* control) {
        // The name passed in must be one of the four object names set below, because the result of
        // findChild() is used without a null check.
        auto* window = new Window();
        auto* layout = new QVBoxLayout(window);
        auto* line = new QLineEdit(QStringLiteral("abcd"), window);
        line->setObjectName(QStringLiteral("txtLine"));
        auto* locked = new QLineEdit(QStringLiteral("abcd"), window);
        locked->setObjectName(QStringLiteral("txtLocked"));
        locked->setReadOnly(true);
        auto* text = new QTextEdit(window);
        text->setObjectName(QStringLiteral("txtNotiz"));
        text->setPlainText(QStringLiteral("abcd"));
        auto* button = new QPushButton(QStringLiteral("OK"), window);
        button->setObjectName(QStringLiteral("cmdOK"));
        for (QWidget* w : std::initializer_list<QWidget*>{line, locked, text, button})
            layout->addWidget(w);
        // The window has to be active before the focus is set, since QApplication::focusWidget()
        // reports the focus of the active window and the edit commands depend on it.
        test::activate(window);
        QWidget* focused = window->template findChild<QWidget*>(QString::fromLatin1(control));
        focused->setFocus();
        EXPECT_EQ(QApplication::focusWidget(), focused);
        return window;
    }

    kivMain* main = nullptr;
};

QString clipboardText() {
    return QGuiApplication::clipboard()->text();
}

} // namespace

TEST_F(EditCommands, CutAndCopyTakeTheFocusedControlsSelection) {
    enum Command { Cut, Copy };
    // A length of 0 means that nothing is selected. For cmdOK the expected text is not compared,
    // because the button is neither a line nor a text box.
    const struct {
        const char* what;
        Command command;
        const char* control;
        int start;
        int length;
        const char* clipboard;
        const char* textAfter;
    } cases[] = {
        {"cut a selection", Cut, "txtLine", 1, 2, "bc", "ad"},
        {"copy a selection", Copy, "txtLine", 1, 2, "bc", "abcd"},
        {"cut without selection takes the whole text", Cut, "txtLine", 0, 0, "abcd", ""},
        {"copy without selection takes the whole text", Copy, "txtLine", 0, 0, "abcd", "abcd"},
        {"a read-only line keeps its text", Cut, "txtLocked", 1, 2, "bc", "abcd"},
        {"cut in a text box", Cut, "txtNotiz", 0, 3, "abc", "d"},
        {"a control without text leaves the clipboard", Cut, "cmdOK", 0, 0, "vorher", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The known text shows whether a command wrote to the clipboard at all. Without it, the
        // button case would find "abc" left over from the text box case.
        QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
        QWidget* window = windowFocusing(c.control);
        // At most one of these two casts succeeds. For the button both give null, which skips the
        // selection and the text checks.
        auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        auto* text = qobject_cast<QTextEdit*>(QApplication::focusWidget());
        if (line) line->setSelection(c.start, c.length);
        if (text) {
            QTextCursor cursor = text->textCursor();
            // The first call sets anchor and position together, the second moves only the
            // position. Start 0 and length 3 thus select "abc" and leave "d" after the cut.
            // textCursor() returns a copy, so the selection takes effect only through
            // setTextCursor().
            cursor.setPosition(c.start);
            cursor.setPosition(c.start + c.length, QTextCursor::KeepAnchor);
            text->setTextCursor(cursor);
        }
        if (c.command == Cut)
            main->doCutOfActiveForm();
        else
            main->doCopyOfActiveForm();
        EXPECT_EQ(clipboardText(), QString::fromLatin1(c.clipboard));
        if (line) {
            EXPECT_EQ(line->text(), QString::fromLatin1(c.textAfter));
        }
        if (text) {
            EXPECT_EQ(text->toPlainText(), QString::fromLatin1(c.textAfter));
        }
        delete window;
    }
}

TEST_F(EditCommands, ABlankSelectionCountsAsNone) {
    QWidget* window = windowFocusing("txtLine");
    auto* line = window->findChild<QLineEdit*>(QStringLiteral("txtLine"));
    line->setText(QStringLiteral("a  b"));
    // Characters 1 and 2 of "a  b" are the two spaces. The copy therefore takes the whole text,
    // and the line has all of it selected afterwards.
    line->setSelection(1, 2);
    main->doCopyOfActiveForm();
    EXPECT_EQ(clipboardText(), QStringLiteral("a  b"));
    EXPECT_EQ(line->selectedText(), QStringLiteral("a  b"));
}

TEST_F(EditCommands, PasteReplacesTheSelectionWithPlainText) {
    QWidget* window = windowFocusing("txtLine");
    auto* line = window->findChild<QLineEdit*>(QStringLiteral("txtLine"));
    QGuiApplication::clipboard()->setText(QStringLiteral("XY"));
    // The selection covers "bc", so pasting "XY" turns "abcd" into "aXYd".
    line->setSelection(1, 2);
    main->doPasteOfActiveForm();
    EXPECT_EQ(line->text(), QStringLiteral("aXYd"));

    // Rich text on the clipboard enters a text box as its plain text.
    auto* text = window->findChild<QTextEdit*>(QStringLiteral("txtNotiz"));
    text->setFocus();
    text->clear();
    // The object offers HTML and plain text with different words, so the result tells which one
    // was used. The clipboard takes ownership in setMimeData(), so it is not deleted here.
    auto* mime = new QMimeData();
    mime->setHtml(QStringLiteral("<b>fett</b><img src=\"x.png\">"));
    mime->setText(QStringLiteral("schlicht"));
    QGuiApplication::clipboard()->setMimeData(mime);
    main->doPasteOfActiveForm();
    EXPECT_EQ(text->toPlainText(), QStringLiteral("schlicht"));
    // The markup is checked as well, to show that neither the image nor the bold weight came
    // along.
    EXPECT_FALSE(text->toHtml().contains(QStringLiteral("<img")));
    EXPECT_FALSE(text->toHtml().contains(QStringLiteral("font-weight:700")));

    // A read-only line takes nothing.
    auto* locked = window->findChild<QLineEdit*>(QStringLiteral("txtLocked"));
    locked->setFocus();
    main->doPasteOfActiveForm();
    EXPECT_EQ(locked->text(), QStringLiteral("abcd"));
}

TEST_F(EditCommands, AWindowWithItsOwnMembersDoesTheWork) {
    auto* window = windowFocusing<test::ClipboardWindow>("txtLine");
    auto* line = window->findChild<QLineEdit*>(QStringLiteral("txtLine"));
    // The selection is bait: if the main window worked on the focused line itself, the cut would
    // leave "cd" in it and put "ab" on the clipboard.
    line->setSelection(0, 2);
    QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
    main->doCutOfActiveForm();
    main->doCopyOfActiveForm();
    main->doPasteOfActiveForm();
    // The exact list proves that each command reached the window's member once and in the order of
    // the calls.
    EXPECT_EQ(test::heard(),
              (QStringList{"ClipboardWindow:doCut", "ClipboardWindow:doCopy", "ClipboardWindow:doPaste"}));
    EXPECT_EQ(line->text(), QStringLiteral("abcd"));
    EXPECT_EQ(clipboardText(), QStringLiteral("vorher"));

    // A member that fails counts as lacking: the focused control's selection is cut.
    auto* failing = windowFocusing<test::FailingWindow>("txtLine");
    failing->findChild<QLineEdit*>(QStringLiteral("txtLine"))->setSelection(0, 2);
    main->doCutOfActiveForm();
    EXPECT_EQ(clipboardText(), QStringLiteral("ab"));
    EXPECT_EQ(failing->findChild<QLineEdit*>(QStringLiteral("txtLine"))->text(), QStringLiteral("cd"));
}
