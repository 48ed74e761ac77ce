#pragma once
// A data source: the link between a dataset and the controls that show it. It repeats the
// dataset's signals, so that a control follows whatever dataset it is given.

#include <QObject>
#include <QPointer>

#include "platform/dataset/clientdataset.h"

class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* owner, const QString& name = {});
    void SetDataSet(TCustomClientDataSet* ds);
    TCustomClientDataSet* DataSet() const { return dataset_; }

signals:
    void DataSetChanged();  // another dataset was given
    void DataChanged();
    void RowChanged(int row);
    void RowInserted(int row);
    void RowRemoved(int row);
    void RecordMoved();
    void StateChanged();

private:
    QPointer<TCustomClientDataSet> dataset_;
};
