#pragma once

#include "common/comText.h"
#include "platform/dao/DaoTypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QIODevice;
class QMouseEvent;
class QWidget;

namespace kivra {

// The calls that lower layers make into the layers above them: common into the shell's windows
// and the product, the shell's reusable windows and the product folders into the frame. The
// frame fills the slots at start (installFrameHooks), as it fills the modal seam; a test fills
// what it needs. An empty slot does the harmless least (nothing, or the neutral answer named
// below) and writes a trace line naming the slot, so a missing wiring shows in the trace log.
struct Hooks {
    // Stores a record being added under a fresh key from the counter keyName; the key, or 0 when
    // it was not stored. Empty: 0.
    std::function<qint32(const dao::RecordsetPtr& rs, const QString& keyColumn, const QString& keyName,
                         const dao::DatabasePtr& db)>
        storeNewRecord;
    // The folder the user chose in the folder dialog. Empty: "" (as cancelled).
    std::function<QString(const QString& startFolder, const QString& caption, const QString& newSubfolder)>
        selectDirectory;
    // Opens an RTF file in the program's small text editor.
    std::function<void(const QString& file)> openMinitext;
    // Shows a web page in the program's own browser window, modal.
    std::function<void(const QString& address, const QString& title)> showBrowser;
    // The product's answer to an option just stored.
    std::function<void(const QString& value, const QString& kind)> optionChanged;
    // The product's look at the progress window before it is shown.
    std::function<void(QWidget* form, const QString& firstText)> progressStarted;
    // The edit menu as popup for a mouse press on a window.
    std::function<void(QWidget* form, const QMouseEvent* event)> showEditPopup;
    // The frame's menu state for the window that reported itself (see updateMainMenus).
    std::function<void(const QString& formName, const QWidget* unloading)> updateMainMenus;
    // The question before a window with changes not yet stored closes; true keeps it open.
    // Empty: false.
    std::function<bool(QWidget* form)> askDiscardChanges;
    // Shows a new child window in the main window, which takes it over. Empty: the window is
    // deleted.
    std::function<void(QWidget* child)> showChildForm;
    // The identity of the open database. Empty: "".
    std::function<QString()> uniqueDatabaseID;
    // Closes both database handles, so that their files can be copied whole; opens the data
    // folder's database into them again, true when it opened. Empty: nothing, false.
    std::function<void()> closeDatabases;
    std::function<bool()> openDatabases;

    // The product's answers to the framework's fixed questions (its user exits). The framework's
    // modules sit below the product's person routines, so they ask through these slots; the frame
    // fills them with the product's exits. Empty: nothing, "", 0 or false, as an exit the product
    // does not fill.
    // The template engine: a "setfunction" tag, a loop record (or "Zusatzfelder" + table), a
    // "function" tag writing into the open output.
    std::function<void(const QString& functionName, QList<TemplateVariable>& variables)> templateSetFunction;
    std::function<bool(dao::Recordset& rs, const QString& functionName, QList<TemplateVariable>& variables)>
        templateRecordFunction;
    std::function<void(const QString& functionName, QIODevice& output, QList<TemplateVariable>& variables)>
        templateFunction;
    // The office fillers' list functions; rs may be null.
    std::function<QString(const QString& functionName, QList<TemplateVariable>& variables,
                          const QString& rowTemplate, dao::Recordset* rs, qint16 row)>
        documentFunction;
    // The mass change: a field function the framework does not know; true when applied.
    std::function<bool(dao::Recordset& rs, const QString& fieldName, const QString& functionText)>
        fieldFunction;
    // The print lists' detail table "BEZIEHUNGEN": mode 1 the statement, 0 the linking condition.
    std::function<QString(const QString& relation, int mode)> relationSQL;
    // The document assignment dialog: rows of (key type, caption) appended; the key of a target.
    std::function<void(QList<QStringList>& targets)> assignTargets;
    std::function<qint32(const QString& caption, const QString& text1, const QString& text2,
                         const QString& keyType, qint32 number)>
        pickKey;
    // The document dialog: the folder of a record's documents, "" for the default.
    std::function<QString(qint32 key, const QString& keyType)> documentFolder;
    // The report run, before a report of the category is produced; false: do not produce it.
    std::function<bool(const QString& category, QList<TemplateVariable>& variables)> askReportParameter;
    // The definition dialog of the user-defined fields: moves the stored field contents of every
    // record of the kind when a field is inserted (option 1) or deleted (2) at position; true when
    // they were moved. Empty: false.
    std::function<bool(const QString& art, int fieldCount, int position, int option)> moveZusatzfelder;

    // The value-list editor of the reference data, modal over the main window (the definition
    // dialog of the user-defined fields edits a list field's choices with it). Empty: nothing.
    std::function<void(const QString& table, const QString& field, const QString& kind, const QString& title,
                       const QString& sort, int maxLen, int maxLen2)>
        showReferenceList;
    // The import into a table that the lists offer (the value lists' "Importieren"); the number
    // of rows imported. Empty: 0.
    std::function<int(const dao::DatabasePtr& db, const QString& table, const QString& field, bool flag)>
        importTable;
};

// The one set of hooks of the process.
Hooks& hooks();

// Writes the trace line of a slot that nobody filled.
void traceUnfilledHook(const char* name);

// Calls the slot when filled; otherwise traces its name and returns the fallback (a default value
// for void slots).
template <typename R, typename... Params, typename... Args>
R callHook(const std::function<R(Params...)>& hook, const char* name, R fallback, Args&&... args) {
    if (hook) return hook(std::forward<Args>(args)...);
    traceUnfilledHook(name);
    return fallback;
}

template <typename... Params, typename... Args>
void callHook(const std::function<void(Params...)>& hook, const char* name, Args&&... args) {
    if (hook) {
        hook(std::forward<Args>(args)...);
        return;
    }
    traceUnfilledHook(name);
}

} // namespace kivra
