// The blob's owner.

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "platform/firebird/blob.h"
#include "support/checks.h"
#include "fixture.h"

namespace {

// Opens the blob `id` and appends each piece that Read hands back until Read returns false. Read
// fills at most `chunk` bytes a call, so a stored segment longer than `chunk` comes back over
// several calls and the loop joins them.
QByteArray ReadAll(fb::Attachment& att, fb::Transaction& tra, ISC_QUAD id, unsigned chunk) {
    fb::Blob blob = fb::Blob::Open(att, tra, id);
    QByteArray data;
    std::vector<char> buffer(chunk);
    unsigned got = 0;
    while (blob.Read(buffer.data(), chunk, &got)) data.append(buffer.data(), got);
    // When Read returns false it has also set `got` to zero, so the end carries no bytes that the
    // loop would have dropped.
    EXPECT_EQ(got, 0u);
    blob.Close();
    return data;
}

}  // namespace

TEST_F(FbDb, WrittenInSegmentsReadBackInPieces) {
    Make("");
    fb::Attachment att = Attach();
    fb::Transaction tra(att);
    // 100 * 1024 + 3 is 102403 bytes. That is more than a 65535-byte buffer takes in one call, and
    // not a multiple of 1000, so each reading gets at least one piece shorter than its buffer.
    QByteArray bytes(100 * 1024 + 3, Qt::Uninitialized);
    // A fixed seed gives the same bytes on every run, so a failure repeats.
    QRandomGenerator gen(3);
    for (char& ch : bytes) ch = char(gen.generate() & 0xFF);
    // The empty array takes the same path: a blob stored from no bytes must read back as an empty
    // array through both buffer sizes.
    for (const QByteArray& value : {bytes, QByteArray()}) {
        const ISC_QUAD id = fb::Blob::Store(att, tra, value);
        EXPECT_TRUE(ReadAll(att, tra, id, 65535) == value);
        EXPECT_TRUE(ReadAll(att, tra, id, 1000) == value) << "a segment longer than the buffer comes in parts";
    }
}

TEST_F(FbDb, ABlobThatIsNotThereCannotBeOpened) {
    Make("");
    fb::Attachment att = Attach();
    fb::Transaction tra(att);
    // The database from Make("") holds no stored blob, so this id names none and Open must raise
    // rather than return a blob.
    ISC_QUAD nothing{};
    nothing.gds_quad_low = 12345;
    EXPECT_THROW(fb::Blob::Open(att, tra, nothing), EDatabaseError);


    // A blob is made whole before it is stored: a column refuses it, not its making.
    fb::TransactionOptions readOnly;
    readOnly.readOnly = true;
    fb::Transaction reading(att, readOnly);
    EXPECT_NO_THROW(fb::Blob::Store(att, reading, "x"));
}

// Closed, dropped, or failing to close: the blob goes once.
TEST_F(FbDb, ACloseThatFailsStillLetsTheBlobGo) {
    Make("");
    fb::Attachment att = Attach();
    fb::Transaction tra(att);
    ISC_QUAD a{}, b{};
    fb::Blob closing = fb::Blob::Create(att, tra, &a);
    fb::Blob dropped = fb::Blob::Create(att, tra, &b);
    closing.Write("abc", 3);
    { fb::Blob moved(std::move(dropped)); }
    // From here every call on `att` fails, so the Write and the first Close below reach the ended
    // attachment and raise.
    Kill(att);
    EXPECT_THROW(closing.Write("d", 1), EDatabaseError);
    EXPECT_THROW(closing.Close(), EDatabaseError);
    EXPECT_NO_THROW(closing.Close()) << "gone: nothing left to close";
}
