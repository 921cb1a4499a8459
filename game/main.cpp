// sabrewake: the door game's start-up and main flow for one call.
#include "data/caller_record.h"
#include "data/game_config.h"
#include "data/game_log.h"
#include "data/league_standings.h"
#include "data/maintenance.h"
#include "data/player_record.h"
#include "data/ship_table.h"
#include "data/top_ten.h"
#include "data/user_file.h"
#include "door/door_link.h"
#include "game/commands.h"
#include "game/game_state.h"
#include "game/title.h"

bool CheatMode = false;
bool ExpertMode = false;
bool CrewRestless = false;
bool IdentityChanged = false;
bool TargetHere = false;

namespace {

const char* const Usage = "Usage: sabrewake [DROPFILE | DIRECTORY]\n"
                          "A pirate door game. The BBS starts it in the game's directory for one caller;\n"
                          "the drop file DORINFO1.DEF (or, failing that, DOOR32.SYS) is read from the\n"
                          "directory that SABR.CFG names, or from the file or directory given here; a\n"
                          "file named door32.sys is read as DOOR32.SYS. The caller's line is chosen by\n"
                          "SABREWAKE_COM1..4: stdio (the default), a device path, fd:N or telnet:N;\n"
                          "for DOOR32.SYS by its lines 1 and 2 unless SABREWAKE_COM1 is set.\n"
                          "SABREWAKE_CHARSET=utf8 sends the caller UTF-8 in place of code page 437.\n"
                          "Exit codes: 0 quit, 1 carrier lost, 2 time limit, 3 inactive,\n"
                          "5 drop file missing, 6 directory unusable, others a file error.\n"
                          "-h, --help shows this text and --version the version.";

// The drop file given on the command line: a file, or the directory that
// holds "dorinfo1.def" or "door32.sys"; it takes the place of the
// configured directory.
std::string DropFileArgument;

void ReadArguments(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            PrintConsoleLine(Usage);
            EndCall(NormalEnd);
        }
        if (argument == "--version") {
            PrintConsoleLine("sabrewake 1.01");
            EndCall(NormalEnd);
        }
        // A mistyped door command ends before any file is made or read: a
        // drop file is what the BBS failed to give (code 5).
        if (argument.size() > 1 && argument[0] == '-') {
            PrintConsoleError("sabrewake: unknown option " + argument + "; see sabrewake --help");
            EndCall(DropFileMissing);
        }
        DropFileArgument = argument;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // First, so that the platform's signal handling covers --help too.
    InitDoor();
    ReadArguments(argc, argv);
    LoadConfig();
    ExpertMode = false;
    CheatMode = false;
    CrewRestless = false;
    // The local copy of all output goes to standard output (the door link's
    // local screen).
    SetEndOfCallSaves(SaveShipsIfValid, SavePlayer);
    SetCallOwnershipCheck(CallStillOurs, CallStillOursAtAGlance);
    InstallExitHandler();
    if (DropFileArgument.empty() || IsDirectory(DropFileArgument)) {
        ReadDropFile(DropFileArgument.empty() ? GameConfig.DropFilePath : DropFileArgument);
    } else {
        DropFileOverride = DropFileArgument;
        ReadDropFile("");
    }

    ShowTitle();
    NewLine();
    NewLine();
    NewLine();
    ShowCheatOffer();
    SetColor(Black, LightGrey, Steady);
    PrintLine(Black, LightGrey, Steady, " ");
    ShowBanner();
    NewLine();

    OpenUserFile();
    // The sysop in cheat mode types names in capitals: they find a record in
    // any letter case.
    FindPlayer(CheatMode);
    RunMaintenance();
    PlaceFlyingDutchman();
    NewLine();
    LogEvent("logged in.");
    IdentityChanged = false;
    PlayLottery();
    CommandLoop();

    ShowTopTen();
    OfferLeagueStandings();

    for (int i = 0; i < 4; ++i)
        NewLine();
    ShowCredits();
    NewLine();
    PrintLine(Black, LightGrey, Steady, " ");
    EndCall(NormalEnd);
}
