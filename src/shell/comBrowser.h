#pragma once

#include "shell_ui/comDialogForm.h"

#include <QRect>
#include <QString>
#include <QUrl>

class QPushButton;
class QWebEngineView;

namespace kivra {

// The program's own browser window: a web view with a back and a forward button. The caller
// sets Title and StartingAddress and shows it modal; the window loads the page itself and
// keeps its size in the settings section "InternalBrowser".
class comBrowser : public comDialogForm {
    Q_OBJECT
public:
    explicit comBrowser(QWidget* parent = nullptr);
    ~comBrowser() override;

    // The caption; when empty the caption follows the title of each loaded page.
    QString Title;
    // The address (web address or file path) loaded when the window opens; empty loads nothing.
    QString StartingAddress;

    QPushButton* cmdBack = nullptr;
    QPushButton* cmdForward = nullptr;
    QWebEngineView* brwWebBrowser = nullptr;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the first show placed the window: closing stores only what the user changed.
    QRect m_placement;
    void formLoad() override;
    void layoutBrowser();
    void pageLoaded(bool ok);

    bool m_unloaded = false;
};

// The web engine's needs that must be met before the QApplication exists: shared OpenGL
// contexts, and no sandbox for a process running as root (the sandbox refuses to start there).
void prepareWebEngineProcess();

// The address as the web view loads it: a web address as given, a file path ("\" accepted as
// separator) as a file address.
QUrl browserAddress(const QString& address);

// True, after the program's box for a missing file, when the address names a local file that
// is not there: the user sees our box, never the web engine's error page.
bool reportMissingPage(const QUrl& url);

} // namespace kivra
