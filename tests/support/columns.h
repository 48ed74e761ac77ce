#pragma once
// Column descriptions for datasets built in memory.

#include "platform/firebird/dbtypes.h"

namespace testcols {

// A column of `kind`; a decimal one gets two decimal places.
inline FieldDesc Col(const char* name, TFieldType kind, int size = 0) {
    FieldDesc d;
    d.name = QString::fromLatin1(name);
    d.kind = kind;
    d.size = size;
    if (kind == ftFMTBcd) {
        d.precision = 15;
        d.scale = 2;
    }
    return d;
}

}  // namespace testcols
