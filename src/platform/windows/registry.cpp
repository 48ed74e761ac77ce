/*
 * Reads a registry export file into RegistryData and serves it read-only through TRegistry.
 * RegistryParser walks the decoded lines. Key sections become entries of keys_ under case-folded
 * full paths that start with the root's name, and value lines become RegistryValue entries under
 * case-folded names. Each unreadable line is noted in errors_ with its number. TRegistry loads the
 * default file on first use unless it was built from data, and keeps an open key as a path under
 * its root.
 */
#include "platform/windows/registry.h"

#include "platform/ansitext.h"
#include "platform/exceptions.h"

#include <QFile>
#include <QStringDecoder>

namespace {

struct RootName {
    const char* name;
    const char* shortName;
    HKEY key;
};

// Roots match by long or short name, case-insensitively; rootName maps back to the long name, so
// every parsed key begins with one of these five.
constexpr RootName kRoots[] = {
    {"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},
    {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE},
    {"HKEY_USERS", "HKU", HKEY_USERS},
    {"HKEY_CURRENT_CONFIG", "HKCC", HKEY_CURRENT_CONFIG},
};

QString rootName(HKEY root) {
    for (const auto& r : kRoots)
        if (r.key == root) return QString::fromLatin1(r.name);
    return QStringLiteral("0x%1").arg(root, 0, 16);
}

bool rootFromName(const QString& name, HKEY* root) {
    for (const auto& r : kRoots) {
        if (name.compare(QLatin1String(r.name), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String(r.shortName), Qt::CaseInsensitive) == 0) {
            *root = r.key;
            return true;
        }
    }
    return false;
}

QStringList pathComponents(const QString& path) {
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

QString foldName(const QString& name) { return name.toCaseFolded(); }

// Version 5.00 exports are UTF-16LE with a byte-order mark (one without it is known by the NUL
// after the header's first letter); REGEDIT4 exports and hand-written files are 8-bit.
QString decodeFile(const QByteArray& bytes) {
    const bool markedWide = bytes.startsWith("\xFF\xFE");
    // Without a mark, a non-NUL first byte followed by a NUL is taken as UTF-16LE. A UTF-8 mark is
    // stripped, and anything else goes through ShowBytes as 8-bit text.
    if (markedWide || (bytes.size() >= 2 && bytes[0] != 0 && bytes[1] == 0)) {
        QStringDecoder dec(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        return dec.decode(QByteArrayView(bytes).sliced(markedWide ? 2 : 0));
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(QByteArrayView(bytes).sliced(3));
    return ShowBytes(bytes);
}

QByteArray utf16Bytes(const QString& text) {
    // As the registry keeps REG_SZ: UTF-16LE followed by its NUL.
    QByteArray out;
    out.reserve((text.size() + 1) * 2);
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    out.append('\0');
    out.append('\0');
    return out;
}

int hexDigit(QChar c) {
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// 1 to maxDigits hex digits, nothing else.
bool parseHexNumber(QStringView text, int maxDigits, quint32* value) {
    // Empty text and text longer than maxDigits fail, so with 8 digits the value fits 32 bits;
    // "1f" gives 31.
    if (text.isEmpty() || text.size() > maxDigits) return false;
    quint32 v = 0;
    for (QChar c : text) {
        const int d = hexDigit(c);
        if (d < 0) return false;
        v = (v << 4) | quint32(d);
    }
    *value = v;
    return true;
}

}  // namespace

class RegistryParser {
public:
    explicit RegistryParser(RegistryData& data) : data_(data) {}

    void parse(const QByteArray& bytes) {
        const QString text = decodeFile(bytes);
        QStringList physical = text.split(QLatin1Char('\n'));
        for (QString& line : physical)
            if (line.endsWith(QLatin1Char('\r'))) line.chop(1);

        qsizetype lineNo = 0;
        bool headerSeen = false;
        for (qsizetype i = 0; i < physical.size(); ++i) {
            lineNo = i + 1;
            // Long hex lists run over several lines, each but the last ending in a backslash.
            QString trimmed = physical[i].trimmed();
            if (!trimmed.startsWith(QLatin1Char(';'))) {
                // Joined lines count as one, and an error in them is noted with the number of the
                // first line; a comment line is never joined, even when it ends in a backslash.
                while (trimmed.endsWith(QLatin1Char('\\')) && i + 1 < physical.size()) {
                    trimmed.chop(1);
                    trimmed += physical[++i].trimmed();
                }
            }
            // Blank lines before the header are skipped; the header decides only whether hex
            // values are marked as wide text.
            if (!headerSeen) {
                if (trimmed.isEmpty()) continue;
                if (trimmed == QLatin1String("Windows Registry Editor Version 5.00")) {
                    wide_ = true;
                } else if (trimmed == QLatin1String("REGEDIT4")) {
                    wide_ = false;
                } else {
                    // Not an export at all: nothing of it is taken.
                    data_.keys_.clear();
                    note(lineNo, QStringLiteral("no es un archivo del editor del registro"));
                    return;
                }
                headerSeen = true;
                continue;
            }
            if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';'))) continue;
            // A line that cannot be read spoils only itself; a key line that cannot be read
            // takes the values below it along, since they have no key to go to.
            QString why;
            if (trimmed.startsWith(QLatin1Char('['))) {
                if (!section(trimmed, &why)) note(lineNo, why);
            } else if (!value(trimmed, &why)) {
                note(lineNo, why);
            }
        }
        if (!headerSeen) note(lineNo, QStringLiteral("archivo vacío"));
    }

private:
    void note(qsizetype line, const QString& why) {
        data_.errors_.append(QStringLiteral("línea %1: %2").arg(line).arg(why));
    }

    // Values are ignored below a key line until it is read as a key to import.
    bool section(const QString& line, QString* why) {
        // Resetting first means a section that fails to read leaves the values below it skipped,
        // not added to the previous key.
        current_ = nullptr;
        ignoring_ = true;
        if (!line.endsWith(QLatin1Char(']'))) return (*why = QStringLiteral("falta ']'"), false);
        QString inner = line.mid(1, line.size() - 2);
        // A leading '-' deletes the key and everything under it from what has been read so far;
        // ignoring_ stays set, so that section's values are skipped.
        const bool remove = inner.startsWith(QLatin1Char('-'));
        if (remove) inner.remove(0, 1);
        QStringList parts = pathComponents(inner);
        HKEY root = 0;
        if (parts.isEmpty() || !rootFromName(parts.first(), &root))
            return (*why = QStringLiteral("clave raíz desconocida"), false);
        parts.removeFirst();
        const QString path = parts.join(QLatin1Char('\\'));
        if (remove) {
            const QString folded = RegistryData::FoldKey(root, path);
            // Matching the folded path plus a backslash keeps a sibling such as ...\Foo2 when
            // ...\Foo is removed.
            const QString below = folded + QLatin1Char('\\');
            for (auto it = data_.keys_.begin(); it != data_.keys_.end();) {
                if (it.key() == folded || it.key().startsWith(below))
                    it = data_.keys_.erase(it);
                else
                    ++it;
            }
            return true;
        }
        // Importing a key creates the keys above it too.
        QString partial;
        for (const QString& part : parts) {
            partial = partial.isEmpty() ? part : partial + QLatin1Char('\\') + part;
            // operator[] adds a missing key and leaves an existing one as it is, so repeated
            // sections merge their values.
            data_.keys_[RegistryData::FoldKey(root, partial)];
        }
        // current_ points into keys_ and is used only until the next section line, which resets it
        // before keys_ changes again.
        current_ = &data_.keys_[RegistryData::FoldKey(root, path)];
        ignoring_ = false;
        return true;
    }

    // A quoted text starting at pos (which holds the opening quote); \\ and \" are escapes,
    // any other backslash is kept as written.
    static bool quoted(const QString& line, qsizetype& pos, QString* out) {
        // pos ends just past the closing quote. An unclosed text returns false. A backslash before
        // any other character is kept, so C:\dir stays C:\dir.
        ++pos;
        QString text;
        while (pos < line.size()) {
            const QChar c = line[pos];
            if (c == QLatin1Char('"')) {
                ++pos;
                *out = text;
                return true;
            }
            if (c == QLatin1Char('\\') && pos + 1 < line.size() &&
                (line[pos + 1] == QLatin1Char('\\') || line[pos + 1] == QLatin1Char('"'))) {
                text += line[pos + 1];
                pos += 2;
                continue;
            }
            text += c;
            ++pos;
        }
        return false;
    }

    static bool hexBytes(QStringView list, QByteArray* out) {
        out->clear();
        // "hex:" with nothing after it gives zero bytes; each item is one or two hex digits, so
        // "0a, ff" gives 0A FF and "100" fails.
        if (list.trimmed().isEmpty()) return true;
        for (QStringView item : list.split(QLatin1Char(','))) {
            quint32 v = 0;
            if (!parseHexNumber(item.trimmed(), 2, &v)) return false;
            out->append(char(v));
        }
        return true;
    }

    bool value(const QString& line, QString* why) {
        // A value line before any section has no key and no ignoring_ and is refused. Below a
        // removed or unreadable section, the line is parsed but dropped.
        if (!current_ && !ignoring_) return (*why = QStringLiteral("valor fuera de una clave"), false);
        RegistryValue v;
        qsizetype pos = 0;
        if (line[0] == QLatin1Char('@')) {
            pos = 1;
        } else if (line[0] == QLatin1Char('"')) {
            if (!quoted(line, pos, &v.name)) return (*why = QStringLiteral("nombre sin cerrar"), false);
        } else {
            return (*why = QStringLiteral("línea no reconocida"), false);
        }
        while (pos < line.size() && line[pos].isSpace()) ++pos;
        if (pos >= line.size() || line[pos] != QLatin1Char('='))
            return (*why = QStringLiteral("falta '='"), false);
        ++pos;
        while (pos < line.size() && line[pos].isSpace()) ++pos;
        const QStringView rest = QStringView(line).mid(pos);

        bool removeValue = false;
        if (rest.startsWith(QLatin1Char('"'))) {
            QString text;
            if (!quoted(line, pos, &text)) return (*why = QStringLiteral("texto sin cerrar"), false);
            if (!QStringView(line).mid(pos).trimmed().isEmpty())
                return (*why = QStringLiteral("texto de más tras el valor"), false);
            v.type = REG_SZ;
            v.data = utf16Bytes(text);
        } else if (rest.trimmed() == QLatin1String("-")) {
            removeValue = true;
        } else if (rest.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            quint32 n = 0;
            if (!parseHexNumber(rest.mid(6).trimmed(), 8, &n))
                return (*why = QStringLiteral("número dword no válido"), false);
            v.type = REG_DWORD;
            // Stored little-endian: dword:00000102 gives the bytes 02 01 00 00.
            for (int i = 0; i < 4; ++i) v.data.append(char((n >> (8 * i)) & 0xFF));
        } else if (rest.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
            QStringView typed = rest.mid(3);
            quint32 type = REG_BINARY;
            if (typed.startsWith(QLatin1Char('('))) {
                const qsizetype close = typed.indexOf(QLatin1Char(')'));
                // hex(n) takes the type number n in hex, so hex(2): is REG_EXPAND_SZ data; close −
                // 1 is the length between the parentheses.
                if (close < 0 || !parseHexNumber(typed.mid(1, close - 1), 8, &type))
                    return (*why = QStringLiteral("tipo hex() no válido"), false);
                typed = typed.mid(close + 1);
            }
            if (!typed.startsWith(QLatin1Char(':'))) return (*why = QStringLiteral("falta ':'"), false);
            if (!hexBytes(typed.mid(1), &v.data)) return (*why = QStringLiteral("bytes hex no válidos"), false);
            v.type = type;
            // Hex data keeps the header's choice, so ReadString knows whether text-typed bytes are
            // UTF-16 or 8-bit.
            v.wideText = wide_;
        } else {
            return (*why = QStringLiteral("tipo de valor no reconocido"), false);
        }
        // Checked only after parsing, so a malformed line under an ignored section is still noted.
        if (ignoring_) return true;
        const QString key = foldName(v.name);
        if (removeValue)
            current_->values.remove(key);
        else
            current_->values.insert(key, std::move(v));
        return true;
    }

    RegistryData& data_;
    RegistryData::Key* current_ = nullptr;
    bool ignoring_ = false;  // values of a [-key] section or of a key line that could not be read
    bool wide_ = true;
};

RegistryData RegistryData::Parse(const QByteArray& bytes) {
    RegistryData data;
    RegistryParser(data).parse(bytes);
    return data;
}

RegistryData RegistryData::Load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return Parse(file.readAll());
}

QString RegistryData::DefaultPath() {
    const QString env = qEnvironmentVariable("TIVORA_REGISTRY");
    return env.isEmpty() ? QStringLiteral("/etc/tivora/registry.reg") : env;
}

// Prepends the root's long name and folds the whole path, so for HKEY_LOCAL_MACHINE "software\X"
// and "\Software\x\" give the same key.
QString RegistryData::FoldKey(HKEY root, const QString& path) {
    QStringList parts = pathComponents(path);
    parts.prepend(rootName(root));
    return foldName(parts.join(QLatin1Char('\\')));
}

bool RegistryData::HasKey(HKEY root, const QString& path) const {
    if (pathComponents(path).isEmpty()) return true;  // the root itself
    return keys_.contains(FoldKey(root, path));
}

const RegistryValue* RegistryData::FindValue(HKEY root, const QString& path, const QString& name) const {
    const auto key = keys_.constFind(FoldKey(root, path));
    if (key == keys_.cend()) return nullptr;
    const auto value = key->values.constFind(foldName(name));
    return value == key->values.cend() ? nullptr : &*value;
}

// The argument is ignored; the default file is read on the first call to data().
TRegistry::TRegistry(unsigned) {}

TRegistry::TRegistry(RegistryData data) : data_(std::move(data)), loaded_(true) {}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY root) {
    // The open path belongs to the old root, so a different root closes it; the same root keeps it
    // open.
    if (root == root_) return;
    CloseKey();
    root_ = root;
}

const RegistryData& TRegistry::data() {
    // Loaded at most once: a missing file leaves loaded_ set, with no keys, and it is not tried
    // again.
    if (!loaded_) {
        data_ = RegistryData::Load(RegistryData::DefaultPath());
        loaded_ = true;
    }
    return data_;
}

QString TRegistry::resolve(const QString& key) const {
    // A key that starts with a backslash, or any key when none is open, is taken from the root.
    // Otherwise it is appended to the open path, so with Software\A open, "B" resolves to
    // Software\A\B.
    if (key.startsWith(QLatin1Char('\\')) || !open_ || currentPath_.isEmpty())
        return pathComponents(key).join(QLatin1Char('\\'));
    return (QStringList{currentPath_} + pathComponents(key)).join(QLatin1Char('\\'));
}

bool TRegistry::inView(QString& path) {
    // Under HKEY_LOCAL_MACHINE, a missing Software\X is tried again as Software\WOW6432Node\X, and
    // path takes the form that was found. A path already through WOW6432Node is not redirected
    // again.
    if (data().HasKey(root_, path)) return true;
    if (root_ != HKEY_LOCAL_MACHINE) return false;
    QStringList parts = pathComponents(path);
    if (parts.size() < 2 || parts[0].compare(QLatin1String("Software"), Qt::CaseInsensitive) != 0 ||
        parts[1].compare(QLatin1String("WOW6432Node"), Qt::CaseInsensitive) == 0)
        return false;
    parts.insert(1, QStringLiteral("WOW6432Node"));
    const QString redirected = parts.join(QLatin1Char('\\'));
    if (!data().HasKey(root_, redirected)) return false;
    path = redirected;
    return true;
}

bool TRegistry::OpenKey(const QString& key, bool canCreate) {
    Q_UNUSED(canCreate);  // the file is read only: nothing is ever created
    QString path = resolve(key);
    if (!inView(path)) return false;
    open_ = true;
    // Storing the resolved path makes relative opens nest: OpenKey("A") then OpenKey("B") ends at
    // A\B.
    currentPath_ = path;
    return true;
}

void TRegistry::CloseKey() {
    open_ = false;
    currentPath_.clear();
}

QString TRegistry::ReadString(const QString& name) const {
    if (!open_) return {};
    // Reads data_ directly: a key is open only after OpenKey went through data(), or when the
    // registry was built from data.
    const RegistryValue* v = data_.FindValue(root_, currentPath_, name);
    // A missing value and a value with no bytes both read as empty text, whatever their type.
    if (!v || v->data.isEmpty()) return {};
    if (v->type != REG_SZ && v->type != REG_EXPAND_SZ)
        throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
    if (!v->wideText) {
        const qsizetype nul = v->data.indexOf('\0');
        return ShowBytes(nul < 0 ? v->data : v->data.left(nul));
    }
    QString text;
    // A trailing odd byte is ignored and the text stops at the first NUL unit, so 41 00 42 00 00
    // 00 gives "AB".
    const qsizetype units = v->data.size() / 2;
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t u = char16_t(uchar(v->data[2 * i]) | (uchar(v->data[2 * i + 1]) << 8));
        if (u == 0) break;
        text += QChar(u);
    }
    return text;
}
