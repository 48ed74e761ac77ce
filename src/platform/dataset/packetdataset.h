#pragma once
// The dataset of changes that a provider hands to OnUpdateError: one record per change (its
// current values; a delete's values as read), positioned at the change that failed.

#include "platform/dataset/clientdataset.h"

class TPacketDataSet : public TCustomClientDataSet {
    Q_OBJECT
public:
    explicit TPacketDataSet(QObject* owner = nullptr) : TCustomClientDataSet(owner) {}
    void Load(const QList<FieldDesc>& fields, const QList<RowChange>& changes);
};
