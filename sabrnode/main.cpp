// sabrnode: a telnet front end that stands in for a BBS. It listens for
// callers, gives each a line of its own (a process that runs the logon and
// the game) and turns away callers who find every line busy. With a web
// port, a web front process (web_front.h) takes browser callers and hands
// each to the node as a line's caller like a telnet one. Here it starts:
// the node's directories, its ports, then the poll loop (node_loop.h).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

#include "sabrnode/add_caller.h"
#include "sabrnode/call_log.h"
#include "sabrnode/console_client.h"
#include "sabrnode/node_config.h"
#include "sabrnode/node_lines.h"
#include "sabrnode/node_listeners.h"
#include "sabrnode/node_loop.h"
#include "sabrnode/signal_pipe.h"
#include "sabrnode/sysop_console.h"
#include "sabrnode/web_front_process.h"

namespace {

// The node's directories: the account's, and readable by its group, so that
// a sysop in the group may read the log and the games' reports and reach
// the console socket (the callers file stays the account's alone).
bool MakeDirectory(const std::string& path, mode_t mode)
{
    struct stat info {};
    if (mkdir(path.c_str(), mode) == 0 || (errno == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
        return true;
    std::fprintf(stderr, "sabrnode: cannot make the directory %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
}

bool MakeNodeDirectories()
{
    // The node's group may read the log and the lines' reports, and reach
    // the console socket; the callers' file stays the node's own.
    if (!MakeDirectory(Config.NodeDirectory, 0750))
        return false;
    for (int line = 1; line <= Config.Lines; ++line) {
        if (!MakeDirectory(LineDirectory(line), 0750))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    switch (ReadNodeConfig(argc, argv)) {
    case ConfigResult::Exit:
        return 0;
    case ConfigResult::Error:
        return 2;
    case ConfigResult::Run:
        break;
    }
    if (Config.Console)
        return RunConsole();
    if (!MakeNodeDirectories())
        return 1;
    if (!Config.AddCaller.empty())
        return AddCallerFromConsole();
    if (!Config.CallerCommand.empty())
        return CallerCommandFromConsole();

    setvbuf(stdout, nullptr, _IOLBF, 0);
    StartSignalPipe();
    std::string host;
    std::string port;
    TelnetListener = OpenListener(Config.Address, Config.Port, &host, &port);
    if (TelnetListener < 0)
        return 1;
    Lines.assign(static_cast<size_t>(Config.Lines), LineProcess{});
    OpenConsoleSocket();
    std::string listening = "sabrnode 1.01 listening on " + host + " port " + port + " with " +
                            std::to_string(Config.Lines) + (Config.Lines == 1 ? " line" : " lines");
    if (Config.WebPort >= 0) {
        std::string webHost;
        std::string webPort;
        Web.Listener = OpenListener(Config.WebAddress, Config.WebPort, &webHost, &webPort);
        if (Web.Listener < 0)
            return 1;
        fcntl(Web.Listener, F_SETFL, fcntl(Web.Listener, F_GETFL) | O_NONBLOCK);
        if (!StartWebFront() || !WaitForWebFront()) {
            std::fputs("sabrnode: the web front did not start\n", stderr);
            StopWebFront();
            return 1;
        }
        if (webHost.find(':') != std::string::npos)
            webHost = "[" + webHost + "]";
        listening += ", the web page at http://" + webHost + ":" + webPort + "/";
    }
    LogNodeEvent(listening);
    return ServeCallers();
}
