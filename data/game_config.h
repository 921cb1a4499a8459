// The configuration file "SABR.CFG" and the values the game fixes itself.
#pragma once

#include <cstdint>
#include <string>

#include "common/real48.h"

struct GameConfiguration {
    std::string DropFilePath;   // directory of the drop file, ending in "/"
    std::string BulletinFile;   // the top-ten bulletin written for the BBS
    Real48 HireCrewPrice;
    Real48 FireCrewPrice;
    Real48 CrewDeathReward;
    Real48 BuyGunsPrice;
    Real48 SellGunsPrice;
    Real48 LostGunReward;
    Real48 ExtraTurnsPrice;
    uint16_t TurnsPerDay;
    int16_t CheatLevel;
    std::string ReservedFill;   // sixteen hyphens
};

// The maker's credit line: the banner, the ship's log, the end credits.
extern const char* const MakerCredit;

// The run's configuration; set by LoadConfig at start-up, read by all.
extern GameConfiguration GameConfig;

// Creates "SABR.CFG" with defaults when missing, reads its two settable
// lines and sets every fixed value.
void LoadConfig();
// The P command's price list.
void ShowPrices();
