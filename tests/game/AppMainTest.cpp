#include "ScriptedKit.h"

#include "Game.h"

namespace {

using AppMainTest = GameTest;

TEST_F(AppMainTest, KitThatCannotStartEndsTheProgramAtOnce)
{
    Kit.initResult = -1;
    EXPECT_EQ(AppMain(), -1);
    EXPECT_EQ(Kit.Count("ChangeWindowCaption"), 0);
    EXPECT_EQ(Kit.Count("LoadTileSheet"), 0);
    EXPECT_EQ(Kit.Count("ShutDownMediaKit"), 0);
}

TEST_F(AppMainTest, StartsWindowedWithoutLogAndCaptionsTheWindow)
{
    Kit.stopAfterFrames = 0;
    EXPECT_EQ(AppMain(), 0);
    ASSERT_GE(Kit.calls.size(), 4u);
    EXPECT_EQ(Kit.calls[0].name, "EnableLogFile");
    EXPECT_EQ(Kit.calls[0].args[0], 0);
    EXPECT_EQ(Kit.calls[1].name, "ChangeWindowMode");
    EXPECT_EQ(Kit.calls[1].args[0], 1);
    EXPECT_EQ(Kit.calls[2].name, "InitMediaKit");
    EXPECT_EQ(Kit.calls[3].name, "ChangeWindowCaption");
    EXPECT_EQ(Kit.calls[3].text, "Hoplinder");
    EXPECT_EQ(Kit.calls.back().name, "ShutDownMediaKit");
}

TEST_F(AppMainTest, FailedSetUpIsTheProgramsFailureAfterShutDown)
{
    Kit.missingFiles = {"Media\\chara.bmp"};
    EXPECT_EQ(AppMain(), -1);
    EXPECT_EQ(Kit.calls.back().name, "ShutDownMediaKit");
}

}  // namespace
