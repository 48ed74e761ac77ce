#include "forms/servidores.h"

#include <QFile>

#include <cstring>

QStringList LeerServidores(const QByteArray& fileBytes) {
    constexpr qsizetype kBuffer = 256;  // 255 bytes of a line and its NUL
    char line[kBuffer] = {};
    qsizetype stored = 0;
    QStringList entries;

    const qsizetype length = fileBytes.size();
    for (qsizetype i = 0; i < length; ++i) {
        const char byte = fileBytes[i];
        if (byte == '\r' || byte == '\n') {
            entries.append(QString::fromLocal8Bit(line, qsizetype(std::strlen(line))));
            stored = 0;
            line[0] = '\0';
            if (byte == '\r') ++i;  // the byte after a CR belongs to the line end, whatever it is
            continue;
        }
        // Beyond 255 bytes the rest of the line is dropped.
        if (stored < kBuffer - 1) {
            line[stored++] = byte;
            line[stored] = '\0';
        }
    }
    return entries;
}

QStringList LeerArchivoServidores(const QString& nativePath) {
    QFile file(nativePath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return {};
    return LeerServidores(bytes);
}
