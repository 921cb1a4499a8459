// The local channel (SABREWAKE_LOCAL=fd:N) that a front end hands the game
// in place of standard output and input: the local copy of the call on it,
// byte for byte as on standard output, the sysop's keys from it, its end
// not a hang-up, and the minutes a sysop adds through it.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/kit/call_driver.h"
#include "tests/kit/call_flow.h"
#include "tests/kit/game_files.h"

namespace e2e {
using namespace kit;
namespace {

// The local copy of a call to the menu and back out, through standard output
// or a local channel.
struct ChannelCase {
    const char* Name;
    Line How;
    const char* Graphics;
};

class LocalChannel : public ::testing::TestWithParam<ChannelCase> {};

// The caller's call played to the menu and out again, the screen kept
// where the options say; the exit code.
int PlayToMenuAndQuit(const GameDirectory& dir, CallOptions options, std::unique_ptr<Call>* kept)
{
    options.FakeTime = FrozenClock;
    *kept = CallToMenu(dir, options);
    return QuitFromMenu(**kept);
}

TEST_P(LocalChannel, CarriesTheLocalCopyAsStandardOutputWould)
{
    World world;
    world.Players = {Player{}};
    world.Caller.Graphics = GetParam().Graphics;

    // The same call on a COM port with the screen on standard output.
    GameDirectory before;
    WriteWorld(before, world);
    std::unique_ptr<Call> onOutput;
    ASSERT_EQ(PlayToMenuAndQuit(before, {.How = Line::Device}, &onOutput), 0);

    GameDirectory dir;
    WriteWorld(dir, world);
    std::unique_ptr<Call> onChannel;
    // Where the line is standard input and output, the sysop's standard
    // error is a file (a pipe might lead to the caller).
    CallOptions options{.How = GetParam().How, .LocalChannel = true};
    if (GetParam().How == Line::Stdio)
        options.ErrorsTo = CallOptions::ErrorStream::File;
    ASSERT_EQ(PlayToMenuAndQuit(dir, options, &onChannel), 0);
    onChannel->Wait();
    // The diagnostics stay on standard output (or standard error where that
    // is the line); everything else of the local copy is the channel's.
    const size_t report = onOutput->Local().rfind("Program terminated\n");
    ASSERT_NE(report, std::string::npos);
    const std::string expected = onOutput->Local().substr(0, report);
    const std::string diagnostics = onOutput->Local().substr(report);
    EXPECT_EQ(onChannel->Local(), expected);
    EXPECT_NE(expected.find("Your command, Captain:"), std::string::npos);
    if (GetParam().How == Line::Stdio) {
        EXPECT_EQ(onChannel->Errors(), diagnostics);
    } else {
        EXPECT_EQ(onChannel->StandardOutput(), diagnostics);
        EXPECT_EQ(onChannel->Caller(), onOutput->Caller());
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, LocalChannel,
                         ::testing::Values(ChannelCase{"DeviceAnsi", Line::Device, "1"},
                                           ChannelCase{"DevicePlain", Line::Device, "0"},
                                           ChannelCase{"StdioAnsi", Line::Stdio, "1"},
                                           ChannelCase{"SocketPlain", Line::Socket, "0"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(LocalChannelKeys, CountAsTheCallersAndItsEndIsNoHangup)
{
    GameDirectory dir;
    dir.Write("DORINFO1.DEF", DropFile({.Graphics = "0"}));
    Call call(dir, {.How = Line::Stdio, .LocalChannel = true});
    call.WaitFor(TitlePrompt);
    call.TypeLocally("\r");
    call.WaitFor(AliasPrompt);
    // The sysop types part of the alias, 255 255 is key 255 (which the line
    // editor ignores), a request the game does not know is dropped, and the
    // caller types the rest.
    call.TypeLocally("Rum\xff\xff\xffZ");
    EXPECT_EQ(call.WaitFor("RUM"), "RUM");
    call.CloseLocalKeyboard();
    call.Type("my\r");
    EXPECT_EQ(call.WaitFor("\r\n"), "MY\r\n");
    call.WaitFor(ShipPrompt);
    call.Type("Sloop\r");
    FinishCall(call, false);
    EXPECT_EQ(call.Wait(), 0);
    EXPECT_EQ(ReadUserFile(dir.Read("SABR.usr")).at(0).Alias, "Rummy");
}

TEST(LocalChannelKeys, LocalCallEndsWithItsKeyboard)
{
    GameDirectory dir;
    dir.Write("DORINFO1.DEF", DropFile({.Port = "COM0"}));
    Call call(dir, {.How = Line::Local, .LocalChannel = true});
    call.WaitFor(TitlePrompt);
    call.CloseLocalKeyboard();
    EXPECT_EQ(call.Wait(), 1);
    EXPECT_NE(call.StandardOutput().find("Halt code = 1\nCarrier lost\n"), std::string::npos);
}

TEST(LocalChannelKeys, ABadSettingLeavesTheScreenOnStandardOutput)
{
    GameDirectory dir;
    dir.Write("DORINFO1.DEF", DropFile());
    Call call(dir, {.Environment = {{"SABREWAKE_LOCAL", "fd:77"}}});
    call.WaitForLocal(TitlePrompt);
    EXPECT_NE(call.Local().find("SABREWAKE_LOCAL is \"fd:77\", not fd:N of an open descriptor: no local channel.\n"),
              std::string::npos);
    call.Hangup();
    EXPECT_EQ(call.Wait(), 1);
}

// Two minutes left: the first check takes one, the next clock minute the
// other, unless the sysop has added minutes on the channel meanwhile.
class AddedMinutes : public ::testing::TestWithParam<int> {};

TEST_P(AddedMinutes, AreSeenAtTheNextMinute)
{
    const int added = GetParam();
    GameDirectory dir;
    dir.Write("DORINFO1.DEF", DropFile({.Graphics = "0", .Minutes = "2"}));
    const std::string clock = dir.PathOf("clock");
    auto setClock = [&](const std::string& at) {
        WriteFile(clock + ".new", at + "\n");
        std::filesystem::rename(clock + ".new", clock);
    };
    setClock("@2026-07-04 09:05:10");
    Call call(dir, {.FakeTimeFile = clock, .LocalChannel = true});
    call.WaitFor(TitlePrompt);
    if (added > 0)
        call.TypeLocally(std::string("\xffM") + static_cast<char>(added));
    // The minutes are taken in at the minute's check.
    setClock("@2026-07-04 09:06:10");
    call.Type("\r");
    if (added == 0) {
        EXPECT_EQ(call.Wait(), 2);
        return;
    }
    call.WaitFor(AliasPrompt);
    // Now as many minutes are left as were added: each new minute takes one,
    // and the one that takes the last ends the call.
    for (int minute = 1; minute < added; ++minute) {
        setClock("@2026-07-04 09:0" + std::to_string(6 + minute) + ":10");
        const std::string key(1, static_cast<char>('A' + minute));
        call.Type(key);
        EXPECT_EQ(call.WaitFor(key), key);
    }
    setClock("@2026-07-04 09:0" + std::to_string(6 + added) + ":10");
    EXPECT_EQ(call.Wait(), 2);
    EXPECT_NE(call.StandardOutput().find("Halt code = 2\nTime limit exceeded\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Sysop, AddedMinutes, ::testing::Values(0, 1, 3),
                         [](const auto& info) { return "Added" + std::to_string(info.param); });

} // namespace
} // namespace e2e
