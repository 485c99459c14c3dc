#include "common/comBusyCancelScope.h"

#include "common/comDatabaseHandles.h"
#include "common/comModal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QObject>
#include <algorithm>
#include <vector>

namespace kivra {

// Sees the input that arrives while a statement of the scope gives the event loop its turn.
class BusyCancelFilter : public QObject {
public:
    BusyCancelFilter(dao::CancelToken& token) : m_token(token) { m_started.start(); }

    // The event loop's turn inside a running statement; input outside it is the command's own.
    void poll() {
        m_polling = true;
        QCoreApplication::processEvents();
        m_polling = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_polling) return QObject::eventFilter(watched, event);
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
                m_started.elapsed() >= comBusyCancelScope::escapeAfterMs)
                m_token.cancel();
            return true;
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
        case QEvent::Close:
            // A window closed by its frame would close the database under the statement.
            if (event->spontaneous()) {
                event->ignore();
                return true;
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    dao::CancelToken& m_token;
    QElapsedTimer m_started;
    bool m_polling = false;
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

} // namespace

void comBusyCancelScope::endAll() {
    g_endRequested = true;
    for (comBusyCancelScope* scope : runningScopes())
        scope->m_token->cancel();
}

bool comBusyCancelScope::letEventsRun() {
    const std::vector<comBusyCancelScope*>& scopes = runningScopes();
    if (scopes.empty()) {
        QCoreApplication::processEvents();
        return false;
    }
    comBusyCancelScope* scope = scopes.back();
    if (scope->m_filter)
        scope->m_filter->poll();
    else
        QCoreApplication::processEvents();
    return scope->m_token->isCancelled();
}

bool comBusyCancelScope::endRequested() {
    return g_endRequested;
}

void comBusyCancelScope::resumeAll() {
    g_endRequested = false;
}

comBusyCancelScope::comBusyCancelScope() {
    const dao::DatabasePtr handles[] = {mandantDatabase, globalDatabase};
    for (const dao::DatabasePtr& db : handles)
        if (db && db->cancelToken()) {
            m_token = db->cancelToken();
            if (g_endRequested) m_token->cancel();
            return;
        }
    m_token = std::make_shared<dao::CancelToken>();
    m_outermost = true;
    runningScopes().push_back(this);
    if (g_endRequested) m_token->cancel();
    if (QCoreApplication::instance()) {
        m_filter = std::make_unique<BusyCancelFilter>(*m_token);
        QCoreApplication::instance()->installEventFilter(m_filter.get());
        m_token->setPoll([filter = m_filter.get()] { filter->poll(); });
    }
    if (mandantDatabase) m_mandant.emplace(mandantDatabase, m_token);
    if (globalDatabase && globalDatabase != mandantDatabase) m_global.emplace(globalDatabase, m_token);
}

comBusyCancelScope::~comBusyCancelScope() {
    m_global.reset();
    m_mandant.reset();
    if (m_filter) m_token->setPoll(nullptr);
    if (!m_outermost) return;
    std::vector<comBusyCancelScope*>& scopes = runningScopes();
    scopes.erase(std::remove(scopes.begin(), scopes.end(), this), scopes.end());
    if (m_token->isCancelled() && !g_endRequested) stoppedNotice().show();
}

bool comBusyCancelScope::canceled() const {
    return m_token->isCancelled();
}

bool comBusyCancelScope::pollCanceled() {
    m_token->check();
    return m_token->isCancelled();
}

} // namespace kivra
