/*
 * Stands in for the user by handing every modal that reaches the installed answerer to a queue of
 * steps. handle() records what the modal shows, then takes the oldest step, which acts on the
 * dialog and returns its result code. Scripted answerers don't nest: the end of one installs the
 * failing answerer, not the one that was there before.
 */
#include "support/ScriptedAnswerer.h"

#include "common/comModal.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace kivra::test {

namespace {

// Gives 0 for any other button, including a custom one, for which Qt reports NoButton.
int answerOf(QMessageBox::StandardButton b) {
    switch (b) {
    case QMessageBox::Ok:
        return 1;
    case QMessageBox::Cancel:
        return 2;
    case QMessageBox::Abort:
        return 3;
    case QMessageBox::Retry:
        return 4;
    case QMessageBox::Ignore:
        return 5;
    case QMessageBox::Yes:
        return 6;
    case QMessageBox::No:
        return 7;
    default:
        return 0;
    }
}

QMessageBox::StandardButton buttonOf(int answer) {
    switch (answer) {
    case 1:
        return QMessageBox::Ok;
    case 2:
        return QMessageBox::Cancel;
    case 3:
        return QMessageBox::Abort;
    case 4:
        return QMessageBox::Retry;
    case 5:
        return QMessageBox::Ignore;
    case 6:
        return QMessageBox::Yes;
    case 7:
        return QMessageBox::No;
    default:
        return QMessageBox::NoButton;
    }
}

ModalSeen describe(QDialog* dialog) {
    ModalSeen s;
    s.className = QString::fromLatin1(dialog->metaObject()->className());
    s.objectName = dialog->objectName();
    s.title = dialog->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        s.text = box->text();
        s.icon = box->icon();
        // Without a default button the answer stays 0.
        if (box->defaultButton()) s.defaultAnswer = answerOf(box->standardButton(box->defaultButton()));
        for (QAbstractButton* b : box->buttons())
            s.answers.append(answerOf(box->standardButton(b)));
        // Sorted so that a test needn't know the order in which the box lists its buttons: Yes,
        // No, Cancel is recorded as 2, 6, 7.
        std::sort(s.answers.begin(), s.answers.end());
    }
    return s;
}

} // namespace

void installFailingAnswerer() {
    setModalAnswerer([](QDialog* dialog) {
        const ModalSeen s = describe(dialog);
        ADD_FAILURE() << "unexpected modal " << s.className.toStdString() << " '" << s.title.toStdString()
                      << "': " << s.text.toStdString();
        // The failure doesn't end the test, so the modal still needs a result to return with.
        return static_cast<int>(QDialog::Rejected);
    });
}

ScriptedAnswerer::ScriptedAnswerer() {
    setModalAnswerer([this](QDialog* dialog) { return handle(dialog); });
}

ScriptedAnswerer::~ScriptedAnswerer() {
    // Comes first because the installed answerer holds this object's address, which must not be
    // called once it is gone.
    installFailingAnswerer();
    EXPECT_TRUE(m_steps.isEmpty()) << m_steps.size() << " scripted answer(s) were not used";
}

ScriptedAnswerer& ScriptedAnswerer::then(Step step) {
    m_steps.append(std::move(step));
    return *this;
}

// The type of modal and its button are checked when the modal comes, not when the script is
// written. The step returns vbAnswer itself because Qt's own value for a button differs: Yes is
// 16384 there, 6 here.
ScriptedAnswerer& ScriptedAnswerer::answer(int vbAnswer) {
    return then([vbAnswer](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (!box) {
            ADD_FAILURE() << "expected a message box, got " << dialog->metaObject()->className();
            return static_cast<int>(QDialog::Rejected);
        }
        QAbstractButton* b = box->button(buttonOf(vbAnswer));
        if (!b) {
            ADD_FAILURE() << "the box '" << box->text().toStdString() << "' has no button " << vbAnswer;
            return static_cast<int>(QDialog::Rejected);
        }
        b->click();
        return vbAnswer;
    });
}

ScriptedAnswerer& ScriptedAnswerer::escape() {
    return then([](QDialog* dialog) {
        // A real key press goes through the dialog's own key handling, so the result is read back
        // from the dialog instead of assumed.
        QTest::keyClick(dialog, Qt::Key_Escape);
        return dialog->result();
    });
}

ScriptedAnswerer& ScriptedAnswerer::accept() {
    return then([](QDialog* dialog) {
        dialog->accept();
        return static_cast<int>(QDialog::Accepted);
    });
}

ScriptedAnswerer& ScriptedAnswerer::reject() {
    return then([](QDialog* dialog) {
        dialog->reject();
        return static_cast<int>(QDialog::Rejected);
    });
}

QStringList ScriptedAnswerer::texts() const {
    QStringList out;
    for (const ModalSeen& s : m_seen)
        out.append(s.text);
    return out;
}

int ScriptedAnswerer::handle(QDialog* dialog) {
    // Recorded before any step can change or close the dialog, and also when no step is left.
    m_seen.append(describe(dialog));
    if (m_steps.isEmpty()) {
        ADD_FAILURE() << "unexpected modal " << m_seen.last().className.toStdString() << " '"
                      << m_seen.last().title.toStdString() << "': " << m_seen.last().text.toStdString();
        return QDialog::Rejected;
    }
    // Taken off the queue before it runs, so a second modal opened by this step gets the next one.
    Step step = m_steps.takeFirst();
    return step(dialog);
}

} // namespace kivra::test
