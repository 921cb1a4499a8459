// The cursor keys through sabrnode, from a telnet client and from a
// browser: the game behind the node reads each sequence as one key.
#include <gtest/gtest.h>

#include <thread>

#include "tests/kit/call_flow.h"
#include "tests/kit/node_driver.h"

namespace e2e {
using namespace kit;
namespace {

const std::string CrLf = "\r\n";
const std::string Esc = "\x1b";

// From the menu of a new captain at 1,1: the function keys pass unseen and
// Up sails north; Down, its ESC apart from the rest, sails back south.
template <typename Client> void SailWithTheCursorKeys(Client& caller, const std::string& white)
{
    Enrol(caller, "Flint", "Walrus");
    ASSERT_EQ(caller.WaitForAny(PromptsAfterEnrolment(), 30s), 0);
    caller.Type("n");
    caller.WaitFor(MenuPrompt);
    caller.Type(Esc + "[H" + Esc + "[3~" + Esc + "OP" + Esc + "[A");
    EXPECT_EQ(caller.WaitFor("Moving NORTH..." + CrLf), white + "N" + CrLf + CrLf + "Moving NORTH..." + CrLf);
    EXPECT_NE(caller.WaitFor(MenuPrompt).find("Location:2,1"), std::string::npos);
    caller.Type(Esc);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    caller.Type("[B");
    EXPECT_EQ(caller.WaitFor("Moving SOUTH..." + CrLf), white + "S" + CrLf + CrLf + "Moving SOUTH..." + CrLf);
    FinishCall(caller, false);
}

TEST(NodeCursorKeys, FromATelnetClient)
{
    GameDirectory dir;
    Node node(dir);
    RawCaller caller(node.Port());
    Register(caller);
    SailWithTheCursorKeys(caller, "");
    caller.WaitFor("Goodbye.");
    node.WaitForLog("exit 0");
    EXPECT_EQ(node.Stop(), 0);
}

TEST(NodeCursorKeys, FromABrowser)
{
    GameDirectory dir;
    Node node(dir, {"--web-port", "0"});
    WebCaller caller(node.WebPort());
    ASSERT_TRUE(caller.Link().Open()) << caller.Link().Refusal();
    Register(caller, {.Browser = true});
    SailWithTheCursorKeys(caller, Sgr(15));
    node.WaitForLog("(web) minutes 1 exit 0");
    EXPECT_EQ(node.Stop(), 0);
}

} // namespace
} // namespace e2e
