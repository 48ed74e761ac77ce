// The status of the client's calls: a failed call raises EDatabaseError right where it failed.

#include <gtest/gtest.h>

#include "platform/firebird/attachment.h"
#include "platform/firebird/status.h"
#include "support/checks.h"
#include "support/testdb.h"

namespace {

// A message of `n` integer fields, made by the client alone (no database).
fb::Ref<Firebird::IMessageMetadata> Metadata(unsigned n) {
    fb::Status st(fb::Client::Default());
    fb::Ref<Firebird::IMetadataBuilder> builder(fb::Client::Default().master->getMetadataBuilder(&st, n));
    for (unsigned i = 0; i < n; ++i) builder->setType(&st, i, SQL_LONG);
    return fb::Ref<Firebird::IMessageMetadata>(builder->getMetadata(&st));
}

}  // namespace

TEST(Status, ARealFailureCarriesCodeStateAndTheServersText) {
    testdb::TempDbDir dir;
    ASSERT_TRUE(dir.IsValid());
    const QString missing = dir.File("missing.fdb");
    const EDatabaseError e =
        CatchDbError([&] { fb::Attachment(fb::Client::Default(), missing.toLocal8Bit()); });
    EXPECT_EQ(e.ErrorCode(), isc_io_error);
    EXPECT_EQ(e.SqlState(), "08001");
    EXPECT_TRUE(e.Message().startsWith(QString("SQL Server Error: I/O error during \"open\" operation for file \"%1\"\n")
                                           .arg(missing)))
        << e.what();
    EXPECT_FALSE(e.Message().endsWith('\n'));
}

// Each call clears the status first: a check after the loop would see only the last call.
TEST(Status, AFailureInTheMiddleOfALoopRaisesThereAndThen) {
    fb::Ref<Firebird::IMessageMetadata> meta = Metadata(3);
    fb::Status st(fb::Client::Default());
    int reached = -1;
    const EDatabaseError e = CatchDbError([&] {
        for (unsigned i : {0u, 1u, 7u, 2u}) {
            meta->getType(&st, i);
            reached = int(i);
        }
    });
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(e.ErrorCode(), isc_invalid_index_val) << e.what();

    // What the raising saves: a quiet status forgets the failure at the next call.
    fb::Status quiet(fb::Client::Default(), fb::Status::Quiet);
    meta->getType(&quiet, 7);
    EXPECT_TRUE(quiet.Failed());
    meta->getType(&quiet, 2);
    EXPECT_FALSE(quiet.Failed());
}

TEST(Status, RaisesForErrorsNotForWarnings) {
    fb::Status st(fb::Client::Default());
    const intptr_t warning[] = {isc_arg_gds, isc_random, isc_arg_string, intptr_t("only a warning"), isc_arg_end};
    st.setWarnings(warning);
    EXPECT_NO_THROW(fb::Status::checkException(&st));

    const intptr_t error[] = {isc_arg_gds, isc_unique_key_violation, isc_arg_string, intptr_t("PK_T"),
                              isc_arg_string, intptr_t("T"), isc_arg_end};
    fb::Status failed(fb::Client::Default());
    failed.setErrors(error);
    const EDatabaseError e = CatchDbError([&] { fb::Status::checkException(&failed); });
    EXPECT_EQ(e.ErrorCode(), isc_unique_key_violation);
    EXPECT_EQ(e.SqlState(), "23000");
    EXPECT_EQ(e.Message().toStdString(),
              "SQL Server Error: violation of PRIMARY or UNIQUE KEY constraint \"PK_T\" on table \"T\"");
}
