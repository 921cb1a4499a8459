#include "data/game_config.h"

#include <string>
#include <vector>

#include "common/game_files.h"
#include "common/number_entry.h"
#include "platform/checked_files.h"
#include "door/door_link.h"

GameConfiguration GameConfig;
const char* const MakerCredit = "Sabrewake v1.01 by Saltmarsh Software";

namespace {

void SetFixedValues()
{
    GameConfig.HireCrewPrice = 1000.0;
    GameConfig.FireCrewPrice = 500.0;
    GameConfig.CrewDeathReward = 500.0;
    GameConfig.BuyGunsPrice = 2000.0;
    GameConfig.SellGunsPrice = 1000.0;
    GameConfig.LostGunReward = 500.0;
    GameConfig.ExtraTurnsPrice = 5000.0;
    GameConfig.TurnsPerDay = 15;
    GameConfig.CheatLevel = CheatLevel;
    GameConfig.ReservedFill = "----------------";
}

// An amount as the file holds it: a whole number, at least two wide.
std::string WholeAmount(double amount)
{
    std::string text = std::to_string(static_cast<long long>(amount < 0 ? amount - 0.5 : amount + 0.5));
    while (text.size() < 2)
        text.insert(text.begin(), ' ');
    return text;
}

// The cheat level: the default, or the level the sysop set in the
// environment for the BBS that starts the game. A setting that is no level
// from 1 up keeps the default, and the sysop is told.
int16_t CheatLevelInForce()
{
    const std::string setting = DoorSetting(CheatLevelVariable);
    if (setting.empty())
        return CheatLevel;
    int64_t level = 0;
    if (TryParseWholeNumber(setting, &level) && level >= 1 && level <= 32767)
        return static_cast<int16_t>(level);
    Diagnostic(std::string(CheatLevelVariable) + "=" + setting +
               " is no level from 1 to 32767: the cheat level stays " + std::to_string(CheatLevel) + ".");
    return CheatLevel;
}

bool IsComment(const std::string& line) { return line.empty() || line.find(';') != std::string::npos; }

} // namespace

void LoadConfig()
{
    GameConfig.DropFilePath = FullPath("");
    GameConfig.BulletinFile = DefaultBulletinFileName;
    SetFixedValues();
    if (!FileExists(ConfigFileName)) {
        Diagnostic("Creating SABR.CFG using default values.");
        const GameConfiguration& c = GameConfig;
        WriteTextLines(ConfigFileName, {
                                           c.DropFilePath,
                                           c.BulletinFile,
                                           WholeAmount(c.HireCrewPrice),
                                           WholeAmount(c.FireCrewPrice),
                                           WholeAmount(c.CrewDeathReward),
                                           WholeAmount(c.BuyGunsPrice),
                                           WholeAmount(c.SellGunsPrice),
                                           WholeAmount(c.LostGunReward),
                                           std::to_string(c.TurnsPerDay),
                                           WholeAmount(c.ExtraTurnsPrice),
                                           std::to_string(c.CheatLevel),
                                           c.ReservedFill,
                                       });
    }
    int taken = 0;
    for (const std::string& line : ReadTextLines(ConfigFileName)) {
        if (IsComment(line))
            continue;
        if (taken == 0)
            GameConfig.DropFilePath = line;
        else
            GameConfig.BulletinFile = line;
        if (++taken == 2)
            break;
    }
    SetFixedValues();
    GameConfig.CheatLevel = CheatLevelInForce();
}

void ShowPrices()
{
    NewLine();
    NewLine();
    NewLine();
    PrintLine(Black, Yellow, Steady, "The following prices are set by the game:");
    PrintLine(Black, LightCyan, Steady, "-----------------------------------------");
    struct PriceRow {
        const char* Label;
        const Real48* Amount; // null: an empty row
    };
    const GameConfiguration& c = GameConfig;
    const PriceRow rows[] = {
        {"HIRE CREW MEMBERS:$", &c.HireCrewPrice},
        {"FIRE CREW MEMBERS:$", &c.FireCrewPrice},
        {"CREW DEATH REWARD:$", &c.CrewDeathReward},
        {nullptr, nullptr},
        {"         BUY GUNS:$", &c.BuyGunsPrice},
        {"        SELL GUNS:$", &c.SellGunsPrice},
        {"  LOST GUN REWARD:$", &c.LostGunReward},
        {nullptr, nullptr},
        {"      EXTRA TURNS:$", &c.ExtraTurnsPrice},
        {nullptr, nullptr},
    };
    for (const PriceRow& row : rows) {
        if (row.Label) {
            Print(Black, White, Steady, row.Label);
            PrintReal(Black, White, Steady, *row.Amount);
        }
        NewLine();
    }
    PressReturn();
    NewLine();
}
