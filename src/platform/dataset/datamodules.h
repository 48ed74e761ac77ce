#pragma once
// Data modules register themselves (constructor/destructor) so that providers can resolve
// "module.component" names. Component names are compared without regard to case.

#include <QObject>
#include <QString>

void RegisterDataModule(QObject* module);
void UnregisterDataModule(QObject* module);
QObject* FindDataModule(const QString& name);

inline bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
