#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/telnet_line.h"

namespace {

const std::string Iac = "\xff";

// sabrnode's session and the door's own telnet line.
const TelnetModes NodeModes{
    .OfferCharacterMode = true, .OfferBinary = true, .AskTerminalType = true, .LoneLineFeedIsReturn = true};
const TelnetModes DoorModes{};

struct Session {
    explicit Session(const TelnetModes& modes = NodeModes) { StartTelnet(&Telnet, modes); }
    ~Session() { StopTelnet(&Telnet); }
    void Receive(const std::string& bytes)
    {
        TelnetReceive(&Telnet, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::string TakeSent()
    {
        std::string sent = Telnet.ToPeer;
        Telnet.ToPeer.clear();
        return sent;
    }
    TelnetSession Telnet;
};

TEST(TelnetProtocol, NodeAsksForTheModesOfADoorAtTheStartAndTheDoorWaits)
{
    Session door(DoorModes);
    EXPECT_EQ(door.TakeSent(), "");
    EXPECT_EQ(door.Telnet.TypeState, TerminalTypeState::NotAsked);
    Session session;
    EXPECT_EQ(session.TakeSent(), Iac + "\xfb\x01" + Iac + "\xfb\x03" + Iac + "\xfb" + std::string(1, '\0') + Iac +
                                      "\xfd" + std::string(1, '\0') + Iac + "\xfd\x18" + Iac + "\xfd\x1f");
    EXPECT_EQ(session.Telnet.TypeState, TerminalTypeState::Asked);
}

TEST(TelnetProtocol, TheNodeTakesTheWindowSizeTheClientTells)
{
    Session session;
    session.TakeSent();
    EXPECT_EQ(session.Telnet.Columns, 0);
    // WILL NAWS is agreed to without another word, and each SB NAWS counts.
    for (const auto& [width, height] : {std::pair{"\x00\x3c", "\x00\x18"}, std::pair{"\x01\x04", "\x00\x32"}}) {
        const std::string naws = Iac + "\xfb\x1f" + Iac + "\xfa\x1f" + std::string(width, 2) + std::string(height, 2) + Iac + "\xf0";
        session.Receive(naws);
    }
    EXPECT_EQ(session.TakeSent(), "");
    EXPECT_EQ(session.Telnet.Columns, 260);
    EXPECT_EQ(session.Telnet.Rows, 50);
    EXPECT_EQ(session.Telnet.Keys, "");
}

TEST(TelnetProtocol, AsksForTheTerminalTypeOnceTheClientWillTellIt)
{
    const std::string send = Iac + "\xfa\x18\x01" + Iac + "\xf0";
    const std::string is = Iac + "\xfa\x18" + std::string(1, '\0');
    const struct {
        std::vector<std::string> Reads;
        std::string Sent;
        TerminalTypeState State;
        std::string Type;
    } cases[] = {
        {{Iac + "\xfb\x18"}, send, TerminalTypeState::Coming, ""},
        {{Iac + "\xfb\x18", is + "XTERM-256color" + Iac + "\xf0"}, send, TerminalTypeState::Known, "xterm-256color"},
        {{Iac + "\xfb\x18" + is + "ANSI-BBS" + Iac + "\xf0" + is + "VT100" + Iac + "\xf0"}, send,
         TerminalTypeState::Known, "ansi-bbs"}, // the first name counts
        {{Iac + "\xfb\x18" + is + "sync\x01term \x1b" + Iac + "\xf0"}, send, TerminalTypeState::Known, "syncterm"},
        {{Iac + "\xfb\x18" + is + std::string(60, 'x') + Iac + "\xf0"}, send, TerminalTypeState::Known,
         std::string(LongestTerminalType, 'x')},
        {{Iac + "\xfc\x18"}, "", TerminalTypeState::Asked, ""}, // WONT: nothing is coming
    };
    for (const auto& c : cases) {
        Session session;
        session.TakeSent();
        for (const std::string& read : c.Reads)
            session.Receive(read);
        EXPECT_EQ(session.TakeSent(), c.Sent) << c.Reads[0];
        EXPECT_EQ(session.Telnet.TypeState, c.State) << c.Reads[0];
        EXPECT_EQ(session.Telnet.TerminalType, c.Type) << c.Reads[0];
        EXPECT_EQ(session.Telnet.Keys, "");
    }
    // The door's line does not ask, and refuses a client that offers.
    Session door(DoorModes);
    door.Receive(Iac + "\xfb\x18" + is + "XTERM" + Iac + "\xf0");
    EXPECT_EQ(door.TakeSent(), Iac + "\xfe\x18");
    EXPECT_EQ(door.Telnet.TerminalType, "");
}

TEST(TelnetProtocol, EveryTelnetReturnIsOneCrAndALoneLineFeedAsTheCallerWants)
{
    const struct {
        std::vector<std::string> Reads;
        std::string NodeKeys; // a lone LF is a Return
        std::string DoorKeys; // a lone LF is a key
    } cases[] = {
        {{"a\r\nb"}, "a\rb", "a\rb"},
        {{std::string("a\r\0b", 4)}, "a\rb", "a\rb"},
        {{"a\nb"}, "a\rb", "a\nb"},
        {{"\n\n"}, "\r\r", "\n\n"},
        {{"\r\r\n"}, "\r\r", "\r\r"},
        {{"\r", "\n"}, "\r", "\r"},                 // CR LF split between two reads
        {{"\r", std::string(1, '\0'), "x"}, "\rx", "\rx"},
        {{"\r" + Iac + "\xf1" + "\n"}, "\r", "\r"}, // a command between CR and LF
        {{"\rx\n"}, "\rx\r", "\rx\n"},
        {{"\r\n\n"}, "\r\r", "\r\n"},
        {{"\x1b[A"}, "\x1b[A", "\x1b[A"},           // cursor keys pass as they are
    };
    for (const auto& c : cases) {
        Session node;
        Session door(DoorModes);
        for (const std::string& read : c.Reads) {
            node.Receive(read);
            door.Receive(read);
        }
        EXPECT_EQ(node.Telnet.Keys, c.NodeKeys) << c.Reads[0];
        EXPECT_EQ(door.Telnet.Keys, c.DoorKeys) << c.Reads[0];
    }
}

TEST(TelnetProtocol, CommandsNeverBecomeKeys)
{
    const struct {
        std::vector<std::string> Reads;
        std::string Keys;
    } cases[] = {
        {{"a" + Iac + Iac + "b"}, "a\xff" "b"},
        {{"a" + Iac, Iac + "b"}, "a\xff" "b"},
        {{"a" + Iac + "\xf1" "b" + Iac + "\xf6" "c" + Iac + "\xf3" "d"}, "abcd"},        // NOP, AYT, BREAK
        {{"a" + Iac + "\xfa\x18" + std::string(1, '\0') + "XTERM" + Iac + "\xf0" "b"}, "ab"}, // TTYPE IS
        {{"a" + Iac + "\xfa\x1f" + std::string("\0P\0\x18", 4) + Iac + "\xf0" "b"}, "ab"},  // NAWS 80 x 24
        {{"a" + Iac, "\xfa\x18", "XT", "ERM" + Iac, "\xf0" "b"}, "ab"},              // split anywhere
        {{"a" + Iac + "\xfb" "x" "b" + Iac + "\xfd" "y" "c"}, "abc"},
    };
    for (const auto& c : cases) {
        Session session;
        for (const std::string& read : c.Reads)
            session.Receive(read);
        EXPECT_EQ(session.Telnet.Keys, c.Keys) << c.Reads[0];
    }
}

TEST(TelnetProtocol, RefusesWhatItDoesNotDoAndAgreesToItsModes)
{
    Session session;
    session.TakeSent();
    session.Receive(Iac + "\xfd" "x");  // DO x
    EXPECT_EQ(session.TakeSent(), Iac + "\xfc" "x");
    session.Receive(Iac + "\xfb" "y");  // WILL y
    EXPECT_EQ(session.TakeSent(), Iac + "\xfe" "y");
    session.Receive(Iac + "\xfd\x01" + Iac + "\xfd\x03"); // DO ECHO, DO SGA: asked for already
    EXPECT_EQ(session.TakeSent(), "");
    session.Receive(Iac + "\xfb\x03"); // WILL SGA
    EXPECT_EQ(session.TakeSent(), Iac + "\xfd\x03");
    session.Receive(Iac + "\xfb\x01"); // WILL ECHO: the node echoes, not the client
    EXPECT_EQ(session.TakeSent(), Iac + "\xfe\x01");
    EXPECT_EQ(session.Telnet.Keys, "");
}

TEST(TelnetProtocol, EveryFFItSendsIsDoubled)
{
    Session session;
    session.TakeSent();
    TelnetSend(&session.Telnet, "a\xff" "b\xff\xff");
    EXPECT_EQ(session.TakeSent(), "a\xff\xff" "b\xff\xff\xff\xff");
    TelnetSend(&session.Telnet, std::string("\r\0\x1b[0m", 6));
    EXPECT_EQ(session.TakeSent(), std::string("\r\0\x1b[0m", 6));
}

} // namespace
