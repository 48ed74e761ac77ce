#pragma once
// The result grid: a table view over a data source's client dataset, with title buttons that
// sort the rows in memory (several columns with Ctrl), an incremental search (Ctrl+F), a find
// dialog, an indicator for the current row and a footer strip. Whatever the operator changes
// stays in the client dataset; the grid never talks to a database.
//
// dbgrid.cpp holds the model and the grid's dealings with its dataset, dbgridsearch.cpp the
// incremental search and the find dialog, dbgridview.* the parts of the view (editing,
// painting, the indicator, the footer) and the column widths.

#include <QAbstractTableModel>
#include <QDialog>
#include <QFrame>
#include <QPointer>
#include <QStringList>
#include <QTableView>

#include "platform/dataset/datasource.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class TField;
class TCustomClientDataSet;
class TDBGridEh;

// The model the grid shows: one row per dataset record, in the dataset's order (sorting puts
// the dataset itself in order, so moving through it follows the titles), one column per grid
// column. Edits change the dataset's rows in memory only, through the field as typing would.
// A value the field or the dataset refuses leaves the record as it was, makes setData return
// false and goes to the application's one error routine (Application->HandleException, the
// data module's handler once installed), as an exception that escapes a handler does; no
// exception ever leaves the model into Qt's item views, which would be left half-committed.
class TDBGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TDBGridModel(TDBGridEh* grid);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The dataset column a grid column shows, or -1 when the field is missing.
    int DataSetColumn(int gridColumn) const;
    // The text a cell shows (null reads empty).
    QString CellText(int row, int gridColumn) const;
    TField* FieldOf(int gridColumn) const;  // nullptr when the dataset is closed or lacks it

private:
    friend class TDBGridEh;
    void ResetColumns();                       // columns or data source replaced
    void Reload();                             // rows replaced
    void MapColumns();
    bool AnyColumnMapped() const;
    void RowChanged(int row);
    void RowInserted(int row);
    void RowRemoved(int row);
    void IndicatorMoved(int oldRow, int newRow);
    void TitlesChanged();

    TDBGridEh* grid_;
    int rows_ = 0;
    QVector<int> map_;  // grid column -> dataset column
};

// The find dialog of the grid (Ctrl+F twice): text, column, find next. Modal, run through the
// dialog seam; "Buscar siguiente" moves to the next matching row and leaves the dialog open.
class TGridFindDialog : public QDialog {
    Q_OBJECT
public:
    TGridFindDialog(TDBGridEh* grid, int column);
    void SetText(const QString& text);
    QString Text() const;
    void SetColumn(int gridColumn);
    int Column() const;
    bool FindNext();  // false (and a beep) when no further row matches

private:
    TDBGridEh* grid_;
    QLineEdit* text_;
    QComboBox* column_;
    QPushButton* next_;
};

class TDBGridEh : public QFrame {
    Q_OBJECT
public:
    explicit TDBGridEh(QWidget* owner = nullptr, const QString& name = {});
    ~TDBGridEh() override;

    void SetDataSource(TDataSource* source);
    TDataSource* DataSource() const { return source_; }
    TCustomClientDataSet* DataSet() const;

    // Columns by field name; each title is the field name. Fields not listed are not shown.
    void SetColumns(const QStringList& fieldNames);
    QStringList Columns() const { return columns_; }
    QString ColumnTitle(int gridColumn) const;  // the title text with its sort mark

    void SetAutoFitColWidths(bool on);
    bool AutoFitColWidths() const { return autoFit_; }
    void SetFooterRowCount(int rows);
    int FooterRowCount() const { return footerRows_; }
    QString FooterText(int row, int gridColumn) const;  // no column defines a footer value

    // What a click on a title does: that column becomes the sort key, or the next one with Ctrl,
    // which keeps the other columns' marks; a further click reverses its order.
    void TitleClick(int gridColumn, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // Incremental search in the current column.
    bool Searching() const { return searching_; }
    QString SearchText() const { return searchText_; }
    // First row from `from` whose text in the column begins with (or, with `anywhere`,
    // contains) the text, case-insensitive; -1 when none.
    int FindRow(int gridColumn, const QString& text, int from, bool anywhere) const;

    // While deferred, the view does not follow each move of the dataset's current record: a
    // run that moves through many rows brings it along with FollowDataSet() when it paints.
    // Ending the deferral follows at once.
    void SetFollowDeferred(bool deferred);
    void FollowDataSet();

    QTableView* View() const { return view_; }
    TDBGridModel* Model() const { return model_; }
    QWidget* Footer() const { return footer_; }
    int CurrentRow() const;  // row of the view, -1 when none

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TDBGridModel;
    friend class TGridFindDialog;
    // The sort keys as (grid column, ascending), first key first.
    struct SortMark {
        int column;
        bool ascending;
        bool operator==(const SortMark&) const = default;
    };
    void OnDataChanged();
    void OnRecordMoved();
    void Follow();  // the view to the dataset's current record
    void OnViewCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    void OnSectionResized(int logical, int oldSize, int newSize);
    bool ViewKeyPress(QKeyEvent* event);
    bool SearchKeyPress(QKeyEvent* event);
    void StartSearch();
    void EndSearch();
    void OpenFindDialog();
    void ConfirmDelete();
    void ApplySort();
    void MarksFromDataSet();
    void MoveToRow(int row, int column = -1);
    void SearchType(const QString& typed);
    void SetIndicator(int row);
    int FirstVisibleColumn() const;
    void FitColumns(int fixedColumn = -1);
    void SetInitialWidths();

    QPointer<TDataSource> source_;
    QStringList columns_;
    bool autoFit_ = false;
    int footerRows_ = 0;
    QList<SortMark> sortMarks_;
    bool searching_ = false;
    bool searchMoving_ = false;
    Qt::KeyboardModifiers titleModifiers_;
    QString searchText_;
    bool syncing_ = false;   // the view and the dataset follow each other; no echo
    bool fitting_ = false;
    bool widthsFromFields_ = false;
    bool followDeferred_ = false;
    bool followPending_ = false;
    int indicatorRow_ = -1;

    QTableView* view_;
    TDBGridModel* model_;
    QWidget* footer_;
    QList<QMetaObject::Connection> sourceConnections_;
};
