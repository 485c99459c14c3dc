#pragma once

#include <QMainWindow>
#include <QMdiArea>
#include <QPixmap>
#include <QPointer>

class QAction;
class QLabel;
class QMdiSubWindow;
class QMenu;
class QToolBar;

namespace kivra {

// The client area of the frame: the workspace colour, or the user's colour, with the user's
// background picture centred on it.
class kivMainClientArea : public QMdiArea {
    Q_OBJECT
public:
    explicit kivMainClientArea(QWidget* parent = nullptr);
    void setBackgroundPicture(const QPixmap& picture);
    const QPixmap& backgroundPicture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void remember(QMdiSubWindow* window);
    void activateLastUsed();

    QPixmap m_picture;
    // The child windows, last activated last: a closed window hands the focus back to the one
    // the user came from (a sheet opened from a sheet returns to that sheet), and the frame made
    // active again after a box, a progress window or a dialog activates the one the user worked
    // in, while the Fenster menu's next/previous keeps walking the windows in the order they
    // were made.
    QList<QPointer<QMdiSubWindow>> m_activated;
    QPointer<QMdiSubWindow> m_closing;
    // From the frame's activation until the events after it ran: the activations meanwhile are
    // Qt's, and the last used child is made active again after them.
    bool m_settling = false;
};

// The program's one main window: the frame whose client area holds the child windows (person
// list, person sheets, start menu), with the menu bar, the toolbar tlbGlobal and the status
// bar. Menu items, toolbar buttons and status panels carry their names as objectName; an item
// of a menu array is named with its index in parentheses, "Person_Drucken_Liste(3)". The tag
// of an item is its data().
//
// A child window answers the close request in its closeEvent (it may ignore the event to stay
// open) and does its unload work when it is destroyed: when the frame closes, every child is
// asked first and only then are they all destroyed, so one refusal keeps every window open.
// No dialog of the form kit: the frame itself, which the kit's dialogs stand in.
class kivMain : public QMainWindow {
    Q_OBJECT
public:
    // Creating the window loads it: placement, look, print-list submenu, check marks. A failure
    // reading the print lists leaves the constructor by its exception.
    explicit kivMain(QWidget* parent = nullptr);
    ~kivMain() override;

    // Set by the command that ends the program just before it closes the window, so that the
    // close asks as a user's close does; cleared at the end of every close request.
    bool bQueryStop = false;

    // Fills Person_Drucken_Liste(1) to (9) with the print lists of the category; only "Person"
    // changes the items.
    void fillPrintListMenu(const QString& category);

    kivMainClientArea* clientArea() const { return m_clientArea; }
    // Shows a window as a new child window of the frame, not modal; the child is destroyed
    // when it closes.
    QMdiSubWindow* showChildForm(QWidget* form);
    // A menu item, a submenu's item or a separator by its name; an array item by name and index.
    QAction* menuItem(const QString& name) const;
    QAction* menuItem(const QString& name, int index) const;
    QMenu* menu(const QString& name) const;
    QAction* toolbarButton(const QString& key) const;
    // The status-bar panels "UserID", "Mandant" and "Datum".
    void setPanelText(const QString& key, const QString& text);
    QString panelText(const QString& key) const;

    // Cut, copy and paste of the edit menu: the active window's doCut, doCopy or doPaste, else
    // the selected text of the focused control (its whole text when the selection is blank).
    void doCutOfActiveForm();
    void doCopyOfActiveForm();
    void doPasteOfActiveForm();

    // Closes for a reason other than the user's (log-out, shutdown, termination): no question,
    // the unload runs. Returns whether the window closed (a child window may still refuse).
    bool closeWithoutQuestion();
    // Closes because the program is ended from outside: as closeWithoutQuestion, but a child
    // window that refuses cannot keep the program running; the unload runs all the same.
    void closeForTermination();
    // True once the unload has run.
    bool isUnloaded() const { return m_unloaded; }
    // True from the start of the unload (the automatic backup runs in it) until the program ends.
    bool isUnloading() const { return m_unloading || m_unloaded; }

Q_SIGNALS:
    // The window has unloaded; the program ends.
    void unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void connectEditCommands();
    void editMenuClick(int index);
    void toolbarButtonClick(const QString& key);
    void watchChildForm(QWidget* form);
    void fillWindowList();
    void load();
    bool queryUnload(bool considerQuestion);
    void unload();

    kivMainClientArea* m_clientArea = nullptr;
    QToolBar* m_toolbar = nullptr;
    QMenu* m_windowMenu = nullptr;
    QList<QAction*> m_windowListItems;
    QLabel* m_dateLabel = nullptr;
    bool m_systemClose = false;
    bool m_unloaded = false;
    bool m_unloading = false;
};

// The main window while it is loaded, else null.
kivMain* mainForm();

} // namespace kivra
