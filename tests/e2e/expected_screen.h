// The bytes a caller should receive, built the way the door writes them: a
// colour sequence only when the colour differs from the one last used, none
// at all for a caller without ANSI. Scenarios describe a screen as the game
// writes it (PrintLine, Print, NewLine, PressReturn) and compare bytes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "tests/e2e/menu_scenarios.h"
#include "tests/kit/call_driver.h"
#include "tests/kit/call_flow.h"
#include "tests/kit/game_files.h"

namespace e2e {
using namespace kit;

class Screen {
public:
    // `colour` is the colour last used before the screen starts: a command's
    // screen follows the menu prompt, written in light magenta.
    explicit Screen(bool ansi, int colour = 13) : ansi_(ansi), colour_(colour) {}

    bool Ansi() const { return ansi_; }
    const std::string& Bytes() const { return bytes_; }

    Screen& Print(std::string_view text, int colour, bool blink = false)
    {
        if (colour != colour_ || blink != blink_) {
            colour_ = colour;
            blink_ = blink;
            if (ansi_)
                bytes_ += Sgr(colour, 0, blink);
        }
        bytes_ += text;
        return *this;
    }
    Screen& PrintLine(std::string_view text, int colour, bool blink = false)
    {
        return Print(std::string(text) + "\r\n", colour, blink);
    }
    Screen& Print(int number, int colour) { return Print(std::to_string(number), colour); }
    Screen& NewLine()
    {
        bytes_ += "\r\n";
        return *this;
    }
    // The press-Return prompt in light cyan, erased again after the key.
    Screen& PressReturn()
    {
        const std::string prompt = "Press <RETURN> to continue...";
        Print(prompt, 11);
        for (size_t i = 0; i < prompt.size(); ++i)
            bytes_ += "\b \b";
        return *this;
    }
    // The echo of a command key at the menu, and the empty line after it.
    Screen& Echo(char key) { return PrintLine(std::string(1, key), 15).NewLine(); }

private:
    bool ansi_;
    int colour_;
    bool blink_ = false;
    std::string bytes_;
};

// What a menu screen shows of the caller's ship and square.
struct MenuView {
    bool Expert = false;
    bool Cheat = false;
    int XPlane = 1;
    int YPlane = 1;
    int TurnsLeft = 15;
    std::string Alias = "Cutlass Kate";
    std::string ShipName = "Sea Wolf";
    bool Afloat = true;
    // What the mutiny check prints under the heading, if anything.
    std::function<void(Screen&)> Mutiny;
    // The treasure ships and players listed at the square, if any.
    std::function<void(Screen&)> Here;
    bool ArmadaHere = false;
};

inline MenuView ViewOf(const Player& p)
{
    return MenuView{.XPlane = p.XPlane, .YPlane = p.YPlane, .TurnsLeft = p.TurnsLeft, .Alias = p.Alias,
                    .ShipName = p.ShipName, .Afloat = p.Afloat};
}

// One menu screen, from its opening line end to the prompt.
inline Screen& DrawMenu(Screen& s, const MenuView& m)
{
    s.NewLine();
    if (!m.Expert) {
        if (s.Ansi()) {
            s.PrintLine(std::string(26, ' ') + "_ \xC9" + std::string(24, '\xCD') + "\xBB _", 12);
            s.Print(std::string(25, ' ') + "-_-\xBA", 12);
            s.Print(" Sabrewake Command Menu", 11);
            s.PrintLine(" \xBA-_- ", 12);
            s.PrintLine(std::string(28, ' ') + "\xC8" + std::string(24, '\xCD') + "\xBC", 12);
        } else {
            const std::string rule = std::string(29, ' ') + std::string(22, '=');
            s.PrintLine(rule, 7).PrintLine(std::string(29, ' ') + "Sabrewake Command Menu", 7).PrintLine(rule, 7);
        }
    }
    if (m.Mutiny)
        m.Mutiny(s);
    s.NewLine();
    s.Print("     Location:", 11).Print(m.XPlane, 11).Print(",", 11).Print(m.YPlane, 11).NewLine();
    if (!m.Expert)
        s.PrintLine("     Visible:", 10);
    s.Print("     ", 14);
    if (!m.Expert) {
        if (m.Afloat)
            s.Print(m.Alias, 10).Print(" Commanding The ", 10).PrintLine(m.ShipName, 10);
        else
            s.Print("Debris from The ", 13).Print(m.ShipName, 13).Print(" and ", 13).Print(m.Alias, 13).PrintLine(
                " on a raft.", 13);
    } else {
        s.NewLine();
    }
    if (m.Here)
        m.Here(s);
    if (m.ArmadaHere)
        s.PrintLine("     The Spanish Armada", 14);
    s.NewLine();
    if (!m.Expert) {
        for (const char* line : {"   A> ATTACK another ship     I> Change IDENTITY     S> Move SOUTH",
                                 "   B> BUY turns               L> LIST other players  T> Use TELESCOPE",
                                 "   C> Hire/fire CREW members  N> Move NORTH          V> VIEW map",
                                 "   D> DIG up/bury treasure    P> PRICE list          W> Move WEST",
                                 "   E> Move EAST               Q> QUIT the game       X> Toggle XPERT mode",
                                 "   G> Buy/sell GUNS           R> READ the log        Y> YOUR statistics",
                                 "   H> HELP!!!                 ?> What's a Sabrewake?"})
            s.PrintLine(line, 15);
        if (m.Cheat)
            s.PrintLine("   *> SABRDEMO (Sysop utilities)", 14);
    }
    s.NewLine();
    s.Print("     ", 14).Print(m.TurnsLeft, 10).PrintLine(" turns remaining.", 10);
    s.NewLine();
    return s.Print(m.Expert ? ExpertPrompt : MenuPrompt, 13);
}

} // namespace e2e
