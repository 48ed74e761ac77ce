/*
 * Drives a TDBGridEh over an in-memory TClientDataSet of articles with mouse and keys on a shown
 * form. GridTest::Open builds the chain of dataset, source and grid with six listed columns,
 * auto-fitted widths and one footer row. A SpyProvider is named as the dataset's provider so that
 * tests can require its call count to stay at 0. DialogRecorder takes the place of message boxes
 * and beeps, counting them and answering confirmations. Sorting, searching, deleting and editing
 * must all stay in the dataset in memory, with the view and the dataset's current record kept in
 * step.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "platform/dataset/datasource.h"
#include "platform/dataset/provider.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dbnavigator.h"
#include "gridtest.h"
#include "support/dialogrecorder.h"
#include "support/locales.h"

namespace {

using gridtest::SpyProvider;

// Builds a string field of the given size.
FieldDesc text(const char* name, int size) {
    FieldDesc f;
    f.name = QString::fromLatin1(name);
    f.kind = ftString;
    f.size = size;
    return f;
}

// The dataset has eight fields. FOTO and ACTIVO are among them but not in kColumns, so the grid
// must leave them out. PRECIO is an FMTBcd with precision 15 and scale 2.
QList<FieldDesc> articleFields() {
    FieldDesc precio;
    precio.name = QStringLiteral("PRECIO");
    precio.kind = ftFMTBcd;
    precio.precision = 15;
    precio.scale = 2;
    FieldDesc foto;
    foto.name = QStringLiteral("FOTO");
    foto.kind = ftBlob;
    FieldDesc activo;
    activo.name = QStringLiteral("ACTIVO");
    activo.kind = ftSmallint;
    return {text("CODIGO", 15), text("DESCRIPCION", 60), text("UNIDAD", 5), text("CATEG", 10), text("SUBCATEG", 10),
            precio, foto, activo};
}

// Every article has SUBCATEG "S1", the same FOTO bytes and ACTIVO 1, so only the first five
// arguments vary.
Row article(const char* cod, const char* desc, const char* unidad, const char* categ, const char* precio) {
    return {QByteArray(cod), QByteArray(desc), QByteArray(unidad), QByteArray(categ), QByteArray("S1"),
            QString::fromLatin1(precio), QByteArray("\xFF\xD8 not shown"), qlonglong(1)};
}

// Read order; prices chosen so that a text comparison ("12.50" < "3.10") would be caught.
QList<Row> articleRows() {
    return {article("A003", "Tornillo", "UN", "CAT1", "12.50"), article("A001", "arandela", "UN", "CAT2", "3.10"),
            article("B002", "Tuerca", "KG", "CAT1", "7.00"), article("A002", "Taco", "CJ", "CAT2", "5.00")};
}

// These are the grid's columns, in display order.
const QStringList kColumns = {"CODIGO", "DESCRIPCION", "UNIDAD", "CATEG", "SUBCATEG", "PRECIO"};
// These are view column indexes in kColumns order. The first six fields have the same order, so
// the same numbers also index dataset columns, as CellValue(1, 1) for DESCRIPCION relies on.
enum { cCodigo, cDescripcion, cUnidad, cCateg, cSubcateg, cPrecio };

class GridTest : public ::testing::Test {
protected:
    // Builds the whole chain afresh from the given rows, parented to the form, so each test starts
    // from the same data.
    void Open(QList<Row> rows) {
        ds = new TClientDataSet(&form, QStringLiteral("CDSArticulos"));
        ds->CreateDataSet(articleFields(), std::move(rows));
        spy = new SpyProvider(&form, QStringLiteral("DSPArticulos"));
        ds->ProviderName = QStringLiteral("DSPArticulos");
        source = new TDataSource(&form, QStringLiteral("DArticulos"));
        source->SetDataSet(ds);
        grid = new TDBGridEh(&form, QStringLiteral("DBGridEh1"));
        grid->SetDataSource(source);
        grid->SetColumns(kColumns);
        grid->SetAutoFitColWidths(true);
        grid->SetFooterRowCount(1);
        grid->setGeometry(0, 0, 560, 240);
        form.resize(560, 240);
        form.show();
        // The form must be exposed before mouse clicks can land on laid-out sections. A failed
        // ASSERT here only returns from Open, but the test is still marked failed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        grid->setFocus();
    }
    void SetUp() override { Open(articleRows()); }

    // Reads CODIGO row by row from the model, so the list is the order the grid shows.
    QStringList Codes() const {
        QStringList codes;
        for (int r = 0; r < grid->Model()->rowCount(); ++r) codes << grid->Model()->CellText(r, cCodigo);
        return codes;
    }
    // Takes the code from the dataset's current record, not from the view, so the tests can check
    // that the two agree.
    QString CurrentCode() const { return ds->FieldByName(QStringLiteral("CODIGO"))->AsString(); }
    void ClickTitle(int column, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QHeaderView* h = grid->View()->horizontalHeader();
        // The point is the middle of the section in header-viewport coordinates. It is computed
        // from the logical column, so it still hits a moved section.
        const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, mods, at);
    }
    void ClickCell(int row, int column) {
        const QRect r = grid->View()->visualRect(grid->Model()->index(row, column));
        QTest::mouseClick(grid->View()->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }
    // Opens the cell's editor with F2 and types over its text.
    QLineEdit* Type(int row, int column, const char* text) {
        ClickCell(row, column);
        // F2 opens the cell's editor. The editor is then found as the focus widget, and null is
        // returned if none opened, so callers must check.
        QTest::keyClick(grid->View(), Qt::Key_F2);
        QLineEdit* editor = Editor();
        if (!editor) return nullptr;
        editor->selectAll();
        QTest::keyClicks(editor, text);
        return editor;
    }
    // Returns null whenever focus is not on a line edit, as when no cell editor is open.
    static QLineEdit* Editor() { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }
    // The titles include any sort mark, such as "CODIGO ▲".
    QStringList Titles() const {
        QStringList t;
        for (int c = 0; c < grid->Model()->columnCount(); ++c)
            t << grid->Model()->headerData(c, Qt::Horizontal).toString();
        return t;
    }
    // Sums the section sizes so the auto-fit tests can compare them with the viewport width.
    int TotalWidth() const {
        QHeaderView* h = grid->View()->horizontalHeader();
        int total = 0;
        for (int c = 0; c < h->count(); ++c) total += h->sectionSize(c);
        return total;
    }

    // Declared first, the recorder exists for the whole lifetime of the form and its widgets.
    DialogRecorder recorder;
    QWidget form;
    // These four are owned by the form through their parent and set by Open.
    TClientDataSet* ds = nullptr;
    SpyProvider* spy = nullptr;
    TDataSource* source = nullptr;
    TDBGridEh* grid = nullptr;
};

TEST_F(GridTest, ShowsTheListedColumnsOnlyInTheirOrder) {
    EXPECT_EQ(Titles(), kColumns);  // FOTO and ACTIVO never shown
    ASSERT_EQ(grid->Model()->rowCount(), 4);
    EXPECT_EQ(Codes(), QStringList({"A003", "A001", "B002", "A002"}));
    EXPECT_EQ(grid->Model()->CellText(1, cDescripcion), "arandela");
    EXPECT_EQ(grid->Model()->CellText(3, cUnidad), "CJ");
}

// Holds the clicks to make (column and modifiers), then the expected code order and titles with
// their sort marks.
struct SortCase {
    const char* name;
    QList<QPair<int, Qt::KeyboardModifiers>> clicks;
    QStringList order;
    QStringList titles;
};

// Worked case: CATEG ascending, then Ctrl on PRECIO twice, first ascending then descending. That
// gives CAT1 as A003 (12.50), B002 (7.00), then CAT2 as A002 (5.00), A001 (3.10). The numbers in
// the marks give the key order. A plain click on UNIDAD sorts CJ, KG, UN, and the two UN rows keep
// their read order.
TEST_F(GridTest, TitleClicksSortTheRowsInMemory) {
    const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier;
    const QList<SortCase> cases = {
        {"one column", {{cCodigo, none}}, {"A001", "A002", "A003", "B002"},
         {"CODIGO ▲", "DESCRIPCION", "UNIDAD", "CATEG", "SUBCATEG", "PRECIO"}},
        {"second click reverses", {{cCodigo, none}, {cCodigo, none}}, {"B002", "A003", "A002", "A001"},
         {"CODIGO ▼", "DESCRIPCION", "UNIDAD", "CATEG", "SUBCATEG", "PRECIO"}},
        {"prices as numbers", {{cPrecio, none}}, {"A001", "A002", "B002", "A003"},
         {"CODIGO", "DESCRIPCION", "UNIDAD", "CATEG", "SUBCATEG", "PRECIO ▲"}},
        {"ctrl adds a column, ctrl again reverses it", {{cCateg, none}, {cPrecio, ctrl}, {cPrecio, ctrl}},
         {"A003", "B002", "A002", "A001"},
         {"CODIGO", "DESCRIPCION", "UNIDAD", "CATEG ▲1", "SUBCATEG", "PRECIO ▼2"}},
        {"a plain click clears the other marks", {{cCateg, none}, {cPrecio, ctrl}, {cUnidad, none}},
         {"A002", "B002", "A003", "A001"},
         {"CODIGO", "DESCRIPCION", "UNIDAD ▲", "CATEG", "SUBCATEG", "PRECIO"}},
    };
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the sort and the current record before each case keeps the cases independent of
        // one another.
        ds->SortBy({});
        ds->SetRecNo(1);       // A003 in read order
        for (const auto& [column, mods] : c.clicks) ClickTitle(column, mods);
        EXPECT_EQ(Codes(), c.order);
        EXPECT_EQ(Titles(), c.titles);
        // The record that was current stays current, in the view as in the dataset.
        EXPECT_EQ(CurrentCode(), "A003");
        EXPECT_EQ(grid->Model()->CellText(grid->CurrentRow(), cCodigo), "A003");
    }
    EXPECT_EQ(spy->calls, 0);
    // Sorting must neither reach the provider nor log a change.
    EXPECT_EQ(ds->ChangeCount(), 0);
}

TEST_F(GridTest, SortingKeepsMovedAndResizedColumns) {
    QHeaderView* h = grid->View()->horizontalHeader();
    // CODIGO is moved to visual position 5, and DESCRIPCION's width is kept to compare after the
    // sort and the delete rebuild the rows.
    h->moveSection(h->visualIndex(cCodigo), 5);
    const int width = h->sectionSize(cDescripcion);
    ClickTitle(cCodigo);
    ds->Delete();
    // visualIndex takes the logical column, so 5 means CODIGO is still where it was moved.
    EXPECT_EQ(h->visualIndex(cCodigo), 5);
    EXPECT_EQ(h->sectionSize(cDescripcion), width);
}

TEST_F(GridTest, ColumnsFillTheGridWidth) {
    QHeaderView* h = grid->View()->horizontalHeader();
    EXPECT_EQ(TotalWidth(), grid->View()->viewport()->width());
    form.resize(800, 300);
    grid->setGeometry(0, 0, 800, 300);
    // processEvents lets the grid handle its new size before the widths are summed again.
    QApplication::processEvents();
    EXPECT_EQ(TotalWidth(), grid->View()->viewport()->width());
    // The operator widens one column: it keeps the width given and the others share the rest.
    h->resizeSection(cUnidad, h->sectionSize(cUnidad) + 60);
    const int given = h->sectionSize(cUnidad);
    EXPECT_EQ(TotalWidth(), grid->View()->viewport()->width());
    EXPECT_EQ(h->sectionSize(cUnidad), given);
}

TEST_F(GridTest, ViewAndDatasetFollowEachOther) {
    ds->Last();
    // Last moves the dataset to the fourth record, which the view must show as row 3 with the "▶"
    // mark in the vertical header.
    EXPECT_EQ(grid->CurrentRow(), 3);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(grid->Model()->headerData(r, Qt::Vertical).toString(), r == 3 ? QStringLiteral("▶") : QString());
    ClickCell(1, cCateg);
    // Clicking row 1 makes record 2 current, because rows count from 0 and record numbers from 1.
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(grid->Model()->headerData(1, Qt::Vertical).toString(), QStringLiteral("▶"));
    QTest::keyClick(grid->View(), Qt::Key_Down);
    EXPECT_EQ(CurrentCode(), "B002");
}

// The search starts from row 3, Taco, which also begins with T. The search must still land on
// Tornillo in row 0, found from the top. "tU" then matches Tuerca without regard to case. "z"
// matches nothing, so it beeps, is not added to the search text and moves nothing.
TEST_F(GridTest, IncrementalSearchInTheCurrentColumn) {
    ClickCell(3, cDescripcion);
    QTest::keyClick(grid->View(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(grid->Searching());
    QTest::keyClick(grid->View(), Qt::Key_T);  // first row from the top, not after the current one
    EXPECT_EQ(CurrentCode(), "A003");
    QTest::keyClicks(grid->View(), "U");
    EXPECT_EQ(CurrentCode(), "B002");
    EXPECT_EQ(grid->SearchText(), "tU");
    QTest::keyClicks(grid->View(), "z");  // no such row: a beep, nothing moves
    EXPECT_EQ(recorder.beeps, 1);
    EXPECT_EQ(grid->SearchText(), "tU");
    EXPECT_EQ(CurrentCode(), "B002");
    QTest::keyClick(grid->View(), Qt::Key_Escape);
    EXPECT_FALSE(grid->Searching());

    // Case does not matter; a move ends the search and still moves.
    QTest::keyClick(grid->View(), Qt::Key_F, Qt::ControlModifier);
    // "A" matches "arandela" on row 1 although it is written in lower case.
    QTest::keyClicks(grid->View(), "A");
    EXPECT_EQ(CurrentCode(), "A001");
    // Down both ends the search and moves to the next row.
    QTest::keyClick(grid->View(), Qt::Key_Down);
    EXPECT_FALSE(grid->Searching());
    EXPECT_EQ(CurrentCode(), "B002");
}

// The first Ctrl+F only starts the search, and "a0" is typed into it. The second Ctrl+F opens the
// find dialog with that text and column. onExec runs in place of the dialog's loop and presses
// find next four times for "a" in DESCRIPCION. From row 0, that finds A001, B002 and A002, and
// then there is no further row, so it beeps and stays on A002.
TEST_F(GridTest, CtrlFTwiceOpensTheFindDialog) {
    ClickCell(0, cCodigo);
    QList<QPair<bool, QString>> found;
    int opened = 0;
    recorder.onExec = [&](QDialog* d) {
        ++opened;
        auto* find = qobject_cast<TGridFindDialog*>(d);
        EXPECT_NE(find, nullptr);
        // Rejecting early when the cast fails keeps the lambda from using a null dialog.
        if (!find) return int(QDialog::Rejected);
        EXPECT_EQ(find->Text(), "a0");  // what the search had typed
        EXPECT_EQ(find->Column(), cCodigo);
        find->SetText("a");
        find->SetColumn(cDescripcion);
        auto* next = find->findChild<QPushButton*>(QStringLiteral("buscarSiguiente"));
        EXPECT_NE(next, nullptr);
        // The loop is bounded at four presses and stops if the button was not found.
        for (int i = 0; i < 4 && next; ++i) {
            next->click();
            found.append({grid->Searching(), CurrentCode()});
        }
        return int(QDialog::Rejected);
    };
    QTest::keyClick(grid->View(), Qt::Key_F, Qt::ControlModifier);
    // A single Ctrl+F has not opened any dialog.
    EXPECT_EQ(opened, 0);
    QTest::keyClicks(grid->View(), "a0");
    QTest::keyClick(grid->View(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(opened, 1);
    // Find next goes on from the current row, anywhere in the text, and beeps at the end.
    const QList<QPair<bool, QString>> expected = {{false, "A001"}, {false, "B002"}, {false, "A002"}, {false, "A002"}};
    EXPECT_EQ(found, expected);
    EXPECT_EQ(recorder.beeps, 1);
    // Find next works in the column chosen in the dialog, so the view's current column becomes
    // DESCRIPCION.
    EXPECT_EQ(grid->View()->currentIndex().column(), cDescripcion);
}

TEST_F(GridTest, CtrlDelDeletesInMemoryOnlyAfterConfirmation) {
    // "No" comes first, so B002 is still on row 2 when "yes" is tried.
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "yes" : "no");
        recorder.Clear();
        recorder.confirmAnswer = answer;
        ClickCell(2, cCodigo);  // B002
        // Ctrl+Del always asks first, with the Spanish confirmation text, and only "yes" removes
        // the record and logs one change.
        QTest::keyClick(grid->View(), Qt::Key_Delete, Qt::ControlModifier);
        ASSERT_EQ(recorder.shown.size(), 1);
        EXPECT_EQ(recorder.shown[0].kind, Dialogs::Kind::Confirm);
        EXPECT_EQ(recorder.shown[0].text, "¿Borrar el registro?");
        if (answer) {
            EXPECT_EQ(Codes(), QStringList({"A003", "A001", "A002"}));
            EXPECT_EQ(ds->RecordCount(), 3);
            EXPECT_EQ(ds->ChangeCount(), 1);
        } else {
            EXPECT_EQ(Codes(), QStringList({"A003", "A001", "B002", "A002"}));
            EXPECT_EQ(ds->ChangeCount(), 0);
        }
    }
    EXPECT_EQ(spy->calls, 0);
}

TEST_F(GridTest, EditsStayInTheDatasetInMemory) {
    // Row 1 is A001; typing replaces the whole of "arandela".
    QLineEdit* editor = Type(1, cDescripcion, "Arandela plana");
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the delegate commits through a queued call
    EXPECT_EQ(ds->CellValue(1, 1).toByteArray(), QByteArray("Arandela plana"));
    EXPECT_EQ(grid->Model()->CellText(1, cDescripcion), "Arandela plana");
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->ChangeCount(), 1);
    // The editor has closed after the commit, and no box was shown.
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_TRUE(recorder.shown.isEmpty());
    EXPECT_EQ(spy->calls, 0);
}

// A value typed into a cell that the field refuses: the application's error box once, the
// record as it was, and a grid that goes on taking edits. Confirmed with Enter or Tab, the
// text stays in its editor to be corrected or dropped with Esc; leaving the cell otherwise
// drops it.
enum class Leave { Enter, Tab, Down, ClickOtherRow, ClickSameRow };
// This is what the test does once the refused value has been handled.
enum class Then { Correct, Escape, EditAgain };
struct RefusalCase {
    const char* name;
    Leave leave;
    // Whether the refused text is still in its open editor at the same cell after the box.
    bool kept;
    Then then;
};
// Enter and Tab keep the editor with "doce", and the text can be corrected or dropped with Esc.
// Down and clicks close it, so the value is typed again.
const RefusalCase kRefusals[] = {
    {"enter, then corrected", Leave::Enter, true, Then::Correct},
    {"enter, then esc", Leave::Enter, true, Then::Escape},
    {"tab, then corrected", Leave::Tab, true, Then::Correct},
    {"down to the next row", Leave::Down, false, Then::EditAgain},
    {"click on another row", Leave::ClickOtherRow, false, Then::EditAgain},
    {"click on another column of the row", Leave::ClickSameRow, false, Then::EditAgain},
};

// The parameter picks how the error box behaves. With false, the recorder answers at once. With
// true, ShowBoxesModally shows a real modal dialog first.
class GridRefusal : public GridTest, public ::testing::WithParamInterface<bool> {
protected:
    // The box as a modal window that takes the activation while it shows, as the real box
    // does, and gives it back when it closes.
    void ShowBoxesModally() {
        Dialogs::Hooks hooks = Dialogs::CurrentHooks();
        // The current show hook is captured as record before the hooks are replaced, so the new
        // hook can still call it without calling itself.
        hooks.show = [record = hooks.show](const Dialogs::Shown& shown) {
            // The active window is saved so that activation can be handed back to it after the
            // box.
            QWidget* active = QApplication::activeWindow();
            QDialog box;
            // The timer closes the modal dialog after 20 ms, so exec returns without any input.
            QTimer::singleShot(20, &box, &QDialog::accept);
            box.exec();
            if (active) {
                active->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(active));
            }
            // The original hook still records the box, so the counts stay the same in both modes.
            return record(shown);
        };
        Dialogs::SetHooks(hooks);
    }
    void Run(const RefusalCase& c) {
        recorder.Clear();
        const QString before = grid->Model()->CellText(0, cPrecio);
        // "doce" is not a number, so the FMTBcd field PRECIO refuses it.
        QLineEdit* editor = Type(0, cPrecio, "doce");
        ASSERT_NE(editor, nullptr);
        switch (c.leave) {
        case Leave::Enter: QTest::keyClick(editor, Qt::Key_Return); break;
        case Leave::Tab: QTest::keyClick(editor, Qt::Key_Tab); break;
        case Leave::Down: QTest::keyClick(editor, Qt::Key_Down); break;
        case Leave::ClickOtherRow: ClickCell(2, cCodigo); break;
        case Leave::ClickSameRow: ClickCell(0, cCodigo); break;
        }
        // Events are processed so that queued commits and boxes happen before the counts are read.
        QApplication::processEvents();
        // The joined texts show which boxes appeared if there was not exactly one.
        ASSERT_EQ(recorder.shown.size(), 1) << recorder.Texts().join(u'|').toStdString();
        EXPECT_EQ(recorder.shown[0].kind, Dialogs::Kind::Standard);
        // The refusal is reported once, with the field's message, whichever way the cell was left.
        EXPECT_EQ(recorder.shown[0].text, QStringLiteral("'doce' is not a valid BCD value."));
        EXPECT_EQ(grid->Model()->CellText(0, cPrecio), before);
        EXPECT_EQ(ds->State(), dsBrowse);
        if (c.kept) {
            EXPECT_EQ(Editor(), editor);
            EXPECT_EQ(editor->text(), "doce");
            EXPECT_EQ(grid->View()->currentIndex(), grid->Model()->index(0, cPrecio));
        } else {
            EXPECT_EQ(Editor(), nullptr);
            EXPECT_NE(grid->View()->currentIndex(), grid->Model()->index(0, cPrecio));
        }
        switch (c.then) {
        case Then::Correct:
            editor->selectAll();
            QTest::keyClicks(editor, "13.75");
            QTest::keyClick(editor, Qt::Key_Return);
            break;
        case Then::Escape: QTest::keyClick(editor, Qt::Key_Escape); break;
        case Then::EditAgain:
            // The old editor has closed, so a fresh one is opened on the same cell.
            editor = Type(0, cPrecio, "13.75");
            ASSERT_NE(editor, nullptr);
            QTest::keyClick(editor, Qt::Key_Return);
            break;
        }
        QApplication::processEvents();
        // The correction or Esc must not raise a second box.
        EXPECT_EQ(recorder.shown.size(), 1);
        EXPECT_EQ(Editor(), nullptr);
        EXPECT_EQ(grid->Model()->CellText(0, cPrecio), c.then == Then::Escape ? before : QStringLiteral("13.75"));
        EXPECT_EQ(ds->State(), dsBrowse);
        // Putting the original price back keeps before and the expected results the same for the
        // next case.
        ASSERT_TRUE(grid->Model()->setData(grid->Model()->index(0, cPrecio), before));  // as at the start
    }
};

TEST_P(GridRefusal, RefusedValueIsReportedOnceAndTheGridGoesOn) {
    if (GetParam()) ShowBoxesModally();
    for (const RefusalCase& c : kRefusals) {
        SCOPED_TRACE(c.name);
        Run(c);
    }
    EXPECT_EQ(spy->calls, 0);
}

// The name generator gives each instance a readable suffix instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Grid, GridRefusal, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ModalBox" : "AnsweredAtOnce"; });

TEST_F(GridTest, OneEmptyFooterRowBelowTheRows) {
    QWidget* footer = grid->Footer();
    ASSERT_TRUE(footer->isVisible());
    EXPECT_GT(footer->height(), 0);
    // The footer starts at or below the bottom of the view, so it never covers the rows.
    EXPECT_GE(footer->geometry().top(), grid->View()->geometry().bottom());
    for (int c = 0; c < kColumns.size(); ++c) EXPECT_EQ(grid->FooterText(0, c), QString());
}

// An empty dataset gives 0 rows, but its columns still count, and there is no current row (-1).
// Ctrl+F starts no search, and Ctrl+Del asks nothing, since there is no record to delete.
TEST(GridEmpty, NoRowsAndNothingToSearchOrDelete) {
    DialogRecorder recorder;
    QWidget form;
    auto* ds = new TClientDataSet(&form);
    ds->CreateDataSet(articleFields(), {});
    auto* source = new TDataSource(&form);
    source->SetDataSet(ds);
    auto* grid = new TDBGridEh(&form);
    grid->SetDataSource(source);
    grid->SetColumns(kColumns);
    grid->setGeometry(0, 0, 400, 200);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(grid->Model()->rowCount(), 0);
    EXPECT_EQ(grid->Model()->columnCount(), 6);
    EXPECT_EQ(grid->CurrentRow(), -1);
    grid->View()->setFocus();
    QTest::keyClick(grid->View(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(grid->Searching());
    QTest::keyClick(grid->View(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(recorder.shown.isEmpty());
    // Rows arriving later show up, and closing drops them again.
    ds->Append();
    ds->FieldByName(QStringLiteral("CODIGO"))->SetAsString(QStringLiteral("Z1"));
    ds->Post();
    EXPECT_EQ(grid->Model()->rowCount(), 1);
    EXPECT_EQ(grid->Model()->CellText(0, 0), "Z1");
    ds->Close();
    EXPECT_EQ(grid->Model()->rowCount(), 0);
}

// The two text cells hold raw bytes, and the expected text shows both decoding to the same
// letters. The timestamp's year 50 is written with four digits, and en_US uses the 12-hour clock
// there as well.
TEST(GridDisplay, TextDatesAndTimesInEveryLocale) {
    // One row: Windows-1252 text, UTF-8 text, a date, a time and a timestamp.
    FieldDesc fecha, hora, cambio;
    fecha.name = QStringLiteral("FECHA");
    fecha.kind = ftDate;
    hora.name = QStringLiteral("HORA");
    hora.kind = ftTime;
    cambio.name = QStringLiteral("CAMBIO");
    cambio.kind = ftDateTime;
    const QByteArray cp1252("\xD1\x6E\x64\x66\xFA\x20\x61\xF1\x6F");
    const QList<FieldDesc> fields{text("DESCRIPCION", 60), text("UNIDAD", 8), fecha, hora, cambio};
    const Row row{cp1252, QByteArray("a\xC3\xB1o"), QDate(2021, 3, 15), QTime(23, 6, 18),
                  QDateTime(QDate(50, 6, 15), QTime(9, 5, 7))};
    const struct {
        const char* locale;
        const char* fecha;
        const char* hora;
        const char* cambio;
    } cases[] = {
        {"C", "15 Mar 2021", "23:06:18", "15 Jun 0050 09:05:07"},
        {"es_ES", "15/3/2021", "23:06:18", "15/6/0050 9:05:07"},
        {"en_US", "3/15/2021", "11:06:18 PM", "6/15/0050 9:05:07 AM"},
        {"en_GB", "15/03/2021", "23:06:18", "15/06/0050 09:05:07"},
        {"de_DE", "15.03.2021", "23:06:18", "15.06.0050 09:05:07"},
    };
    for (const auto& c : cases) {
        LocaleGuard locale(c.locale);
        QWidget form;
        auto* ds = new TClientDataSet(&form);
        ds->CreateDataSet(fields, {row});
        auto* source = new TDataSource(&form);
        source->SetDataSet(ds);
        auto* grid = new TDBGridEh(&form);
        grid->SetDataSource(source);
        grid->SetColumns({"DESCRIPCION", "UNIDAD", "FECHA", "HORA", "CAMBIO"});
        TDBGridModel* model = grid->Model();
        EXPECT_EQ(model->CellText(0, 0), QStringLiteral("Ñndfú año")) << c.locale;
        EXPECT_EQ(model->CellText(0, 1), QStringLiteral("año")) << c.locale;
        EXPECT_EQ(model->CellText(0, 2), QString::fromLatin1(c.fecha)) << c.locale;
        EXPECT_EQ(model->CellText(0, 3), QString::fromLatin1(c.hora)) << c.locale;
        EXPECT_EQ(model->CellText(0, 4), QString::fromLatin1(c.cambio)) << c.locale;
        // Display decoding must leave the stored bytes unchanged.
        EXPECT_EQ(ds->FieldByName(QStringLiteral("DESCRIPCION"))->AsBytes(), cp1252) << "the bytes stay as stored";

        // A cell's own text, typed back, is the same value.
        for (int col : {2, 3, 4}) EXPECT_TRUE(model->setData(model->index(0, col), model->CellText(0, col))) << c.locale;
        EXPECT_EQ(ds->CellValue(0, 2), QVariant(QDate(2021, 3, 15))) << c.locale;
        EXPECT_EQ(ds->CellValue(0, 3), QVariant(QTime(23, 6, 18))) << c.locale;
        // The year-50 timestamp comes back as year 50.
        EXPECT_EQ(ds->CellValue(0, 4), QVariant(QDateTime(QDate(50, 6, 15), QTime(9, 5, 7)))) << c.locale;
    }
}

TEST(Navigator, WithoutDataSourceEveryButtonIsDisabled) {
    TDBNavigator nav;
    // The navigator has a fixed height of 18, and without a data source all four move buttons are
    // disabled.
    EXPECT_EQ(nav.height(), 18);
    EXPECT_EQ(nav.DataSource(), nullptr);
    for (auto b : {TDBNavigator::nbFirst, TDBNavigator::nbPrior, TDBNavigator::nbNext, TDBNavigator::nbLast})
        EXPECT_FALSE(nav.ButtonOf(b)->isEnabled());
}

}  // namespace
