/*
 * A data-aware grid: TDBGridEh puts a table view and a footer in a frame and takes its rows from
 * the dataset of a TDataSource, turning the source's signals into model updates and moves of the
 * current cell. TDBGridModel maps each grid column, a field name in columns_, to a dataset column
 * index, keeps in rows_ the row count last announced to Qt, and reads and writes cells through the
 * dataset and its fields. The view's current cell and the dataset's current record follow each
 * other, with syncing_ stopping either direction from echoing back. Title clicks build sort marks
 * passed to the dataset's in-memory SortBy and read back from its sort keys on each data change.
 */
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/form.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "platform/ansitext.h"
#include "platform/dataset/fieldtype.h"
#include "platform/widgets/application.h"
#include "platform/widgets/dbgridview.h"
#include "platform/widgets/dialogs.h"
#include "platform/exceptions.h"

namespace {

const QChar kIndicator(0x25B6);  // ▶
const QChar kAscending(0x25B2);  // ▲
const QChar kDescending(0x25BC); // ▼

}  // namespace

// ---------------------------------------------------------------- model

TDBGridModel::TDBGridModel(TDBGridEh* grid) : QAbstractTableModel(grid), grid_(grid) {}

// rows_ rather than RecordCount, because Qt may see the count change only between begin and end
// calls.
int TDBGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TDBGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(grid_->columns_.size()); }

int TDBGridModel::DataSetColumn(int gridColumn) const {
    // -1 for a column outside the grid or a name the open dataset lacks.
    return gridColumn >= 0 && gridColumn < map_.size() ? map_[gridColumn] : -1;
}

TField* TDBGridModel::FieldOf(int gridColumn) const {
    TCustomClientDataSet* ds = grid_->DataSet();
    if (!ds || !ds->Active() || DataSetColumn(gridColumn) < 0) return nullptr;
    return ds->FindField(grid_->columns_.at(gridColumn));
}

QString TDBGridModel::CellText(int row, int gridColumn) const {
    TCustomClientDataSet* ds = grid_->DataSet();
    const int col = DataSetColumn(gridColumn);
    // Bounded by both rows_ and RecordCount, so a row the view still shows after the dataset
    // shrank reads as empty.
    if (!ds || !ds->Active() || col < 0 || row < 0 || row >= rows_ || row >= ds->RecordCount()) return {};
    const QVariant v = ds->CellValue(row, col);
    if (const TField* f = FieldOf(gridColumn)) return f->DisplayTextOf(v);
    // Without a field object, bytes go through ShowBytes and anything else through toString.
    return v.typeId() == QMetaType::QByteArray ? ShowBytes(v.toByteArray()) : v.toString();
}

QVariant TDBGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return CellText(index.row(), index.column());
    case Qt::TextAlignmentRole: {
        const TField* f = FieldOf(index.column());
        // Numeric fields are right-aligned, everything else and closed datasets left.
        return QVariant::fromValue((f && IsNumericType(f->DataType) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    default: return {};
    }
}

// An edit goes through the field object, as typing into the field would: the value is checked
// before anything is written, and the record is posted in memory at once. What the dataset
// refuses goes to the application's error routine here: Qt's views call this in the middle of
// a commit, and an exception through them would leave the view unable to commit again.
bool TDBGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid()) return false;
    TCustomClientDataSet* ds = grid_->DataSet();
    TField* f = FieldOf(index.column());
    // Blob fields are refused here as in flags, and so are rows the dataset no longer has.
    if (!ds || !f || f->IsBlob() || index.row() >= ds->RecordCount()) return false;
    bool stored = false;
    RunGuarded(grid_, [&] {
        // The target record is made current first; RecNo counts from 1, so row 0 is record 1.
        if (ds->RecNo() != index.row() + 1) ds->SetRecNo(index.row() + 1);
        // Only an edit this call began is cancelled on failure; an edit or insert already under
        // way is left to whoever started it.
        const bool started = ds->State() == dsBrowse;
        ds->Edit();
        try {
            f->SetAsString(value.toString());
            ds->Post();
        } catch (...) {
            if (started) ds->Cancel();  // a refused value leaves the record as it was
            // Rethrown to RunGuarded, which reports it; stored stays false, so the view sees the
            // edit refused.
            throw;
        }
        stored = true;
    });
    return stored;
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::TextAlignmentRole && orientation == Qt::Horizontal)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    // Titles come from ColumnTitle, with their sort marks; the vertical header shows the marker
    // only on indicatorRow_.
    if (orientation == Qt::Horizontal) return grid_->ColumnTitle(section);
    return section == grid_->indicatorRow_ ? QString(kIndicator) : QString();
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const TField* f = FieldOf(index.column());
    // Editable only while the field is found and is no blob, so every cell is read-only while the
    // dataset is closed.
    if (f && !f->IsBlob()) flags |= Qt::ItemIsEditable;
    return flags;
}

void TDBGridModel::ResetColumns() {
    // A full reset, since the column count itself may change; rows_ is read from the dataset only
    // when it is open.
    beginResetModel();
    rows_ = 0;
    MapColumns();
    TCustomClientDataSet* ds = grid_->DataSet();
    if (ds && ds->Active()) rows_ = ds->RecordCount();
    endResetModel();
}

void TDBGridModel::MapColumns() {
    map_.clear();
    TCustomClientDataSet* ds = grid_->DataSet();
    // map_ always has one entry per name in columns_, all -1 while the dataset is closed.
    for (const QString& name : grid_->columns_) map_.append(ds && ds->Active() ? ds->ColumnIndex(name) : -1);
}

// Rows were replaced or reordered (open, close, sort). Only rows are inserted or removed, so
// the titles keep the widths and the order the operator gave them.
void TDBGridModel::Reload() {
    TCustomClientDataSet* ds = grid_->DataSet();
    const int count = ds && ds->Active() ? ds->RecordCount() : 0;
    MapColumns();
    // Only the tail is added or removed: rows_ 10 and count 7 remove rows 7 to 9.
    if (count < rows_) {
        beginRemoveRows({}, count, rows_ - 1);
        rows_ = count;
        endRemoveRows();
    } else if (count > rows_) {
        beginInsertRows({}, rows_, count - 1);
        rows_ = count;
        endInsertRows();
    }
    // Every cell is marked changed, as the remaining rows may hold other records after a sort or
    // reopen.
    if (rows_ > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
    // The vertical header is refreshed so the marker is drawn on its row again.
    if (rows_ > 0) emit headerDataChanged(Qt::Vertical, 0, rows_ - 1);
}

// True once at least one shown name is found in an open dataset; OnDataChanged uses it to set
// widths as soon as fields exist.
bool TDBGridModel::AnyColumnMapped() const {
    for (int c : map_)
        if (c >= 0) return true;
    return false;
}

void TDBGridModel::RowChanged(int row) {
    if (row >= 0 && row < rows_ && columnCount() > 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TDBGridModel::RowInserted(int row) {
    TCustomClientDataSet* ds = grid_->DataSet();
    const int count = ds && ds->Active() ? ds->RecordCount() : 0;
    // The single-row path is taken only when exactly one record was added at a row from 0 to
    // rows_; rows_ 5, count 6 and row 5 append a row, anything else reloads.
    if (count != rows_ + 1 || row < 0 || row > rows_) return Reload();
    beginInsertRows({}, row, row);
    rows_ = count;
    endInsertRows();
}

void TDBGridModel::RowRemoved(int row) {
    TCustomClientDataSet* ds = grid_->DataSet();
    const int count = ds && ds->Active() ? ds->RecordCount() : 0;
    // Likewise only when exactly one record went and the row existed; otherwise a full Reload.
    if (count != rows_ - 1 || row < 0 || row >= rows_) return Reload();
    beginRemoveRows({}, row, row);
    rows_ = count;
    endRemoveRows();
}

void TDBGridModel::IndicatorMoved(int oldRow, int newRow) {
    // The old and new marker rows are repainted; -1 or rows past the end are skipped.
    if (oldRow >= 0 && oldRow < rows_) emit headerDataChanged(Qt::Vertical, oldRow, oldRow);
    if (newRow >= 0 && newRow < rows_) emit headerDataChanged(Qt::Vertical, newRow, newRow);
}

void TDBGridModel::TitlesChanged() {
    if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

// ---------------------------------------------------------------- grid

TDBGridEh::TDBGridEh(QWidget* owner, const QString& name) : QFrame(owner) {
    setObjectName(name);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFont(TForm::SansSerif(11));  // 8 points at 96 pixels per inch

    model_ = new TDBGridModel(this);
    view_ = new gridview::View(this);
    view_->setObjectName(QStringLiteral("view"));
    view_->setFrameShape(QFrame::NoFrame);
    view_->setModel(model_);
    view_->setItemDelegate(new gridview::Delegate(this));
    view_->setShowGrid(true);
    view_->setTabKeyNavigation(true);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Editing starts on a double click, the edit key or any typed character.
    view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    // Qt's own sorting stays off: title clicks reach the dataset through TitleClick instead.
    view_->setSortingEnabled(false);
    view_->setWordWrap(false);

    QHeaderView* titles = view_->horizontalHeader();
    titles->setSectionsClickable(true);
    // Movable titles let the operator reorder columns; Reload keeps that order because it never
    // resets the model.
    titles->setSectionsMovable(true);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setHighlightSections(false);
    titles->setSortIndicatorShown(false);
    titles->setStretchLastSection(false);
    titles->setMinimumSectionSize(gridview::kMinColumnWidth);
    // The filter records the modifiers of each press on the titles, since sectionClicked carries
    // none and TitleClick needs Ctrl.
    titles->viewport()->installEventFilter(this);

    view_->setVerticalHeader(new gridview::IndicatorHeader(view_));
    QHeaderView* indicator = view_->verticalHeader();
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is the font height plus 4 pixels; the marker column has a fixed width.
    indicator->setDefaultSectionSize(fontMetrics().height() + 4);
    indicator->setMinimumWidth(gridview::kIndicatorWidth);
    indicator->setMaximumWidth(gridview::kIndicatorWidth);
    indicator->setDefaultAlignment(Qt::AlignCenter);
    indicator->setHighlightSections(false);
    indicator->setSectionsClickable(false);

    footer_ = new gridview::Footer(this);
    footer_->setObjectName(QStringLiteral("footer"));
    // The footer starts hidden with no height.
    footer_->setFixedHeight(0);
    footer_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view_, 1);
    layout->addWidget(footer_);

    setFocusProxy(view_);  // the form focuses the grid; the keys go to its view
    view_->installEventFilter(this);
    // The view's keys and its viewport's resizes go through eventFilter.
    view_->viewport()->installEventFilter(this);
    connect(titles, &QHeaderView::sectionClicked, this, [this](int c) { TitleClick(c, titleModifiers_); });
    connect(titles, &QHeaderView::sectionResized, this, &TDBGridEh::OnSectionResized);
    // The footer is repainted when columns move or scroll.
    connect(titles, &QHeaderView::sectionMoved, footer_, qOverload<>(&QWidget::update));
    connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, footer_, qOverload<>(&QWidget::update));
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this, &TDBGridEh::OnViewCurrentChanged);
}

TDBGridEh::~TDBGridEh() = default;

// The grid always uses whatever dataset the source has now; null without a source.
TCustomClientDataSet* TDBGridEh::DataSet() const { return source_ ? source_->DataSet() : nullptr; }

void TDBGridEh::SetDataSource(TDataSource* source) {
    // The old source's connections are dropped so it no longer drives this grid.
    for (const auto& c : sourceConnections_) disconnect(c);
    sourceConnections_.clear();
    source_ = source;
    // Cleared so OnDataChanged sets the widths again once the new fields are found.
    widthsFromFields_ = false;
    if (source) {
        // An insert or delete updates the model first and then moves the current cell to the
        // dataset's record.
        sourceConnections_ << connect(source, &TDataSource::DataSetChanged, this, &TDBGridEh::OnDataChanged)
                           << connect(source, &TDataSource::DataChanged, this, &TDBGridEh::OnDataChanged)
                           << connect(source, &TDataSource::RowChanged, model_, &TDBGridModel::RowChanged)
                           << connect(source, &TDataSource::RowInserted, this, [this](int row) {
                                  model_->RowInserted(row);
                                  OnRecordMoved();
                              })
                           << connect(source, &TDataSource::RowRemoved, this, [this](int row) {
                                  model_->RowRemoved(row);
                                  OnRecordMoved();
                              })
                           << connect(source, &TDataSource::RecordMoved, this, &TDBGridEh::OnRecordMoved);
    }
    // Search ends, the model is rebuilt, widths are set and the current cell follows the record,
    // in that order.
    EndSearch();
    model_->ResetColumns();
    SetInitialWidths();
    OnRecordMoved();
}

void TDBGridEh::SetColumns(const QStringList& fieldNames) {
    columns_ = fieldNames;
    widthsFromFields_ = false;
    // Marks hold grid column numbers, which no longer fit the new columns.
    sortMarks_.clear();
    EndSearch();
    model_->ResetColumns();
    SetInitialWidths();
    OnRecordMoved();
}

QString TDBGridEh::ColumnTitle(int gridColumn) const {
    if (gridColumn < 0 || gridColumn >= columns_.size()) return {};
    QString title = columns_.at(gridColumn);
    for (int i = 0; i < sortMarks_.size(); ++i) {
        if (sortMarks_[i].column != gridColumn) continue;
        title += u' ';
        title += sortMarks_[i].ascending ? kAscending : kDescending;
        // The number shows only with several keys: sorting by B descending then A ascending gives
        // B the down mark with 1 and A the up mark with 2.
        if (sortMarks_.size() > 1) title += QString::number(i + 1);
    }
    return title;
}

int TDBGridEh::CurrentRow() const {
    const QModelIndex i = view_->currentIndex();
    // The view's current row, which can differ from the dataset's record while following is
    // deferred.
    return i.isValid() ? i.row() : -1;
}

// ---------------------------------------------------------------- following the dataset

void TDBGridEh::OnDataChanged() {
    // After any wholesale change: rows reloaded, marks read from the dataset, widths set once
    // fields appear, current cell followed, footer repainted.
    model_->Reload();
    MarksFromDataSet();
    if (!widthsFromFields_ && model_->AnyColumnMapped()) SetInitialWidths();
    OnRecordMoved();
    footer_->update();
}

void TDBGridEh::SetFollowDeferred(bool deferred) {
    // While deferred, record moves only set followPending_; switching deferral off catches up with
    // one Follow.
    followDeferred_ = deferred;
    if (!deferred) FollowDataSet();
}

void TDBGridEh::FollowDataSet() {
    if (followPending_) Follow();
}

void TDBGridEh::OnRecordMoved() {
    if (followDeferred_) {
        followPending_ = true;
        return;
    }
    Follow();
}

void TDBGridEh::Follow() {
    followPending_ = false;
    TCustomClientDataSet* ds = DataSet();
    // The dataset's record as a 0-based row, or -1 when the dataset is closed or empty.
    const int row = ds && ds->Active() && !ds->IsEmpty() ? ds->RecNo() - 1 : -1;
    // syncing_ stops the setCurrentIndex below from making OnViewCurrentChanged move the record
    // back.
    if (!syncing_ && row != CurrentRow()) {
        syncing_ = true;
        // A record past the rows the model holds clears the current cell instead.
        if (row < 0 || row >= model_->rowCount()) {
            view_->selectionModel()->clearCurrentIndex();
            view_->selectionModel()->clearSelection();
        } else {
            // The current column is kept; without one the first column on screen is used.
            const int col = view_->currentIndex().isValid() ? view_->currentIndex().column() : FirstVisibleColumn();
            view_->selectionModel()->setCurrentIndex(model_->index(row, col), QItemSelectionModel::ClearAndSelect);
            view_->scrollTo(model_->index(row, col));
        }
        syncing_ = false;
    }
    // The marker is set even when the cell did not move.
    SetIndicator(CurrentRow());
}

void TDBGridEh::OnViewCurrentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Any move of the cell ends a search, unless the search itself made the move.
    if (searching_ && !searchMoving_ && (current.row() != previous.row() || current.column() != previous.column())) EndSearch();
    if (!syncing_ && current.isValid()) {
        TCustomClientDataSet* ds = DataSet();
        if (ds && ds->Active() && ds->RecNo() != current.row() + 1) {
            syncing_ = true;
            // If SetRecNo throws, syncing_ is reset before the exception goes on, so later moves
            // still reach the dataset.
            try {
                ds->SetRecNo(current.row() + 1);
            } catch (...) {
                syncing_ = false;
                throw;
            }
            syncing_ = false;
        }
    }
    SetIndicator(current.isValid() ? current.row() : -1);
}

void TDBGridEh::SetIndicator(int row) {
    // Same row: nothing to repaint.
    if (row == indicatorRow_) return;
    const int old = indicatorRow_;
    indicatorRow_ = row;
    model_->IndicatorMoved(old, row);
}

int TDBGridEh::FirstVisibleColumn() const {
    QHeaderView* h = view_->horizontalHeader();
    // Walked in visual order, since the operator may have moved columns; 0 when every column is
    // hidden.
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (!h->isSectionHidden(logical)) return logical;
    }
    return 0;
}

void TDBGridEh::MoveToRow(int row, int column) {
    // Rows outside the model are ignored; a negative column means the current or first visible
    // one, and the dataset follows through OnViewCurrentChanged.
    if (row < 0 || row >= model_->rowCount()) return;
    if (column < 0) column = view_->currentIndex().isValid() ? view_->currentIndex().column() : FirstVisibleColumn();
    view_->selectionModel()->setCurrentIndex(model_->index(row, column), QItemSelectionModel::ClearAndSelect);
    view_->scrollTo(model_->index(row, column));
}

// ---------------------------------------------------------------- sorting

void TDBGridEh::TitleClick(int gridColumn, Qt::KeyboardModifiers modifiers) {
    if (gridColumn < 0 || gridColumn >= columns_.size()) return;
    int at = -1;
    // at ends on the last mark for the column, or -1.
    for (int i = 0; i < sortMarks_.size(); ++i)
        if (sortMarks_[i].column == gridColumn) at = i;
    // Ctrl adds the column as an ascending key or flips an existing one; a plain click leaves it
    // the only key, flipped if it was already marked: A and B ascending, plain click on B gives B
    // descending alone.
    if (modifiers & Qt::ControlModifier) {
        if (at >= 0)
            sortMarks_[at].ascending = !sortMarks_[at].ascending;
        else
            sortMarks_.append({gridColumn, true});
    } else {
        const bool ascending = at >= 0 ? !sortMarks_[at].ascending : true;
        sortMarks_ = {{gridColumn, ascending}};
    }
    model_->TitlesChanged();
    ApplySort();
}

// The rows the dataset already holds are put in order in memory; the current record stays current.
void TDBGridEh::ApplySort() {
    TCustomClientDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    QList<TSortKey> keys;
    for (const SortMark& m : sortMarks_)
        if (model_->DataSetColumn(m.column) >= 0) keys.append({columns_.at(m.column), m.ascending});
    // The search is ended before the rows are reordered under it.
    EndSearch();
    ds->SortBy(keys);
}

// The marks show the order the dataset really has (a reopened dataset may have dropped it).
void TDBGridEh::MarksFromDataSet() {
    TCustomClientDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    QList<SortMark> marks;
    for (const TSortKey& k : ds->SortKeys()) {
        int c = 0;
        while (c < columns_.size() && columns_.at(c).compare(k.field, Qt::CaseInsensitive) != 0) ++c;
        if (c == columns_.size()) return;  // sorted by a column the grid does not show: titles stay
        marks.append({c, k.ascending});
    }
    // Titles are repainted only when the marks really changed.
    if (marks != sortMarks_) {
        sortMarks_ = marks;
        model_->TitlesChanged();
    }
}

// ---------------------------------------------------------------- keys and mouse

void TDBGridEh::ConfirmDelete() {
    TCustomClientDataSet* ds = DataSet();
    const int row = CurrentRow();
    // Nothing happens with no open, non-empty dataset or no current cell.
    if (!ds || !ds->Active() || ds->IsEmpty() || row < 0) return;
    if (!Dialogs::Show(Dialogs::Kind::Confirm, QStringLiteral("Confirm"), QStringLiteral("¿Borrar el registro?"))) return;
    // The record under the current cell is made current before it is deleted.
    if (ds->RecNo() != row + 1) ds->SetRecNo(row + 1);
    ds->Delete();
}

bool TDBGridEh::ViewKeyPress(QKeyEvent* e) {
    // Only Ctrl, Alt and Shift count, so keypad and other modifiers do not block these keys.
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    if (e->key() == Qt::Key_F && mods == Qt::ControlModifier) {
        // Ctrl+F starts a search, or opens the find dialog when one is already running.
        if (searching_)
            OpenFindDialog();
        else
            StartSearch();
        return true;
    }
    if (e->key() == Qt::Key_Delete && mods == Qt::ControlModifier) {
        EndSearch();
        ConfirmDelete();
        return true;
    }
    // Other keys go to the search only while one runs; false lets the view handle them.
    return searching_ && SearchKeyPress(e);
}

bool TDBGridEh::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        if (ViewKeyPress(static_cast<QKeyEvent*>(event))) return true;
    } else if (watched == view_ && event->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(event);
        // Accepting the override keeps window shortcuts from taking Ctrl+F and Ctrl+Delete, so
        // their key press reaches the view.
        if (k->modifiers() == Qt::ControlModifier && (k->key() == Qt::Key_F || k->key() == Qt::Key_Delete)) {
            event->accept();
            return true;
        }
    } else if (watched == view_->horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonPress) {
        titleModifiers_ = static_cast<QMouseEvent*>(event)->modifiers();
    } else if (watched == view_->viewport() && event->type() == QEvent::Resize) {
        // When auto fit is on, columns are refitted to the new viewport width.
        if (autoFit_) FitColumns();
        footer_->update();
    }
    // Events are passed on, so the view and headers still handle them.
    return QFrame::eventFilter(watched, event);
}
