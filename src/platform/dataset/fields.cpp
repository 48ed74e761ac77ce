/*
 * Converts between the values a client dataset keeps in its rows and the typed reads and writes of
 * a TField. A read takes the bound column's raw value from the dataset through fieldValue and the
 * field's index_, reads back a spilled blob, coarsens a fine time, and then turns the value into
 * text, an integer or a boolean. A write runs the other way: each setter passes its input to a
 * from* converter that parses, range-checks, rounds or cuts it into the form stored for DataType,
 * and only then calls store, which writes it through setFieldValue. The parsing helpers at the top
 * read integers, booleans, floats, exact decimals and dates as users type them, and raise
 * EConvertError on anything else.
 */
#include "platform/dataset/fields.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <limits>

#include "platform/ansitext.h"
#include "platform/firebird/blobspill.h"
#include "platform/dataset/clientdataset.h"
#include "platform/regional.h"

namespace {

// Uses the C %g format, so the range message for a smallint reads -32768 to 32767 with no
// decimals.
QString FormatG(double v) { return QString::asprintf("%g", v); }

// True when the locale's 8-bit encoding is UTF-8, so that a cut must not split a character.
bool LocalIsUtf8() {
    // Computed on first use and kept for the rest of the process.
    static const bool utf8 = QString(QChar(0xF1)).toLocal8Bit() == QByteArray("\xC3\xB1");
    return utf8;
}

// Drops a trailing, incomplete UTF-8 sequence left by a cut.
void TrimPartialUtf8(QByteArray& b) {
    int i = int(b.size()) - 1;
    int cont = 0;
    // Steps back over at most three continuation bytes (10xxxxxx), the most that can follow a lead
    // byte.
    while (i >= 0 && (uchar(b[i]) & 0xC0) == 0x80 && cont < 3) {
        --i;
        ++cont;
    }
    // Only continuation bytes are left, or the array is empty, so there is no lead byte to judge
    // and the bytes are kept.
    if (i < 0) return;
    const uchar lead = uchar(b[i]);
    // The count of bytes the lead announces: 4 from F0, 3 from E0, 2 from C0; an ASCII byte needs
    // 1.
    int need = 1;
    if (lead >= 0xF0) need = 4;
    else if (lead >= 0xE0) need = 3;
    else if (lead >= 0xC0) need = 2;
    // A cut that ends in a three-byte lead and one continuation gives cont 1 and need 3, and 2 <
    // 3, so both bytes are dropped. A complete ending gives cont + 1 == need and nothing is cut.
    if (need > 1 && cont + 1 < need) b.truncate(i);
}

// The message quotes the text as given, before trimming.
[[noreturn]] void RaiseInvalid(const char* format, const QString& text) {
    throw EConvertError(QString::fromLatin1(format).arg(text));
}

qint64 ParseInteger(const QString& s) {
    bool ok = false;
    // Blanks around the text are allowed; an empty text, a fraction or a value outside qint64
    // leaves ok false.
    const qint64 v = s.trimmed().toLongLong(&ok);
    if (!ok) RaiseInvalid("'%1' is not a valid integer value", s);
    return v;
}

// A boolean written as text: true, false or their first letters, "S" (sí), "Y", "N", "1" or
// "0", in any letter case and with blanks around; anything else is refused.
bool ParseBoolean(const QString& s) {
    const QString t = s.trimmed().toUpper();
    if (t == QLatin1String("TRUE") || t == QLatin1String("T") || t == QLatin1String("S") || t == QLatin1String("Y") ||
        t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("FALSE") || t == QLatin1String("F") || t == QLatin1String("N") || t == QLatin1String("0"))
        return false;
    RaiseInvalid("'%1' is not a valid boolean value", s);
}

double ParseFloat(const QString& s) {
    bool ok = false;
    const QString t = s.trimmed();
    // The locale's own format is tried first; the C locale is used only when that fails.
    double v = QLocale().toDouble(t, &ok);
    if (!ok) v = QLocale::c().toDouble(t, &ok);
    if (!ok) RaiseInvalid("'%1' is not a valid floating point value", s);
    return v;
}

// An exact decimal text with `scale` decimals, "." as separator. Accepts the locale's separator.
QString ParseDecimal(const QString& s, int scale) {
    QString t = s.trimmed();
    const QChar localPoint = QLocale().decimalPoint().at(0);
    if (localPoint != QLatin1Char('.')) t.replace(localPoint, QLatin1Char('.'));
    // Only the locale's decimal separator is replaced, so group separators such as "1,000" in a
    // dot locale fail this pattern.
    static const QRegularExpression re(QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?$"));
    const auto m = re.match(t);
    // A sign alone or a lone separator is refused, while "-.5" passes with an empty integer part.
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()))
        RaiseInvalid("'%1' is not a valid BCD value", s);
    QString intPart = m.captured(2);
    QString frac = m.captured(3);
    // With scale 2, "12.5" keeps frac "5" and becomes "12.50"; "3.14159" has more decimals than
    // the scale and takes this branch.
    if (scale > 0 && frac.size() > scale) {
        // More decimals than the column keeps: round through double when that is exact enough.
        const double v = t.toDouble();
        if (intPart.size() + scale <= 15) return QString::number(v, 'f', scale);
        // Beyond 15 digits the extra decimals are dropped without rounding.
        frac.truncate(scale);
    }
    if (intPart.isEmpty()) intPart = QStringLiteral("0");
    // With scale 2, ".5" becomes "0.50". A leading "+" is dropped and "-" is kept.
    QString out = m.captured(1) == QLatin1String("-") ? QStringLiteral("-") : QString();
    out += intPart;
    // With a scale of 0 or less, no separator or decimals are written, so "12.7" gives "12".
    if (scale > 0) out += QLatin1Char('.') + frac.leftJustified(scale, QLatin1Char('0'));
    return out;
}

QDateTime ParseDateTime(const QString& s, TFieldType type) {
    const QString t = s.trimmed();
    const QLocale loc;
    // Tries the fixed HH:mm:ss form first, then the regional long time, the locale's short time
    // and ISO, and keeps the first that parses.
    auto readTime = [&](const QString& text) {
        QTime tm = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
        if (!tm.isValid()) tm = loc.toTime(text, LongTimeFormat());
        if (!tm.isValid()) tm = loc.toTime(text, QLocale::ShortFormat);
        if (!tm.isValid()) tm = QTime::fromString(text, Qt::ISODate);
        return tm;
    };
    switch (type) {
    case ftDate: {
        // A date is read only through ReadShortDate, the regional short format.
        const QDate d = ReadShortDate(t);
        if (!d.isValid()) RaiseInvalid("'%1' is not a valid date", s);
        return QDateTime(d, QTime(0, 0));
    }
    case ftTime: {
        const QTime tm = readTime(t);
        if (!tm.isValid()) RaiseInvalid("'%1' is not a valid time", s);
        // A time is placed on the fixed date that SetValue also uses for a QTime, so both paths
        // store the same value.
        return QDateTime(QDate(1899, 12, 30), tm);
    }
    default: {
        // The date as shown, then the time after the first blank that leaves a date before it.
        QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
        // Each blank is tried in turn, so a short date that itself contains blanks still finds its
        // time after a later blank. The loop ends at the first valid date and time, or when no
        // blank is left.
        for (qsizetype blank = t.indexOf(u' '); !dt.isValid() && blank > 0; blank = t.indexOf(u' ', blank + 1)) {
            const QDate d = ReadShortDate(t.left(blank));
            const QTime tm = d.isValid() ? readTime(t.mid(blank + 1).trimmed()) : QTime();
            if (tm.isValid()) dt = QDateTime(d, tm);
        }
        // Text that holds only a date reads as midnight.
        if (!dt.isValid()) {
            const QDate d = ReadShortDate(t);
            if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
        }
        if (!dt.isValid()) RaiseInvalid("'%1' is not a valid date and time", s);
        return dt;
    }
    }
}

}  // namespace

TField::TField(QObject* owner, const QString& fieldName, TFieldType type, int size, const QString& name)
    : QObject(owner), FieldName(fieldName), DataType(type), Size(size) {
    setObjectName(name);
}

// A field deleted while still bound is taken out of its dataset through removeField.
TField::~TField() {
    if (dataset_) dataset_->removeField(this);
}

void TField::SetDataSet(TCustomClientDataSet* ds) {
    if (ds == dataset_) return;
    // Refused when the new or the old dataset is open, and then nothing changes.
    if ((ds && ds->Active()) || (dataset_ && dataset_->Active()))
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    // The old dataset lets go of the field before the new one receives it.
    if (dataset_) dataset_->removeField(this);
    dataset_ = nullptr;
    if (ds) ds->addPersistent(this);
}

QString TField::TypeName(TFieldType type) {
    switch (type) {
    case ftString: return QStringLiteral("String");
    case ftFixedChar: return QStringLiteral("FixedChar");
    case ftSmallint: return QStringLiteral("Smallint");
    case ftInteger: return QStringLiteral("Integer");
    case ftLargeint: return QStringLiteral("Largeint");
    case ftFMTBcd: return QStringLiteral("FMTBcd");
    case ftFloat: return QStringLiteral("Float");
    case ftDate: return QStringLiteral("Date");
    case ftTime: return QStringLiteral("Time");
    case ftDateTime: return QStringLiteral("DateTime");
    case ftBlob: return QStringLiteral("Blob");
    case ftBoolean: return QStringLiteral("Boolean");
    // ftUnknown falls through to the "Unknown" below.
    case ftUnknown: break;
    }
    return QStringLiteral("Unknown");
}

TField* TField::CreateDefault(QObject* owner, const FieldDesc& desc) {
    TField* f = nullptr;
    switch (desc.kind) {
    // A column of unknown kind becomes a string field.
    case ftUnknown:
    case ftString: f = new TStringField(owner, desc.name, desc.size); break;
    case ftFixedChar:
        f = new TStringField(owner, desc.name, desc.size);
        // Fixed text uses TStringField and differs from it only by DataType.
        f->DataType = ftFixedChar;
        break;
    case ftSmallint: f = new TSmallintField(owner, desc.name); break;
    case ftInteger: f = new TIntegerField(owner, desc.name); break;
    case ftLargeint: f = new TLargeintField(owner, desc.name); break;
    case ftFMTBcd: f = new TFMTBCDField(owner, desc.name, desc.precision, desc.scale); break;
    case ftFloat: f = new TFloatField(owner, desc.name); break;
    case ftDate: f = new TDateField(owner, desc.name); break;
    case ftTime: f = new TTimeField(owner, desc.name); break;
    case ftDateTime: f = new TDateTimeField(owner, desc.name); break;
    case ftBlob: f = new TBlobField(owner, desc.name, desc.size); break;
    case ftBoolean: f = new TBooleanField(owner, desc.name); break;
    }
    // Copied from the column description, so posting a null into such a column fails.
    f->Required = desc.required;
    return f;
}

// ---------------------------------------------------------------- reading

QVariant TField::Value() const {
    // Reads null when the field is not bound. Otherwise a spilled blob is read back first, and a
    // fine time is then coarsened.
    if (!dataset_ || index_ < 0) return {};
    return Coarse(InMemory(dataset_->fieldValue(index_)));
}

// Without reading a blob kept in the dataset's temporary file.
bool TField::IsNull() const { return !dataset_ || index_ < 0 || !dataset_->fieldValue(index_).isValid(); }

QByteArray TField::AsBytes() const {
    const QVariant v = Value();
    if (!v.isValid()) return {};
    // Text and blob bytes come back exactly as stored; any other kind gives its displayed text in
    // the local 8-bit encoding.
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
    return TextOf(v).toLocal8Bit();
}

QString TField::AsString() const { return TextOf(Value()); }

QString TField::TextOf(const QVariant& v) const {
    if (!v.isValid()) return {};
    // A spilled blob and a fine time are first brought to their plain form, then shown as such a
    // plain value would be.
    if (IsSpilled(v)) return TextOf(InMemory(v));
    if (IsFine(v)) return TextOf(Coarse(v));
    switch (v.typeId()) {
    case QMetaType::QByteArray: return ShowBytes(v.toByteArray());
    case QMetaType::QString: {
        // Exact decimals are kept with "." and shown with the locale's separator.
        QString s = v.toString();
        const QString point = QLocale().decimalPoint();
        // In a comma locale, "12.50" shows as "12,50".
        if (DataType == ftFMTBcd && point != QLatin1String(".")) s.replace(QLatin1Char('.'), point);
        return s;
    }
    // Shows up to 15 significant digits in the locale's format.
    case QMetaType::Double: return QLocale().toString(v.toDouble(), 'g', 15);
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate: return ShortDateText(v.toDate());
    case QMetaType::QTime: return LongTimeText(v.toTime());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        QString s = ShortDateText(dt.date());
        // Midnight is left out, so a date-time at 00:00 shows only its date.
        if (dt.time() != QTime(0, 0)) s += QLatin1Char(' ') + LongTimeText(dt.time());
        return s;
    }
    default: return v.toString();
    }
}

QString TField::DisplayText() const { return DisplayTextOf(Value()); }

QString TField::DisplayTextOf(const QVariant& v) const {
    // Shows "(BLOB)" for a blob with content; a null or zero-length blob shows "(blob)".
    if (IsBlob()) return v.isValid() && BlobLength(v) > 0 ? QStringLiteral("(BLOB)") : QStringLiteral("(blob)");
    return TextOf(v);
}

qint64 TField::AsInteger() const {
    const QVariant v = Value();
    if (!v.isValid()) return 0;
    switch (v.typeId()) {
    case QMetaType::LongLong: return v.toLongLong();
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    // Rounds to the nearest integer with halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
    case QMetaType::Double: return qint64(std::llround(v.toDouble()));
    // For example, "12.99" reads as 12.
    case QMetaType::QString: return qint64(v.toString().toDouble());  // decimals: truncated
    // Text bytes must hold a whole integer, so "12.5" or letters raise EConvertError.
    case QMetaType::QByteArray: return ParseInteger(QString::fromLocal8Bit(v.toByteArray()));
    default: {
        bool ok = false;
        const qint64 r = v.toLongLong(&ok);
        if (!ok) throw EDatabaseError(QStringLiteral("Cannot access field '%1' as type Integer").arg(FieldName));
        return r;
    }
    }
}

bool TField::AsBoolean() const {
    const QVariant v = Value();
    if (!v.isValid()) return false;
    // Text bytes are read with the strict boolean rules, so "maybe" raises; other kinds follow
    // QVariant::toBool.
    if (v.typeId() == QMetaType::QByteArray) return ParseBoolean(QString::fromLocal8Bit(v.toByteArray()));
    return v.toBool();
}

// ---------------------------------------------------------------- writing

QByteArray TField::cutText(const QByteArray& bytes, bool fromLocalText) const {
    // A Size of 0 or less means no limit. The cut counts bytes, not characters.
    if (Size <= 0 || bytes.size() <= Size) return bytes;
    QByteArray cut = bytes.left(Size);
    // Only bytes that came from a QString are trimmed; raw bytes are cut as they are. For example,
    // a Size of 5 with a two-byte character in bytes 5 and 6 keeps 4 bytes.
    if (fromLocalText && LocalIsUtf8()) TrimPartialUtf8(cut);
    return cut;
}

QVariant TField::fromInteger(qint64 v) const {
    switch (DataType) {
    case ftSmallint:
    case ftInteger: {
        const qint64 lo = DataType == ftSmallint ? -32768 : std::numeric_limits<qint32>::min();
        const qint64 hi = DataType == ftSmallint ? 32767 : std::numeric_limits<qint32>::max();
        // For example, 40000 given to a smallint raises "... The allowed range is -32768 to
        // 32767", and nothing is stored.
        if (v < lo || v > hi)
            throw EDatabaseError(QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                                     .arg(FormatG(double(v)), FieldName, FormatG(double(lo)), FormatG(double(hi))));
        return qlonglong(v);
    }
    case ftLargeint: return qlonglong(v);
    // With Scale 2, the integer 7 is stored as "7.00".
    case ftFMTBcd: return ParseDecimal(QString::number(v), Scale);
    case ftFloat: return double(v);
    case ftBoolean: return v != 0;
    case ftString:
    // Digits are ASCII, so no character can be split and no UTF-8 trim is needed.
    case ftFixedChar: return cutText(QByteArray::number(v), false);
    case ftBlob: return QByteArray::number(v);
    default: throw EDatabaseError(QStringLiteral("Cannot access field '%1' as type Integer").arg(FieldName));
    }
}

QVariant TField::fromFloat(double v) const {
    switch (DataType) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
        // Infinity and NaN are refused. A finite value rounds to the nearest integer, 3.5 giving
        // 4, and then faces the range check in fromInteger.
        if (!std::isfinite(v)) RaiseInvalid("'%1' is not a valid integer value", FormatG(v));
        return fromInteger(qint64(std::llround(v)));
    // The value is formatted with exactly Scale decimals first, so ParseDecimal gets no extra
    // decimals to round.
    case ftFMTBcd: return ParseDecimal(QString::number(v, 'f', qMax(Scale, 0)), Scale);
    case ftFloat: return v;
    case ftString:
    // Written in the locale's format with up to 15 significant digits, then cut to Size bytes.
    case ftFixedChar: return cutText(QLocale().toString(v, 'g', 15).toLocal8Bit(), true);
    // Date, time, boolean and blob fields refuse a float.
    default: throw EDatabaseError(QStringLiteral("Cannot access field '%1' as type Float").arg(FieldName));
    }
}

QVariant TField::fromDateTime(const QDateTime& v) const {
    switch (DataType) {
    // A date field keeps only the day, and a time field only the time of day.
    case ftDate: return v.date();
    case ftTime: return v.time();
    case ftDateTime: return v;
    case ftString:
    // A text field stores the shown form: the date, plus the time unless it is midnight.
    case ftFixedChar: return cutText(TextOf(v).toLocal8Bit(), true);
    default: throw EDatabaseError(QStringLiteral("Cannot access field '%1' as type DateTime").arg(FieldName));
    }
}

QVariant TField::fromString(const QString& s) const {
    switch (DataType) {
    case ftString:
    case ftFixedChar: return cutText(s.toLocal8Bit(), true);
    // Blob text is stored uncut, whatever Size holds.
    case ftBlob: return s.toLocal8Bit();
    case ftSmallint:
    case ftInteger:
    // The text is parsed as a qint64 first, then range-checked for the field's kind.
    case ftLargeint: return fromInteger(ParseInteger(s));
    case ftFMTBcd: return ParseDecimal(s, Scale);
    case ftFloat: return ParseFloat(s);
    case ftDate:
    case ftTime:
    // The text is parsed by the rules of the field's kind, then narrowed by fromDateTime.
    case ftDateTime: return fromDateTime(ParseDateTime(s, DataType));
    case ftBoolean: return ParseBoolean(s);
    case ftUnknown: break;
    }
    throw EDatabaseError(QStringLiteral("Cannot access field '%1' as type String").arg(FieldName));
}

QVariant TField::fromBytes(const QByteArray& b) const {
    switch (DataType) {
    case ftString:
    case ftFixedChar: return cutText(b, false);
    case ftBlob: return b;
    // Other kinds decode the bytes from the local 8-bit encoding and parse them as text.
    default: return fromString(QString::fromLocal8Bit(b));
    }
}

void TField::store(const QVariant& v) {
    if (!dataset_) throw EDatabaseError(QStringLiteral("Field '%1' has no dataset").arg(FieldName));
    if (index_ < 0) throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    // By this point the conversion has already run, so a refused value never reaches the dataset.
    dataset_->setFieldValue(index_, v);
}

// Each setter converts (and checks) first and writes only a value that passed.
void TField::SetAsBytes(const QByteArray& b) { store(fromBytes(b)); }
void TField::SetAsString(const QString& s) { store(fromString(s)); }
void TField::SetAsInteger(qint64 v) { store(fromInteger(v)); }
void TField::SetAsFloat(double v) { store(fromFloat(v)); }
void TField::SetAsBoolean(bool v) {
    // A boolean field stores the bool and integer kinds store 1 or 0. Any other kind gets the text
    // "True" or "False" through fromString, which a date or decimal field refuses.
    store(DataType == ftBoolean ? QVariant(v) : IsIntegerType(DataType) ? fromInteger(v ? 1 : 0) : fromString(v ? QStringLiteral("True") : QStringLiteral("False")));
}
void TField::SetAsDateTime(const QDateTime& v) { store(fromDateTime(v)); }
// An invalid QVariant is how the dataset keeps a null.
void TField::Clear() { store(QVariant()); }

void TField::SetValue(const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        // A null text or byte array from an editor is a value only for text: keep "" as "".
        if (!v.isValid() || (v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QByteArray)) {
            Clear();
            return;
        }
    }
    // A fine time is coarsened first, then set as that value.
    if (IsFine(v)) return SetValue(Coarse(v));
    switch (v.typeId()) {
    case QMetaType::QByteArray: SetAsBytes(v.toByteArray()); break;
    case QMetaType::QString: SetAsString(v.toString()); break;
    case QMetaType::Bool: SetAsBoolean(v.toBool()); break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort: SetAsInteger(v.toLongLong()); break;
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        // A value above the qint64 maximum goes through SetAsFloat as a double; anything smaller
        // stays an exact integer.
        if (u > qulonglong(std::numeric_limits<qint64>::max())) SetAsFloat(double(u));
        else SetAsInteger(qint64(u));
        break;
    }
    case QMetaType::Double:
    case QMetaType::Float: SetAsFloat(v.toDouble()); break;
    // A QDate is set at midnight, so a date field keeps it as it was given.
    case QMetaType::QDate: SetAsDateTime(QDateTime(v.toDate(), QTime(0, 0))); break;
    // A QTime is placed on the same fixed date that ParseDateTime uses for ftTime.
    case QMetaType::QTime: SetAsDateTime(QDateTime(QDate(1899, 12, 30), v.toTime())); break;
    case QMetaType::QDateTime: SetAsDateTime(v.toDateTime()); break;
    // Any other type is set through its QVariant text.
    default: SetAsString(v.toString()); break;
    }
}
