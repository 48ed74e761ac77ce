#include "platform/firebird/client.h"

#include <dlfcn.h>
#include <firebird/Interface.h>

#include <QHash>
#include <QMutex>

#include "platform/exceptions.h"
#include "platform/firebird/status.h"

namespace fb {

namespace {
// Never freed: the libraries stay loaded, and a shutdown at exit may still look at them.
struct Loaded {
    QMutex mutex;
    QHash<QString, Client*> clients;
};
Loaded& Libraries() {
    static Loaded* libraries = new Loaded;
    return *libraries;
}
}  // namespace

const Client& Client::Load(const QString& library, const QString& entry) {
    Loaded& libraries = Libraries();
    QMutexLocker lock(&libraries.mutex);

    const QString key = library + QChar(0) + entry;
    if (Client* c = libraries.clients.value(key)) return *c;

    // dlopen keeps its own count, so opening a library again hands back the same handle.
    void* handle = dlopen(library.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw EDatabaseError(QStringLiteral("Unable to Load %1").arg(library));
    using GetMaster = Firebird::IMaster* (*)();
    auto getMaster = reinterpret_cast<GetMaster>(dlsym(handle, entry.toLocal8Bit().constData()));
    if (!getMaster) throw EDatabaseError(QStringLiteral("Unable to Find Procedure %1").arg(entry));
    Firebird::IMaster* master = getMaster();
    if (!master) throw EDatabaseError(QStringLiteral("Unable to Find Procedure %1").arg(entry));

    auto* c = new Client;
    c->master = master;
    c->util = master->getUtilInterface();
    c->sqlState = reinterpret_cast<void (*)(char*, const intptr_t*)>(dlsym(handle, "fb_sqlstate"));
    libraries.clients.insert(key, c);
    return *c;
}

void Client::ShutdownAll() {
    Loaded& libraries = Libraries();
    QMutexLocker lock(&libraries.mutex);
    for (Client* c : std::as_const(libraries.clients)) {
        Ref<Firebird::IProvider> dispatcher(c->master->getDispatcher());
        Status st(*c, Status::Quiet);  // nothing to be done about a failure at this point
        dispatcher->shutdown(&st, 10000, fb_shutrsn_app_stopped);
    }
}

}  // namespace fb
