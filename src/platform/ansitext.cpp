#include "platform/ansitext.h"

#include <QHash>
#include <QStringDecoder>

#include "platform/settings.h"

namespace {

// Windows code page numbers as the settings may give them.
QByteArray decoderName(const QString& codePage) {
    const QString name = codePage.trimmed();
    bool number = false;
    const int page = name.toInt(&number);
    if (!number) return name.toLatin1();
    if (page >= 1250 && page <= 1258) return "windows-" + QByteArray::number(page);
    if (page == 28591) return "ISO-8859-1";
    if (page == 28605) return "ISO-8859-15";
    return "IBM" + QByteArray::number(page);
}

// Decoders are costly to make (ICU) and the grid decodes every cell it paints: one per name.
QStringDecoder* decoderFor(const QString& codePage) {
    // Kept for the whole run and never destroyed, so nothing decoding during the program's
    // end finds it gone (and leak checkers see it reachable).
    static auto& made = *new QHash<QString, QStringDecoder*>;
    auto it = made.constFind(codePage);
    if (it != made.cend()) return *it;
    auto* d = new QStringDecoder(decoderName(codePage).constData(), QStringDecoder::Flag::Stateless);
    if (!d->isValid()) {
        delete d;
        d = nullptr;
    }
    made.insert(codePage, d);
    return d;
}

bool isAscii(const QByteArray& bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

bool IsKnownCodePage(const QString& codePage) { return decoderFor(codePage) != nullptr; }

bool IsUtf8(const QByteArray& bytes) {
    if (isAscii(bytes)) return true;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);  // decoding happens when the result is taken
    return !utf8.hasError();
}

QString ShowBytes(const QByteArray& bytes, const QString& codePage) {
    if (isAscii(bytes)) return QString::fromLatin1(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    QStringDecoder* page = decoderFor(codePage);
    if (!page) page = decoderFor(QStringLiteral("windows-1252"));
    return page->decode(bytes);
}

QString ShowBytes(const QByteArray& bytes) {
    if (isAscii(bytes)) return QString::fromLatin1(bytes);
    return ShowBytes(bytes, Settings::Current().CodePage());
}
