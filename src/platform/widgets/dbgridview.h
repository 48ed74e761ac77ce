#pragma once
// The pieces of the grid's view, private to the grid (dbgrid*.cpp): the table view, which
// keeps a value the dataset refused in its editor; the delegate, which commits edits and draws
// the incremental search's text; the indicator column; the footer strip.

#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

class TDBGridEh;

namespace gridview {

constexpr int kIndicatorWidth = 14;
constexpr int kMinColumnWidth = 16;

class Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(TDBGridEh* grid);
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Hands the editor's text to the model and notes whether the model took it.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // The cell whose value this editor's last commit could not store (invalid when it could);
    // asking forgets it.
    QModelIndex TakeRefused(QWidget* editor) const;

private:
    TDBGridEh* grid_;
    mutable QPointer<QWidget> refusedEditor_;
    mutable QPersistentModelIndex refusedCell_;
};

// A value the dataset refused stays in its editor when the operator confirmed it there (Enter,
// Tab), to be corrected or dropped with Esc, and the current cell stays. Leaving the cell
// otherwise (a click elsewhere, a move, the focus going away) drops it: the cell shows the
// value it had. Either way the box was shown once.
class View : public QTableView {
public:
    explicit View(QWidget* parent) : QTableView(parent) {}

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
};

// The indicator column is of fixed width, so its size hint needs no measuring. Qt's own
// measures the numbers of up to 200 rows with the font, and the view asks for it again at
// every move of the current row: a run over many rows spent most of its time there.
class IndicatorHeader : public QHeaderView {
public:
    explicit IndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}
    QSize sizeHint() const override { return QSize(kIndicatorWidth, defaultSectionSize()); }
};

// The footer strip below the rows: fixed cells lined up with the columns. No column defines a
// footer value, so the cells stay empty.
class Footer : public QWidget {
public:
    explicit Footer(TDBGridEh* grid);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TDBGridEh* grid_;
};

}  // namespace gridview
