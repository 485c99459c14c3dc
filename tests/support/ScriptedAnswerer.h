#pragma once

#include <QList>
#include <QString>
#include <functional>

class QDialog;

namespace kivra::test {

// What a test saw of one modal dialog or message box.
struct ModalSeen {
    QString className;
    QString objectName;
    QString title;
    QString text;          // message boxes: the text
    int icon = 0;          // message boxes: QMessageBox::Icon
    int defaultAnswer = 0; // message boxes: 1/2/6/7 of the default button, 0 none
    QList<int> answers;    // message boxes: the buttons offered, as 1/2/6/7
};

// Answers the modal dialogs of a test in order. While one is alive every modal takes the next
// scripted step; a modal with no step left fails the test with its text and is rejected.
class ScriptedAnswerer {
public:
    using Step = std::function<int(QDialog*)>;
    ScriptedAnswerer();
    ~ScriptedAnswerer();
    ScriptedAnswerer(const ScriptedAnswerer&) = delete;
    ScriptedAnswerer& operator=(const ScriptedAnswerer&) = delete;

    ScriptedAnswerer& then(Step step);
    // Clicks the button of a message box: 1 OK, 2 Cancel, 6 Yes, 7 No.
    ScriptedAnswerer& answer(int vbAnswer);
    // Presses Escape on whatever modal comes.
    ScriptedAnswerer& escape();
    ScriptedAnswerer& accept();
    ScriptedAnswerer& reject();

    const QList<ModalSeen>& seen() const { return m_seen; }
    QStringList texts() const;
    int pending() const { return static_cast<int>(m_steps.size()); }

private:
    int handle(QDialog* dialog);
    QList<Step> m_steps;
    QList<ModalSeen> m_seen;
};

// The answerer installed outside a ScriptedAnswerer: fails the test on any modal.
void installFailingAnswerer();

} // namespace kivra::test
