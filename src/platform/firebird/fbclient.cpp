/*
 * Loads a client library once per library and entry pair, caching the Client under a mutex. It
 * also turns a Status's error vector into text and into an EDatabaseError. Error builds on Text,
 * adding the first gds code and the SQLSTATE.
 */
#include "platform/firebird/fbclient.h"

#include <dlfcn.h>

#include <QHash>
#include <QMutex>

#include "platform/ansitext.h"

namespace fbclient {

const Client& Load(const QString& library, const QString& entry) {
    static QMutex mutex;
    static QHash<QString, Client*> loaded;  // never freed: the libraries stay loaded
    QMutexLocker lock(&mutex);

    // The QChar(0) separator keeps pairs such as "ab" + "c" and "a" + "bc" apart.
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

QString Status::Text() const {
    QByteArray buffer(16384, '\0');
    // formatStatus returns the length of the text, which is capped at the buffer size before
    // truncating.
    unsigned n = client_.util->formatStatus(buffer.data(), unsigned(buffer.size()), &wrapper_);
    buffer.truncate(int(qMin<unsigned>(n, unsigned(buffer.size()))));
    // Text that stops at a NUL before that length is cut there too.
    if (int nul = buffer.indexOf('\0'); nul >= 0) buffer.truncate(nul);
    if (buffer.endsWith('\n')) buffer.chop(1);
    // The server quotes database text as stored: its bytes are kept for the log.
    return TextOfBytes(buffer);
}

EDatabaseError Status::Error(const QString& prefix) const {
    const intptr_t* v = wrapper_.getErrors();
    int code = 0;
    // A vector that begins with isc_arg_gds carries its gds code in the next slot; otherwise the
    // code stays 0.
    if (v && v[0] == isc_arg_gds) code = int(v[1]);
    QString state;
    if (client_.sqlState && v) {
        char buf[8] = {};
        client_.sqlState(buf, v);
        // An SQLSTATE has five characters, and the zeroed buffer of 8 keeps the text terminated
        // even when fewer are written.
        state = QString::fromLatin1(buf, int(qstrnlen(buf, 5)));
    }
    return EDatabaseError(prefix + Text(), code, state);
}

}  // namespace fbclient
