// The designed menus, toolbar and status bar of the main window.

#include "shell/kivMain.h"
#include "shell/prgGlobal.h"
#include "shell_ui/kivPictures.h"

#include <QAction>
#include <QDate>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace kivra {

namespace {

// Bit flags that combine with |: Hidden | Off gives 3. Combining them yields an int, which is why
// the helpers below take the state as int.
enum ItemState { Normal = 0, Hidden = 1, Off = 2, Check = 4 };

// Only departures from the defaults are applied, because a new action is visible, enabled and not
// checkable. With Hidden | Off (3) the first two tests hit and the third does not, as 3 & 4 is 0.
void applyState(QAction* item, int state) {
    if (state & Hidden) item->setVisible(false);
    if (state & Off) item->setEnabled(false);
    if (state & Check) item->setCheckable(true);
}

// The object name is the handle other code uses: switchDebugMode, for example, asks menuItem for
// "Hilfe_Fehlersuche". Renaming an item here means changing those lookups too. An empty key leaves
// the item without a shortcut.
QAction* addItem(QMenu* menu, const QString& name, const QString& caption, const QKeySequence& key = {},
                 int state = Normal) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(name);
    if (!key.isEmpty()) item->setShortcut(key);
    applyState(item, state);
    return item;
}

// Separators are named and take a state like items do, so that a line can start hidden together
// with the item it sets apart.
QAction* addSeparator(QMenu* menu, const QString& name, int state = Normal) {
    QAction* item = menu->addSeparator();
    item->setObjectName(name);
    applyState(item, state);
    return item;
}

// An item of a menu array: "-" is a separator line.
QAction* addArrayItem(QMenu* menu, const QString& name, int index, const QString& caption,
                      const QKeySequence& key = {}, int state = Normal) {
    // The index becomes part of the object name: "Bearbeiten_Bearbeiten" with index 3 gives
    // "Bearbeiten_Bearbeiten(3)". Names must stay unique within the array, so an index may be used
    // once per array.
    const QString itemName = name + QLatin1Char('(') + QString::number(index) + QLatin1Char(')');
    // The caption must be exactly "-" to give a line; the shortcut is dropped then, while name,
    // state and index still apply.
    QAction* item = caption == QLatin1String("-") ? addSeparator(menu, itemName, state)
                                                  : addItem(menu, itemName, caption, key, state);
    // The number is also kept as a property, so that it can be read from the action without taking
    // the name apart.
    item->setProperty("Index", index);
    return item;
}

// Both the menu and its action get the name. The action is what carries the enabled state and the
// tips of a submenu entry, and buildMenus reads just those for "Datei_Sicherung".
QMenu* addSubmenu(QMenu* parent, const QString& name, const QString& caption) {
    QMenu* sub = parent->addMenu(caption);
    sub->setObjectName(name);
    sub->menuAction()->setObjectName(name);
    return sub;
}

// The same double naming as in addSubmenu, here for an entry of the menu bar.
QMenu* addTopMenu(QMenuBar* bar, const QString& name, const QString& caption) {
    QMenu* menu = bar->addMenu(caption);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    return menu;
}

QKeySequence ctrl(Qt::Key key) {
    return QKeySequence(Qt::CTRL | key);
}

} // namespace

// Creates the items in display order with their starting states. Apart from the file and window
// menus' show and hide handlers, nothing is connected here. connectEditCommands skips an edit item
// it cannot find without any message, so the menus have to exist before it runs.
void kivMain::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MenuBar"));

    QMenu* datei = addTopMenu(bar, QStringLiteral("Datei"), QStringLiteral("&Datei"));
    addItem(datei, QStringLiteral("Datei_Neu"), QStringLiteral("&Neu..."), ctrl(Qt::Key_N));
    addItem(datei, QStringLiteral("Datei_Öffnen"), QStringLiteral("&Öffnen..."), ctrl(Qt::Key_O));
    addSeparator(datei, QStringLiteral("Datei_Separator1"));
    addItem(datei, QStringLiteral("Datei_Schliessen"), QStringLiteral("&Schliessen"));
    addItem(datei, QStringLiteral("Datei_AllesSchliessen"), QStringLiteral("&Alles schliessen"));
    addSeparator(datei, QStringLiteral("Datei_Separator2"));
    QMenu* sicherung =
        addSubmenu(datei, QStringLiteral("Datei_Sicherung"), QStringLiteral("Daten&sicherung"));
    addItem(sicherung, QStringLiteral("Datei_Sicherung_Backup"), QStringLiteral("Daten &sichern..."));
    addItem(sicherung, QStringLiteral("Datei_Sicherung_Restore"),
            QStringLiteral("Daten &wiederherstellen..."));
    // The greyed item's reason shows as its tip and in the status bar while the menu is open.
    datei->setToolTipsVisible(true);
    // The reason goes to the status bar only if the entry is disabled and its tip is exactly this
    // text; an entry greyed for another reason leaves the panel alone.
    connect(datei, &QMenu::aboutToShow, this, [this] {
        const QAction* backup = menuItem(QStringLiteral("Datei_Sicherung"));
        if (backup && !backup->isEnabled() && backup->statusTip() == backupWaitsForClosedWindows())
            setPanelText(QStringLiteral("StatusText"), backup->statusTip());
    });
    // The panel is cleared only while it still holds that reason, so a different message set in
    // the meantime survives the closing of the menu.
    connect(datei, &QMenu::aboutToHide, this, [this] {
        if (panelText(QStringLiteral("StatusText")) == backupWaitsForClosedWindows())
            setPanelText(QStringLiteral("StatusText"), QString());
    });
    addItem(datei, QStringLiteral("Datei_Pruefen"), QStringLiteral("Datenbank &prüfen"));
    // Starts hidden and disabled; switchDebugMode shows and enables it when the debug mode goes
    // on.
    addItem(datei, QStringLiteral("Datei_Reparatur"), QStringLiteral("Datenbanken &reparieren"), {},
            Hidden | Off);
    addSeparator(datei, QStringLiteral("Datei_Separator3"));
    addItem(datei, QStringLiteral("Datei_Drucken"), QStringLiteral("&Drucken..."), ctrl(Qt::Key_P));
    // This line starts hidden along with the import item below it, as otherwise two separators
    // would enclose nothing visible.
    addSeparator(datei, QStringLiteral("Datei_Separator_Importieren"), Hidden);
    addItem(datei, QStringLiteral("Datei_Importieren"), QStringLiteral("&Importieren..."), {}, Hidden | Off);
    addItem(datei, QStringLiteral("Datei_Exportieren"), QStringLiteral("&Exportieren..."));
    addSeparator(datei, QStringLiteral("Datei_Separator5"));
    addItem(datei, QStringLiteral("Datei_Beenden"), QStringLiteral("Programm &beenden"),
            QKeySequence(Qt::Key_F3));

    QMenu* bearbeiten = addTopMenu(bar, QStringLiteral("Bearbeiten"), QStringLiteral("&Bearbeiten"));
    // The indexes are the case labels of editMenuClick, with 4 and 7 taken by separators.
    // Renumbering an entry means changing that switch and the index list in connectEditCommands as
    // well.
    const QString edit = QStringLiteral("Bearbeiten_Bearbeiten");
    addArrayItem(bearbeiten, edit, 1, QStringLiteral("&Ausschneiden"), ctrl(Qt::Key_X));
    addArrayItem(bearbeiten, edit, 2, QStringLiteral("&Kopieren"), ctrl(Qt::Key_C));
    addArrayItem(bearbeiten, edit, 3, QStringLiteral("&Einfügen"), ctrl(Qt::Key_V));
    addArrayItem(bearbeiten, edit, 4, QStringLiteral("-"));
    addArrayItem(bearbeiten, edit, 5, QStringLiteral("&Drucken"));
    addArrayItem(bearbeiten, edit, 6, QStringLiteral("&Berichte..."));
    addArrayItem(bearbeiten, edit, 7, QStringLiteral("-"));
    addArrayItem(bearbeiten, edit, 8, QStringLiteral("&Filtern..."), ctrl(Qt::Key_F));
    addArrayItem(bearbeiten, edit, 9, QStringLiteral("&Markieren..."));
    addArrayItem(bearbeiten, edit, 10, QStringLiteral("&Exportieren..."));

    QMenu* person = addTopMenu(bar, QStringLiteral("Person"), QStringLiteral("&Person"));
    addItem(person, QStringLiteral("Person_Neu"), QStringLiteral("&Neu..."), QKeySequence(Qt::Key_F4));
    addItem(person, QStringLiteral("Person_Aendern"), QStringLiteral("&Ändern..."));
    addItem(person, QStringLiteral("Person_Liste"), QStringLiteral("&Liste..."), ctrl(Qt::Key_L));
    addSeparator(person, QStringLiteral("Person_Separator1"));
    QMenu* drucken = addSubmenu(person, QStringLiteral("Person_Drucken"), QStringLiteral("&Drucken"));
    addArrayItem(drucken, QStringLiteral("Person_Drucken_Liste"), 1, QStringLiteral("Personenliste"), {},
                 Off);
    // Slots 2 to 9 exist from the start without a caption, hidden and disabled. A slot needs a
    // caption and both states reversed before a user can choose it.
    for (int i = 2; i <= 9; ++i)
        addArrayItem(drucken, QStringLiteral("Person_Drucken_Liste"), i, QString(), {}, Hidden | Off);
    addSeparator(drucken, QStringLiteral("Person_Drucken_Separator1"));
    addItem(drucken, QStringLiteral("Person_Drucklisten"), QStringLiteral("Alle &Drucklisten..."));
    addItem(person, QStringLiteral("Person_Berichte"), QStringLiteral("&Berichte..."));

    QMenu* einstellungen = addTopMenu(bar, QStringLiteral("Einstellungen"), QStringLiteral("&Einstellungen"));
    QMenu* referenz = addSubmenu(einstellungen, QStringLiteral("Einstellungen_Referenzdaten"),
                                 QStringLiteral("&Referenzdaten"));
    addItem(referenz, QStringLiteral("Einstellungen_Referenzdaten_Postleitzahlen"),
            QStringLiteral("&Ortsverzeichnis"));
    addSeparator(referenz, QStringLiteral("Einstellungen_Referenzdaten_Separator1"));
    addItem(referenz, QStringLiteral("Einstellungen_Referenzdaten_Berufe"), QStringLiteral("B&erufe"));
    addItem(referenz, QStringLiteral("Einstellungen_Referenzdaten_Notizvorlagen"),
            QStringLiteral("&Notizvorlagen"));
    addItem(einstellungen, QStringLiteral("Einstellungen_ZusatzfelderPerson"),
            QStringLiteral("&Zusatzfelder 'Person'..."));
    addSeparator(einstellungen, QStringLiteral("Einstellungen_Separator1"));
    addItem(einstellungen, QStringLiteral("Einstellungen_Optionen"), QStringLiteral("&Optionen..."));
    QMenu* eigenschaften = addSubmenu(einstellungen, QStringLiteral("Einstellungen_Eigenschaften"),
                                      QStringLiteral("&Eigenschaften"));
    // Checkable items start unchecked; the stored setting is not read at this point.
    addItem(eigenschaften, QStringLiteral("Einstellungen_Eigenschaften_Exit"),
            QStringLiteral("Vor Kivra beenden warnen"), {}, Check);
    addItem(eigenschaften, QStringLiteral("Einstellungen_Eigenschaften_Backup"),
            QStringLiteral("Automatische Datensicherung"), {}, Check);
    addSeparator(einstellungen, QStringLiteral("Einstellungen_Separator2"));
    addItem(einstellungen, QStringLiteral("Einstellungen_Ordner"), QStringLiteral("&Start-Ordner wählen..."));
    addSeparator(einstellungen, QStringLiteral("Einstellungen_Separator3"));
    addItem(einstellungen, QStringLiteral("Einstellungen_Drucklisten"),
            QStringLiteral("&Drucklisten allgemein..."));
    addItem(einstellungen, QStringLiteral("Einstellungen_Druckerdefinitionen"),
            QStringLiteral("Druc&kerdefinitionen..."));
    addSeparator(einstellungen, QStringLiteral("Einstellungen_Separator4"));
    addItem(einstellungen, QStringLiteral("Einstellungen_Standardwerte"),
            QStringLiteral("Standard&werte laden..."));

    // The menu is kept in a member because fillWindowList adds entries to it later. The ten fixed
    // entries come first, and the open windows follow below them.
    m_windowMenu = addTopMenu(bar, QStringLiteral("Fenster"), QStringLiteral("&Fenster"));
    const QString win = QStringLiteral("Fenster_Fenster");
    addArrayItem(m_windowMenu, win, 1, QStringLiteral("&Untereinander"));
    addArrayItem(m_windowMenu, win, 2, QStringLiteral("&Nebeneinander"));
    addArrayItem(m_windowMenu, win, 3, QStringLiteral("Ü&berlappend"));
    addArrayItem(m_windowMenu, win, 4, QStringLiteral("&Symbole anordnen"));
    addArrayItem(m_windowMenu, win, 5, QStringLiteral("&Alle Fenster minimieren"));
    addArrayItem(m_windowMenu, win, 6, QStringLiteral("-"));
    addArrayItem(m_windowMenu, win, 7, QStringLiteral("S&tartmenü anzeigen"), QKeySequence(Qt::Key_F12));
    addArrayItem(m_windowMenu, win, 8, QStringLiteral("-"));
    addArrayItem(m_windowMenu, win, 9, QStringLiteral("Vorwärts"),
                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6));
    addArrayItem(m_windowMenu, win, 10, QStringLiteral("Rückwärts"), ctrl(Qt::Key_F6));
    // Rebuilding the list just before the menu opens keeps titles, numbers and the mark of the
    // active window current without tracking each window change.
    connect(m_windowMenu, &QMenu::aboutToShow, this, &kivMain::fillWindowList);

    QMenu* hilfe = addTopMenu(bar, QStringLiteral("Hilfe"), QStringLiteral("&Hilfe"));
    // While the item is disabled its F1 shortcut does not fire either, so it has to be enabled
    // before the key works.
    addItem(hilfe, QStringLiteral("Hilfe_Hilfe"), QStringLiteral("&Hilfethemen"), QKeySequence(Qt::Key_F1),
            Off);
    addItem(hilfe, QStringLiteral("Hilfe_Neues"), QStringLiteral("&Neues..."), {}, Off);
    addSeparator(hilfe, QStringLiteral("Hilfe_Separator1"));
    addItem(hilfe, QStringLiteral("Hilfe_Update"), QStringLiteral("&Online-Updatecheck"));
    addSeparator(hilfe, QStringLiteral("Hilfe_Separator2"));
    QMenu* internet =
        addSubmenu(hilfe, QStringLiteral("Hilfe_Internet"), QStringLiteral("&Quandor im Internet"));
    // This array counts from 0, unlike the edit and window arrays, which start at 1; indexes 1 and
    // 5 are separators.
    const QString web = QStringLiteral("Hilfe_Internet_Item");
    addArrayItem(internet, web, 0, QStringLiteral("&Kivra-Hilfe"));
    addArrayItem(internet, web, 1, QStringLiteral("-"));
    addArrayItem(internet, web, 2, QStringLiteral("&Homepage"));
    addArrayItem(internet, web, 3, QStringLiteral("&Software"));
    addArrayItem(internet, web, 4, QStringLiteral("&Impressum"));
    addArrayItem(internet, web, 5, QStringLiteral("-"));
    addArrayItem(internet, web, 6, QStringLiteral("&Anzeige"));
    addSeparator(hilfe, QStringLiteral("Hilfe_Separator3"));
    // It must stay checkable: Qt flips the mark before it emits triggered, and switchDebugMode
    // takes the flipped mark as the new mode.
    addItem(hilfe, QStringLiteral("Hilfe_Fehlersuche"), QStringLiteral("&Fehlersuch-Modus"), {}, Check);
    addItem(hilfe, QStringLiteral("Hilfe_Log"), QStringLiteral("Lo&gdatei anzeigen"));
    addSeparator(hilfe, QStringLiteral("Hilfe_Separator4"));
    addItem(hilfe, QStringLiteral("Hilfe_Forum"), QStringLiteral("Fo&rum (Internet)"));
    addItem(hilfe, QStringLiteral("Hilfe_Fernwartung"), QStringLiteral("Fern&wartung (Internet)"));
    addSeparator(hilfe, QStringLiteral("Hilfe_Separator5"));
    addItem(hilfe, QStringLiteral("Hilfe_Info"), QStringLiteral("&Info..."));
}

// Creates the one toolbar whose actions connectEditCommands listens to, so m_toolbar must be set
// before that connection is made. The button table supplies order, key and tip.
void kivMain::buildToolbar() {
    m_toolbar = addToolBar(QStringLiteral("tlbGlobal"));
    m_toolbar->setObjectName(QStringLiteral("tlbGlobal"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setIconSize(QSize(24, 24));
    // Qt lists this action in the main window's context menu; disabled, it cannot be used there to
    // hide the toolbar.
    m_toolbar->toggleViewAction()->setEnabled(false);
    const struct {
        const char* key;
        const char* tooltip;
    } buttons[] = {
        {"tlbBearbeiten_Berichte", "Berichte"},           {"tlbBearbeiten_Filter", "Filter"},
        {"tlbPerson_Neu", "Neue Person anlegen"},         {"tlbPerson_Aendern", "Personendaten ändern"},
        {"tlbPerson_Liste", "Personenliste anzeigen"},    {"tlbPerson_Berichte", "Personen - Berichte"},
        {"tlbHilfe_Hilfe", "Hilfethemen (Online-Doku)"},  {"tlbHilfe_Info", "Programminformation"},
        {"tlbRückwärts", "Zum vorherigen Fenster gehen"}, {"tlbVorwärts", "Zum nächsten Fenster gehen"},
    };
    for (const auto& b : buttons) {
        // Keys and tips contain umlauts, as in "tlbRückwärts", so they are decoded as UTF-8. The
        // same key selects the icon and names the button.
        const QString key = QString::fromUtf8(b.key);
        QAction* button = m_toolbar->addAction(toolbarIcon(key), QString::fromUtf8(b.tooltip));
        button->setObjectName(key);
        button->setToolTip(QString::fromUtf8(b.tooltip));
        // The data is what a click delivers: connectEditCommands reads it back as a string and
        // passes it to runToolbarCommand. A button without it would send an empty key.
        button->setData(key);
    }
}

// Builds four panels: a stretching text panel on the left and three permanent ones on the right.
// Their object names are the panel keys, such as the "StatusText" that the file menu's handlers
// use.
void kivMain::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    bar->setSizeGripEnabled(true);
    auto panel = [bar](const QString& key, const QString& text, const QString& tooltip, bool stretch) {
        auto* label = new QLabel(text, bar);
        label->setObjectName(key);
        // Plain text keeps Qt from reading a panel text that contains tags as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setToolTip(tooltip);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setMargin(1);
        // A stretching panel takes the free width but can be covered by a temporary status bar
        // message; permanent widgets stay visible.
        if (stretch)
            bar->addWidget(label, 1);
        else
            bar->addPermanentWidget(label);
        return label;
    };
    panel(QStringLiteral("StatusText"), QString(), QString(), true);
    panel(QStringLiteral("UserID"), QStringLiteral("(User ID)"), QStringLiteral("Verwendete Benutzerkennung"),
          false);
    panel(QStringLiteral("Mandant"), QStringLiteral("(Mandant)"), QStringLiteral("Aktueller Mandant"), false);
    m_dateLabel = panel(QStringLiteral("Datum"), QString(), QStringLiteral("Heutiges Datum"), false);

    // The date panel keeps itself current: it re-reads the date shortly after each midnight.
    auto* dateTimer = new QTimer(this);
    // The timer fires once per start, and refreshDate starts it again with a newly computed
    // interval, since the time left to midnight differs at each run.
    dateTimer->setSingleShot(true);
    auto refreshDate = [this, dateTimer]() {
        const QDateTime now = QDateTime::currentDateTime();
        m_dateLabel->setText(now.date().toString(QStringLiteral("dd.MM.yyyy")));
        // One second is added so that the timer lands past midnight: at 23:59:30 it waits 30000 +
        // 1000 = 31000 ms. At 14:00 the 36001000 ms are cut to 3600000, so the date is re-read at
        // least hourly, which also picks up a changed clock. The lower bound of 1000 ms prevents a
        // tight loop if the difference is zero or negative.
        const qint64 toMidnight = now.msecsTo(QDateTime(now.date().addDays(1), QTime(0, 0)));
        dateTimer->start(static_cast<int>(qBound(qint64(1000), toMidnight + 1000, qint64(3600 * 1000))));
    };
    connect(dateTimer, &QTimer::timeout, this, refreshDate);
    // The first call fills the panel and starts the timer; without it the date would stay empty
    // and no timeout would follow.
    refreshDate();
}

// Throws away the entries of the last run and lists the current windows again. m_windowListItems
// records what was added, so the fixed entries of the menu are not touched.
void kivMain::fillWindowList() {
    for (QAction* item : std::as_const(m_windowListItems)) {
        m_windowMenu->removeAction(item);
        delete item;
    }
    // The deleted actions must leave the list here, or the next run would delete them a second
    // time.
    m_windowListItems.clear();
    // Creation order keeps a window's number from changing merely because another window was
    // activated.
    const QList<QMdiSubWindow*> windows = m_clientArea->subWindowList(QMdiArea::CreationOrder);
    int number = 0;
    for (QMdiSubWindow* sub : windows) {
        // Hidden windows are left out and use up no number; minimized ones stay listed so that
        // they can be reached again.
        if (!sub->isVisible() && !sub->isMinimized()) continue;
        // The separator is added with the first listed window, so no stray line ends the menu when
        // there is none. It goes into the list too and is removed with the rest.
        if (number == 0) {
            QAction* line = m_windowMenu->addSeparator();
            m_windowListItems.append(line);
        }
        ++number;
        // Windows 1 to 9 get their digit as access key, "&3 Title" for the third; from 10 on there
        // is none, as "&10" would claim the 1 again. The title is filled in last, so a "%1" inside
        // it is not taken for a placeholder.
        const QString caption = number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(sub->windowTitle())
                                            : QStringLiteral("%1 %2").arg(number).arg(sub->windowTitle());
        QAction* item = m_windowMenu->addAction(caption);
        item->setCheckable(true);
        item->setChecked(sub == m_clientArea->activeSubWindow());
        // With sub as the context object, Qt drops the connection when that window is destroyed,
        // so the lambda cannot run with a dangling pointer.
        connect(item, &QAction::triggered, sub, [this, sub]() { m_clientArea->setActiveSubWindow(sub); });
        m_windowListItems.append(item);
    }
}

} // namespace kivra
