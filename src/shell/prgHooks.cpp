/*
 * Connects the table of callbacks that hooks() returns to the routines of the shell, persons and
 * database code, so that code holding only the table can reach them. Routines are assigned
 * directly where their signature fits; the lambdas adapt the others by filling in default
 * arguments, choosing an overload or casting. Each assignment replaces the previous target, so a
 * repeated run stores the same ones again.
 */
#include "shell/prgHooks.h"

#include "common/comConvert.h"
#include "common/comHooks.h"
#include "common/comModal.h"
#include "database/comPrimaryKey.h"
#include "documents/comMinitext.h"
#include "grids/comTDBGridSelController.h"
#include "persons/prgReferenzPerson.h"
#include "persons/prgUserExits.h"
#include "shell/comBrowser.h"
#include "shell/kivMain.h"
#include "shell/prgFunctions.h"
#include "shell/prgGlobal.h"
#include "shell/prgMain.h"
#include "shell_ui/comProgressIndicatorForm.h"
#include "shell_ui/comSelectDialogs.h"

namespace kivra {

void installFrameHooks() {
    installGridKeyReads();
    Hooks& h = hooks();
    h.storeNewRecord = comPrimaryKeyUpdateAndGenerate;
    h.selectDirectory = [](const QString& startFolder, const QString& caption, const QString& newSubfolder) {
        return comSelectDirectory(startFolder, caption, newSubfolder);
    };
    h.openMinitext = [](const QString& file) { openMinitext(file); };
    h.showBrowser = [](const QString& address, const QString& title) {
        // A page not written yet (no tree pass so far) gets the box, not an empty browser window.
        if (reportMissingPage(browserAddress(address))) return;
        comBrowser browser;
        // An empty title leaves the one the browser window starts with.
        if (!IsEmptyOrNull(title)) browser.Title = title;
        browser.StartingAddress = address;
        execModal(&browser);
    };
    h.optionChanged = userExitOptionChanged;
    h.progressStarted = [](QWidget* form, const QString& firstText) {
        // The cast is unchecked: whoever calls this hook must pass a comProgressIndicatorForm.
        userExitProgressStart(static_cast<comProgressIndicatorForm*>(form), firstText);
    };
    // showEditPopup is overloaded; the lambda picks the variant that takes the mouse event.
    h.showEditPopup = [](QWidget* form, const QMouseEvent* event) { showEditPopup(form, event); };
    h.updateMainMenus = [](const QString& formName, const QWidget* unloading) {
        updateMainMenus(formName, unloading);
    };
    // True means the window must stay open; the unload mode keeps its default.
    h.askDiscardChanges = [](QWidget* form) { return askDiscardChanges(form); };
    // Without a main window the child is deleted at once, so the caller must not use its pointer
    // afterwards.
    h.showChildForm = [](QWidget* child) {
        if (kivMain* main = mainForm())
            main->showChildForm(child);
        else
            delete child;
    };
    h.uniqueDatabaseID = getUniqueDatabaseID;
    h.closeDatabases = closeAllDatabases;
    h.openDatabases = Main_OpenDB;
    h.templateSetFunction = userExitSetFunction;
    h.templateRecordFunction = userExitRecordFunction;
    h.templateFunction = userExitTemplateFunction;
    h.documentFunction = userExitDocumentFunction;
    h.fieldFunction = userExitFieldFunction;
    h.relationSQL = userExitRelationSQL;
    h.assignTargets = userExitAssignTargets;
    h.pickKey = userExitPickKey;
    h.documentFolder = userExitDocumentFolder;
    h.askReportParameter = askPersonParameter;
    h.moveZusatzfelder = userExitMoveZusatzfelder;
    h.showReferenceList = showReferenceList;
    h.importTable = importTable;
}

} // namespace kivra
