// Calling the members of windows by name, and the refresh broadcasts built on it.

#include "common/comFormMembers.h"

#include "common/comBusyCursor.h"
#include "common/comForms.h"
#include "common/comLogFile.h"
#include "common/comSystemError.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/DaoTypes.h"

#include <QMetaMethod>
#include <QPointer>
#include <QWidget>

#include <array>

namespace kivra {

namespace {

constexpr int maxArguments = 10;

void logMemberFailure(QObject* form, const char* member, const RuntimeError& error) {
    const QString name = form ? form->objectName() : QString();
    writeLog(errorLogLine(name + QLatin1Char('.') + QString::fromLatin1(member), error));
}

// The public method or slot of that name whose parameters take the arguments; the arguments
// converted to its parameter types land in converted.
bool findMember(const QMetaObject* meta, const QByteArray& name, const QVariantList& arguments,
                QMetaMethod& found, std::array<QVariant, maxArguments>& converted) {
    // The most derived class first, so a window's own member wins over one it inherits.
    for (int i = meta->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() != name || method.access() != QMetaMethod::Public) continue;
        if (method.methodType() != QMetaMethod::Method && method.methodType() != QMetaMethod::Slot) continue;
        if (method.parameterCount() != arguments.size()) continue;
        bool fits = true;
        for (int p = 0; p < arguments.size() && fits; ++p) {
            QVariant value = arguments.at(p);
            const QMetaType type = method.parameterMetaType(p);
            if (value.metaType() != type) fits = value.convert(type);
            converted[p] = value;
        }
        if (fits) {
            found = method;
            return true;
        }
    }
    return false;
}

} // namespace

bool callFormMember(QObject* form, const char* member, const QVariantList& arguments, QVariant* result) {
    if (!form || !member || arguments.size() > maxArguments) return false;
    QMetaMethod method;
    std::array<QVariant, maxArguments> values;
    if (!findMember(form->metaObject(), QByteArray(member), arguments, method, values)) return false;

    const QList<QByteArray> typeNames = method.parameterTypes();
    std::array<QGenericArgument, maxArguments> args;
    for (int p = 0; p < arguments.size(); ++p)
        args[p] = QGenericArgument(typeNames.at(p).constData(), values[p].constData());

    QVariant returned;
    QGenericReturnArgument returnArgument;
    const QMetaType returnType = method.returnMetaType();
    if (result && returnType.isValid() && returnType.id() != QMetaType::Void) {
        returned = QVariant(returnType);
        returnArgument = QGenericReturnArgument(method.typeName(), returned.data());
    }

    bool called = false;
    try {
        called = method.invoke(form, Qt::DirectConnection, returnArgument, args[0], args[1], args[2], args[3],
                               args[4], args[5], args[6], args[7], args[8], args[9]);
    } catch (...) {
        logMemberFailure(form, member, currentFailure());
        return false;
    }
    if (called && result) *result = returned;
    return called;
}

bool isNoneResult(const QVariant& result) {
    if (!result.isValid() || result.isNull()) return true;
    const QMetaType type = result.metaType();
    if (type.flags() & (QMetaType::PointerToQObject | QMetaType::IsPointer))
        return *static_cast<void* const*>(result.constData()) == nullptr;
    if (type == QMetaType::fromType<dao::RecordsetPtr>())
        return !*static_cast<const dao::RecordsetPtr*>(result.constData());
    return false;
}

// ----- refresh broadcasts ----------------------------------------------------------------------

void broadcast(const char* member, const QVariantList& arguments, const QString& onlyFormName) {
    QList<QPointer<QWidget>> forms;
    for (QWidget* form : loadedForms())
        forms.append(form);
    for (const QPointer<QWidget>& form : forms) {
        if (!form) continue;
        if (!onlyFormName.isEmpty() && formName(form) != onlyFormName) continue;
        callFormMember(form, member, arguments);
    }
}

void notifyUpdateKEY(qint32 key) {
    broadcast("updateKEY", {key});
}

void notifyUpdateDKEY(qint32 dkey) {
    broadcast("updateDKEY", {dkey});
}

void notifyUpdateRefDat(const QString& value) {
    broadcast("updateRefDat", {value});
}

void notifyUpdatePLZ(const QString& country, const QString& postalCode, const QString& town) {
    broadcast("updatePLZ", {country, postalCode, town});
}

void notifyUpdateSatz(qint32 setKey) {
    broadcast("updateSatz", {setKey});
}

void notifyUpdateZusatzfelderPerson() {
    broadcast("updateZusatzfelderPerson", {}, QStringLiteral("kivPersonenEigenschaften"));
}

void refreshListDialog(const QString& dialogName, const char* member) {
    QWidget* dialog = FindForm(dialogName);
    if (!dialog) return;
    // The arrow with hourglass while the list reloads, restored however the member ends.
    comBusyCursor busy;
    callFormMember(dialog, member);
}

} // namespace kivra
