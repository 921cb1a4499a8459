#include "sabrnode/node_config.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "sabrnode/caller_address.h"

NodeConfig Config;

// The web port's options, where the build has the web page; a build
// without it (its npm packages were missing at configure) says so.
#if SABREWAKE_WEB_PAGE
#define SABRNODE_WEB_OPTIONS                                                                                           \
    "      --web-port N       also serve the game to web browsers on port N (0 picks\n"                                \
    "                         a free one); off unless given\n"                                                         \
    "      --web-address ADDR the web port's address (default 127.0.0.1)\n"                                            \
    "      --web-proxy ADDR   the address of a reverse proxy before the web port: its\n"                               \
    "                         callers come from the last address of X-Forwarded-For\n"                               \
    "      --web-host NAME    a host name the web port answers to, beside its address\n"                               \
    "                         and localhost (the name behind a reverse proxy); may be\n"                               \
    "                         given more than once\n"
#define SABRNODE_WEB_NOTE ""
#else
#define SABRNODE_WEB_OPTIONS ""
#define SABRNODE_WEB_NOTE                                                                                              \
    "This sabrnode was built without its web page: it serves no web browsers\n"                                        \
    "(no --web-port, --web-address, --web-proxy or --web-host).\n"
#endif

const bool WebPageBuilt = SABREWAKE_WEB_PAGE;

const char* const NodeUsage =
    "Usage: sabrnode [OPTION]...\n"
    "A telnet front end that stands in for a BBS: callers log on with their name\n"
    "and a password, and each call starts sabrewake on a pseudo-terminal.\n"
    "\n"
    "  -c, --config FILE      read settings from FILE (lines of key = value)\n"
    "      --address ADDR     listen on ADDR (default 127.0.0.1)\n"
    "      --port N           listen on port N (default 2323; 0 picks a free one)\n" SABRNODE_WEB_OPTIONS
    "      --lines N          callers at the same time, 1 to 99 (default 1)\n"
    "      --lines-per-address N\n"
    "                         the lines one address may hold at once, 1 to 99, or\n"
    "                         0 for no limit (default 2)\n"
    "      --registrations-per-address N\n"
    "                         new callers an hour from one address, 0 for no limit\n"
    "                         (default 5)\n"
    "      --registrations-per-hour N\n"
    "                         new callers an hour in all, 0 for no limit (default 100)\n"
    "      --log-kib N        rotate sabrnode.log to sabrnode.log.1 at N KiB, 0 for\n"
    "                         never (default 8192)\n"
    "      --game PATH        the game program (default: the installed sabrewake)\n"
    "      --game-dir DIR     the game's directory (default: the current one)\n"
    "      --node-dir DIR     callers, log and line directories (default GAME-DIR/node)\n"
    "      --security N       every caller's security level, 0 to 31999 (default 10)\n"
    "      --minutes N        minutes per call, 1 to 1440 (default 60)\n"
    "      --bbs-name TEXT    the name callers see and the drop file holds\n"
    "      --sysop-name TEXT  the sysop's name in the drop file (default Sysop)\n"
    "      --add-caller NAME  register the caller \"First Last\" with a password\n"
    "                         read from the terminal, then exit\n"
    "      --list-callers     list the registered callers and what is locked out\n"
    "      --remove-caller \"first last\"\n"
    "                         remove the caller and the game's player of that name\n"
    "                         (refused while a call is in progress)\n"
    "      --reset-password \"first last\"\n"
    "                         give the caller a new password, read from the terminal\n"
    "      --lock-out WHAT    refuse the name \"first last\" or the address from now on\n"
    "      --unlock WHAT      let the name or address call again\n"
    "      --mark-sysop \"first last\"\n"
    "                         let the registered caller log on to the web console\n"
    "      --unmark-sysop \"first last\"\n"
    "                         take the caller's sysop mark away\n"
    "      --console          the sysop's console of the node running with these\n"
    "                         settings: its lines live, one watched and typed into\n"
    "      --console=COMMAND  one console command (lines, hangup N, minutes N M),\n"
    "                         its reply on standard output, then exit\n"
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "The config file takes the long option names as keys, e.g. \"port = 2323\";\n"
    "options on the command line override it. See sabrnode(8).\n" SABRNODE_WEB_NOTE;

namespace {

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool ReadNumber(const std::string& text, int low, int high, int* value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || number < low || number > high)
        return false;
    *value = static_cast<int>(number);
    return true;
}

// Text that goes into one line of the drop file: printable, no line break.
bool PlainText(const std::string& text, size_t longest)
{
    if (text.empty() || text.size() > longest)
        return false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127)
            return false;
    }
    return true;
}

std::string Absolute(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return path;
    char directory[PATH_MAX];
    if (!getcwd(directory, sizeof directory))
        return path;
    std::string result = directory;
    if (path == ".")
        return result;
    return result + "/" + (path.rfind("./", 0) == 0 ? path.substr(2) : path);
}

// A file of the installation: installed is its path as the install layout
// puts it, relative to this program's directory (or absolute); in the build
// tree it sits beside this program by the name beside instead. The one
// that passes the check, the installed one where neither does.
std::string InstalledFile(std::string installed, const char* beside, bool (*usable)(const std::string&))
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return installed;
    const std::string path(self, static_cast<size_t>(length));
    const std::string directory = path.substr(0, path.rfind('/') + 1);
    if (installed[0] != '/')
        installed = std::filesystem::path(directory + installed).lexically_normal().string();
    const std::string besidePath = directory + beside;
    if (!usable(installed) && usable(besidePath))
        return besidePath;
    return installed;
}

bool IsProgram(const std::string& path) { return access(path.c_str(), X_OK) == 0; }
bool HasWebPage(const std::string& directory) { return access((directory + "/index.html").c_str(), R_OK) == 0; }

bool IsDirectoryPath(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

bool ApplySetting(const std::string& key, const std::string& value, std::string* message)
{
    const auto bad = [&](const char* what) {
        *message = key + ": " + what;
        return false;
    };
    if (!WebPageBuilt && (key == "web-port" || key == "web-address" || key == "web-proxy" || key == "web-host"))
        return bad("this sabrnode was built without its web page (see sabrnode --help)");
    if (key == "address") {
        if (value.empty())
            return bad("needs an address");
        Config.Address = value;
    } else if (key == "port") {
        if (!ReadNumber(value, 0, 65535, &Config.Port))
            return bad("must be a number from 0 to 65535");
    } else if (key == "web-port") {
        if (!ReadNumber(value, 0, 65535, &Config.WebPort))
            return bad("must be a number from 0 to 65535");
    } else if (key == "web-address") {
        if (value.empty())
            return bad("needs an address");
        Config.WebAddress = value;
    } else if (key == "web-proxy") {
        Config.WebProxy = CallerAddress(value);
        if (Config.WebProxy.empty())
            return bad("must be an IPv4 or IPv6 address");
    } else if (key == "web-host") {
        // One or more names, blank or comma separated; each adds to those before.
        size_t start = 0;
        bool any = false;
        while ((start = value.find_first_not_of(" ,", start)) != std::string::npos) {
            const size_t end = value.find_first_of(" ,", start);
            std::string name = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
            start = end;
            if (name.ends_with('.'))
                name.pop_back();
            if (!ValidHostName(name))
                return bad("must be host names (letters, digits, - and .)");
            Config.WebHosts.push_back(name);
            any = true;
        }
        if (!any)
            return bad("needs a host name");
    } else if (key == "registrations-per-address") {
        if (!ReadNumber(value, 0, 1000000, &Config.RegistrationsPerAddress))
            return bad("must be a number from 0 to 1000000");
    } else if (key == "registrations-per-hour") {
        if (!ReadNumber(value, 0, 1000000, &Config.RegistrationsPerHour))
            return bad("must be a number from 0 to 1000000");
    } else if (key == "log-kib") {
        if (!ReadNumber(value, 0, 1 << 21, &Config.LogKib))
            return bad("must be a number from 0 to 2097152");
    } else if (key == "lines") {
        if (!ReadNumber(value, 1, 99, &Config.Lines))
            return bad("must be a number from 1 to 99");
    } else if (key == "lines-per-address") {
        if (!ReadNumber(value, 0, 99, &Config.LinesPerAddress))
            return bad("must be a number from 0 to 99");
    } else if (key == "game") {
        Config.Game = value;
    } else if (key == "game-dir") {
        Config.GameDirectory = value;
    } else if (key == "node-dir") {
        Config.NodeDirectory = value;
    } else if (key == "security") {
        if (!ReadNumber(value, 0, CheatLevel - 1, &Config.SecurityLevel))
            return bad("must be a number from 0 to 31999 (32000 and up is the cheat level)");
    } else if (key == "minutes") {
        if (!ReadNumber(value, 1, 1440, &Config.MinutesPerCall))
            return bad("must be a number from 1 to 1440");
    } else if (key == "bbs-name") {
        if (!PlainText(value, 80))
            return bad("must be 1 to 80 printable characters");
        Config.BbsName = value;
    } else if (key == "sysop-name") {
        if (!PlainText(value, 35))
            return bad("must be 1 to 35 printable characters");
        Config.SysopName = value;
    } else {
        *message = "unknown setting \"" + key + "\"";
        return false;
    }
    return true;
}

bool ApplyConfigFile(const std::string& path, std::string* message)
{
    std::ifstream file(path);
    if (!file) {
        *message = path + ": cannot be read";
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        const std::string text = Trim(line);
        if (text.empty() || text[0] == '#')
            continue;
        const size_t equals = text.find('=');
        std::string problem;
        if (equals == std::string::npos)
            problem = "not a \"key = value\" line";
        else if (ApplySetting(Trim(text.substr(0, equals)), Trim(text.substr(equals + 1)), &problem))
            continue;
        *message = path + ":" + std::to_string(number) + ": " + problem;
        return false;
    }
    return true;
}

bool CheckNodeConfig(std::string* message)
{
    Config.GameDirectory = Absolute(Config.GameDirectory);
    if (!IsDirectoryPath(Config.GameDirectory)) {
        *message = "game-dir: " + Config.GameDirectory + " is not a directory";
        return false;
    }
    if (Config.Game.empty())
        Config.Game = InstalledFile(SABREWAKE_INSTALLED_GAME, "sabrewake", IsProgram);
    Config.Game = Absolute(Config.Game);
    if (access(Config.Game.c_str(), X_OK) != 0 || IsDirectoryPath(Config.Game)) {
        *message = "game: " + Config.Game + " is not a program that can be run";
        return false;
    }
    if (Config.WebPort >= 0) {
        Config.WebDirectory = InstalledFile(SABREWAKE_INSTALLED_WEB, "web", HasWebPage);
        if (!HasWebPage(Config.WebDirectory)) {
            *message = "web-port: the web page is not installed (no " + Config.WebDirectory + "/index.html)";
            return false;
        }
    }
    if (Config.NodeDirectory.empty())
        Config.NodeDirectory = Config.GameDirectory + "/node";
    Config.NodeDirectory = Absolute(Config.NodeDirectory);
    while (Config.NodeDirectory.size() > 1 && Config.NodeDirectory.back() == '/')
        Config.NodeDirectory.pop_back();
    return true;
}

std::string SabroutProgram() { return InstalledFile("sabrout", "sabrout", IsProgram); }
std::string CallersFilePath() { return Config.NodeDirectory + "/sabrnode.users"; }
std::string CallLogPath() { return Config.NodeDirectory + "/sabrnode.log"; }
std::string LineDirectory(int line) { return Config.NodeDirectory + "/line" + std::to_string(line); }

ConfigResult ReadNodeConfig(int argc, char** argv)
{
    // Options that take a value, by their long names; -c is --config.
    const auto takesValue = [](const std::string& name) {
        return name == "config" || name == "address" || name == "port" || name == "lines" || name == "game" ||
               name == "game-dir" || name == "node-dir" || name == "security" || name == "minutes" ||
               name == "bbs-name" || name == "sysop-name" || name == "add-caller" || name == "web-port" ||
               name == "web-address" || name == "web-proxy" || name == "lines-per-address" || name == "web-host" ||
               name == "registrations-per-address" || name == "registrations-per-hour" || name == "log-kib" ||
               name == "remove-caller" || name == "lock-out" || name == "unlock" || name == "reset-password" ||
               name == "mark-sysop" || name == "unmark-sysop";
    };
    std::vector<std::pair<std::string, std::string>> settings;
    std::string configFile;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            std::fputs(NodeUsage, stdout);
            return ConfigResult::Exit;
        }
        if (argument == "--version") {
            std::puts("sabrnode 1.01");
            return ConfigResult::Exit;
        }
        if (argument == "-c")
            argument = "--config";
        if (argument == "--list-callers") {
            Config.CallerCommand = "list-callers";
            continue;
        }
        if (argument == "--console" || argument.rfind("--console=", 0) == 0) {
            Config.Console = true;
            Config.ConsoleCommand = argument.size() > 9 ? argument.substr(10) : "";
            continue;
        }
        if (argument.rfind("--", 0) != 0) {
            std::fprintf(stderr, "sabrnode: unexpected argument \"%s\"; see sabrnode --help\n", argument.c_str());
            return ConfigResult::Error;
        }
        std::string name = argument.substr(2);
        std::string value;
        const size_t equals = name.find('=');
        if (equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.erase(equals);
        } else if (takesValue(name) && i + 1 < argc) {
            value = argv[++i];
        } else {
            std::fprintf(stderr, "sabrnode: %s\n",
                         takesValue(name) ? ("--" + name + " needs a value").c_str()
                                          : ("unknown option --" + name + "; see sabrnode --help").c_str());
            return ConfigResult::Error;
        }
        if (!takesValue(name)) {
            std::fprintf(stderr, "sabrnode: unknown option --%s; see sabrnode --help\n", name.c_str());
            return ConfigResult::Error;
        }
        if (name == "config")
            configFile = value;
        else if (name == "add-caller")
            Config.AddCaller = value;
        else if (name == "remove-caller" || name == "lock-out" || name == "unlock" || name == "reset-password" ||
                 name == "mark-sysop" || name == "unmark-sysop") {
            Config.CallerCommand = name;
            Config.CallerTarget = value;
        } else
            settings.emplace_back(name, value);
    }
    std::string message;
    bool good = configFile.empty() || ApplyConfigFile(configFile, &message);
    for (size_t i = 0; good && i < settings.size(); ++i)
        good = ApplySetting(settings[i].first, settings[i].second, &message);
    if (good)
        good = CheckNodeConfig(&message);
    if (!good) {
        std::fprintf(stderr, "sabrnode: %s\n", message.c_str());
        return ConfigResult::Error;
    }
    return ConfigResult::Run;
}
