#pragma once
// The table model of a grid over a client dataset.
//
// Rows are the dataset's rows in their present order; columns are the dataset's fields, or the
// fields named by SetColumns (names not found are left out). The model follows the dataset
// through its signals (open, close, sort, post, delete...). Text is shown decoded from the
// locale's 8-bit encoding.
//
// Editing works on the client dataset in memory only: setData edits and posts the row,
// removeRows deletes rows; nothing ever reaches a database, since nobody applies them.
// setData never lets an exception out into Qt: a refused value (range, conversion, required
// field) leaves the row as it was, makes setData return false and is reported by EditFailed.
//
// Sorting is in memory (TCustomClientDataSet::SortBy): stable, several keys, the current
// record kept.

#include <QAbstractTableModel>
#include <QPointer>

#include "platform/dataset/datasource.h"

class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSetModel(QObject* parent = nullptr);

    void SetDataSet(TCustomClientDataSet* ds);
    void SetDataSource(TDataSource* source);  // follows whatever dataset the source is given
    TCustomClientDataSet* DataSet() const { return dataset_; }

    void SetColumns(const QStringList& fieldNames);  // empty: every field
    QStringList Columns() const;                     // the field names shown, in order
    TField* FieldAt(int column) const;               // nullptr while the dataset is closed
    int ColumnOf(const QString& fieldName) const;    // -1 when not shown

    int CurrentRow() const;  // the dataset's current row, -1 when none
    void SetCurrentRow(int row);

    void SortBy(const QList<TSortKey>& keys);
    QList<TSortKey> SortKeys() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    void CurrentRowChanged(int row);
    void EditFailed(const QString& className, const QString& message);

private:
    void attach(TCustomClientDataSet* ds);
    void reset();
    void resolveColumns();

    QPointer<TCustomClientDataSet> dataset_;
    QPointer<TDataSource> source_;
    QStringList wanted_;
    QList<QPointer<TField>> fields_;
    int rows_ = 0;
};
