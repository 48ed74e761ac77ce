// The server list comes from a file anyone with access to the installation folder can edit.
#include "forms/servidores.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArrayList entries = LeerServidores(bytes);
    // Never more entries than line ends; no entry longer than the line buffer allows, and none
    // holding a line end or a NUL.
    qsizetype ends = bytes.count('\r') + bytes.count('\n');
    if (entries.size() > ends) std::abort();
    // Every drive is a folder that does not exist, so mapping looks at nothing on disk.
    QMap<QChar, QString> drives;
    for (char c = 'A'; c <= 'Z'; ++c) drives.insert(QChar(c), QStringLiteral("/nonexistent-fuzz-drive"));
    for (const QByteArray& e : entries) {
        if (e.size() > 255 || e.contains('\r') || e.contains('\n') || e.contains('\0')) std::abort();
        // A drive path lands on its drive; anything else passes with the file name appended.
        const QByteArray database = BaseDeDatosDelServidor(e, drives, QStringLiteral("/"));
        if (EsRutaDeUnidad(e) ? !database.startsWith("/nonexistent-fuzz-drive/") : database != e + "/tolvane.fdb")
            std::abort();
    }
    return 0;
}
