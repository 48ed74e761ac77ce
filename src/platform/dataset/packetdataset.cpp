/*
 * Turns a change list into one row per change: a delete's old values, any other change's new
 * values.
 */
#include "platform/dataset/packetdataset.h"

void TPacketDataSet::Load(const QList<FieldDesc>& fields, const QList<RowChange>& changes) {
    QList<Row> rows;
    rows.reserve(changes.size());
    for (const RowChange& c : changes) rows.append(c.kind == ukDelete ? c.oldValues : c.newValues);
    CreateDataSet(fields, std::move(rows));
}
