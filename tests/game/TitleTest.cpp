#include "ScriptedKit.h"

#include <iconv.h>

#include <string>
#include <vector>

#include "Game.h"
#include "MediaKit.h"
#include "Tiles.h"
#include "Title.h"

namespace {

const std::string Credit = "Made in 2026 by the Hoplinder developers.";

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

// What the title screen puts on the back screen, one entry per thing drawn,
// in the order painted (later entries lie over earlier ones), up to the
// present that shows it.
struct Painted {
    std::vector<std::string> things;
    bool presented = false;
    bool waitedAfterPresent = false;
    bool drawnAfterPresent = false;
};

std::string Rgb(long long colour)
{
    return std::to_string((colour >> 16) & 255) + "," + std::to_string((colour >> 8) & 255) + "," +
           std::to_string(colour & 255);
}

Painted TitlePicture()
{
    Painted p;
    for (const KitCall& call : Kit.calls) {
        std::string thing;
        if (call.name == "DrawImageStretched" && call.args[4] == BlankImageHandle)
            thing = "background " + std::to_string(call.args[2] - call.args[0]) + "x" +
                    std::to_string(call.args[3] - call.args[1]) + (call.args[5] ? " keyed" : " opaque");
        else if (call.name == "DrawImageStretched")
            thing = "tile " + std::to_string(call.args[4] - FirstTileHandle) + " at " + std::to_string(call.args[0]) +
                    "," + std::to_string(call.args[1]) + " " + std::to_string(call.args[2] - call.args[0]) + "x" +
                    std::to_string(call.args[3] - call.args[1]);
        else if (call.name == "DrawRectangle")
            thing = "box " + std::to_string(call.args[0]) + "," + std::to_string(call.args[1]) + " to " +
                    std::to_string(call.args[2] - 1) + "," + std::to_string(call.args[3] - 1) + " in " +
                    Rgb(call.args[4]) + (call.args[5] ? " filled" : "");
        else if (call.name == "DrawTextLine") {
            std::string text = FromCp932(call.text);
            if (text.rfind("　 Hoplinder", 0) == 0)
                text = "the title line";
            thing = "text at " + std::to_string(call.args[0]) + "," + std::to_string(call.args[1]) + " size " +
                    std::to_string(call.args[4]) + " in " + Rgb(call.args[2]) + ": " + text;
        } else if (call.name == "PresentBackBuffer")
            p.presented = true;
        else if (call.name == "WaitForKeyPress")
            p.waitedAfterPresent = p.presented;
        if (thing.empty())
            continue;
        if (p.presented)
            p.drawnAfterPresent = true;
        else
            p.things.push_back(thing);
    }
    return p;
}

const std::string RuleText = "────────────────────────";
const std::vector<std::string> Instructions = {
    "左右で動き Z でジャンプする黄色い生物を操作。",
    "タマゴを連続して頭突きすることで得点になります。",
    "でもタマゴを落としたら0点！",
    "ゲームオーバーはないので、",
    "気楽にチャレンジしてください。",
    "ゲーム終了はESCキーで。",
};

// The picture for a rule line measuring w and a credit line measuring c, in
// the order of its layers: the background, the box, the texts, the two
// sprites over them, the credit line last.
std::vector<std::string> ExpectedPicture(int w, int c, int creatureX)
{
    const std::string text = " in 90,80,90: ", rule = " in 10,10,200: ";
    std::vector<std::string> picture = {
        "background 640x480 opaque",
        "box 10,5 to " + std::to_string(w + 24) + ",319 in 240,240,240 filled",
        "text at 20,10 size 24 in 50,120,50: the title line",
        "text at 20,32 size 24" + rule + RuleText,
    };
    for (int n = 0; n < 6; n++)
        picture.push_back("text at 20," + std::to_string(64 + 32 * n) + " size 24" + text + Instructions[n]);
    picture.push_back("text at 20,256 size 24" + rule + RuleText);
    picture.push_back("tile " + std::to_string(TileEgg) + " at 20,10 32x32");
    picture.push_back("tile " + std::to_string(TileStand) + " at " + std::to_string(creatureX) + ",224 32x32");
    picture.push_back("text at " + std::to_string(w + 20 - c) + ",288 size 16" + text + Credit);
    return picture;
}

void ExpectTitle(int w, int c, int creatureX)
{
    Painted p = TitlePicture();
    EXPECT_EQ(p.things, ExpectedPicture(w, c, creatureX));
    EXPECT_TRUE(p.presented);
    EXPECT_TRUE(p.waitedAfterPresent) << "the picture is shown before the wait";
    EXPECT_FALSE(p.drawnAfterPresent);
    EXPECT_EQ(Kit.textSize, 16);
}

using TitleTest = GameTest;

// 24 glyphs of 24 pixels; the credit is 41 ASCII characters of 8 pixels at
// size 16: the box covers x 10 to 600, the creature 560 to 591, the credit
// ends at 596 where the rules end.
TEST_F(TitleTest, DrawsTheLayoutOfARuleOf576)
{
    LoadTiles();
    EXPECT_EQ(ShowTitle(), 0);
    ExpectTitle(576, 328, 560);
    std::vector<KitCall> measures = Kit.Named("MeasureTextWidth");
    ASSERT_EQ(measures.size(), 2u);
    EXPECT_EQ(measures[0].args, (std::vector<long long>{48, 0, 24})) << "the rule line at size 24";
    EXPECT_EQ(measures[1].args, (std::vector<long long>{41, 0, 16})) << "the credit line at size 16";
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
        LoadTiles();
        Kit.measure = [&](const std::string&, int length) { return length == 48 ? t.w : 100; };
        ShowTitle();
        SCOPED_TRACE("w = " + std::to_string(t.w));
        ExpectTitle(t.w, 100, t.creatureX);
    }
}

TEST_F(TitleTest, TextsAreTheInstructionsInCodePage932)
{
    LoadTiles();
    ShowTitle();
    std::vector<KitCall> lines = Kit.Named("DrawTextLine");
    ASSERT_EQ(lines.size(), 10u);
    const std::vector<size_t> lengths = {41, 48, 45, 48, 27, 26, 30, 23, 48, 41};
    // The title line is empty here: its author's name is checked below.
    std::vector<std::string> readable = {"", RuleText};
    readable.insert(readable.end(), Instructions.begin(), Instructions.end());
    readable.insert(readable.end(), {RuleText, Credit});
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

// The credit is drawn as plain text, right-aligned under the rules, however
// often the title is shown: deciphered a second time it would come out
// enciphered again, at another width and so another place.
TEST_F(TitleTest, CreditReadsTheSameEveryTimeTheTitleIsShown)
{
    LoadTiles();
    for (int shown = 1; shown <= 3; shown++) {
        SCOPED_TRACE("shown " + std::to_string(shown) + " time(s)");
        Kit.calls.clear();
        ShowTitle();
        ExpectTitle(576, 328, 560);
    }
}

TEST_F(TitleTest, WindowClosedDuringTheWaitStillEndsAtSize16)
{
    LoadTiles();
    Kit.closeOnTitle = true;  // the wait reports the closed window
    EXPECT_EQ(ShowTitle(), 0);
    EXPECT_EQ(Kit.textSize, 16);
    EXPECT_TRUE(TitlePicture().waitedAfterPresent);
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
