/*
 * Maps Windows paths to native ones by text alone, without looking at the disk: drive paths go
 * below the drive's folder, rooted paths below the current drive's folder, and relative paths only
 * get their separators folded. IsInsideFolder tests whether a path lies strictly below a folder.
 */
#include "platform/winpath.h"

#include "platform/settings.h"

#include <QDir>

namespace {

QString foldSeparators(QString path) {
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString out;
    out.reserve(path.size());
    for (QChar c : path)
        if (c != QLatin1Char('/') || !out.endsWith(QLatin1Char('/'))) out += c;
    return out;
}

QString absoluteClean(const QString& path) {
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path);
}

// The folder followed by a path from its root.
QString onDrive(const QString& folder, const QString& rest) {
    QString base = foldSeparators(folder);
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    QString tail = rest;
    while (tail.startsWith(QLatin1Char('/'))) tail.remove(0, 1);
    // Slashes at the seam are trimmed, so folder "/" and rest "/A" give "/A", not "//A".
    return base + QLatin1Char('/') + tail;
}

// Only ASCII letters qualify; a non-ASCII letter before ':' leaves the path relative.
bool isDriveLetter(QChar c) { return c.isLetter() && c.unicode() < 128; }

}  // namespace

QString CurrentDriveFolder(const QMap<QChar, QString>& drives, const QString& currentFolder) {
    const QString current = absoluteClean(currentFolder);
    QString best;
    for (const QString& folder : drives) {
        if (folder.isEmpty()) continue;
        const QString f = absoluteClean(folder);
        const bool holds = f == QLatin1String("/") || current == f || current.startsWith(f + QLatin1Char('/'));
        if (holds && f.size() > best.size()) best = f;
    }
    return best.isEmpty() ? QStringLiteral("/") : best;
}

QString NativePath(const QString& windowsPath, const QMap<QChar, QString>& drives, const QString& currentFolder) {
    const QString path = foldSeparators(windowsPath);
    if (path.size() >= 2 && path[1] == QLatin1Char(':') && isDriveLetter(path[0])) {
        const QChar letter = path[0].toUpper();
        QString folder;
        for (auto it = drives.cbegin(); it != drives.cend(); ++it)
            if (it.key().toUpper() == letter) folder = it.value();
        // An unmapped drive, or one mapped to an empty folder, lies below "/"; "." and ".." are
        // left as written.
        return onDrive(folder.isEmpty() ? QStringLiteral("/") : folder, path.mid(2));
    }
    if (path.startsWith(QLatin1Char('/'))) return onDrive(CurrentDriveFolder(drives, currentFolder), path);
    return path;
}

QString NativePath(const QString& windowsPath) {
    return NativePath(windowsPath, Settings::Current().Drives(), QDir::currentPath());
}

bool IsInsideFolder(const QString& nativePath, const QString& folder) {
    if (nativePath.isEmpty() || folder.isEmpty()) return false;
    const QString path = absoluteClean(nativePath);
    const QString dir = absoluteClean(folder);
    // The folder itself is not inside it; "/" holds every other absolute path, and the slash keeps
    // /data from holding /database.
    if (path == dir) return false;
    return dir == QLatin1String("/") || path.startsWith(dir + QLatin1Char('/'));
}
