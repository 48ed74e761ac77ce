#pragma once
// The server-list file SERVIDORES.cfg: one catalogue database location per line, 8-bit text
// in the locale's encoding, every line (the last included) ended by CR LF or LF.

#include <QByteArray>
#include <QString>
#include <QStringList>

// The entries of the file's bytes, read one byte at a time through a 256-byte line buffer: a
// CR or LF ends the line (the byte after a CR is taken without being looked at), a NUL ends
// the line's text, a line keeps at most its first 255 bytes, and a last line without a line
// end is dropped.
QStringList LeerServidores(const QByteArray& fileBytes);

// The entries of the file at nativePath; a missing or unreadable file gives none.
QStringList LeerArchivoServidores(const QString& nativePath);
