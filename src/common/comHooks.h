#pragma once

#include "platform/dao/DaoTypes.h"

#include <QString>
#include <functional>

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
    // The broadcasts to the loaded windows after a reference value or a postal code changed.
    std::function<void(const QString& value)> notifyUpdateRefDat;
    std::function<void(const QString& country, const QString& postalCode, const QString& town)>
        notifyUpdatePLZ;
    // Shows a new child window in the main window, which takes it over. Empty: the window is
    // deleted.
    std::function<void(QWidget* child)> showChildForm;
    // The identity of the open database. Empty: "".
    std::function<QString()> uniqueDatabaseID;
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
