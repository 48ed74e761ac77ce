// The client library, loaded by its file name, and the owner of an interface reference.

#include <gtest/gtest.h>

#include "platform/exceptions.h"
#include "platform/firebird/client.h"
#include "support/checks.h"

TEST(Client, LoadsOnceAndNamesWhatIsMissing) {
    const fb::Client& c = fb::Client::Default();
    ASSERT_NE(c.master, nullptr);
    EXPECT_NE(c.util, nullptr);
    EXPECT_NE(c.sqlState, nullptr);
    // Loading again by name returns the same object as Default, compared by address, so a second
    // load makes no new client.
    EXPECT_EQ(&fb::Client::Load("libfbclient.so.2", "fb_get_master_interface"), &c);

    EXPECT_EQ(MessageOf<EDatabaseError>([] { fb::Client::Load("libnothere.so.9", "fb_get_master_interface"); }),
              "Unable to Load libnothere.so.9");
    // libc loads but has no such symbol, so the failure names the procedure instead of the
    // library.
    EXPECT_EQ(MessageOf<EDatabaseError>([] { fb::Client::Load("libc.so.6", "fb_get_master_interface"); }),
              "Unable to Find Procedure fb_get_master_interface");
}

namespace {
// Has the release() that Ref calls on what it holds, and counts each call in the int that
// `releases` points at.
struct Counted {
    int* releases;
    void release() { ++*releases; }
};
}  // namespace

TEST(Ref, ReleasesWhatItHoldsOnceWhereverItGoes) {
    int a = 0, b = 0;
    Counted ca{&a}, cb{&b};
    {
        fb::Ref<Counted> r(&ca);
        fb::Ref<Counted> moved(std::move(r));
        // The moved-from Ref tests false and releases nothing when it goes.
        EXPECT_FALSE(r);
        EXPECT_EQ(moved.get(), &ca);
        fb::Ref<Counted> other(&cb);
        other = std::move(moved);  // lets go of b, takes a
        EXPECT_EQ(b, 1);
        EXPECT_EQ(a, 0);
    }
    // Leaving the scope released `a` once, through `other`; `r` and `moved`, both emptied by
    // moves, added nothing.
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
}
