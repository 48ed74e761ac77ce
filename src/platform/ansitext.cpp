#include "platform/ansitext.h"

#include <QHash>
#include <QStringDecoder>

#include "platform/windows/settings.h"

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

// The length of the valid UTF-8 sequence that begins at p (n bytes left); 0 when none does.
int utf8Length(const uchar* p, qsizetype n) {
    const uchar b = p[0];
    if (b < 0x80) return 1;
    int need = 0;
    uchar lo = 0x80, hi = 0xBF;  // the bounds of the second byte
    if (b >= 0xC2 && b <= 0xDF) need = 1;
    else if (b == 0xE0) need = 2, lo = 0xA0;
    else if (b == 0xED) need = 2, hi = 0x9F;  // no surrogates
    else if (b >= 0xE1 && b <= 0xEF) need = 2;
    else if (b == 0xF0) need = 3, lo = 0x90;
    else if (b == 0xF4) need = 3, hi = 0x8F;
    else if (b >= 0xF1 && b <= 0xF3) need = 3;
    else return 0;
    if (n < need + 1 || p[1] < lo || p[1] > hi) return 0;
    for (int i = 2; i <= need; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    return need + 1;
}

bool isKept(QChar c) { return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF; }

// Whether text[i] is a kept byte's mark: one that stands alone, since after a high surrogate
// it would be half of a real character.
bool isKeptAt(const QString& text, qsizetype i) {
    return isKept(text[i]) && !(i > 0 && text[i - 1].isHighSurrogate());
}

}  // namespace

bool IsAscii(const QByteArray& bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool IsKnownCodePage(const QString& codePage) { return decoderFor(codePage) != nullptr; }

bool IsUtf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const int len = utf8Length(p + i, n - i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

QString ShowBytes(const QByteArray& bytes, const QString& codePage) {
    if (IsAscii(bytes)) return QString::fromLatin1(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    QStringDecoder* page = decoderFor(codePage);
    if (!page) page = decoderFor(QStringLiteral("windows-1252"));
    return page->decode(bytes);
}

QString ShowBytes(const QByteArray& bytes) {
    if (IsAscii(bytes)) return QString::fromLatin1(bytes);
    return ShowBytes(bytes, Settings::Current().CodePage());
}

namespace {
// UTF-8 as it stands: a byte-order mark is part of the value, never dropped.
QString utf8Run(const char* data, qsizetype size) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return utf8.decode(QByteArrayView(data, size));
}
}  // namespace

QString TextOfBytes(const QByteArray& bytes) {
    if (IsAscii(bytes)) return QString::fromLatin1(bytes);
    QString text;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype runStart = 0, i = 0;
    while (i < n) {
        const int len = utf8Length(p + i, n - i);
        if (len > 0) {
            i += len;
            continue;
        }
        text += utf8Run(bytes.constData() + runStart, i - runStart);
        text += QChar(char16_t(0xDC00 + p[i]));
        runStart = ++i;
    }
    text += utf8Run(bytes.constData() + runStart, n - runStart);
    return text;
}

QByteArray BytesOfText(const QString& text) {
    QByteArray bytes;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isKeptAt(text, i)) continue;
        bytes += QStringView(text).mid(runStart, i - runStart).toUtf8();
        bytes += char(text[i].unicode() - 0xDC00);
        runStart = i + 1;
    }
    bytes += QStringView(text).mid(runStart).toUtf8();
    return bytes;
}

QString ShowText(const QString& text) {
    QString shown;
    for (qsizetype i = 0; i < text.size();) {
        if (!isKeptAt(text, i)) {
            shown += text[i++];
            continue;
        }
        QByteArray run;
        while (i < text.size() && isKept(text[i])) run += char(text[i++].unicode() - 0xDC00);
        shown += ShowBytes(run);
    }
    return shown;
}
