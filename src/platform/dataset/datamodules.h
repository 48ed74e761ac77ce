#pragma once
// Data modules register themselves (constructor/destructor) so that providers can resolve
// "module.component" names. Component names are compared without regard to case.

#include <QObject>
#include <QString>

void RegisterDataModule(QObject* module);
void UnregisterDataModule(QObject* module);
QObject* FindDataModule(const QString& name);

inline bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The first child of `scope` of type T named `name`; nullptr when none, or without a scope.
template <typename T>
T* FindNamedChild(const QObject* scope, const QString& name) {
    if (!scope) return nullptr;
    for (QObject* child : scope->children()) {
        auto* t = qobject_cast<T*>(child);
        if (t && SameName(t->objectName(), name)) return t;
    }
    return nullptr;
}
