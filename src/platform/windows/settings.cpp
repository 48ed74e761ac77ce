/*
 * Reads the INI settings file into a table by case-folded section and key, and keeps one copy for
 * the process. Current() reads it on first use and Reload() replaces the kept copy, both through
 * Read(), which decodes, parses, then drops passwords if group or others may read or write the
 * file. The accessors fold the names they are given the same way, so lookups ignore case and
 * surrounding blanks.
 */
#include "platform/windows/settings.h"

#include <QFile>
#include <QStringDecoder>

#include <optional>

#include <sys/stat.h>

namespace {

// Both parsing and lookup use this, so " Tolvane " and "TOLVANE" name the same section.
QString fold(const QString& s) { return s.trimmed().toCaseFolded(); }

QString decode(const QByteArray& bytes) {
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF")) view = view.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    // A UTF-8 byte-order mark is skipped; any invalid UTF-8 sequence makes the whole file be read
    // in the local 8-bit encoding instead.
    return utf8.hasError() ? QString::fromLocal8Bit(view) : text;
}

const QString kPassword = QStringLiteral("password");

std::optional<Settings>& kept() {
    // Empty until Current() or Reload() fills it; Reload() assigns into it, so a reference taken
    // earlier from Current() shows the reloaded values.
    static std::optional<Settings> settings;
    return settings;
}

}  // namespace

const Settings& Settings::Current() {
    if (!kept()) kept() = Read(DefaultPath());
    return *kept();
}

const Settings& Settings::Reload() {
    kept() = Read(DefaultPath());
    return *kept();
}

QString Settings::DefaultPath() {
    const QString env = qEnvironmentVariable("TIVORA_SETTINGS");
    return env.isEmpty() ? QStringLiteral("/etc/tivora/tivora.ini") : env;
}

Settings Settings::Read(const QString& path) {
    Settings s;
    s.path_ = path;
    QFile file(path);
    // A missing file is no error: Found() stays false and every lookup returns its default.
    if (!file.exists()) return s;
    if (!file.open(QIODevice::ReadOnly)) {
        s.error_ = QStringLiteral("No se puede leer el archivo de configuración %1: %2.").arg(path, file.errorString());
        return s;
    }
    s.found_ = true;
    // Checked on the open file, so the file read is the file checked. Whoever may read it
    // learns the passwords; whoever may write it can send them to a server of their own.
    struct stat st {};
    // If fstat fails the mode is unknown and both flags count as set, so passwords are dropped.
    const bool known = ::fstat(file.handle(), &st) == 0;
    const bool readable = !known || (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
    const bool writable = !known || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;

    QString section;
    const QStringList lines = decode(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            // Without a closing bracket the section name is the rest of the line, e.g. "[Drives"
            // names "drives".
            section = fold(line.mid(1, close < 0 ? -1 : close - 1));
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines without '=' and lines whose key would be empty ("=x"); lines before any
        // section go under the empty section name.
        if (eq <= 0) continue;
        const QString key = fold(line.left(eq));
        auto& keys = s.values_[section];
        // As the Windows profile functions do, the first of two equal keys counts.
        if (!keys.contains(key)) keys.insert(key, line.mid(eq + 1).trimmed());
    }

    if (readable || writable) {
        bool dropped = false;
        // Password keys are erased from every section even when empty, but only a non-empty one
        // makes Error() report it.
        for (auto& keys : s.values_) {
            const auto it = keys.find(kPassword);
            if (it == keys.end()) continue;
            dropped = dropped || !it->isEmpty();
            keys.erase(it);
        }
        const QString may = readable && writable ? QStringLiteral("leído y modificado")
                            : readable           ? QStringLiteral("leído")
                                                 : QStringLiteral("modificado");
        const QString allow = readable && writable ? QStringLiteral("leerlo y modificarlo")
                              : readable           ? QStringLiteral("leerlo")
                                                   : QStringLiteral("modificarlo");
        if (dropped)
            s.error_ = QStringLiteral(
                           "El archivo de configuración %1 puede ser %2 por otros usuarios; no se usa la "
                           "clave que contiene. Permita %3 sólo a su dueño (chmod 600).")
                           .arg(path, may, allow);
    }
    return s;
}

QString Settings::Value(const QString& section, const QString& key, const QString& def) const {
    const auto sec = values_.constFind(fold(section));
    if (sec == values_.cend()) return def;
    const auto it = sec->constFind(fold(key));
    return it == sec->cend() ? def : *it;
}

QMap<QChar, QString> Settings::Drives() const {
    QMap<QChar, QString> drives;
    const auto sec = values_.constFind(QStringLiteral("drives"));
    if (sec == values_.cend()) return drives;
    for (auto it = sec->cbegin(); it != sec->cend(); ++it) {
        // Keys are folded to lower case, so "c=/srv/c" and "C=/srv/c" both give 'C'; multi-letter
        // keys and empty folders are skipped.
        if (it.key().size() != 1 || !it.key()[0].isLetter() || it.value().isEmpty()) continue;
        drives.insert(it.key()[0].toUpper(), it.value());
    }
    return drives;
}

QString Settings::ServerAddress() const { return Value(QStringLiteral("Tolvane"), QStringLiteral("ServerAddress")); }

QString Settings::CodePage() const {
    return Value(QStringLiteral("Text"), QStringLiteral("CodePage"), QStringLiteral("windows-1252"));
}

DatabaseLogin Settings::login(const QString& section) const {
    DatabaseLogin l;
    l.database = Value(section, QStringLiteral("Database"));
    l.userName = Value(section, QStringLiteral("User_Name"));
    // An absent User_Name and an empty one both fall back to sysdba.
    if (l.userName.isEmpty()) l.userName = QStringLiteral("sysdba");
    l.password = Value(section, QStringLiteral("Password"));
    return l;
}

DatabaseLogin Settings::Tolvane() const { return login(QStringLiteral("Tolvane")); }
DatabaseLogin Settings::Dalmero() const { return login(QStringLiteral("Dalmero")); }
