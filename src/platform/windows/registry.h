#pragma once
// The registry, read from a file in the registry editor's export format. The system only
// reads it; the file is prepared by whoever installs the program.
//
// Path: the environment variable TIVORA_REGISTRY, else /etc/tivora/registry.reg. A file that
// is missing or unreadable, or is no export at all (no header), has no keys; a malformed line
// spoils only its own key or value, and the rest of the file is read.
//
// Encodings as the registry editor writes them: version 5.00 files in UTF-16LE with a byte-order
// mark; REGEDIT4 files in the 8-bit code page (UTF-8 when the bytes are valid UTF-8, else the
// code page of the settings, ansitext.h); a UTF-8 byte-order mark is allowed too.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>

using HKEY = std::uintptr_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;

inline constexpr unsigned KEY_READ = 0x20019;
inline constexpr unsigned KEY_ALL_ACCESS = 0xF003F;

// Value types as the registry numbers them.
enum RegValueType : unsigned {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
    REG_QWORD = 11,
};

struct RegistryValue {
    QString name;      // as written in the file; "" for the default value
    unsigned type = REG_NONE;
    QByteArray data;   // the bytes as the registry keeps them (text: UTF-16LE with its NUL)
    bool wideText = true;  // REGEDIT4 files keep hex() texts in the 8-bit code page
};

// The keys and values of one export file.
class RegistryData {
public:
    // Parses the bytes of an export file; what it could not read is in Errors().
    static RegistryData Parse(const QByteArray& bytes);
    // Reads and parses a file; a missing or unreadable file gives no keys.
    static RegistryData Load(const QString& path);
    // Why lines were not read, each as "línea N: reason", in file order.
    const QStringList& Errors() const { return errors_; }
    static QString DefaultPath();

    bool IsEmpty() const { return keys_.isEmpty(); }
    // path: the key below the root, components separated by backslashes.
    bool HasKey(HKEY root, const QString& path) const;
    const RegistryValue* FindValue(HKEY root, const QString& path, const QString& name) const;

    static QString FoldKey(HKEY root, const QString& path);

private:
    struct Key {
        QHash<QString, RegistryValue> values;  // by folded value name
    };
    QHash<QString, Key> keys_;  // by folded "ROOT\path"
    QStringList errors_;
    friend class RegistryParser;
};

// Stand-in for the platform's registry access object.
class TRegistry {
public:
    // The access asked for is not kept: the file is only ever read.
    explicit TRegistry(unsigned = KEY_ALL_ACCESS);
    // Works on the given data instead of the file (tests).
    explicit TRegistry(RegistryData data);
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    void SetRootKey(HKEY root);
    QString CurrentPath() const { return currentPath_; }

    // A leading backslash names the key from the root; otherwise it lies below the open key.
    // The file is never written, so a key that does not exist cannot be created.
    // The view is that of a 32-bit program: a key below HKEY_LOCAL_MACHINE\Software that is not
    // in the file as named is looked for below Software\WOW6432Node, where an export from
    // 64-bit Windows holds it.
    bool OpenKey(const QString& key, bool canCreate);
    void CloseKey();

    // Absent or without data: empty. REG_SZ and REG_EXPAND_SZ: the text up to its first NUL,
    // unexpanded. Any other type: ERegistryException "Invalid data type for '<name>'".
    QString ReadString(const QString& name) const;

private:
    const RegistryData& data();
    QString resolve(const QString& key) const;
    // Whether the key exists in the view; path becomes the key's path in the file.
    bool inView(QString& path);

    RegistryData data_;
    bool loaded_ = false;
    HKEY root_ = HKEY_CURRENT_USER;
    bool open_ = false;
    QString currentPath_;
};
