#include "common/comBusyCancelScope.h"
#include "common/comInputEvents.h"

#include "common/comDatabaseHandles.h"
#include "common/comModal.h"

#include "common/comTickCount.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <memory>
#include <qpa/qwindowsysteminterface_p.h>
#include <vector>

namespace kivra {

bool isInputEvent(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

QWidget* eventWindow(QObject* target) {
    if (auto* widget = qobject_cast<QWidget*>(target)) return widget->window();
    if (auto* window = qobject_cast<QWindow*>(target))
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() == window) return top;
    return nullptr;
}

namespace {
// The word in the main window's status bar that a click on a window's close box waits for the
// command (defined below with the other words of the running command).
void sayCloseWaits();
} // namespace

// The one filter of a running command's event turns. Outside a turn it lets everything pass:
// the input of a box the command shows with its own loop is the command's own. Inside a turn
// input passes only to the command's window and to a box opened during the turn; an Escape
// meant for any other window is the turn's stop request, and all other input is dropped.
class InputHold : public QObject {
public:
    static InputHold& instance() {
        static InputHold* hold = [] {
            auto* h = new InputHold;
            QCoreApplication::instance()->installEventFilter(h);
            return h;
        }();
        return *hold;
    }

    // keepsKeys: the turn of a search as the user types, begun at started: the keys wait (kept)
    // instead of being dropped, an Escape before the wait for Escape among them.
    void turn(const std::function<void()>& onEscape, bool keepsKeys = false, quint32 started = 0) {
        m_turns.push_back({onEscape, QApplication::activeModalWidget(), keepsKeys, started});
        QCoreApplication::processEvents();
        m_turns.pop_back();
    }

    // The kept keys go again to the controls they were typed into, in the order they came; a
    // control closed meanwhile gets none. dropping: they are dropped instead (the program ends).
    void sendKeptKeys(bool dropping) {
        std::vector<KeptKey> kept;
        kept.swap(m_kept);
        if (dropping) return;
        for (KeptKey& key : kept)
            if (key.receiver) QCoreApplication::postEvent(key.receiver, key.event.release());
    }

    // How many turns run now, one inside the other.
    std::size_t depth() const { return m_turns.size(); }

    QPointer<QWidget> commandWindow;
    std::function<void()> commandEscape;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_turns.empty()) return QObject::eventFilter(watched, event);
        const QEvent::Type type = event->type();
        if (type == QEvent::Close) {
            // A window closed by its frame would close the database under the statement.
            if (QWidget* window = eventWindow(watched); event->spontaneous() && !passes(window)) {
                event->ignore();
                if (window && window == mainWindow())
                    comBusyCancelScope::closeMainAfterCommand();
                else
                    sayCloseWaits();
                return true;
            }
            return QObject::eventFilter(watched, event);
        }
        if (!isInputEvent(type)) return QObject::eventFilter(watched, event);
        if (passes(eventWindow(watched))) return QObject::eventFilter(watched, event);
        const bool escape =
            type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        if (const Turn& turn = m_turns.back(); turn.keepsKeys && isKeyEvent(type)) {
            const bool stops = escape && ticksBetween(turn.started, tickCount()) >=
                                             quint32(comBusyCancelScope::escapeAfterMs);
            if (!stops) return keep(watched, event);
        }
        if (escape) {
            // Copied: the stop request may show a box whose turns end this one's.
            const std::function<void()> onEscape = m_turns.back().onEscape;
            if (onEscape) onEscape();
        }
        return true;
    }

private:
    struct Turn {
        std::function<void()> onEscape;
        QPointer<QWidget> modalBefore;
        bool keepsKeys = false;
        quint32 started = 0;
    };
    struct KeptKey {
        QPointer<QObject> receiver;
        std::unique_ptr<QKeyEvent> event;
    };

    static bool isKeyEvent(QEvent::Type type) {
        return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
    }

    // A key typed while a search runs. Its shortcut check is answered as the control's own key,
    // so no shortcut runs now; the key itself is kept where the window hands it to the control
    // with the focus, and when it comes again it is sent as a program's key, which tries the
    // shortcuts first as a typed one does.
    bool keep(QObject* watched, QEvent* event) {
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (!qobject_cast<QWidget*>(watched) && eventWindow(watched)) return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        auto copy = std::make_unique<QKeyEvent>(
            key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
            key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count(), key->device());
        copy->setTimestamp(key->timestamp());
        m_kept.push_back({watched, std::move(copy)});
        return true;
    }

    bool passes(QWidget* window) const {
        if (!window) return false;
        if (commandWindow && window == commandWindow.data()) return true;
        QWidget* modal = QApplication::activeModalWidget();
        return modal && window == modal && modal != m_turns.back().modalBefore.data();
    }

    std::vector<Turn> m_turns;
    std::vector<KeptKey> m_kept;
};

namespace {

// The outermost scopes that run now, the innermost last (a command's scope may run inside the
// event turn of another one's statement).
std::vector<comBusyCancelScope*>& runningScopes() {
    static std::vector<comBusyCancelScope*> scopes;
    return scopes;
}

bool g_endRequested = false;

const QString kStoppedText = QStringLiteral("Der Befehl wurde abgebrochen.");
const QString kPastStoppingText = QStringLiteral("Der Befehl kann nicht mehr abgebrochen werden.");
const QString kRunningText = QStringLiteral("Der Befehl läuft noch. Mit Esc kann er abgebrochen werden.");
const QString kCloseWaitsText =
    QStringLiteral("Der Befehl läuft noch: das Fenster kann erst danach geschlossen werden. Mit Esc kann er "
                   "abgebrochen werden.");
const QString kMainCloseWaitsText = QStringLiteral(
    "Der Befehl läuft noch: das Programm wird danach beendet. Mit Esc kann er abgebrochen werden.");

// The main window's free panel: a command the user stopped would otherwise look like one that
// found nothing.
QLabel* statusPanel() {
    QWidget* main = mainWindow();
    return main ? main->findChild<QLabel*>(QStringLiteral("StatusText")) : nullptr;
}

// Takes the word of a stop away again once the user goes on (a key or a click outside any
// running command): a command that runs by itself after the stop (the list shown again without
// its filter) leaves it standing.
class StoppedNotice : public QObject {
public:
    void show() {
        QLabel* panel = statusPanel();
        if (!panel || !QCoreApplication::instance()) return;
        panel->setText(kStoppedText);
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type == QEvent::KeyPress || type == QEvent::MouseButtonPress) && runningScopes().empty()) {
            QCoreApplication::instance()->removeEventFilter(this);
            if (QLabel* panel = statusPanel(); panel && panel->text() == kStoppedText) panel->clear();
        }
        return QObject::eventFilter(watched, event);
    }
};

StoppedNotice& stoppedNotice() {
    static StoppedNotice notice;
    return notice;
}

// The words of a command that runs, taken away again when it ends.
bool isRunningWord(const QString& text) {
    return text == kRunningText || text == kCloseWaitsText || text == kPastStoppingText;
}

void sayCloseWaits() {
    if (QLabel* panel = statusPanel(); panel && panel->text() != kMainCloseWaitsText)
        panel->setText(kCloseWaitsText);
}

// A word about a close the command holds back, which the word of the running command leaves
// standing.
bool isCloseWord(const QString& text) {
    return text == kCloseWaitsText || text == kMainCloseWaitsText;
}

bool g_closeMainPending = false;

// Whether a command still runs: a scope, or a window of its own (the progress window).
bool commandRuns() {
    return !runningScopes().empty() || (QCoreApplication::instance() && InputHold::instance().commandWindow);
}

void closeMainWhenFree();

// Runs then once the code that calls this has returned to the event loop it was called from: a
// deferred deletion runs only there, not in a turn the code still gives the windows.
void whenBackInLoop(void (*then)()) {
    auto* marker = new QObject;
    QObject::connect(marker, &QObject::destroyed, [then] { then(); });
    marker->deleteLater();
}

// The dialogs the commands ran in whose end the main window's close box waits for: once the
// command has ended the program ends, so they close too (as after "Abbrechen").
std::vector<QPointer<QWidget>>& closeHosts() {
    static std::vector<QPointer<QWidget>> hosts;
    return hosts;
}

// The modal dialog that was open when the command window opened: the command runs in it.
QPointer<QWidget> g_commandWindowHost;

bool isCloseHost(const QWidget* window) {
    const std::vector<QPointer<QWidget>>& hosts = closeHosts();
    return std::any_of(hosts.begin(), hosts.end(),
                       [window](const QPointer<QWidget>& h) { return h == window; });
}

// Closes the main window as its close box asked, once no command runs, its code has returned
// and no box (the command's last word) waits for the user: the close then takes its usual way,
// the program's question and exit work included. A dialog the command ran in is closed first,
// with every dialog it was opened from, each once the code that opened the inner one has
// returned to it.
void closeMainWhenFree() {
    if (!g_closeMainPending || !QCoreApplication::instance()) return;
    QPointer<QWidget> main = mainWindow();
    if (!main) {
        g_closeMainPending = false;
        closeHosts().clear();
        return;
    }
    if (commandRuns()) return; // the end of the command comes back here
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (isCloseHost(modal)) {
            closeHosts().clear();
            cancelModals([] {
                // Dialogs show again: the exit question is the user's to answer.
                resumeModals();
                closeMainWhenFree();
            });
            return;
        }
        QTimer::singleShot(100, main, [] { whenBackInLoop(closeMainWhenFree); });
        return;
    }
    g_closeMainPending = false;
    closeHosts().clear();
    if (QLabel* panel = statusPanel(); panel && panel->text() == kMainCloseWaitsText) panel->clear();
    main->close();
}

// Called as a command ends.
void closeMainAfterEnd() {
    if (g_closeMainPending && !commandRuns()) whenBackInLoop(closeMainWhenFree);
}

// A click on the main window's close box while a command runs: the program ends once the
// command has ended, as the user asked, and the status bar says so meanwhile. hosts: the dialogs
// the command runs in.
void closeMainAfterCommand(const std::vector<QWidget*>& hosts) {
    g_closeMainPending = true;
    for (QWidget* host : hosts)
        if (host && !isCloseHost(host)) closeHosts().emplace_back(host);
    if (QLabel* panel = statusPanel()) panel->setText(kMainCloseWaitsText);
}

// Qt drops a click on the close box of a window that a modal dialog blocks before any event
// filter sees it: a command that runs inside a dialog (a backup, a restore) would lose the main
// window's close without a word. The close reaches the window system's events here first, and
// while a command runs one for the blocked main window is held as in the command's turns. With no
// command running the dialog keeps the main window as it always does.
class BlockedCloseWatch : public QWindowSystemEventHandler {
public:
    static void install() {
        static BlockedCloseWatch* watch = [] {
            auto* w = new BlockedCloseWatch; // lives as long as the program
            QWindowSystemInterfacePrivate::installWindowSystemEventHandler(w);
            return w;
        }();
        Q_UNUSED(watch);
    }

    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent* event) override {
        if (event->type == QWindowSystemInterfacePrivate::Close &&
            takes(static_cast<QWindowSystemInterfacePrivate::CloseEvent*>(event)->window)) {
            event->eventAccepted = false;
            return true;
        }
        return QWindowSystemEventHandler::sendEvent(event);
    }

private:
    static bool takes(QWindow* window) {
        if (!window || !QCoreApplication::instance() || !commandRuns()) return false;
        QWidget* main = mainWindow();
        if (!main || main->windowHandle() != window) return false;
        // Unblocked, the close reaches the command's turn (or the window) as ever.
        QWindow* modal = QGuiApplication::modalWindow();
        if (!modal || modal == window) return false;
        comBusyCancelScope::closeMainAfterCommand();
        return true;
    }
};

} // namespace

void comBusyCancelScope::endAll() {
    g_endRequested = true;
    for (comBusyCancelScope* scope : runningScopes())
        scope->m_token->cancel();
}

namespace {
quint64 g_turnsTaken = 0;
} // namespace

void comBusyCancelScope::stopRunningCommand() {
    if (!runningScopes().empty()) runningScopes().back()->m_token->cancel();
}

void comBusyCancelScope::closeMainAfterCommand() {
    std::vector<QWidget*> hosts;
    for (const comBusyCancelScope* scope : runningScopes())
        hosts.push_back(scope->m_host.data());
    if (QCoreApplication::instance() && InputHold::instance().commandWindow)
        hosts.push_back(g_commandWindowHost.data());
    ::kivra::closeMainAfterCommand(hosts);
}

void comBusyCancelScope::commandWindowDone() {
    closeMainAfterEnd();
}

void comBusyCancelScope::sayCannotStop() {
    if (QLabel* panel = statusPanel()) panel->setText(kPastStoppingText);
}

quint64 comBusyCancelScope::turnsTaken() {
    return g_turnsTaken;
}

bool comBusyCancelScope::letEventsRun() {
    if (!QCoreApplication::instance()) return false;
    ++g_turnsTaken;
    const std::vector<comBusyCancelScope*>& scopes = runningScopes();
    if (scopes.empty()) {
        InputHold& hold = InputHold::instance();
        if (hold.commandWindow)
            hold.turn(hold.commandEscape);
        else
            QCoreApplication::processEvents();
        return false;
    }
    comBusyCancelScope* scope = scopes.back();
    // An Escape right after the start is taken as a key meant for the window the command came
    // from, not as a stop.
    const dao::CancelTokenPtr token = scope->m_token;
    const quint32 started = scope->m_started;
    // The scope outlives the turn: it runs inside a call the scope's command made.
    // A command that runs past the wait for Escape says that Escape stops it (or that it can no
    // longer be stopped): with only the busy pointer the user could not tell.
    if (!scope->m_done && !token->isCancelled() &&
        ticksBetween(started, tickCount()) >= quint32(escapeAfterMs)) {
        const QString& word = token->stoppable() ? kRunningText : kPastStoppingText;
        if (QLabel* panel = statusPanel(); panel && panel->text() != word && !isCloseWord(panel->text()))
            panel->setText(word);
    }
    InputHold::instance().turn(
        [scope, token, started] {
            const bool waited = ticksBetween(started, tickCount()) >= quint32(escapeAfterMs);
            // Work past stopping answers every Escape at once, also one in the wait for a stray key:
            // nothing it could stop is mistaken for the key. The command's last word then says the
            // same as the status bar did: the stop came too late.
            if (!scope->m_done && !token->stoppable()) {
                scope->m_lateEscape = true;
                if (QLabel* panel = statusPanel()) panel->setText(kPastStoppingText);
                return;
            }
            if (!waited) return;
            // A command whose work is done can no longer be stopped: the stop comes too late, as its
            // last word says.
            if (scope->m_done)
                scope->m_lateEscape = true;
            else
                token->cancel();
        },
        scope->m_typing, started);
    return token->isCancelled();
}

void comBusyCancelScope::setCommandWindow(QWidget* window, std::function<void()> onEscape) {
    if (!QCoreApplication::instance()) return;
    InputHold& hold = InputHold::instance();
    if (window) {
        BlockedCloseWatch::install();
        if (!hold.commandWindow) g_commandWindowHost = QApplication::activeModalWidget();
    }
    hold.commandWindow = window;
    hold.commandEscape = window ? std::move(onEscape) : std::function<void()>();
    if (!window) closeMainAfterEnd();
}

bool comBusyCancelScope::finishTurn() {
    if (!QCoreApplication::instance() || g_endRequested) return false;
    bool escaped = m_lateEscape;
    const quint32 started = m_started;
    InputHold::instance().turn(
        [&escaped, started] {
            if (ticksBetween(started, tickCount()) >= quint32(escapeAfterMs)) escaped = true;
        },
        m_typing, started);
    return escaped;
}

comBusyCancelScope::PastStopping::PastStopping() {
    if (runningScopes().empty()) return;
    m_scope = runningScopes().back();
    m_wasPast = !m_scope->m_token->stoppable();
    m_scope->m_token->setEnding(true);
}

comBusyCancelScope::PastStopping::~PastStopping() {
    if (m_scope) m_scope->m_token->setEnding(m_wasPast);
}

bool comBusyCancelScope::PastStopping::late() const {
    return m_scope && m_scope->m_lateEscape;
}

void comBusyCancelScope::workDone() {
    if (m_outermost) m_done = true;
}

comBusyCancelScope::RunsWhole::RunsWhole() : m_endRequested(g_endRequested) {
    g_endRequested = false;
}

comBusyCancelScope::RunsWhole::~RunsWhole() {
    g_endRequested = g_endRequested || m_endRequested;
}

bool comBusyCancelScope::endRequested() {
    return g_endRequested;
}

void comBusyCancelScope::resumeAll() {
    g_endRequested = false;
}

namespace {

std::size_t turnDepth() {
    return QCoreApplication::instance() ? InputHold::instance().depth() : 0;
}

} // namespace

comBusyCancelScope* comBusyCancelScope::callersScope() {
    // A command started by an event of another's turn is a command of its own; one called by the
    // running command's own code is a part of it.
    const std::vector<comBusyCancelScope*>& scopes = runningScopes();
    if (scopes.empty() || scopes.back()->m_turnDepth != turnDepth()) return nullptr;
    return scopes.back();
}

comBusyCancelScope::comBusyCancelScope(Kind kind) {
    const dao::DatabasePtr handles[] = {mandantDatabase, globalDatabase};
    for (const dao::DatabasePtr& db : handles)
        if (db && db->cancelToken()) {
            m_token = db->cancelToken();
            if (g_endRequested) m_token->cancel();
            return;
        }
    // With the databases closed (a backup) no handle carries the running command's token: a
    // helper it calls takes that token all the same, so the user's stop is the command's own
    // stop, whichever of the two takes the turn that sees it.
    if (comBusyCancelScope* caller = callersScope()) {
        m_token = caller->m_token;
        m_started = caller->m_started;
        if (g_endRequested) m_token->cancel();
        if (mandantDatabase) m_mandant.emplace(mandantDatabase, m_token);
        if (globalDatabase && globalDatabase != mandantDatabase) m_global.emplace(globalDatabase, m_token);
        return;
    }
    m_token = std::make_shared<dao::CancelToken>();
    m_outermost = true;
    m_typing = kind == Kind::Typing;
    m_started = tickCount();
    m_turnDepth = turnDepth();
    if (QCoreApplication::instance()) {
        // A dialog open as the command begins is the one it runs in (the backup's job list).
        m_host = QApplication::activeModalWidget();
        BlockedCloseWatch::install();
    }
    runningScopes().push_back(this);
    if (g_endRequested) m_token->cancel();
    // A statement's turn is the scope's own as long as it is the innermost running one.
    if (QCoreApplication::instance()) m_token->setPoll([] { letEventsRun(); });
    if (mandantDatabase) m_mandant.emplace(mandantDatabase, m_token);
    if (globalDatabase && globalDatabase != mandantDatabase) m_global.emplace(globalDatabase, m_token);
}

comBusyCancelScope::~comBusyCancelScope() {
    m_global.reset();
    m_mandant.reset();
    if (!m_outermost) return;
    m_token->setPoll(nullptr);
    // What was typed or clicked while the command ran is dropped here: after the command it
    // would reach the window behind it (an Escape closing the list the command came from). A
    // search's keys are kept instead, and sent on below.
    const bool wasCanceled = m_token->isCancelled();
    finishTurn();
    if (QLabel* panel = statusPanel(); panel && isRunningWord(panel->text())) panel->clear();
    std::vector<comBusyCancelScope*>& scopes = runningScopes();
    scopes.erase(std::remove(scopes.begin(), scopes.end(), this), scopes.end());
    // The keys typed meanwhile go on to their controls once the search has returned.
    if (m_typing && QCoreApplication::instance()) InputHold::instance().sendKeptKeys(g_endRequested);
    if (wasCanceled && !g_endRequested) stoppedNotice().show();
    closeMainAfterEnd();
}

bool comBusyCancelScope::canceled() const {
    return m_token->isCancelled();
}

bool comBusyCancelScope::pollCanceled() {
    m_token->check();
    return m_token->isCancelled();
}

} // namespace kivra
