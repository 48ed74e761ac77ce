// The server list comes from a file anyone with access to the installation folder can edit.
#include "forms/servidores.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList entries = LeerServidores(bytes);
    // Never more entries than line ends, and no entry longer than the line buffer allows.
    qsizetype ends = bytes.count('\r') + bytes.count('\n');
    if (entries.size() > ends) std::abort();
    for (const QString& e : entries)
        if (e.toLocal8Bit().size() > 255 * 4) std::abort();
    return 0;
}
