#include "common/comBusyCancelScope.h"

#include "common/comDatabaseHandles.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>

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

comBusyCancelScope::comBusyCancelScope() {
    const dao::DatabasePtr handles[] = {mandantDatabase, globalDatabase};
    for (const dao::DatabasePtr& db : handles)
        if (db && db->cancelToken()) {
            m_token = db->cancelToken();
            return;
        }
    m_token = std::make_shared<dao::CancelToken>();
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
}

bool comBusyCancelScope::canceled() const {
    return m_token->isCancelled();
}

bool comBusyCancelScope::pollCanceled() {
    m_token->check();
    return m_token->isCancelled();
}

} // namespace kivra
