/*
 * Checks how a text model body starts out, is copied and assigned, turns its coordinate system
 * into a frame matrix, and words its errors. The first three tests touch only bodies of their own.
 * The last one goes through the global message list, which it empties before and after itself, so
 * nothing from another test can stand at the head it inspects.
 */
#include "textmodel/KaMDBody.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "toolkit/messages/ktMessages.h"

TEST(KaMDBody, StartsWithoutNamesOrIdAndTheDefaultFrame) {
    const KaMDBody body;
    EXPECT_TRUE(body.name.isNull());
    EXPECT_TRUE(body.parentName.isNull());
    EXPECT_EQ(body.id, 0);
    EXPECT_TRUE(body.idUnset);
    ASSERT_EQ(body.coordinateSystem.rotationOrder.count, 3);
    EXPECT_EQ(body.coordinateSystem.rotationOrder.data[0], 3);
    EXPECT_EQ(body.coordinateSystem.rotationOrder.data[1], 2);
    EXPECT_EQ(body.coordinateSystem.rotationOrder.data[2], 1);
    EXPECT_EQ(body.coordinateSystem.translation.x, 0.0f);
    EXPECT_EQ(body.coordinateSystem.rotation.z, 0.0f);
}

TEST(KaMDBody, CopyCarriesAnUnsetIdAsZero) {
    KaMDBody body;
    body.name = "arm";
    body.parentName = "GLOBAL";
    body.id = 42;  // stored but not given
    body.coordinateSystem.translation = {1, 2, 3};
    body.coordinateSystem.rotationOrder.data[0] = 1;

    // idUnset is still true from construction, so the 42 does not count as given and the copy gets
    // 0 in its place.
    KaMDBody copy(body);
    EXPECT_EQ(copy.id, 0);
    EXPECT_TRUE(copy.idUnset);
    EXPECT_EQ(copy.name, "arm");
    EXPECT_EQ(copy.parentName, "GLOBAL");
    EXPECT_EQ(copy.coordinateSystem.translation.y, 2.0f);
    EXPECT_EQ(copy.coordinateSystem.rotationOrder.data[0], 1);

    copy.coordinateSystem.rotationOrder.data[0] = 3;
    EXPECT_EQ(body.coordinateSystem.rotationOrder.data[0], 1) << "the order array is the copy's own";

    // With the flag cleared the same 42 counts as given and assignment carries it. Assigning the
    // object to itself must then leave id, flag and name as they were.
    body.idUnset = false;
    KaMDBody assigned;
    assigned = body;
    assigned = assigned;
    EXPECT_EQ(assigned.id, 42);
    EXPECT_FALSE(assigned.idUnset);
    EXPECT_EQ(assigned.name, "arm");
}

TEST(KaMDBody, FrameHoldsRotationTranslationAndAnAffineLastColumn) {
    KaMDBody body;
    body.coordinateSystem.translation = {1, 2, 3};
    body.coordinateSystem.rotation = {0, 0, std::numbers::pi_v<float> / 2};
    const KtCoordSystem frame = body.frame();
    // A quarter turn about Z takes the X axis to Y (row vectors).
    EXPECT_NEAR(frame.m[0], 0.0f, 1e-6f);
    EXPECT_NEAR(frame.m[1], 1.0f, 1e-6f);
    EXPECT_NEAR(frame.m[4], -1.0f, 1e-6f);
    EXPECT_NEAR(frame.m[5], 0.0f, 1e-6f);
    // Read four to a row, elements 12 to 14 are the translation and 3, 7, 11 and 15 the last
    // column 0, 0, 0, 1.
    EXPECT_EQ(frame.m[10], 1.0f);
    EXPECT_EQ(frame.m[12], 1.0f);
    EXPECT_EQ(frame.m[13], 2.0f);
    EXPECT_EQ(frame.m[14], 3.0f);
    EXPECT_EQ(frame.m[3], 0.0f);
    EXPECT_EQ(frame.m[7], 0.0f);
    EXPECT_EQ(frame.m[11], 0.0f);
    EXPECT_EQ(frame.m[15], 1.0f);
}

TEST(KaMDBody, ReportErrorNamesTheBodyWhenItHasAName) {
    ktGlobalMessages.clear();
    KaMDBody body;
    body.reportError("Unable to read ID");
    ASSERT_NE(ktGlobalMessages.head(), nullptr);
    EXPECT_STREQ(ktGlobalMessages.head()->text().c_str(), "Unable to read ID.");

    // The %s has to come out literally, which fails if the name is ever used as part of a format
    // string.
    body.name = "arm%s";
    body.reportError("Unable to read ID");
    // The list is not cleared after the first report, so head() has to be the newest message.
    EXPECT_TRUE(ktGlobalMessages.head()->isError());
    EXPECT_STREQ(ktGlobalMessages.head()->text().c_str(), "Unable to read ID for body \"arm%s\".");
    ktGlobalMessages.clear();
}
