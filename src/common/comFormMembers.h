#pragma once

#include "platform/dao/DaoTypes.h"

#include <QString>

#include <optional>
#include <type_traits>
#include <utility>

class QObject;
class QTableView;

namespace kivra {

class comTDBGridSelController;

// ---------------------------------------------------------------------------------------------
// Members of the program's windows
//
// The frame and the product folders do not know each other's window classes; they reach a
// window's members through two interfaces. A window derives from the one it serves and
// overrides, each marked `override`, the members it offers: a member renamed on either side no
// longer compiles. Every member a window leaves alone keeps its default, which is what a window
// without that member does: a command or a question answers "not offered", a refresh does
// nothing.
// ---------------------------------------------------------------------------------------------

// What the frame's edit commands ask of the active child window.
class comFormCommands {
public:
    virtual ~comFormCommands();

    // Cut, copy, paste and filter; simulate only probes and does nothing. True when the window
    // offers the command.
    virtual bool doCut(bool simulate);
    virtual bool doCopy(bool simulate);
    virtual bool doPaste(bool simulate);
    virtual bool doFilter(bool simulate);

    // Nothing when the window does not offer the question. A window that answers getReportkey
    // answers getReportKeyType and getReportCategory too; one that answers getExportDBGrid
    // answers getExportRecordset about the same grid.
    virtual std::optional<qint32> getReportkey(); // 0: no current record
    virtual std::optional<QString> getReportKeyType();
    virtual std::optional<QString> getReportCategory();
    virtual std::optional<dao::RecordsetPtr> getExportRecordset();
    virtual std::optional<QTableView*> getExportDBGrid();                              // null: none now
    virtual std::optional<comTDBGridSelController*> getMarkierenSelectionController(); // null: none
};

// What a window does when data it shows changed elsewhere.
class comFormRefresh {
public:
    virtual ~comFormRefresh();

    // Refresh broadcasts, heard by every loaded window.
    virtual void updateKEY(qint32 key);
    virtual void updateDKEY(qint32 dkey);
    virtual void updateRefDat(const QString& value);
    virtual void updatePLZ(const QString& country, const QString& postalCode, const QString& town);
    virtual void updateSatz(qint32 setKey);
    virtual void updateZusatzfelderPerson();

    // Reloads of the lists of stored definitions, each on its one dialog.
    virtual void updateFilterliste();
    virtual void updateDruckliste();
    virtual void updatePrinterDefListe();
    virtual void updateReport();
};

// The window's commands or refresh members; null for null and for a window that has none.
comFormCommands* formCommands(QObject* form);
comFormRefresh* formRefresh(QObject* form);

// Logs the failure being handled under the window's and the member's name.
void logFormMemberFailure(QObject* form, const char* member);

// Calls the member on the window. A window without such members answers as one that does not
// offer it; so does a member that throws, whose failure is logged under the window's and the
// member's name (name serves only the log).
template <typename Members, typename Result, typename... Parameters, typename... Arguments>
Result callFormMember(QObject* form, const char* name, Result (Members::*member)(Parameters...),
                      Arguments&&... arguments) {
    Members* members = nullptr;
    if constexpr (std::is_same_v<Members, comFormCommands>)
        members = formCommands(form);
    else
        members = formRefresh(form);
    if (!members) return Result();
    try {
        return (members->*member)(std::forward<Arguments>(arguments)...);
    } catch (...) {
        logFormMemberFailure(form, name);
        return Result();
    }
}

// ---------------------------------------------------------------------------------------------
// Refresh broadcasts: every loaded window in load order, hidden and modal ones and kivMain
// included; a window without the member does nothing, one that fails in it is logged and
// skipped.
// ---------------------------------------------------------------------------------------------

void notifyUpdateKEY(qint32 key);
void notifyUpdateDKEY(qint32 dkey);
void notifyUpdateRefDat(const QString& value);
void notifyUpdatePLZ(const QString& country, const QString& postalCode, const QString& town);
void notifyUpdateSatz(qint32 setKey);
// Only to the loaded person sheets (kivPersonenEigenschaften).
void notifyUpdateZusatzfelderPerson();

// Refresh of one list dialog: the member on the first loaded window of that name, nothing when
// none is loaded; kivMain shows the hourglass meanwhile. For updateFilterliste on
// comFilterDialog, updateDruckliste on comDrucklistenDialog, updatePrinterDefListe on
// comPrinterDefListe and updateReport on comReportDialog; name serves the log.
void refreshListDialog(const QString& dialogName, const char* name, void (comFormRefresh::*member)());

} // namespace kivra
