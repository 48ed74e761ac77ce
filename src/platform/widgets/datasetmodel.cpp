/*
 * Presents a client dataset as a Qt table model, reached directly or through a data source that
 * can swap its dataset. attach connects the dataset's signals, which keep rows_ and the views in
 * step. reset recounts the rows and picks the columns, either every field or the names set by
 * SetColumns. Model rows count from 0, while the dataset's RecNo counts from 1.
 */
#include "platform/widgets/datasetmodel.h"

TDataSetModel::TDataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

void TDataSetModel::SetDataSource(TDataSource* source) {
    // Drops every connection from the former source, so its DataSetChanged no longer re-attaches
    // this model.
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source) {
        // source_ is read when the signal fires, so the lambda follows the current source.
        connect(source, &TDataSource::DataSetChanged, this, [this] { attach(source_ ? source_->DataSet() : nullptr); });
        attach(source->DataSet());
    } else {
        attach(nullptr);
    }
}

void TDataSetModel::SetDataSet(TCustomClientDataSet* ds) {
    // A dataset set directly detaches the source, so that source's later DataSetChanged cannot
    // replace it.
    if (source_) {
        disconnect(source_, nullptr, this, nullptr);
        source_ = nullptr;
    }
    attach(ds);
}

void TDataSetModel::attach(TCustomClientDataSet* ds) {
    if (dataset_) disconnect(dataset_, nullptr, this, nullptr);
    dataset_ = ds;
    if (ds) {
        connect(ds, &TCustomClientDataSet::DataChanged, this, &TDataSetModel::reset);
        connect(ds, &TCustomClientDataSet::RowChanged, this, [this](int row) {
            // With no columns, index(row, -1) would be invalid, so nothing is emitted.
            if (!fields_.isEmpty()) emit dataChanged(index(row, 0), index(row, int(fields_.size()) - 1));
        });
        connect(ds, &TCustomClientDataSet::RowInserted, this, [this](int row) {
            // rows_ changes between begin and end, so views see a count that matches the inserted
            // row.
            beginInsertRows({}, row, row);
            ++rows_;
            endInsertRows();
        });
        connect(ds, &TCustomClientDataSet::RowRemoved, this, [this](int row) {
            beginRemoveRows({}, row, row);
            --rows_;
            endRemoveRows();
        });
        connect(ds, &TCustomClientDataSet::RecordMoved, this, [this] { emit CurrentRowChanged(CurrentRow()); });
        connect(ds, &QObject::destroyed, this, &TDataSetModel::reset);
    }
    reset();
}

void TDataSetModel::reset() {
    beginResetModel();
    // An inactive dataset or no dataset gives 0 rows, and resolveColumns leaves no columns.
    rows_ = dataset_ && dataset_->Active() ? dataset_->RecordCount() : 0;
    resolveColumns();
    endResetModel();
}

void TDataSetModel::resolveColumns() {
    fields_.clear();
    if (!dataset_ || !dataset_->Active()) return;
    if (wanted_.isEmpty()) {
        for (TField* f : dataset_->Fields()) fields_.append(f);
    } else {
        // Names that FindField does not resolve are skipped: wanted "A", "X", "B" with no X gives
        // two columns.
        for (const QString& name : std::as_const(wanted_))
            if (TField* f = dataset_->FindField(name)) fields_.append(f);
    }
}

void TDataSetModel::SetColumns(const QStringList& fieldNames) {
    wanted_ = fieldNames;
    reset();
}

QStringList TDataSetModel::Columns() const {
    QStringList names;
    // Null entries are left out, so the list can be shorter than columnCount.
    for (const auto& f : fields_)
        if (f) names << f->FieldName;
    return names;
}

TField* TDataSetModel::FieldAt(int column) const {
    // Out-of-range columns, including -1 from an invalid index, give null; data, flags and setData
    // then refuse.
    return column >= 0 && column < fields_.size() ? fields_[column].data() : nullptr;
}

int TDataSetModel::ColumnOf(const QString& fieldName) const {
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i] && fields_[i]->FieldName.compare(fieldName, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int TDataSetModel::CurrentRow() const {
    // In insert state the dataset reports no current model row.
    if (!dataset_ || !dataset_->Active() || dataset_->State() == dsInsert) return -1;
    // RecNo 1 is row 0.
    return dataset_->RecNo() - 1;
}

void TDataSetModel::SetCurrentRow(int row) {
    if (dataset_ && dataset_->Active()) dataset_->SetRecNo(row + 1);
}

void TDataSetModel::SortBy(const QList<TSortKey>& keys) {
    if (dataset_) dataset_->SortBy(keys);
}

QList<TSortKey> TDataSetModel::SortKeys() const { return dataset_ ? dataset_->SortKeys() : QList<TSortKey>{}; }

void TDataSetModel::sort(int column, Qt::SortOrder order) {
    // Sorts by one key, ascending exactly when Qt asks for ascending order.
    if (TField* f = FieldAt(column)) SortBy({{f->FieldName, order == Qt::AscendingOrder}});
}

int TDataSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TDataSetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(fields_.size()); }

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
    TField* f = FieldAt(index.column());
    if (!f || !dataset_ || index.row() >= rows_) return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    // FieldNo counts from 1, while CellValue takes a 0-based column.
    const QVariant v = dataset_->CellValue(index.row(), f->FieldNo() - 1);
    return role == Qt::DisplayRole ? f->DisplayTextOf(v) : QVariant(f->TextOf(v));
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    // Rows are numbered from 1 in the vertical header.
    if (orientation == Qt::Vertical) return section + 1;
    TField* f = FieldAt(section);
    return f ? QVariant(f->FieldName) : QVariant();
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const {
    TField* f = FieldAt(index.column());
    if (!f) return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Blob fields can be selected but not edited.
    if (!f->IsBlob()) fl |= Qt::ItemIsEditable;
    return fl;
}

bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TField* f = FieldAt(index.column());
    if (role != Qt::EditRole || !f || !dataset_ || index.row() >= rows_) return false;
    try {
        // The record is made current before Edit; any Exception cancels the edit and is reported
        // through EditFailed instead of being thrown.
        dataset_->SetRecNo(index.row() + 1);
        dataset_->Edit();
        f->SetValue(value);
        dataset_->Post();
        return true;
    } catch (const Exception& e) {
        dataset_->Cancel();
        emit EditFailed(e.ClassName(), e.Message());
        return false;
    }
}

bool TDataSetModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || !dataset_ || row < 0 || count <= 0 || row + count > rows_) return false;
    try {
        for (int i = 0; i < count; ++i) {
            // Each pass deletes at the same record number: row 2, count 3 deletes RecNo 3 three
            // times. When one delete fails, the earlier ones stand and false is returned.
            dataset_->SetRecNo(row + 1);
            dataset_->Delete();
        }
        return true;
    } catch (const Exception& e) {
        emit EditFailed(e.ClassName(), e.Message());
        return false;
    }
}
