/*
 * Keeps a process-wide list of registered modules as QPointers, so a destroyed module reads null
 * and is dropped on the next register or unregister; lookup returns the first live module whose
 * name matches, ignoring case.
 */
#include "platform/dataset/datamodules.h"

#include <QList>
#include <QPointer>

namespace {

QList<QPointer<QObject>>& Modules() {
    static QList<QPointer<QObject>> modules;
    return modules;
}

}  // namespace

void RegisterDataModule(QObject* module) {
    if (!module) return;
    auto& m = Modules();
    m.removeIf([](const QPointer<QObject>& p) { return p.isNull(); });
    // A module registered twice stays listed once.
    if (!m.contains(module)) m.append(module);
}

void UnregisterDataModule(QObject* module) {
    Modules().removeIf([module](const QPointer<QObject>& p) { return p.isNull() || p == module; });
}

QObject* FindDataModule(const QString& name) {
    for (const QPointer<QObject>& p : std::as_const(Modules()))
        if (p && SameName(p->objectName(), name)) return p;
    return nullptr;
}
