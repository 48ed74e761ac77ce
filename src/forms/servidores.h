#pragma once
// The server-list file SERVIDORES.cfg: one catalogue database location per line, 8-bit text,
// every line (the last included) ended by CR LF or LF. Entries are bytes, taken unchanged:
// they reach the database location as they are and are only decoded to be shown.

#include <QByteArray>
#include <QByteArrayList>
#include <QChar>
#include <QMap>
#include <QString>

// The entries of the file's bytes, read one byte at a time through a 256-byte line buffer: a
// CR or LF ends the line (the byte after a CR is taken without being looked at), a NUL ends
// the line's text, a line keeps at most its first 255 bytes, and a last line without a line
// end is dropped. No byte-order mark is recognised: its bytes begin the first entry.
QByteArrayList LeerServidores(const QByteArray& fileBytes);

// The entries of the file at nativePath (the path's bytes, as the file system names it). Only
// a regular file is read, and it is opened without blocking, so a pipe or a device under that
// name gives nothing instead of holding up start-up; a missing or unreadable file gives none.
QByteArrayList LeerArchivoServidores(const QByteArray& nativePath);

// The catalogue database of an entry: the entry followed by "/tolvane.fdb". An entry that is a
// Windows drive path (its text before the first ':' is one ASCII letter, as in "c:\dalmero") is
// a folder of this machine and becomes a native path (winpath.h); any other entry ("host:path",
// "host/port:path", a native path) is the database client's and passes unchanged. A host whose
// name is a single letter is reached with its port ("c/3050:path"), as on Windows, where the
// database client also takes "c:" for a drive.
bool EsRutaDeUnidad(const QByteArray& entry);
QByteArray BaseDeDatosDelServidor(const QByteArray& entry);
QByteArray BaseDeDatosDelServidor(const QByteArray& entry, const QMap<QChar, QString>& drives,
                                  const QString& currentFolder);
