// What the player sees at the square and around it, and the two dangers of
// the sea: the Flying Dutchman and the Spanish Armada.
#include <string>
#include <vector>

#include "common/random.h"
#include "data/caller_record.h"
#include "data/game_log.h"
#include "data/player_record.h"
#include "data/sea.h"
#include "data/ship_table.h"
#include "door/door_link.h"
#include "game/commands.h"
#include "game/game_state.h"

SeaSquare DutchmanPosition{0, 0};

namespace {

bool AtSquare(int xPlane, int yPlane, int x, int y) { return xPlane == x && yPlane == y; }

bool AtPlayersSquare(int xPlane, int yPlane)
{
    return AtSquare(xPlane, yPlane, CurrentPlayer.XPlane, CurrentPlayer.YPlane);
}

// Raw strings with their own delimiter: the third line ends in ")".
const char* const TelescopePicture[6] = {
    R"~(          ______)~",
    R"~(         ////// \        _________ _)~",
    R"~(        /////  (-0======(___((((__(_))~",
    R"~(       |///(C    _\         \  /)~",
    R"~(        \     (__\          | |)~",
    R"~(         |  \____|          | |)~",
};

struct Direction {
    const char* Label;
    int North; // +1 north, -1 south
    int East;  // +1 east, -1 west
};

const Direction Directions[8] = {
    {"North...", 1, 0},     {"Northeast...", 1, 1},  {"East...", 0, 1},  {"Southeast...", -1, 1},
    {"South...", -1, 0},    {"Southwest...", -1, -1}, {"West...", 0, -1}, {"Northwest...", 1, -1},
};

struct Sighting {
    int X;
    int Y;
    int PirateShips = 0;
    int TreasureShips = 0;
    bool Armada = false;
};

// What the menu shows of another player's ship at the caller's square.
struct ShipInSight {
    ShortString<20> Alias;
    ShortString<20> ShipName;
    bool Afloat;
};

void ReportCount(int count, const char* what)
{
    if (count <= 0)
        return;
    Print(Black, LightRed, Steady, "I see ");
    PrintInt(Black, LightRed, Steady, count);
    PrintLine(Black, LightRed, Steady, what);
}

} // namespace

void ShowVisibleHere()
{
    TargetHere = false;
    if (ExpertMode)
        NewLine();
    for (int i = 1; i <= ShipCount; ++i) {
        const ShipRecord& ship = ShipTable[i];
        if (!AtPlayersSquare(ship.XPlane, ship.YPlane))
            continue;
        if (ship.Sunk) {
            if (!ExpertMode)
                PrintLine(Black, Yellow, Steady, "     Debris from a sunken treasure ship");
        } else {
            Print(Black, Yellow, Steady, "     Treasure ship bearing $");
            PrintInt(Black, Yellow, Steady, ship.Treasure);
            PrintLine(Black, Yellow, Steady, "000 in gold and jewels");
            TargetHere = true;
        }
    }
    const std::string ownAliasText = CurrentPlayer.Alias.Get();
    const std::string_view ownAlias = ownAliasText;
    const int x = CurrentPlayer.XPlane;
    const int y = CurrentPlayer.YPlane;
    // Kept from one menu to the next: a crowded square's thousands of
    // ships would otherwise be new memory, faulted in afresh, at every
    // redraw.
    static std::vector<ShipInSight> here;
    here.clear();
    ForEachPlayer([ownAlias, x, y](int32_t, const PlayerRecord& other) {
        // The square first: it rules out nearly every record more cheaply.
        if (AtSquare(other.XPlane, other.YPlane, x, y) && !(other.Alias == ownAlias))
            here.push_back(ShipInSight{other.Alias, other.ShipName, other.Afloat});
        return true;
    });
    for (const ShipInSight& other : here) {
        if (other.Afloat) {
            TargetHere = true;
            if (ExpertMode)
                PrintPieces(Black, Steady, {{LightGrey, "     "}, {Yellow, other.Alias.View()}}, false);
            else
                PrintPieces(Black, Steady,
                            {{LightGrey, "     "},
                             {Yellow, other.Alias.View()},
                             {Yellow, " Commanding The "},
                             {Yellow, other.ShipName.View()}},
                            true);
        } else if (!ExpertMode) {
            PrintPieces(Black, Steady,
                        {{Yellow, "     Debris from The "},
                         {Yellow, other.ShipName.View()},
                         {Yellow, " and "},
                         {Yellow, other.Alias.View()},
                         {Yellow, " on a raft."}},
                        true);
        }
    }
}

void UseTelescope()
{
    if (CurrentPlayer.TurnsLeft < 1)
        return;
    if (!ExpertMode) {
        for (const char* line : TelescopePicture)
            PrintLine(Black, White, Steady, line);
        NewLine();
        PrintLine(Black, White, Steady, "Looking...");
    }
    CurrentPlayer.TurnsLeft = static_cast<uint16_t>(CurrentPlayer.TurnsLeft - 1);
    SavePlayer();

    // The eight squares around the ship; east-west wraps, beyond the
    // northern or southern edge nothing is ever found.
    Sighting sightings[8];
    for (int d = 0; d < 8; ++d) {
        int y = CurrentPlayer.YPlane + Directions[d].East;
        if (y == 0)
            y = 13;
        if (y == 14)
            y = 1;
        sightings[d].X = CurrentPlayer.XPlane + Directions[d].North;
        sightings[d].Y = y;
    }
    ForEachPlayer([&](int32_t, const PlayerRecord& record) {
        for (Sighting& s : sightings) {
            if (record.Afloat && AtSquare(record.XPlane, record.YPlane, s.X, s.Y))
                ++s.PirateShips;
        }
        return true;
    });
    for (Sighting& s : sightings) {
        for (int i = 1; i <= ShipCount; ++i) {
            if (!ShipTable[i].Sunk && AtSquare(ShipTable[i].XPlane, ShipTable[i].YPlane, s.X, s.Y))
                ++s.TreasureShips;
        }
        s.Armada = AtSquare(ArmadaPosition.XPlane, ArmadaPosition.YPlane, s.X, s.Y);
    }

    NewLine();
    NewLine();
    for (int d = 0; d < 8; ++d) {
        const Sighting& s = sightings[d];
        PrintLine(Black, Yellow, Steady, Directions[d].Label);
        ReportCount(s.PirateShips, " pirate ships!");
        ReportCount(s.TreasureShips, " treasure ships!");
        if (s.Armada)
            PrintLine(Black, LightRed, Steady, "I see the Spanish Armada!!");
        if (s.PirateShips == 0 && s.TreasureShips == 0 && !s.Armada)
            PrintLine(Black, LightRed, Steady, "Nothing sighted!");
        NewLine();
        if (d == 3)
            PressReturn();
    }
    PressReturn();
    NewLine();
    NewLine();
}

void PlaceFlyingDutchman()
{
    Randomize();
    do
        DutchmanPosition.XPlane = static_cast<int16_t>(Random(12) + 1);
    while (DutchmanPosition.XPlane == CurrentPlayer.XPlane);
    do
        DutchmanPosition.YPlane = static_cast<int16_t>(Random(12) + 1);
    while (DutchmanPosition.YPlane == CurrentPlayer.YPlane);
}

void MeetFlyingDutchman()
{
    if (!AtPlayersSquare(DutchmanPosition.XPlane, DutchmanPosition.YPlane))
        return;
    // What he takes and gives is reckoned on the record as the file holds
    // it, and written at once with the log's lines, in one step: the menu's
    // wait for a key follows.
    bool tookGuns = false;
    int gift = 0;
    ChangeOwnRecord([&](PlayerRecord& own, StepJournal& step) {
        own.XPlane = static_cast<uint16_t>(Random(12) + 1);
        own.YPlane = static_cast<uint16_t>(Random(12) + 1);
        tookGuns = own.Guns > 0;
        own.Guns = 0;
        if (Random(100) > 90) {
            gift = (Random(99) + 1) * 100;
            own.GoldOnBoard = own.GoldOnBoard + gift;
        }
        LogEvent("found THE FLYING DUTCHMAN.", &step);
        if (gift > 0)
            LogEvent("got a bonus!", &step);
    });
    Print(Black, Yellow, Steady, "You have encountered ");
    PrintLine(Black, LightCyan, Steady, "THE FLYING DUTCHMAN");
    if (tookGuns)
        PrintLine(Black, White, Steady, "He took all of your guns!");
    if (gift > 0) {
        Print(Black, LightMagenta, Steady, "The Dutchman gave you $");
        PrintInt(Black, LightMagenta, Steady, gift);
    }
}

void MeetArmada()
{
    if (!AtPlayersSquare(ArmadaPosition.XPlane, ArmadaPosition.YPlane))
        return;
    Print(Black, Yellow, Steady, "You have encountered ");
    PrintLine(Black, LightCyan, Steady, "THE SPANISH ARMADA!!");
    if (Random(100) + 1 > 80) {
        PrintLine(Black, Yellow, Steady, "They have not spotted you yet.  I highly recommend you move on!");
        LogEvent("saw the SPANISH ARMADA.");
        return;
    }
    // Half of what the record holds now, written at once with the log line.
    ChangeOwnRecord([](PlayerRecord& own, StepJournal& step) {
        own.GoldOnBoard = own.GoldOnBoard / 2;
        own.GoldBuried = own.GoldBuried / 2;
        own.Afloat = false;
        own.TurnsLeft = 0;
        own.Crew = 0;
        LogEvent("was sunk by the SPANISH ARMADA.", &step);
    });
    PrintLine(Black, LightCyan, Steady, "Your ship has been sunk, your crew imprisoned and half your gold has been");
    PrintLine(Black, LightCyan, Steady, "confiscated.");
}
