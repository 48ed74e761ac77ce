#include "platform/firebird/client.h"

#include <dlfcn.h>
#include <firebird/Interface.h>

#include <QHash>
#include <QMutex>

#include "platform/exceptions.h"

namespace fb {

const Client& Client::Load(const QString& library, const QString& entry) {
    static QMutex mutex;
    static QHash<QString, Client*> loaded;  // never freed: the libraries stay loaded
    QMutexLocker lock(&mutex);

    const QString key = library + QChar(0) + entry;
    if (Client* c = loaded.value(key)) return *c;

    // dlopen keeps its own count, so opening a library again hands back the same handle.
    void* handle = dlopen(library.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw EDatabaseError(QStringLiteral("Unable to Load %1").arg(library));
    using GetMaster = Firebird::IMaster* (*)();
    auto getMaster = reinterpret_cast<GetMaster>(dlsym(handle, entry.toLocal8Bit().constData()));
    if (!getMaster) throw EDatabaseError(QStringLiteral("Unable to Find Procedure %1").arg(entry));
    Firebird::IMaster* master = getMaster();
    if (!master) throw EDatabaseError(QStringLiteral("Unable to Find Procedure %1").arg(entry));

    auto* c = new Client;
    c->handle = handle;
    c->master = master;
    c->util = master->getUtilInterface();
    c->sqlState = reinterpret_cast<void (*)(char*, const intptr_t*)>(dlsym(handle, "fb_sqlstate"));
    loaded.insert(key, c);
    return *c;
}

}  // namespace fb
