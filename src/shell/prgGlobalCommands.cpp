// The commands of the edit menu that go to the active window: print, reports, filter, mark and
// export.

#include "shell/prgGlobal.h"

#include "common/comConvert.h"
#include "common/comForms.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "grids/comGridMarks.h"
#include "grids/comMarkieren.h"
#include "grids/comTDBGridSelController.h"
#include "printing/comTDBGridPrinter.h"
#include "reports/comReport.h"
#include "selection/comExport.h"

#include <QPointer>
#include <QTableView>
#include <memory>

namespace kivra {

namespace {

QObject* objectResult(const QVariant& result) {
    if (!(result.metaType().flags() & QMetaType::PointerToQObject)) return nullptr;
    return *static_cast<QObject* const*>(result.constData());
}

dao::RecordsetPtr recordsetResult(const QVariant& result) {
    if (result.metaType() != QMetaType::fromType<dao::RecordsetPtr>()) return {};
    return *static_cast<const dao::RecordsetPtr*>(result.constData());
}

QString textResult(QObject* form, const char* member) {
    QVariant result;
    if (!callFormMember(form, member, {}, &result)) return QString();
    return result.toString();
}

// Failures of the print, report, export and marking runs end the command; they are logged,
// never shown, and never reach the event loop.
template <typename Run> void runIgnoringFailure(const QString& routine, Run run) {
    try {
        run();
    } catch (...) {
        writeLog(errorLogLine(routine, currentFailure()));
    }
}

} // namespace

bool reportArgumentsOfForm(QWidget* form, QString& category, QList<TemplateVariable>& variables) {
    QVariant answer;
    qint64 key = 0;
    if (callFormMember(form, "getReportkey", {}, &answer)) {
        bool number = false;
        key = answer.toLongLong(&number);
        if (!number || key != static_cast<qint32>(key)) key = 0;
    }
    if (key == 0) return false;
    const QString keyType = textResult(form, "getReportKeyType");
    category = textResult(form, "getReportCategory");
    variables = {TemplateVariable{keyType, QString::number(key)}};
    return true;
}

std::optional<QList<dao::Bookmark>> printSelectionOfGrid(QTableView* grid) {
    if (gridMarkedCount(grid) > 1) return gridMarkedBookmarks(grid);
    return std::nullopt;
}

void doReportsOfActiveForm() {
    QString category;
    QList<TemplateVariable> variables;
    if (!reportArgumentsOfForm(activeForm(), category, variables)) {
        showNotPossible();
        return;
    }
    qint32 repkey = 0;
    QString filterSpec;
    runIgnoringFailure(QStringLiteral("doReportsOfActiveForm"),
                       [&] { comReportCreate(category, variables, repkey, filterSpec); });
}

void doPrintOfActiveForm() {
    QWidget* form = activeForm();
    QVariant rs;
    QVariant grid;
    if (!callFormMember(form, "getExportRecordset", {}, &rs)) return;
    if (!callFormMember(form, "getExportDBGrid", {}, &grid)) return;
    auto* view = qobject_cast<QTableView*>(objectResult(grid));
    if (!view) {
        showNotPossible();
        return;
    }
    const std::optional<QList<dao::Bookmark>> selection = printSelectionOfGrid(view);
    const QString title = form->windowTitle();
    runIgnoringFailure(QStringLiteral("doPrintOfActiveForm"), [&] {
        printGridRecordset(title, view, recordsetResult(rs), selection ? &*selection : nullptr);
    });
}

void doExportOfActiveForm() {
    QWidget* form = activeForm();
    QVariant rs;
    QVariant category;
    QVariant grid;
    if (!callFormMember(form, "getExportRecordset", {}, &rs)) return;
    if (!callFormMember(form, "getReportCategory", {}, &category)) return;
    if (!callFormMember(form, "getExportDBGrid", {}, &grid)) return;
    auto* view = qobject_cast<QTableView*>(objectResult(grid));
    if (!view) {
        showNotPossible();
        return;
    }
    // Export always takes the marked rows; without any, the current row becomes the mark and
    // stays one.
    if (gridMarkedCount(view) == 0) markGridCurrentRow(view);
    const QString categoryText = category.toString();
    const QString name =
        IsEmptyOrNull(categoryText) ? QString() : QStringLiteral("Kategorie: ") + categoryText;
    const QList<dao::Bookmark> marked = gridMarkedBookmarks(view);
    runIgnoringFailure(QStringLiteral("doExportOfActiveForm"),
                       [&] { comExportDoExport(recordsetResult(rs), &marked, name); });
}

void doFilterOfActiveForm() {
    callFormMember(activeForm(), "doFilter");
}

void doMarkOfActiveForm() {
    // The window is the one active when the command was chosen: the marking dialog is active
    // while it asks, and the window system may hand activation back only later.
    QPointer<QWidget> form = activeForm();
    const int choice = askMarkSelection();
    if (choice == 0 || !form) return;
    QVariant answer;
    if (!callFormMember(form, "getMarkierenSelectionController", {}, &answer)) return;
    auto* controller = qobject_cast<comTDBGridSelController*>(objectResult(answer));
    if (!controller) return;
    runIgnoringFailure(QStringLiteral("doMarkOfActiveForm"), [&] {
        if (choice == 2)
            controller->doUnmarkAll();
        else
            controller->doMarkAll();
    });
}

int askMarkSelection() {
    std::unique_ptr<comMarkieren> dialog(new comMarkieren());
    execModal(dialog.get());
    return dialog->getSelection();
}

} // namespace kivra
