// sabrewake: the door game's start-up and main flow for one call.
#include "data/game_config.h"
#include "door/door_link.h"
#include "game/game_state.h"
#include "game/title.h"

bool CheatMode = false;
bool ExpertMode = false;
bool CrewRestless = false;
bool IdentityChanged = false;
bool TargetHere = false;

int main()
{
    InitDoor();
    LoadConfig();
    ExpertMode = false;
    CheatMode = false;
    CrewRestless = false;
    // The local copy of all output goes to standard output (the door link's
    // local screen).
    InstallExitHandler();
    ReadDropFile(GameConfig.DropFilePath);

    ShowTitle();
    NewLine();
    NewLine();
    NewLine();
    ShowCheatOffer();
    SetColor(0, 7, 0);
    PrintLine(0, 7, 0, " ");
    ShowBanner();
    NewLine();

    for (int i = 0; i < 4; ++i)
        NewLine();
    ShowCredits();
    NewLine();
    PrintLine(0, 7, 0, " ");
    EndCall(NormalEnd);
}
