#pragma once
// 8-bit text as the operator sees it. Database text, server-list lines and what the log keeps
// travel as bytes, unchanged; only what is shown is decoded: bytes that are valid UTF-8 as
// UTF-8, any other bytes in the code page of the databases' text. That code page is the
// settings' [Text] CodePage (a name such as windows-1252 or ISO-8859-15, or a Windows code
// page number such as 1252 or 850), by default Windows-1252, the Spanish desktop's.

#include <QByteArray>
#include <QString>

// The bytes as shown, with the code page of the settings.
QString ShowBytes(const QByteArray& bytes);
// The same with a code page given by name or number; one that is not known means Windows-1252.
QString ShowBytes(const QByteArray& bytes, const QString& codePage);
// Whether the bytes are valid UTF-8.
bool IsUtf8(const QByteArray& bytes);
// Whether the bytes are all 7-bit ASCII, shown alike in every code page.
bool IsAscii(const QByteArray& bytes);
// Whether a code page named as in the settings can be used.
bool IsKnownCodePage(const QString& codePage);

// Text that carries 8-bit bytes to where they are written out again (a message that quotes
// database text, on its way to the log): valid UTF-8 is decoded, every other byte is kept as
// a mark of its own (U+DC80 plus the byte, never a character of real text), so that
// BytesOfText gives the bytes back exactly. ShowText shows such a text, the kept bytes
// decoded as ShowBytes decodes them.
QString TextOfBytes(const QByteArray& bytes);
QByteArray BytesOfText(const QString& text);
QString ShowText(const QString& text);
