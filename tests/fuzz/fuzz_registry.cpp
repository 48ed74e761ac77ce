// The registry file is prepared by hand or by the registry editor, in several encodings.
#include "platform/exceptions.h"
#include "platform/windows/registry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    RegistryData parsed = RegistryData::Parse(bytes);
    for (const QString& why : parsed.Errors())
        if (!why.startsWith(QStringLiteral("línea "))) std::abort();  // every reason names its line

    TRegistry reg(std::move(parsed));
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (reg.OpenKey(QStringLiteral("\\Software\\VKT\\Tivora"), false)) {
        for (const QString& name : {QStringLiteral("Directorio"), QString()}) {
            try {
                const QString text = reg.ReadString(name);
                if (text.contains(QChar(0))) std::abort();  // text ends at its first NUL
            } catch (const ERegistryException&) {
            }
        }
    }
    return 0;
}
