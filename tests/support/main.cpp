/*
 * Runs every test under one application on Qt's offscreen platform unless one is already set, then
 * shuts down all Firebird clients.
 */
#include <gtest/gtest.h>

#include "platform/firebird/client.h"
#include "platform/widgets/application.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int code = RUN_ALL_TESTS();
    fb::Client::ShutdownAll();
    return code;
}
