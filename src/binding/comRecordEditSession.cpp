/*
 * Carries one row through opening, editing and storing. The open methods set the database and key
 * column and hand begin a function that opens the recordset; begin then starts an edit or an add
 * and records in m_editable whether that worked. loadControls and store pass the values between
 * the row and the bound controls, and cancel abandons what is pending. With m_raise set, errors
 * from begin and store reach the caller; otherwise they are logged.
 */
#include "binding/comRecordEditSession.h"

#include "common/comConvert.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comNetwork.h"
#include "common/comStoredKey.h"
#include "common/comSystemError.h"
#include "database/comPrimaryKey.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"

namespace kivra {

comRecordEditSession::comRecordEditSession(QString place, QString loadStep)
    : m_place(std::move(place)), m_loadStep(std::move(loadStep)) {}

comRecordEditSession::~comRecordEditSession() {
    cancel();
}

bool comRecordEditSession::begin(Mode mode, const std::function<dao::RecordsetPtr()>& open) {
    // Lets go of an earlier row before m_rs is replaced, so a session can be opened again.
    cancel();
    m_new = mode == Mode::Add;
    try {
        if (!m_db) throwRuntimeError(91);
        m_rs = open();
        // The query decides: a row found is edited, an empty result starts a new one.
        if (mode == Mode::EditOrAdd) m_new = m_rs->isEOF();
        if (m_probe) {
            // A false answer is no exception: the recordset stays open, so loadControls can still
            // show the row.
            m_editable = m_new ? comTryAddNew(*m_rs) : comTryEdit(*m_rs);
        } else {
            if (m_new)
                m_rs->AddNew();
            else
                m_rs->Edit();
            m_editable = true;
        }
        // A new row starts with key 0; store later takes its key from
        // comPrimaryKeyUpdateAndGenerate.
        if (m_editable && m_new && !m_keyColumn.isEmpty()) m_rs->setValue(m_keyColumn, Variant::fromLong(0));
    } catch (...) {
        m_editable = false;
        if (m_raise) throw;
        writeLog(errorLogLine(m_place + QLatin1Char('.') + m_loadStep, currentFailure()));
    }
    return m_editable;
}

bool comRecordEditSession::openForEdit(const dao::DatabasePtr& db, const QString& sql,
                                       const QString& keyColumn, const dao::Params& parameters) {
    // Both members are set before begin, which checks m_db and uses m_keyColumn; the lambda opens
    // through m_db as well.
    m_db = db;
    m_keyColumn = keyColumn;
    return begin(Mode::Edit, [&] {
        return parameters.isEmpty() ? m_db->OpenRecordset(sql, dao::dbOpenDynaset)
                                    : m_db->OpenRecordset(sql, parameters, dao::dbOpenDynaset);
    });
}

bool comRecordEditSession::openForEditOrAdd(const dao::DatabasePtr& db, const QString& sql,
                                            const QString& keyColumn) {
    m_db = db;
    m_keyColumn = keyColumn;
    return begin(Mode::EditOrAdd, [&] { return m_db->OpenRecordset(sql, dao::dbOpenDynaset); });
}

bool comRecordEditSession::openForAdd(const dao::DatabasePtr& db, const QString& source,
                                      const QString& keyColumn, int type, const dao::Params& parameters) {
    m_db = db;
    m_keyColumn = keyColumn;
    return begin(Mode::Add, [&] {
        return parameters.isEmpty() ? m_db->OpenRecordset(source, type)
                                    : m_db->OpenRecordset(source, parameters, type);
    });
}

QString comRecordEditSession::caption(const QString& text) const {
    return m_editable ? text
                      : text + QStringLiteral("  (") + msgText(QStringLiteral("schreibgeschützt")) +
                            QLatin1Char(')');
}

void comRecordEditSession::loadControls() {
    if (m_rs) m_binder.initFieldsWithSrcRS();
}

// Returns the row's key, or nothing when the row was not stored, in which case the error message
// has been shown. A returned 0 still means stored, but without a usable key.
std::optional<qint32> comRecordEditSession::store(const QString& storePlace,
                                                  const std::function<void(dao::Recordset&)>& prepare) {
    std::optional<qint32> key;
    // With m_raise, a row that is not editable is tried all the same, so that an error reaches the
    // caller.
    if (m_rs && (m_editable || m_raise)) {
        try {
            m_binder.fillFieldsToSrcRS();
            // Runs after the controls were written, so a column set by prepare wins over its
            // control.
            if (prepare) prepare(*m_rs);
            if (m_new && !m_keyColumn.isEmpty()) {
                const qint32 fresh = comPrimaryKeyUpdateAndGenerate(m_rs, m_keyColumn, m_keyColumn, m_db);
                // A fresh key of 0 counts as a failure: key stays empty and the message below
                // appears.
                if (fresh != 0) key = fresh;
            } else {
                // The row is stored whatever its key; a key that names no row (Null, 2.5) is
                // given back as 0, never rounded into another row's.
                const qint32 kept =
                    m_keyColumn.isEmpty() ? 0 : keyFromStored(m_rs->value(m_keyColumn)).value_or(0);
                // The key was read beforehand but is handed out only after Update succeeds, so a
                // failed Update leaves key empty.
                m_rs->Update();
                key = kept;
            }
        } catch (...) {
            if (m_raise) throw;
            writeLog(errorLogLine(m_place + QLatin1Char('.') + storePlace, currentFailure()));
        }
    }
    if (!key) showSaveError();
    return key;
}

void comRecordEditSession::editStoredRow() {
    // Cleared first and set again at the end, so a failure in between leaves the session not
    // editable.
    m_editable = false;
    if (!m_rs) throwRuntimeError(91);
    m_new = false;
    // After an add, the new row is not the current one in DAO; without this move, Edit would open
    // another row.
    m_rs->setBookmark(m_rs->LastModified());
    m_rs->Edit();
    m_editable = true;
}

// Must not throw, as the destructor calls it. It may be called repeatedly: without a recordset it
// returns at once.
void comRecordEditSession::cancel() noexcept {
    if (!m_rs) return;
    try {
        // CancelUpdate is called only when an edit or add is pending, since DAO raises an error
        // otherwise.
        if (m_rs->EditMode() != dao::dbEditNone) m_rs->CancelUpdate();
    } catch (...) {
        // the row goes with its recordset all the same
    }
    dao::closeQuietly(m_rs);
    m_rs.reset();
    m_editable = false;
}

void comRecordEditSession::showSaveError() {
    showMessage(msgText(QStringLiteral(
                    "Es ist ein Fehler beim Speichern aufgetreten! Der Datensatz wurde nicht gespeichert!")),
                msgCritical);
}

} // namespace kivra
