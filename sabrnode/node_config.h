// sabrnode's configuration: built-in defaults, then the config file named
// by --config, then the command line.
#pragma once

#include <string>
#include <vector>

#include "common/game_files.h"

struct NodeConfig {
    std::string Address = "127.0.0.1"; // where the node listens
    int Port = 2323;                   // 0: any free port, shown at start
    int WebPort = -1;                  // browsers' port; -1: none, 0: any free one
    std::string WebAddress = "127.0.0.1";
    std::string WebDirectory;          // the page and its files, as installed
    int Lines = 1;                     // callers at the same time
    int LinesPerAddress = 2;           // lines one address may hold at once; 0: no limit
    std::string WebProxy;              // the reverse proxy before the web port; empty: none
    std::vector<std::string> WebHosts; // host names the web port answers to, beside its addresses
    int RegistrationsPerAddress = 5;   // new callers an hour from one address; 0: no limit
    int RegistrationsPerHour = 100;    // new callers an hour in all; 0: no limit
    int LogKib = 8192;                 // the node log's size before it is rotated; 0: never
    std::string Game;                  // the sabrewake program
    std::string GameDirectory = ".";   // the game's files; its current directory
    std::string NodeDirectory;         // callers, log, one directory per line
    int SecurityLevel = 10;            // every network caller's level
    int MinutesPerCall = 60;
    std::string BbsName = "Sabrewake Node";
    std::string SysopName = "Sysop";
    std::string AddCaller;             // --add-caller: "First Last", then exit
    std::string CallerCommand;         // list-callers, remove-caller, lock-out, unlock, reset-password, (un)mark-sysop
    std::string CallerTarget;          // the name or address it is for
    bool Console = false;              // --console: the sysop's console of the running node
    std::string ConsoleCommand;        // --console=COMMAND: one command, its reply, then exit
};

// The node's configuration for this run; set once by ReadNodeConfig.
extern NodeConfig Config;

enum class ConfigResult { Run, Exit, Error };

// Fills Config from the defaults, the config file and the arguments, then
// checks it and makes its paths absolute. --help and --version print and
// give Exit; a fault is reported on standard error and gives Error.
ConfigResult ReadNodeConfig(int argc, char** argv);

// Reads "key = value" lines into Config; the message says what is wrong.
bool ApplyConfigFile(const std::string& path, std::string* message);
bool ApplySetting(const std::string& key, const std::string& value, std::string* message);
// Checks the values and fills in the paths left empty.
bool CheckNodeConfig(std::string* message);

// sabrout, which is installed beside sabrnode (and built beside it).
std::string SabroutProgram();
std::string CallersFilePath();
std::string CallLogPath();
std::string LineDirectory(int line);

extern const char* const NodeUsage;
// Whether this build has the web page and so the web port's options.
extern const bool WebPageBuilt;
