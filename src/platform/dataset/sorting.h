#pragma once
// Sorting a client dataset's rows in memory.

#include <QString>
#include <vector>

#include "platform/dataset/changelog.h"
#include "platform/firebird/dbtypes.h"

struct TSortKey {
    QString field;
    bool ascending = true;
    bool operator==(const TSortKey&) const = default;
};

struct SortColumn {
    int column;
    TFieldType type;
    bool ascending = true;
};

// The stable order of the visible rows by the given columns: order[i] is the present position
// of the i-th row. Nulls come first; text compares as shown and without regard to case,
// numbers and dates by value. With no columns: the order in which the rows were read.
std::vector<int> SortOrder(const ChangeLog& rows, const std::vector<SortColumn>& columns);
