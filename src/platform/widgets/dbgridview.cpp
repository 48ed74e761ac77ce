/*
 * Holds the grid's view pieces together with its column-width and footer code. The delegate draws
 * the search text and notes a commit the model refused, and View::closeEditor takes that note
 * right after the commit to decide whether the editor stays open. The footer paints one frame per
 * visible section, lined up with the header. SetInitialWidths sizes the columns from their fields,
 * and FitColumns spreads the viewport's width over them. Because resizeSection reaches
 * OnSectionResized, `fitting_` is set around every resize made here so that none of them starts a
 * fit of its own.
 */
#include "platform/widgets/dbgridview.h"

#include <QMetaProperty>
#include <QPainter>
#include <qdrawutil.h>

#include "platform/dataset/clientdataset.h"
#include "platform/widgets/dbgrid.h"

using namespace gridview;

// ---------------------------------------------------------------- delegate

Delegate::Delegate(TDBGridEh* grid) : QStyledItemDelegate(grid), grid_(grid) {}

// Draws the incremental search's text over the current cell, so the operator sees what he typed.
void Delegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyledItemDelegate::paint(p, option, index);
    if (!grid_->Searching() || grid_->SearchText().isEmpty() || index != grid_->View()->currentIndex()) return;
    // The prefix is taken from the cell's own text, in its own case, as long as what was typed:
    // "and" typed over "Andrés" shows "And".
    const QString prefix = index.data().toString().left(grid_->SearchText().size());
    QRect r = option.rect.adjusted(3, 1, -1, -1);
    r.setWidth(qMin(r.width(), option.fontMetrics.horizontalAdvance(prefix) + 1));
    p->save();
    // The Base fill covers whatever the styled paint drew under the prefix, such as the selection
    // colour.
    p->fillRect(r, option.palette.color(QPalette::Base));
    p->setPen(option.palette.color(QPalette::Text));
    p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, prefix);
    p->restore();
}

void Delegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    // The editor's user property (a line edit's text, for instance) is the value committed. An
    // editor without one counts as refused.
    const QMetaProperty value = editor->metaObject()->userProperty();
    const bool stored = value.isValid() && model->setData(index, value.read(editor), Qt::EditRole);
    // A commit that is stored clears any earlier refusal.
    refusedEditor_ = stored ? nullptr : editor;
    refusedCell_ = stored ? QPersistentModelIndex() : QPersistentModelIndex(index);
}

QModelIndex Delegate::TakeRefused(QWidget* editor) const {
    // Only the editor that was refused gets its cell back, and every call clears the note.
    const QModelIndex cell = refusedEditor_ == editor ? QModelIndex(refusedCell_) : QModelIndex();
    refusedEditor_ = nullptr;
    refusedCell_ = QPersistentModelIndex();
    return cell;
}

// ---------------------------------------------------------------- view

void View::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Every commit is followed by the closing of its editor, so the refusal asked for here is
    // that of the commit just made, if any.
    const auto* delegate = dynamic_cast<const Delegate*>(itemDelegate());
    // Under any other delegate there is no refusal to check.
    const QModelIndex refused = delegate ? delegate->TakeRefused(editor) : QModelIndex();
    // Enter and Tab close the editor with these hints. Esc (RevertModelCache) and loss of focus
    // (NoHint) close it with others, and those drop the refused value.
    const bool confirmed = hint == QAbstractItemDelegate::SubmitModelCache ||
                           hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem;
    // Once the current cell has moved on, the editor closes even after a refusal.
    if (refused.isValid() && confirmed && refused == currentIndex()) {
        // Skipping the base call keeps the editor open with the refused text in it.
        editor->setFocus();
        return;
    }
    QTableView::closeEditor(editor, hint);
}

// ---------------------------------------------------------------- footer

Footer::Footer(TDBGridEh* grid) : QWidget(grid), grid_(grid) {}

void Footer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Button));
    QTableView* v = grid_->View();
    const int rows = grid_->FooterRowCount();
    if (rows <= 0) return;
    // The height is divided in whole pixels: 50 pixels over 3 rows gives rows of 16, and the last
    // 2 pixels keep only the Button fill.
    const int rowH = height() / rows;
    // This is the viewport's left edge in footer coordinates. The strip to its left, under the
    // indicator, is drawn as one panel per row.
    const int x0 = v->viewport()->mapTo(grid_, QPoint(0, 0)).x() - mapTo(grid_, QPoint(0, 0)).x();
    QHeaderView* h = v->horizontalHeader();
    for (int r = 0; r < rows; ++r) {
        const int y = r * rowH;
        qDrawShadePanel(&p, QRect(0, y, x0, rowH), pal, false, 1);
        for (int c = 0; c < h->count(); ++c) {
            if (h->isSectionHidden(c)) continue;
            // sectionViewportPosition includes the horizontal scroll, so the footer cells move
            // with scrolled columns.
            const QRect cell(x0 + h->sectionViewportPosition(c), y, h->sectionSize(c), rowH);
            qDrawShadePanel(&p, cell, pal, false, 1);
            const QString text = grid_->FooterText(r, c);
            if (!text.isEmpty()) p.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
        }
    }
}

// ---------------------------------------------------------------- the grid's widths and footer

void TDBGridEh::SetAutoFitColWidths(bool on) {
    autoFit_ = on;
    // With fitting on, the columns fill the viewport, so no horizontal scroll bar is needed.
    view_->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (on) FitColumns();
}

void TDBGridEh::SetFooterRowCount(int rows) {
    footerRows_ = qMax(0, rows);
    // Each footer row is as high as the view's default row; zero rows hide the strip.
    footer_->setFixedHeight(footerRows_ * view_->verticalHeader()->defaultSectionSize());
    footer_->setVisible(footerRows_ > 0);
    footer_->update();
}

QString TDBGridEh::FooterText(int row, int gridColumn) const {
    Q_UNUSED(row);
    Q_UNUSED(gridColumn);
    return {};
}

// Widths from the fields' sizes, as many characters as the field holds (within limits).
void TDBGridEh::SetInitialWidths() {
    const QFontMetrics fm(font());
    const int charW = fm.averageCharWidth();
    widthsFromFields_ = model_->AnyColumnMapped();
    // Set so the per-column resizes below do not each start FitColumns.
    fitting_ = true;
    for (int c = 0; c < columns_.size(); ++c) {
        int chars = 10;
        if (const TField* f = model_->FieldOf(c)) {
            // A text field of Size 60 gets 40 characters, an FMTBcd of Precision 15 gets 17, and
            // any other column 10.
            if (f->IsText()) chars = qBound(4, f->Size, 40);
            else if (f->DataType == ftFMTBcd) chars = qBound(6, f->Precision + 2, 20);
        }
        // The width is at least the title plus room for a sort mark, with 6 pixels of padding.
        const int width = qMax(chars * charW, fm.horizontalAdvance(columns_.at(c) + QStringLiteral(" ▲9"))) + 6;
        view_->horizontalHeader()->resizeSection(c, width);
    }
    fitting_ = false;
    if (autoFit_) FitColumns();
}

// Spreads the viewport's width over the columns in proportion to their widths. A column the
// operator just resized keeps its width and the others share the rest.
void TDBGridEh::FitColumns(int fixedColumn) {
    QHeaderView* h = view_->horizontalHeader();
    const int available = view_->viewport()->width();
    // No fit runs inside another fit, before the viewport has a width, or with no columns.
    if (fitting_ || available <= 0 || h->count() == 0) return;
    QList<int> cols;
    for (int c = 0; c < h->count(); ++c)
        if (!h->isSectionHidden(c) && c != fixedColumn) cols.append(c);
    if (cols.isEmpty()) return;
    int target = available;
    if (fixedColumn >= 0) {
        // The fixed column is capped so that each other column can keep kMinColumnWidth: 400
        // available and 3 others give at most 352.
        const int maxFixed = available - kMinColumnWidth * int(cols.size());
        int fixedW = h->sectionSize(fixedColumn);
        if (fixedW > maxFixed) fixedW = qMax(kMinColumnWidth, maxFixed);
        target = available - fixedW;
        fitting_ = true;
        h->resizeSection(fixedColumn, fixedW);
        fitting_ = false;
    }
    qint64 total = 0;
    // The weights are the current widths, each at least 1.
    for (int c : cols) total += qMax(1, h->sectionSize(c));
    fitting_ = true;
    int left = target, weightLeft = int(total);
    for (int i = 0; i < cols.size(); ++i) {
        const int w0 = qMax(1, h->sectionSize(cols[i]));
        // Each column takes its share of what is left, and the last takes the remainder. Target
        // 300 with widths 100 and 200 gives 300·100/300 = 100, then the last gets the remaining
        // 200. The kMinColumnWidth floor can make the total exceed the target.
        const int w = i + 1 == cols.size() ? left : int(qint64(left) * w0 / qMax(1, weightLeft));
        h->resizeSection(cols[i], qMax(kMinColumnWidth, w));
        // The unclamped share is subtracted, so a clamp does not shrink the columns after it.
        left -= w;
        weightLeft -= w0;
    }
    fitting_ = false;
    footer_->update();
}

void TDBGridEh::OnSectionResized(int logical, int oldSize, int newSize) {
    Q_UNUSED(oldSize);
    Q_UNUSED(newSize);
    footer_->update();
    // A resize the operator makes refits the others around that column. Resizes from FitColumns
    // itself arrive with `fitting_` set and are ignored.
    if (!fitting_ && autoFit_) FitColumns(logical);
}
