#pragma once
// Windows paths, as the system names its files ("\ERRORES.TXT", "C:\TIVORA\SERVIDORES.cfg"),
// turned into native paths. A backslash, like a slash, separates; "X:" names a drive, which
// is the folder given for it in the settings ([Drives], key X) or "/" when none is given; a
// path that begins with a separator lies on the current drive: the drive whose folder holds
// the current folder (the longest such folder), else "/". Other paths stay relative.

#include <QChar>
#include <QMap>
#include <QString>

// With the drives of the settings and the process's current folder.
QString NativePath(const QString& windowsPath);
// With the drives (by letter, any case) and current folder given.
QString NativePath(const QString& windowsPath, const QMap<QChar, QString>& drives, const QString& currentFolder);

// The folder of the current drive: the longest drive folder that holds currentFolder, else "/".
QString CurrentDriveFolder(const QMap<QChar, QString>& drives, const QString& currentFolder);

// Whether nativePath lies inside folder (below it, not the folder itself). Both are made
// absolute and normalised lexically ("." and ".." resolved, repeated separators folded);
// nothing on disk is looked at, so a link is never followed.
bool IsInsideFolder(const QString& nativePath, const QString& folder);
