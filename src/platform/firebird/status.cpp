/*
 * Turns a failed status into the server's text and into the EDatabaseError that the Status wrapper
 * throws.
 */
#include "platform/firebird/status.h"

#include <QByteArray>

#include "platform/ansitext.h"

namespace fb {

QString Status::Text() const {
    QByteArray buffer(16384, '\0');
    unsigned n = client_.util->formatStatus(buffer.data(), unsigned(buffer.size()), const_cast<Status*>(this));
    // formatStatus reports a length that may exceed the buffer, so at most 16384 bytes are kept;
    // the NUL search then drops any terminator and whatever follows it.
    buffer.truncate(int(qMin<unsigned>(n, unsigned(buffer.size()))));
    if (int nul = buffer.indexOf('\0'); nul >= 0) buffer.truncate(nul);
    if (buffer.endsWith('\n')) buffer.chop(1);
    // The server quotes database text as stored: its bytes are kept for the log.
    return TextOfBytes(buffer);
}

EDatabaseError Status::Error() const {
    const intptr_t* v = getErrors();
    int code = 0;
    if (v && v[0] == isc_arg_gds) code = int(v[1]);
    QString state;
    if (client_.sqlState && v) {
        char buf[8] = {};
        client_.sqlState(buf, v);
        // At most five characters are read from the zeroed eight-byte buffer.
        state = QString::fromLatin1(buf, int(qstrnlen(buf, 5)));
    }
    return EDatabaseError(QStringLiteral("SQL Server Error: ") + Text(), code, state);
}

}  // namespace fb
