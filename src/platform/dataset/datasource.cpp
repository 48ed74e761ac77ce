/*
 * Connects a data source to at most one dataset at a time and re-emits that dataset's signals as
 * its own. Controls connect only to the source, so giving it another dataset moves them along
 * without reconnecting anything.
 */
#include "platform/dataset/datasource.h"

TDataSource::TDataSource(QObject* owner, const QString& name) : QObject(owner) { setObjectName(name); }

void TDataSource::SetDataSet(TCustomClientDataSet* ds) {
    if (ds == dataset_) return;
    // Removes every connection from the old dataset to this source, so its signals stop reaching
    // the controls.
    if (dataset_) disconnect(dataset_, nullptr, this, nullptr);
    dataset_ = ds;
    if (ds) {
        connect(ds, &TCustomClientDataSet::DataChanged, this, &TDataSource::DataChanged);
        connect(ds, &TCustomClientDataSet::RowChanged, this, &TDataSource::RowChanged);
        connect(ds, &TCustomClientDataSet::RowInserted, this, &TDataSource::RowInserted);
        connect(ds, &TCustomClientDataSet::RowRemoved, this, &TDataSource::RowRemoved);
        connect(ds, &TCustomClientDataSet::RecordMoved, this, &TDataSource::RecordMoved);
        connect(ds, &TCustomClientDataSet::StateChanged, this, &TDataSource::StateChanged);
        // Controls are told when the dataset is destroyed, just as they are told of another
        // dataset.
        connect(ds, &QObject::destroyed, this, [this] { emit DataSetChanged(); });
    }
    emit DataSetChanged();
}
