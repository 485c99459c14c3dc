#pragma once

#include "shell_ui/comDialogForm.h"

#include <QString>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace kivra {

// The progress window "Statusanzeige...": up to five text lines, ten number fields, a bar and
// "Abbrechen". Only the module comProgressIndicator creates, shows and unloads it. It lets the
// message loop run from its update members, at most once per update interval, so painting and
// a click on "Abbrechen" get through while the operation keeps running in its own handler.
class comProgressIndicatorForm : public comDialogForm {
    Q_OBJECT
public:
    static constexpr int lineCount = 10;
    // The most updates of a running operation between two turns of the event loop.
    static constexpr int maxUpdatesBetweenTurns = 256;

    comProgressIndicatorForm();

    void constructor(const QString& l_Title, int l_linecount, bool l_showprogressbar, bool l_showCancelButton,
                     qint32 l_updateIntervallMs);
    void setTitel(const QString& sTitle);
    void setNumber(int Index, const QString& Number);
    void setText(int Index, const QString& text);
    bool isCanceled() const;
    // Cancels as a confirmed "Abbrechen" does, without the question (the program is ended).
    void cancelWithoutQuestion();
    void setProgressBounds(qint32 min, qint32 max);
    void setProgress(qint32 curValue);
    void gainProgress(qint32 lCount);
    void setProgressToEnd();

    // Used by the module while it opens and closes the window.
    void setLineVisible(int index, bool visible);
    void setFieldVisible(int index, bool visible);
    void unload();

    QLabel* labLine[lineCount] = {};
    QLineEdit* txtFeld[lineCount] = {};
    QProgressBar* progressBar = nullptr;
    QPushButton* cmdCancel = nullptr;

signals:
    // The user confirmed "Abbrechen" (or Escape).
    void canceled();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    // The window is loaded by the first of its update members or its first show.
    void ensureLoaded();
    void formLoad() override { ensureLoaded(); }
    void fitToUse();
    void fitRow(int row);
    void refreshIfDue();
    void askCancel();

    QString m_title;
    int m_lineCount = 1;
    bool m_showProgressBar = false;
    bool m_showCancelButton = false;
    qint32 m_updateIntervalMs = 0;
    quint32 m_lastEventTurn = 0;
    int m_updatesSinceTurn = 0;
    bool m_loaded = false;
    bool m_unloading = false;
};

} // namespace kivra
