#pragma once
// The families of column types: the one answer to "do these types behave alike?". A persistent
// field binds only to a column of its own family, sorting compares within a family, and the
// grid aligns numbers to the right.

#include "platform/firebird/dbtypes.h"

enum class TypeFamily { Unknown, Text, Integer, Decimal, Float, Date, Time, DateTime, Blob, Boolean };

constexpr TypeFamily FamilyOf(TFieldType type) {
    switch (type) {
    case ftString: case ftFixedChar: return TypeFamily::Text;
    case ftSmallint: case ftInteger: case ftLargeint: return TypeFamily::Integer;
    case ftFMTBcd: return TypeFamily::Decimal;
    case ftFloat: return TypeFamily::Float;
    case ftDate: return TypeFamily::Date;
    case ftTime: return TypeFamily::Time;
    case ftDateTime: return TypeFamily::DateTime;
    case ftBlob: return TypeFamily::Blob;
    case ftBoolean: return TypeFamily::Boolean;
    case ftUnknown: break;
    }
    return TypeFamily::Unknown;
}

constexpr bool IsTextType(TFieldType type) { return FamilyOf(type) == TypeFamily::Text; }
constexpr bool IsIntegerType(TFieldType type) { return FamilyOf(type) == TypeFamily::Integer; }
constexpr bool IsBlobType(TFieldType type) { return FamilyOf(type) == TypeFamily::Blob; }
// Integers, exact decimals and floating point.
constexpr bool IsNumericType(TFieldType type) {
    const TypeFamily f = FamilyOf(type);
    return f == TypeFamily::Integer || f == TypeFamily::Decimal || f == TypeFamily::Float;
}
