#include "ScriptedKit.h"

#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

#include "Game.h"
#include "MediaKit.h"
#include "Tiles.h"
#include "Title.h"

namespace {

const std::string Credit = "Made in 2026 by the Hoplinder developers.";

unsigned Colour(int r, int g, int b)
{
    return MakeColorValue(r, g, b);
}

// Code page 932 to UTF-8, or "<invalid>" when the bytes are no such text.
std::string FromCp932(const std::string& bytes)
{
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return "<no converter>";
    std::string in = bytes;
    std::string out(bytes.size() * 4, '\0');
    char* inp = in.data();
    char* outp = out.data();
    size_t inLeft = in.size(), outLeft = out.size();
    size_t result = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    if (result == static_cast<size_t>(-1) || inLeft != 0)
        return "<invalid>";
    out.resize(out.size() - outLeft);
    return out;
}

// The state in which set-up leaves the kit and the game for the title screen.
void LoadMedia()
{
    for (int n = 0; n < 60; n++)
        ChipImage[n] = FirstTileHandle + n;
    BackImage = BlankImageHandle;
}

struct Expected {
    std::string name;
    std::vector<long long> args;
};

// The title picture's calls in order, for a rule line measuring w and a
// credit line measuring c.
std::vector<Expected> TitleCalls(int w, int c, int creatureX)
{
    const long long text = Colour(90, 80, 90), title = Colour(50, 120, 50), rule = Colour(10, 10, 200);
    std::vector<Expected> calls = {
        {"DrawImageStretched", {0, 0, 640, 480, BlankImageHandle, 0}},
        {"SetTextSize", {24}},
        {"MeasureTextWidth", {48, 0, 24}},
        {"DrawRectangle", {10, 5, w + 25, 320, Colour(240, 240, 240), 1}},
        {"DrawTextLine", {20, 10, title, 0, 24}},
        {"DrawTextLine", {20, 32, rule, 0, 24}},
    };
    for (int y = 64; y <= 224; y += 32)
        calls.push_back({"DrawTextLine", {20, y, text, 0, 24}});
    calls.push_back({"DrawTextLine", {20, 256, rule, 0, 24}});
    calls.push_back({"DrawImageStretched", {20, 10, 52, 42, FirstTileHandle + TileEgg, 1}});
    calls.push_back({"DrawImageStretched", {creatureX, 224, creatureX + 32, 256, FirstTileHandle + TileStand, 1}});
    calls.push_back({"SetTextSize", {16}});
    calls.push_back({"MeasureTextWidth", {static_cast<long long>(Credit.size()), 0, 16}});
    calls.push_back({"DrawTextLine", {w + 20 - c, 288, text, 0, 16}});
    calls.push_back({"PresentBackBuffer", {}});
    calls.push_back({"WaitForKeyPress", {}});
    calls.push_back({"SetTextSize", {16}});
    return calls;
}

void ExpectCalls(const std::vector<Expected>& expected)
{
    ASSERT_EQ(Kit.calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(Kit.calls[i].name, expected[i].name) << "call " << i;
        EXPECT_EQ(Kit.calls[i].args, expected[i].args) << "call " << i << " " << expected[i].name;
    }
}

using TitleTest = GameTest;

TEST_F(TitleTest, DrawsTheLayoutOfARuleOf576InOrder)
{
    LoadMedia();
    EXPECT_EQ(ShowTitle(), 0);
    // 24 glyphs of 24 pixels; the credit is 41 ASCII characters of 8 pixels at 16.
    ExpectCalls(TitleCalls(576, 328, 560));
    EXPECT_EQ(Kit.calls[3].args[2], 601);  // the box covers x 10 to 600
    EXPECT_EQ(Kit.calls[17].args[0] + 328, 596);  // the credit ends where the rules end
    EXPECT_EQ(Kit.textSize, 16);
}

TEST_F(TitleTest, LayoutFollowsTheMeasuredWidth)
{
    struct Case {
        int w;
        int creatureX;
    };
    // An odd width puts the creature one pixel further left than w - 16.
    for (Case t : {Case{576, 560}, Case{577, 560}, Case{578, 562}, Case{400, 384}}) {
        ResetGame();
        LoadMedia();
        Kit.measure = [&](const std::string&, int length) { return length == 48 ? t.w : 100; };
        ShowTitle();
        SCOPED_TRACE("w = " + std::to_string(t.w));
        ExpectCalls(TitleCalls(t.w, 100, t.creatureX));
    }
}

TEST_F(TitleTest, TextsAreTheInstructionsInCodePage932)
{
    LoadMedia();
    ShowTitle();
    std::vector<KitCall> lines = Kit.Named("DrawTextLine");
    ASSERT_EQ(lines.size(), 10u);
    const std::vector<size_t> lengths = {41, 48, 45, 48, 27, 26, 30, 23, 48, 41};
    const std::vector<std::string> readable = {
        "",  // the title line: its author's name is checked below
        "────────────────────────",
        "左右で動き Z でジャンプする黄色い生物を操作。",
        "タマゴを連続して頭突きすることで得点になります。",
        "でもタマゴを落としたら0点！",
        "ゲームオーバーはないので、",
        "気楽にチャレンジしてください。",
        "ゲーム終了はESCキーで。",
        "────────────────────────",
        Credit,
    };
    for (size_t i = 0; i < lines.size(); i++) {
        EXPECT_EQ(lines[i].text.size(), lengths[i]) << "line " << i;
        if (!readable[i].empty()) {
            EXPECT_EQ(FromCp932(lines[i].text), readable[i]) << "line " << i;
        }
    }
    const std::string title = FromCp932(lines[0].text);
    const std::string head = "　 Hoplinder        ver 2.0       作者:";
    ASSERT_EQ(title.substr(0, head.size()), head);
    EXPECT_EQ(lines[0].text.size() - (lines[0].text.find(':') + 1), 2u);  // the author's name
    EXPECT_EQ(Kit.Named("MeasureTextWidth")[0].text, lines[1].text);   // w is the rule line's width
}

TEST_F(TitleTest, CreditIsHeldEncipheredAndDecipheredOnce)
{
    // Every test starts as the program does: the title has not been shown yet.
    ASSERT_EQ(std::strlen(CreditLine), Credit.size());  // no zero byte before its end
    EXPECT_NE(std::string(CreditLine), Credit);
    LoadMedia();
    ShowTitle();
    EXPECT_EQ(std::string(CreditLine), Credit);  // deciphered in place

    // Shown again, the line stays plain.
    ShowTitle();
    std::vector<KitCall> measures = Kit.Named("MeasureTextWidth");
    ASSERT_EQ(measures.size(), 4u);
    for (int i : {1, 3}) {
        EXPECT_EQ(measures[i].text, Credit);
        EXPECT_EQ(measures[i].args, (std::vector<long long>{41, 0, 16}));
    }
    std::vector<KitCall> lines = Kit.Named("DrawTextLine");
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[9].text, Credit);
    EXPECT_EQ(lines[19].text, Credit);
}

TEST_F(TitleTest, WindowClosedDuringTheWaitStillEndsAtSize16)
{
    LoadMedia();
    Kit.closeOnTitle = true;  // the wait reports the closed window
    EXPECT_EQ(ShowTitle(), 0);
    ASSERT_GE(Kit.calls.size(), 2u);
    EXPECT_EQ(Kit.calls[Kit.calls.size() - 2].name, "WaitForKeyPress");
    EXPECT_EQ(Kit.calls.back().name, "SetTextSize");
    EXPECT_EQ(Kit.calls.back().args[0], 16);
}

TEST_F(TitleTest, PlayDrawsTheScoreLineAtTheSizeItWasMeasuredAt)
{
    Kit.randomFallback = [](int) { return 0; };
    RunGame(1);
    std::vector<KitCall> measures = Kit.Named("MeasureTextWidth");
    ASSERT_EQ(measures.size(), 3u);
    EXPECT_EQ(measures[0].text, "SCORE");
    EXPECT_EQ(measures[0].args[2], 16);
    std::vector<KitCall> score = Kit.Named("DrawTextFormatted");
    ASSERT_EQ(score.size(), 1u);
    EXPECT_EQ(score[0].args[3], 16);
    EXPECT_EQ(Kit.Count("WaitForKeyPress"), 1);
}

}  // namespace
