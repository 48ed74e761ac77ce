#pragma once
// The statements that write a client dataset's changes into its table, in update mode
// where-all: an UPDATE or DELETE finds its row by the values as read of every non-blob column
// of the table (null by IS NULL), an UPDATE sets the changed columns, an INSERT the set ones.
// Only the columns that come from the table take part; expressions and columns of other
// tables are left out.

#include <QString>
#include <QVector>

#include "platform/dataset/changelog.h"
#include "platform/firebird/dbtypes.h"

struct ApplyStatement {
    QString sql;               // empty: nothing of the table changed
    QVector<QVariant> params;  // for the '?' marks, in order
};

// The table the changes go to: the first column's that comes from a table; empty when none does.
QString UpdateTable(const QList<FieldDesc>& fields);

// Names are quoted, so that any column name is safe, except in dialect 1, which knows no
// quoted names. An UPDATE or DELETE without a column to find its row by would touch every row
// of the table: it raises EDatabaseError instead.
ApplyStatement ApplyStatementFor(const QString& table, const QList<FieldDesc>& fields, const RowChange& change,
                                 unsigned dialect);
