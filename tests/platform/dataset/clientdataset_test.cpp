// Client datasets, field objects and the provider interface, in memory (no database).

#include <gtest/gtest.h>

#include <QObject>

#include "platform/dataset/clientdataset.h"
#include "platform/dataset/datamodules.h"
#include "platform/dataset/provider.h"
#include "support/checks.h"
#include "support/columns.h"

namespace {

// A column of the article table.
FieldDesc Col(const char* name, TFieldType kind, int size = 0, bool required = false) {
    // Starts from testcols::Col with the given size, then marks the column as coming from
    // ARTICULOS with its own name as origin. The required flag is what makes Post refuse a null
    // ARTI_COD or ARTI_DES.
    FieldDesc d = testcols::Col(name, kind, size);
    d.relation = QStringLiteral("ARTICULOS");
    d.origin = d.name;
    d.required = required;
    return d;
}

// The catalogue article's columns, with persistent fields as the upload form declares them.
class ArticleFields : public ::testing::Test {
protected:
    // The four fields are bound to ds before CreateDataSet, so the dataset opens with them instead
    // of making default fields. ARTI_UNIDAD has a column but no field, which is why FieldByName
    // cannot find it. The single row has ARTI_COD A1, ARTI_DES uno and CATE_ID 7, with a null
    // photo and unit.
    void SetUp() override {
        cod = new TStringField(&form, "ARTI_COD", 20, "CarticulozeARTI_COD");
        des = new TStringField(&form, "ARTI_DES", 10, "CarticulozeARTI_DES");
        cate = new TSmallintField(&form, "CATE_ID", "CarticulozeCATE_ID");
        foto = new TBlobField(&form, "ARTI_FOTO", 1, "CarticulozeARTI_FOTO");
        // Only these two are required. Post checks them, while CATE_ID and ARTI_FOTO may stay
        // null.
        cod->Required = des->Required = true;
        for (TField* f : {cod, des, cate, foto}) f->SetDataSet(ds);
        ds->CreateDataSet({Col("ARTI_COD", ftString, 20, true), Col("ARTI_DES", ftString, 10, true),
                           Col("CATE_ID", ftSmallint), Col("ARTI_FOTO", ftBlob),
                           Col("ARTI_UNIDAD", ftString, 10)},
                          {Row{QByteArray("A1"), QByteArray("uno"), 7LL, QVariant(), QVariant()}});
    }
    // form is declared before ds, so it already exists when ds's initializer passes its address.
    QObject form;
    // This initializer runs when the fixture is constructed, before SetUp binds fields to ds.
    TClientDataSet* ds = new TClientDataSet(&form, "Carticuloze");
    TField *cod = nullptr, *des = nullptr, *cate = nullptr, *foto = nullptr;
};


}  // namespace

// Limits are checked on every path that writes the field: integer, text and variant. The last case
// shows that the message prints 1234567 with six significant digits, as 1.23457e+06.
TEST_F(ArticleFields, SmallintAcceptsItsRangeAndRefusesOutsideWithTheRecordUnchanged) {
    struct Case {
        qint64 value;
        const char* error;  // nullptr: accepted
    } cases[] = {
        {-32768, nullptr},
        {32767, nullptr},
        {0, nullptr},
        {40000, "40000 is not a valid value for field 'CATE_ID'. The allowed range is -32768 to 32767"},
        {-32769, "-32769 is not a valid value for field 'CATE_ID'. The allowed range is -32768 to 32767"},
        {1234567, "1.23457e+06 is not a valid value for field 'CATE_ID'. The allowed range is -32768 to 32767"},
    };
    ds->Edit();
    for (const Case& c : cases) {
        // The field is reset to 5 before every case, so a refused value can be told apart from one
        // that was stored.
        cate->SetAsInteger(5);
        if (!c.error) {
            cate->SetAsInteger(c.value);
            EXPECT_EQ(cate->AsInteger(), c.value);
            continue;
        }
        // The assertion compares the text of the EDatabaseError that the write raises.
        EXPECT_EQ(MessageOf<EDatabaseError>([&] { cate->SetAsInteger(c.value); }), QString::fromLatin1(c.error));
        EXPECT_EQ(cate->AsInteger(), 5) << "a refused value must leave the field as it was";
        // The same check when the value comes as text (the grid) or as a variant.
        EXPECT_EQ(MessageOf<EDatabaseError>([&] { cate->SetAsString(QString::number(c.value)); }),
                  QString::fromLatin1(c.error));
        EXPECT_EQ(MessageOf<EDatabaseError>([&] { cate->SetValue(QVariant(qlonglong(c.value))); }),
                  QString::fromLatin1(c.error));
    }
    // Text that is not a number is a conversion error, not a range error, and it also leaves the
    // field at 5.
    EXPECT_THROW(cate->SetAsString("doce"), EConvertError);
    EXPECT_EQ(cate->AsInteger(), 5);
}

// ARTI_DES has size 10. A 16-character text keeps its first 10 characters, and bytes are cut the
// same way.
TEST_F(ArticleFields, TextIsCutToItsSizeAndNullsReadEmptyAndZero) {
    ds->Edit();
    des->SetAsString("abcdefghijKLMNOP");
    EXPECT_EQ(des->AsString(), "abcdefghij");
    des->SetAsBytes("0123456789xyz");
    EXPECT_EQ(des->AsBytes(), QByteArray("0123456789"));
    des->SetAsString("");
    EXPECT_FALSE(des->IsNull()) << "an empty text is a value, not null";

    // Clear makes the fields null. A null integer reads 0, a null text reads an empty QString, and
    // a null blob reads empty bytes.
    cate->Clear();
    des->Clear();
    EXPECT_TRUE(cate->IsNull());
    EXPECT_EQ(cate->AsInteger(), 0);
    EXPECT_EQ(des->AsString(), QString());
    EXPECT_EQ(ds->FieldByName("ARTI_FOTO")->AsBytes(), QByteArray());
}

// This only applies where ñ takes two bytes in the local encoding. "abcdefghiñ" is 9 + 2 = 11
// bytes, so the whole ñ is dropped, leaving 9 bytes. "abcdefghñ" is 8 + 2 = 10 bytes and fits.
TEST_F(ArticleFields, CutNeverSplitsACharacterOfAMultiByteLocale) {
    if (QStringLiteral("ñ").toLocal8Bit().size() != 2) GTEST_SKIP() << "the locale's encoding is single-byte";
    ds->Edit();
    des->SetAsString(QStringLiteral("abcdefghiñ"));  // ñ would need bytes 10 and 11
    EXPECT_EQ(des->AsString(), "abcdefghi");
    des->SetAsString(QStringLiteral("abcdefghñ"));  // exactly 10 bytes
    EXPECT_EQ(des->AsString(), QStringLiteral("abcdefghñ"));
}

// The blob was declared with size 1, yet it keeps more than 3 MiB unchanged through Post.
TEST_F(ArticleFields, BlobHoldsRawBytesOfAnySize) {
    QByteArray bytes(3 * 1024 * 1024 + 17, '\0');
    // Each byte depends on its position, starting with a zero byte, so truncation at a zero or a
    // repeating pattern would be caught.
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 131) ^ (i >> 7));
    ds->Edit();
    foto->SetAsBytes(bytes);
    ds->Post();
    EXPECT_EQ(foto->AsBytes(), bytes);
    // DisplayText shows the placeholder, not the content.
    EXPECT_EQ(foto->DisplayText(), "(BLOB)");
}

// After SetUp the dataset is in browse mode, so a write raises and the row keeps "uno".
TEST_F(ArticleFields, FieldsCannotBeWrittenInBrowseMode) {
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { des->SetAsString("x"); }), "Dataset not in edit or insert mode");
    EXPECT_EQ(des->AsString(), "uno");
}

// A failed Post does not cancel. The dataset stays in dsInsert with the values already typed, so
// the user can complete the record and post again.
TEST_F(ArticleFields, PostOfARecordWithARequiredFieldNullFailsAndKeepsTheRecordInEdit) {
    ds->Insert();
    cod->SetAsString("A2");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds->Post(); }), "Field 'ARTI_DES' must have a value");
    EXPECT_EQ(ds->State(), dsInsert);
    EXPECT_EQ(cod->AsString(), "A2") << "the record is still being edited";
    des->SetAsString("dos");
    ds->Post();
    EXPECT_EQ(ds->State(), dsBrowse);
    // The count of 2 is the row from SetUp plus the one just posted.
    EXPECT_EQ(ds->RecordCount(), 2);

    ds->Edit();
    cod->Clear();
    // Clearing a required field during Edit is refused the same way, and the state stays dsEdit.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds->Post(); }), "Field 'ARTI_COD' must have a value");
    EXPECT_EQ(ds->State(), dsEdit);
}

TEST_F(ArticleFields, PersistentFieldsBindByNameAndAMissingColumnKeepsTheDatasetClosed) {
    // Fields() lists the four persistent fields, not the five columns.
    EXPECT_EQ(ds->Fields().size(), 4);
    // FieldByName matches names without regard to case.
    EXPECT_EQ(ds->FieldByName("arti_des"), des);
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds->FieldByName("ARTI_UNIDAD"); }), "Field 'ARTI_UNIDAD' not found");
    // FieldNo counts from 1 in binding order, so ARTI_DES is 2.
    EXPECT_EQ(des->FieldNo(), 2);

    ds->Close();
    // The extra field is bound while the dataset is closed. The open then fails on ARTI_DES, the
    // first bound field after ARTI_COD that has no column.
    auto* extra = new TStringField(&form, "ACTIVO", 1);
    extra->SetDataSet(ds);
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds->CreateDataSet({Col("ARTI_COD", ftString, 20)}); }),
              "Field 'ARTI_DES' not found");
    EXPECT_FALSE(ds->Active());
    delete extra;  // a field that goes first leaves its dataset
    // The persistent fields stay listed while the dataset is closed, and the deleted one is no
    // longer among them.
    EXPECT_EQ(ds->Fields().size(), 4);
}

// With no persistent fields, CreateDataSet makes one default field per column. They are direct
// children in column order, with sizes taken from the columns.
TEST(ClientDataSet, DefaultFieldsAreChildrenOfTheDatasetOnlyWhileOpen) {
    QObject form;
    TClientDataSet ds(&form, "CBorrar");
    // PacketRecords starts at -1.
    EXPECT_EQ(ds.PacketRecords, -1);
    ds.CreateDataSet({Col("COMP_FECACT", ftDate), Col("COMP_HORACT", ftString, 8)});
    const QList<TField*> kids = ds.findChildren<TField*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(kids.size(), 2);
    EXPECT_EQ(ds.Fields(), kids);
    EXPECT_EQ(kids[1]->FieldName, "COMP_HORACT");
    EXPECT_EQ(kids[1]->Size, 8);
    ds.Open();  // open already: nothing happens
    EXPECT_EQ(ds.findChildren<TField*>().size(), 2);
    // Close destroys the default fields. Persistent fields, by contrast, stay attached while the
    // dataset is closed.
    ds.Close();
    EXPECT_TRUE(ds.findChildren<TField*>().isEmpty());
    EXPECT_TRUE(ds.Fields().isEmpty());
}

TEST(ClientDataSet, NavigationWalksEveryRowOnce) {
    TClientDataSet ds(nullptr);
    QList<Row> rows;
    for (int i = 1; i <= 3; ++i) rows.append(Row{qlonglong(i)});
    ds.CreateDataSet({Col("N", ftInteger)}, rows);
    QList<qint64> seen;
    // Next on the last row sets Eof without leaving that row, which is why RecNo reads 3 after the
    // loop.
    for (ds.First(); !ds.Eof(); ds.Next()) seen << ds.FieldByName("N")->AsInteger();
    EXPECT_EQ(seen, (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(ds.RecNo(), 3);
    ds.Prior();
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_FALSE(ds.Bof());
    ds.First();
    // Prior on the first row does not move, but it sets Bof.
    ds.Prior();
    EXPECT_TRUE(ds.Bof());

    // An empty open dataset is at both Bof and Eof, has RecNo 0, and its fields read null.
    TClientDataSet empty(nullptr);
    empty.CreateDataSet({Col("N", ftInteger)});
    EXPECT_TRUE(empty.Eof());
    EXPECT_TRUE(empty.Bof());
    EXPECT_EQ(empty.RecNo(), 0);
    EXPECT_TRUE(empty.FieldByName("N")->IsNull());
    empty.Edit();  // editing an empty dataset inserts
    EXPECT_EQ(empty.State(), dsInsert);
}

// The change log keeps at most one entry per row. Cancel logs nothing. An edit logs once. An
// insert that is deleted again removes its entry. Deleting an edited row turns its edit into a
// delete, so the count stays 1.
TEST(ClientDataSet, ChangeLogFollowsEditsInsertsDeletesAndCancel) {
    TClientDataSet ds(nullptr);
    ds.CreateDataSet({Col("K", ftString, 5), Col("V", ftInteger)},
                     {Row{QByteArray("a"), 1LL}, Row{QByteArray("b"), 2LL}});
    TField* v = ds.FieldByName("V");
    ds.Edit();
    v->SetAsInteger(10);
    ds.Cancel();
    EXPECT_EQ(v->AsInteger(), 1);
    EXPECT_EQ(ds.ChangeCount(), 0);

    ds.Edit();
    v->SetAsInteger(10);
    ds.Next();  // moving posts
    EXPECT_EQ(ds.ChangeCount(), 1);
    ds.First();
    EXPECT_EQ(v->AsInteger(), 10);

    ds.Append();
    ds.FieldByName("K")->SetAsString("c");
    ds.Post();
    // Append adds at the end, so the new row is number 3 of 3.
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(ds.ChangeCount(), 2);
    ds.Delete();  // an insert never applied just goes
    EXPECT_EQ(ds.ChangeCount(), 1);
    EXPECT_EQ(ds.RecordCount(), 2);
    ds.First();
    // After this delete only "b" is left, and it becomes the current row.
    ds.Delete();  // an edited row becomes a delete
    EXPECT_EQ(ds.ChangeCount(), 1);
    EXPECT_EQ(ds.FieldByName("K")->AsString(), "b");

    ds.Insert();  // before the current record
    ds.FieldByName("K")->SetAsString("z");
    ds.Post();
    // The insert places "z" before "b", giving z, b. That is why "z" is RecNo 1 and the last row
    // is "b".
    EXPECT_EQ(ds.RecNo(), 1);
    ds.Last();
    EXPECT_EQ(ds.FieldByName("K")->AsString(), "b");
}

// OnPostError, OnEditError and OnDeleteError: the action decides what the caller sees.
TEST(ClientDataSet, ErrorEventsFailAbortOrRetry) {
    // daFail lets the EDatabaseError reach the caller. daAbort replaces it with EAbort. daRetry
    // runs Post again, and here that works because the handler fills K.
    struct Case {
        TDataAction answer;
        const char* raised;  // class name reaching the caller; nullptr for none
    } cases[] = {{daFail, "EDatabaseError"}, {daAbort, "EAbort"}, {daRetry, nullptr}};
    for (const Case& c : cases) {
        // The trace shows the action's numeric value for the case that fails.
        SCOPED_TRACE(int(c.answer));
        // Each case uses a fresh form and dataset, so no state from an earlier case can leak into
        // it.
        QObject form;
        TClientDataSet ds(&form);
        ds.CreateDataSet({Col("K", ftString, 5, true)});
        int calls = 0;
        TDataAction onEntry = daRetry;
        QString message;
        ds.OnPostError = [&](TCustomClientDataSet* d, EDatabaseError& e, TDataAction& action) {
            EXPECT_EQ(d, &ds);
            // Only the action on the first call is kept: the dataset offers daFail before the
            // handler decides.
            if (calls++ == 0) onEntry = action;
            message = e.Message();
            action = c.answer;
            if (c.answer == daRetry) d->FieldByName("K")->SetAsString("ok");  // the retry then succeeds
        };
        ds.Insert();
        QString raised;
        try {
            ds.Post();
        } catch (const Exception& e) {
            raised = e.ClassName();
        }
        EXPECT_EQ(raised, c.raised ? QString::fromLatin1(c.raised) : QString());
        EXPECT_EQ(onEntry, daFail);
        EXPECT_EQ(message, "Field 'K' must have a value");
        // A single call even for daRetry shows that the retried Post succeeded without raising
        // again.
        EXPECT_EQ(calls, 1);
        // A failed or aborted Post leaves the record in insert mode, while a successful retry
        // returns to browse.
        EXPECT_EQ(ds.State(), c.answer == daRetry ? dsBrowse : dsInsert);
    }

    // These handlers leave the action untouched, so the errors still reach the caller. The events
    // fire for Edit on a closed dataset and for Delete on an open dataset with no rows.
    TClientDataSet ds(nullptr);
    QStringList seen;
    auto record = [&](TCustomClientDataSet*, EDatabaseError& e, TDataAction&) { seen << e.Message(); };
    ds.OnEditError = record;
    ds.OnDeleteError = record;
    EXPECT_THROW(ds.Edit(), EDatabaseError);
    ds.CreateDataSet({Col("K", ftString, 5)});
    EXPECT_THROW(ds.Delete(), EDatabaseError);
    EXPECT_EQ(seen, (QStringList{"Cannot perform this operation on a closed dataset",
                                 "Cannot perform this operation on an empty dataset"}));
}

TEST(ClientDataSet, ProviderIsFoundAmongTheOwnersChildrenAndItsErrorsArriveTrimmed) {
    // Every data call of Failing raises an EDatabaseError with the text the test sets.
    struct Failing : TCustomProvider {
        using TCustomProvider::TCustomProvider;
        QString message;
        void GetRecords(const QString&, const TParams&, QList<FieldDesc>*, QList<Row>*) override {
            throw EDatabaseError(message);
        }
        TParams GetParams() override { throw EDatabaseError(message); }
        int Execute(const QString&, const TParams&) override { throw EDatabaseError(message); }
        ApplyResult ApplyUpdates(const QList<FieldDesc>&, const QList<RowChange>&, int) override {
            return {};
        }
    };
    QObject form;
    auto* p = new Failing(&form, "PBorrar");
    TClientDataSet ds(&form);
    // With no ProviderName and no data, Open fails with this message.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds.Open(); }), "Missing data provider or data packet");
    ds.ProviderName = "POtro";
    EXPECT_THROW(ds.Open(), EDatabaseError);
    // The name matches the child "PBorrar" without regard to case.
    ds.ProviderName = "pborrar";
    EXPECT_EQ(ds.Provider(), p);

    const struct {
        const char* raised;
        const char* seen;
    } cases[] = {
        {"SQL Server Error: Column unknown\r\nNOCOL.\r\n", "SQL Server Error: Column unknown\r\nNOCOL"},
        {"abc. . \t\x01.", "abc"},
        {"v1.2 ok", "v1.2 ok"},
        {" .\n", ""},
    };
    for (const auto& c : cases) {
        p->message = QString::fromLatin1(c.raised);
        EXPECT_EQ(MessageOf<EOleException>([&] { ds.Open(); }), c.seen);
        EXPECT_EQ(MessageOf<EOleException>([&] { ds.FetchParams(); }), c.seen);
        EXPECT_EQ(MessageOf<EOleException>([&] { ds.Execute(); }), c.seen);
    }
    // None of the failed opens left the dataset active.
    EXPECT_FALSE(ds.Active());
}

// Modules are looked up by objectName, without regard to case.
TEST(DataModules, AreFoundByNameWithoutRegardToCaseUntilUnregistered) {
    QObject module;
    module.setObjectName("fdqor");
    EXPECT_EQ(FindDataModule("FDQOR"), nullptr);
    RegisterDataModule(&module);
    // Registering the same module twice is undone by one Unregister, so the registry keeps no
    // duplicate.
    RegisterDataModule(&module);
    EXPECT_EQ(FindDataModule("FDQOR"), &module);
    UnregisterDataModule(&module);
    EXPECT_EQ(FindDataModule("fdqor"), nullptr);
    {
        QObject gone;
        gone.setObjectName("otro");
        RegisterDataModule(&gone);
    }
    EXPECT_EQ(FindDataModule("otro"), nullptr) << "a destroyed module must not be found";
}
