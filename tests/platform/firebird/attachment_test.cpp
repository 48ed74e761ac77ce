// The attachment's owner and its parameter block.

#include <gtest/gtest.h>

#include <QFile>

#include "platform/firebird/status.h"
#include "support/checks.h"
#include "fixture.h"

namespace {

// The value of `tag` in a parameter block: a text, a number, or nothing when absent.
QVariant Item(const QByteArray& dpb, unsigned char tag) {
    // The block is parsed with the client's IXpbBuilder as a DPB. The status object collects any
    // error the builder reports.
    const fb::Client& c = fb::Client::Default();
    fb::Status st(c);
    Firebird::IXpbBuilder* b = c.util->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB,
                                                     reinterpret_cast<const unsigned char*>(dpb.constData()),
                                                     unsigned(dpb.size()));
    QVariant v;
    if (b->findFirst(&st, tag)) {
        // These four tags carry strings; the tags the tests read otherwise carry integers.
        if (tag == isc_dpb_user_name || tag == isc_dpb_password || tag == isc_dpb_sql_role_name || tag == isc_dpb_lc_ctype)
            v = QByteArray(b->getString(&st));
        else
            v = b->getInt(&st);
    }
    // The builder is disposed whether or not the tag was found.
    b->dispose();
    return v;
}

}  // namespace

TEST(AttachOptions, ParameterBlockCarriesWhatIsGivenAndLeavesOutEmptyTexts) {
    const fb::Client& c = fb::Client::Default();
    fb::AttachOptions full;
    full.user = "ana";
    full.password = "clave";
    full.role = "RoleName";
    full.charset = "WIN1252";
    full.dialect = 1;
    full.pageSize = 8192;
    full.forcedWrites = false;
    const QByteArray dpb = full.ParameterBlock(c);
    EXPECT_EQ(Item(dpb, isc_dpb_user_name), QVariant(QByteArray("ana")));
    EXPECT_EQ(Item(dpb, isc_dpb_password), QVariant(QByteArray("clave")));
    EXPECT_EQ(Item(dpb, isc_dpb_sql_role_name), QVariant(QByteArray("RoleName")));
    EXPECT_EQ(Item(dpb, isc_dpb_lc_ctype), QVariant(QByteArray("WIN1252")));
    EXPECT_EQ(Item(dpb, isc_dpb_sql_dialect), QVariant(1));
    EXPECT_EQ(Item(dpb, isc_dpb_page_size), QVariant(8192));
    // forcedWrites false is written as a force_write item with value 0.
    EXPECT_EQ(Item(dpb, isc_dpb_force_write), QVariant(0));

    // Default options write no user, password, role, charset, page size or force_write item. The
    // dialect is always present and defaults to 3.
    const QByteArray least = fb::AttachOptions{}.ParameterBlock(c);
    for (unsigned char tag : {isc_dpb_user_name, isc_dpb_password, isc_dpb_sql_role_name, isc_dpb_lc_ctype,
                              isc_dpb_page_size, isc_dpb_force_write})
        EXPECT_FALSE(Item(least, tag).isValid()) << int(tag);
    EXPECT_EQ(Item(least, isc_dpb_sql_dialect), QVariant(3));
}

TEST_F(FbDb, CreatesWithItsOptionsAndAttachingMayChangeForcedWrites) {
    ASSERT_TRUE(dir.IsValid());
    path = dir.File("made.fdb");
    fb::AttachOptions options;
    options.user = "SYSDBA";
    options.pageSize = 16384;
    options.forcedWrites = false;
    {
        fb::Attachment made = fb::Attachment::Create(fb::Client::Default(), path.toLocal8Bit(), options);
        // MON$DATABASE confirms that the page size and forced-writes setting were applied at
        // creation.
        EXPECT_EQ(Scalar(made, "SELECT MON$PAGE_SIZE FROM MON$DATABASE"), QVariant(qlonglong(16384)));
        EXPECT_EQ(Scalar(made, "SELECT MON$FORCED_WRITES FROM MON$DATABASE"), QVariant(qlonglong(0)));
    }
    EXPECT_TRUE(QFile::exists(path));
    options.forcedWrites = true;
    // Attaching with forcedWrites true switches the existing database to forced writes.
    fb::Attachment again(fb::Client::Default(), path.toLocal8Bit(), options);
    EXPECT_EQ(Scalar(again, "SELECT MON$FORCED_WRITES FROM MON$DATABASE"), QVariant(qlonglong(1)));
    // Creating over an existing file fails and leaves it.
    EXPECT_THROW(fb::Attachment::Create(fb::Client::Default(), path.toLocal8Bit(), options), EDatabaseError);
}

TEST_F(FbDb, DroppedOrDetachedTheAttachmentEnds) {
    Make("");
    {
        // Moving leaves the source empty, and only one attachment is open.
        fb::Attachment a = Attach();
        fb::Attachment moved(std::move(a));
        EXPECT_EQ(a.get(), nullptr);
        EXPECT_EQ(Attachments(), 1);
    }
    // Leaving the scope ends the moved attachment.
    EXPECT_EQ(Attachments(), 0);
    fb::Attachment b = Attach();
    // Detach ends the attachment and clears the handle.
    b.Detach();
    EXPECT_EQ(b.get(), nullptr);
    EXPECT_EQ(Attachments(), 0);
    b.Detach();  // nothing left to detach
}

// An attachment that the server ended still detaches (the client lets it go); whatever a
// later call does, the interface goes once (the sanitizer build would see it used after its
// release).
TEST_F(FbDb, AnAttachmentTheServerEndedStillGoes) {
    // After Kill the attachment fails on use. Detach still succeeds without throwing and clears
    // the handle.
    Make("");
    fb::Attachment a = Attach();
    Kill(a);
    EXPECT_THROW(Scalar(a, "SELECT 1 FROM RDB$DATABASE"), EDatabaseError);
    EXPECT_NO_THROW(a.Detach());
    EXPECT_EQ(a.get(), nullptr);
    fb::Attachment dropped = Attach();
    Kill(dropped);
    // The attachment killed here is no longer counted, even though its object is still alive.
    EXPECT_EQ(Attachments(), 0);
}
