#pragma once

#include "binding/comFormDAORSBindController.h"
#include "platform/dao/DaoTypes.h"

#include <QString>
#include <functional>
#include <optional>

namespace kivra {

// The one row a property dialog changes or adds, from opening to storing.
//
// openForEdit opens a statement as a dynaset and puts its row into edit mode; openForAdd opens a
// table (or a statement) and begins a new row, its key column set to 0 when one is named;
// openForEditOrAdd edits the statement's row where there is one and adds one where not. They
// answer whether the row can be written: a row that is locked, missing or in a read-only database
// leaves the session read-only (the user was told by the edit probe), and a failure to open is
// logged under "<place>.<loadStep>". The recordset stays open for reading either way, when it opened.
//
// The controls are bound through binder() against recordset(); loadControls fills them from the
// row. store writes the controls back, lets the dialog set further columns, then stores: Update
// for a changed row, a fresh number from the key counters for a new row with a key column. It
// answers the row's key (0 for a row without key column), or nothing when storing failed: the
// failure is logged under "<place>.<storePlace>", the error box shown and the row stays in its
// edit so the user may correct and try again.
//
// With raiseFailures a failure to open or to store goes to the caller as it came, unlogged and
// without the error box, for a window whose commands run under a failure handler of its own: a
// row that is not in edit is then refused by the database itself. A fresh key that cannot be had
// still shows the box.
//
// With editWithoutProbe the row is taken into edit without the probe's message: a row that cannot
// be is a failure to open like any other. editStoredRow takes the row just stored into edit again,
// no longer new, for a window that stores its row more than once (a job stored before its first
// set); its failure goes to the caller.
//
// A session dropped or cancelled without a stored row abandons the pending edit and closes the
// recordset quietly.
class comRecordEditSession {
public:
    explicit comRecordEditSession(QString place, QString loadStep = QStringLiteral("Load"));
    ~comRecordEditSession();
    comRecordEditSession(const comRecordEditSession&) = delete;
    comRecordEditSession& operator=(const comRecordEditSession&) = delete;

    bool openForEdit(const dao::DatabasePtr& db, const QString& sql, const QString& keyColumn = QString(),
                     const dao::Params& parameters = {});
    // Edits the statement's row, or adds one to the statement's rows when it has none.
    bool openForEditOrAdd(const dao::DatabasePtr& db, const QString& sql, const QString& keyColumn);
    bool openForAdd(const dao::DatabasePtr& db, const QString& source, const QString& keyColumn = QString(),
                    int type = dao::dbOpenTable, const dao::Params& parameters = {});

    void raiseFailures() { m_raise = true; }
    void editWithoutProbe() { m_probe = false; }

    bool isOpen() const { return m_rs != nullptr; }
    bool isEditable() const { return m_editable; }
    bool isNew() const { return m_new; }
    const dao::RecordsetPtr& recordset() const { return m_rs; }
    comFormDAORSBindController& binder() { return m_binder; }

    // The caption with "  (schreibgeschützt)" when the row cannot be written.
    QString caption(const QString& text) const;
    void loadControls();
    // Stores the row: the new row's fresh key, the kept one of an existing row (0 when its stored
    // key names no row); none when it could not be stored, which was shown.
    std::optional<qint32> store(const QString& storePlace,
                                const std::function<void(dao::Recordset&)>& prepare = {});
    void editStoredRow();
    void cancel() noexcept;

    static void showSaveError();

private:
    enum class Mode { Edit, Add, EditOrAdd };
    bool begin(Mode mode, const std::function<dao::RecordsetPtr()>& open);

    QString m_place;
    QString m_loadStep;
    QString m_keyColumn;
    dao::DatabasePtr m_db;
    dao::RecordsetPtr m_rs;
    comFormDAORSBindController m_binder;
    bool m_editable = false;
    bool m_new = false;
    bool m_raise = false;
    bool m_probe = true;
};

} // namespace kivra
