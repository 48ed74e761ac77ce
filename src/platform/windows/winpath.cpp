/*
 * Turns Windows paths into native byte paths, matching each name against the disk without regard
 * to letter case. nativePath picks the base (a drive's folder, the current drive's folder, or the
 * current folder), then resolveBelow normalises "." and ".." lexically and walks the names through
 * findEntry and sameNameIgnoringCase. The byte and text entry points differ only in whether
 * entries that are not valid UTF-8 may match.
 */
#include "platform/windows/winpath.h"

#include "platform/ansitext.h"
#include "platform/windows/settings.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

namespace {

QByteArray foldSeparators(QByteArray path) {
    path.replace('\\', '/');
    QByteArray out;
    out.reserve(path.size());
    for (const char c : path)
        if (c != '/' || !out.endsWith('/')) out += c;
    return out;
}

QString absoluteClean(const QString& path) {
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path);
}

// The same name to Windows: equal as shown, one character against one, letter case aside.
bool sameNameIgnoringCase(const QByteArray& a, const QByteArray& b) {
    // ASCII names compare bytewise without case; otherwise the shown characters must be equal in
    // number, so names of different displayed length never match.
    if (IsAscii(a) && IsAscii(b)) return a.size() == b.size() && qstrnicmp(a.constData(), b.constData(), a.size()) == 0;
    const QString x = ShowBytes(a);
    const QString y = ShowBytes(b);
    if (x.size() != y.size()) return false;
    for (qsizetype i = 0; i < x.size(); ++i)
        if (x[i] != y[i] && x[i].toUpper() != y[i].toUpper()) return false;
    return true;
}

// The entry of folder dir that the name finds: the name itself when it exists, else an entry
// that differs from it only in letter case (the first in byte order); empty when none does.
QByteArray findEntry(const QByteArray& dir, const QByteArray& name, bool utf8Only) {
    const QByteArray folder = dir.isEmpty() ? QByteArray(".") : dir;
    struct stat st;
    // lstat, not stat, so an entry that is a symbolic link counts as existing even when its target
    // is missing.
    if (::lstat((folder + '/' + name).constData(), &st) == 0) return name;
    DIR* d = ::opendir(folder.constData());
    if (!d) return {};
    QByteArray best;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray entry(e->d_name);
        if (entry == "." || entry == "..") continue;
        if (utf8Only && !IsUtf8(entry)) continue;
        // Several case variants, e.g. "Data" and "DATA", give the smaller in byte order, "DATA".
        if (sameNameIgnoringCase(name, entry) && (best.isEmpty() || entry < best)) best = entry;
    }
    ::closedir(d);
    return best;
}

// base followed by the names of rest, found as Windows finds them. base is a native folder
// without a trailing separator ("" for the root, or for the current folder when relative).
// lookIn is where base lies on disk. clamp: ".." never climbs above base.
QByteArray resolveBelow(const QByteArray& base, const QByteArray& lookIn, const QByteArray& rest, bool clamp,
                        bool utf8Only) {
    QByteArrayList names;
    for (const QByteArray& name : rest.split('/')) {
        if (name.isEmpty() || name == ".") continue;
        if (name == "..") {
            // A ".." cancels the previous real name; with nothing to cancel it is dropped when
            // clamped and kept otherwise, so "A/../../B" gives [B] clamped and [.., B] unclamped.
            if (!names.isEmpty() && names.last() != "..")
                names.removeLast();
            else if (!clamp)
                names.append(name);
            continue;
        }
        names.append(name);
    }
    QByteArray dir = lookIn;
    bool looking = true;
    for (QByteArray& name : names) {
        // ".." is not looked up but still extends dir; a name with a NUL byte cannot reach lstat,
        // so it stays as written.
        if (looking && name != ".." && !name.contains('\0')) {
            const QByteArray found = findEntry(dir, name, utf8Only);
            if (found.isEmpty())
                looking = false;  // nothing below a name that does not exist
            else
                name = found;
        }
        dir = dir.isEmpty() ? name : dir + '/' + name;
    }
    QByteArray out = names.join('/');
    if (!out.isEmpty() && rest.endsWith('/')) out += '/';
    // A relative path keeps no leading separator; a drive with no folder has base "" and yields
    // "/" followed by out, and an empty out gives the base followed by "/".
    return base.isEmpty() && !clamp ? out : base + '/' + out;
}

QByteArray folderBytes(const QString& folder) {
    QByteArray f = foldSeparators(QFile::encodeName(folder));
    while (f.endsWith('/')) f.chop(1);
    return f;
}

QByteArray nativePath(const QByteArray& windowsPath, const QMap<QChar, QString>& drives, const QString& currentFolder,
                      bool utf8Only) {
    const QByteArray path = foldSeparators(windowsPath);
    if (IsDrivePath(path)) {
        const QChar letter = QChar(path[0]).toUpper();
        QString folder;
        // The last key whose upper case matches wins; with both 'C' and 'c' given, 'c' comes later
        // in map order.
        for (auto it = drives.cbegin(); it != drives.cend(); ++it)
            if (it.key().toUpper() == letter) folder = it.value();
        const QByteArray base = folderBytes(folder);
        // Example: with C mapped to /srv/c, "C:\tivora\x.cfg" looks up tivora and x.cfg in /srv/c,
        // giving /srv/c/TIVORA/x.cfg when only TIVORA exists there and no x.cfg in any case.
        return resolveBelow(base, base.isEmpty() ? QByteArray("/") : base, path.mid(2), true, utf8Only);
    }
    if (path.startsWith('/')) {
        const QByteArray base = folderBytes(CurrentDriveFolder(drives, currentFolder));
        return resolveBelow(base, base.isEmpty() ? QByteArray("/") : base, path, true, utf8Only);
    }
    // Relative paths are looked up in the current folder but returned relative and unclamped, so
    // leading ".." names survive.
    return resolveBelow({}, QFile::encodeName(absoluteClean(currentFolder)), path, false, utf8Only);
}

}  // namespace

bool IsDrivePath(const QByteArray& windowsPath) {
    if (windowsPath.size() < 2 || windowsPath[1] != ':') return false;
    const char c = windowsPath[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

QString CurrentDriveFolder(const QMap<QChar, QString>& drives, const QString& currentFolder) {
    const QString current = absoluteClean(currentFolder);
    QString best;
    for (const QString& folder : drives) {
        if (folder.isEmpty()) continue;
        const QString f = absoluteClean(folder);
        // The slash in the prefix test keeps /srv/c from holding /srv/cd; for /srv/c/x with drives
        // /srv and /srv/c, /srv/c wins as the longer.
        const bool holds = f == QLatin1String("/") || current == f || current.startsWith(f + QLatin1Char('/'));
        if (holds && f.size() > best.size()) best = f;
    }
    return best.isEmpty() ? QStringLiteral("/") : best;
}

QByteArray NativePathBytes(const QByteArray& windowsPath, const QMap<QChar, QString>& drives,
                           const QString& currentFolder) {
    return nativePath(windowsPath, drives, currentFolder, false);
}

QByteArray NativePathBytes(const QByteArray& windowsPath) {
    return NativePathBytes(windowsPath, Settings::Current().Drives(), QDir::currentPath());
}

QString NativePath(const QString& windowsPath, const QMap<QChar, QString>& drives, const QString& currentFolder) {
    return QFile::decodeName(nativePath(QFile::encodeName(windowsPath), drives, currentFolder, true));
}

QString NativePath(const QString& windowsPath) {
    return NativePath(windowsPath, Settings::Current().Drives(), QDir::currentPath());
}
