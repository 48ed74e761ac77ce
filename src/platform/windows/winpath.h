#pragma once
// Windows paths, as the system names its files ("\ERRORES.TXT", "C:\TIVORA\SERVIDORES.cfg"),
// turned into native paths. A backslash, like a slash, separates; "X:" names a drive, which
// is the folder given for it in the settings ([Drives], key X) or "/" when none is given; a
// path that begins with a separator lies on the current drive: the drive whose folder holds
// the current folder (the longest such folder), else "/". Other paths stay relative.
//
// Below the drive's folder (or the current folder, for a relative path) names are found as
// Windows finds them, without regard to letter case: "." and ".." are taken lexically and
// never climb above the drive's folder; then each name that exists as written is used as it
// is, else the entry of that folder that differs from it only in letter case (the first in
// byte order when several do), else the name as written, as is every name after it (a new
// file is made with the case the path gives). Names are compared as shown (ansitext.h), so a
// name on disk in the settings' code page matches the same name written in UTF-8.

#include <QByteArray>
#include <QChar>
#include <QMap>
#include <QString>

// Whether the path begins with a drive ("X:", X an ASCII letter).
bool IsDrivePath(const QByteArray& windowsPath);

// With the drives of the settings and the process's current folder.
QString NativePath(const QString& windowsPath);
// With the drives (by letter, any case) and current folder given.
QString NativePath(const QString& windowsPath, const QMap<QChar, QString>& drives, const QString& currentFolder);

// The same on bytes, for paths that must reach the file system unchanged (a file name on disk
// is bytes, and a server-list line is bytes). The text forms above only take entries whose
// names they can hand to Qt unchanged (valid UTF-8).
QByteArray NativePathBytes(const QByteArray& windowsPath);
QByteArray NativePathBytes(const QByteArray& windowsPath, const QMap<QChar, QString>& drives,
                           const QString& currentFolder);

// The folder of the current drive: the longest drive folder that holds currentFolder, else "/".
QString CurrentDriveFolder(const QMap<QChar, QString>& drives, const QString& currentFolder);
