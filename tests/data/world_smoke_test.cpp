/*
 * Checks that a fresh World opens both the ERP and the catalogue databases, and that an article
 * and a company time written through it read back from the right database.
 */
#include <gtest/gtest.h>

#include "support/world.h"

TEST(World, MakesBothDatabases) {
    World w;
    ASSERT_TRUE(w.Ok());
    w.AddArticle({"A1", "Uno", "UN", 1, 2, "1.50", QByteArray("\x01\x00x", 3)});
    w.SetCompany(3, "2020-04-20", "'10:30:00'");
    EXPECT_EQ(w.Erp("SELECT COUNT(*) FROM ARTICULO").value(0).value(0).toLongLong(), 1);
    EXPECT_EQ(w.Catalogue("SELECT COMP_HORACT FROM COMPANIA WHERE COMP_ID = 3").value(0).value(0).toByteArray(),
              QByteArray("10:30:00"));
}
