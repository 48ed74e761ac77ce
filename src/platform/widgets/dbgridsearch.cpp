/*
 * Finds grid rows by the text their cells show, in two ways. The incremental search runs while
 * `searching_` is set, is fed by the key handling through SearchKeyPress, and matches the start of
 * the cell text from row 0 on. The find dialog matches anywhere in the text and starts at the row
 * after the current one. Both read cells through the model's CellText and ignore case, and a
 * search that finds nothing beeps and leaves the current row where it is. OpenFindDialog ends a
 * running search and gives its typed text to the dialog to start from.
 */
#include "platform/widgets/dbgrid.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/dataset/clientdataset.h"
#include "platform/widgets/dialogs.h"

// ---------------------------------------------------------------- incremental search

int TDBGridEh::FindRow(int gridColumn, const QString& text, int from, bool anywhere) const {
    // A negative `from` starts at row 0. From the row count on nothing is compared: `from` = 5 on
    // five rows returns -1.
    for (int row = qMax(0, from); row < model_->rowCount(); ++row) {
        const QString cell = model_->CellText(row, gridColumn);
        if (anywhere ? cell.contains(text, Qt::CaseInsensitive) : cell.startsWith(text, Qt::CaseInsensitive)) return row;
    }
    return -1;
}

void TDBGridEh::StartSearch() {
    // Nothing to search in: the call beeps and `searching_` stays false.
    if (model_->rowCount() == 0 || columns_.isEmpty()) {
        Dialogs::Beep();
        return;
    }
    // With no current cell, row 0 becomes current, so the search starts from a current row.
    if (!view_->currentIndex().isValid()) MoveToRow(0);
    searching_ = true;
    searchText_.clear();
    // The repaint makes the delegate draw, or clear, the typed text over the current cell.
    view_->viewport()->update();
}

void TDBGridEh::EndSearch() {
    if (!searching_) return;
    searching_ = false;
    searchText_.clear();
    view_->viewport()->update();
}

void TDBGridEh::SearchType(const QString& typed) {
    const int col = view_->currentIndex().isValid() ? view_->currentIndex().column() : FirstVisibleColumn();
    // The text grows only when some row matches it, and every match is sought from row 0. With
    // rows "Ana" and "Andrés", typing "An" stays on Ana; adding "d" gives "And", which only row 1
    // begins with, so the search moves there.
    const QString candidate = searchText_ + typed;
    const int row = FindRow(col, candidate, 0, false);
    if (row < 0) {
        Dialogs::Beep();
        return;
    }
    searchText_ = candidate;
    // This flag marks the move below as the search's own for as long as it lasts.
    searchMoving_ = true;
    MoveToRow(row, col);
    searchMoving_ = false;
    view_->viewport()->update();
}

void TDBGridEh::OpenFindDialog() {
    const int col = view_->currentIndex().isValid() ? view_->currentIndex().column() : FirstVisibleColumn();
    // Taken before EndSearch clears it.
    const QString typed = searchText_;
    EndSearch();
    TGridFindDialog dialog(this, col);
    dialog.SetText(typed);
    Dialogs::Exec(&dialog);
}

// The keys while the incremental search runs: typed characters extend it, Backspace takes one
// back, Esc ends it; any other key (a move, Enter, F2) ends it and does what it does.
bool TDBGridEh::SearchKeyPress(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        EndSearch();
        return true;
    }
    if (e->key() == Qt::Key_Backspace) {
        // Chopping empty text does nothing, and the current row does not move back.
        searchText_.chop(1);
        view_->viewport()->update();
        return true;
    }
    const QString text = e->text();
    // Only printable text typed without Ctrl or Alt extends the search, so Ctrl+F is not taken as
    // typed text.
    if (!(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !text.isEmpty() && text.at(0).isPrint()) {
        SearchType(text);
        return true;
    }
    // A modifier pressed alone, such as Shift for a capital, leaves the search running.
    if (e->key() == Qt::Key_Shift || e->key() == Qt::Key_Control || e->key() == Qt::Key_Alt) return false;
    EndSearch();
    // False lets the view handle the key as it normally would.
    return false;
}

// ---------------------------------------------------------------- find dialog

TGridFindDialog::TGridFindDialog(TDBGridEh* grid, int column) : QDialog(grid), grid_(grid) {
    setWindowTitle(QStringLiteral("Buscar"));
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("texto"));
    column_ = new QComboBox(this);
    column_->setObjectName(QStringLiteral("columna"));
    // The items follow the columns' order, so a combo index is a grid column.
    for (int c = 0; c < grid->Columns().size(); ++c) column_->addItem(grid->Columns().at(c));
    // A column of -1 leaves no item selected, and FindNext then only beeps.
    SetColumn(column);
    auto* buttons = new QDialogButtonBox(this);
    next_ = buttons->addButton(QStringLiteral("Buscar siguiente"), QDialogButtonBox::ActionRole);
    next_->setObjectName(QStringLiteral("buscarSiguiente"));
    // Enter in the text field finds the next row instead of closing the dialog.
    next_->setDefault(true);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setText(QStringLiteral("Cerrar"));
    connect(next_, &QPushButton::clicked, this, [this] { FindNext(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Texto:"), text_);
    form->addRow(QStringLiteral("Columna:"), column_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void TGridFindDialog::SetText(const QString& text) { text_->setText(text); }
QString TGridFindDialog::Text() const { return text_->text(); }
void TGridFindDialog::SetColumn(int gridColumn) { column_->setCurrentIndex(gridColumn); }
int TGridFindDialog::Column() const { return column_->currentIndex(); }

bool TGridFindDialog::FindNext() {
    const int col = Column();
    // From CurrentRow() + 1 there is no wrap: after the last match it beeps. With no current row
    // (-1) it starts at row 0.
    const int row = Text().isEmpty() || col < 0 ? -1 : grid_->FindRow(col, Text(), grid_->CurrentRow() + 1, true);
    if (row < 0) {
        Dialogs::Beep();
        return false;
    }
    // Only the view's current cell is moved; the dialog stays open.
    grid_->view_->setCurrentIndex(grid_->model_->index(row, col));
    return true;
}
