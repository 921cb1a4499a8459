// How long a key takes from the caller to the game's echo and back: once
// with the game's line a pseudo-terminal held directly, once through
// sabrnode over loopback telnet, and once through sabrnode's web port as
// the browser page sends it (a WebSocket text message; the echo comes back
// as a binary one). The differences are what the front end and its web
// front add. Run build/node_bench; the counter "per_key" is one round trip.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/node/web_socket_client.h"

namespace {

namespace fs = std::filesystem;

const std::string BuildDirectory = SABREWAKE_BUILD_DIR;

struct Scratch {
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "sabrnode-bench-XXXXXX").string();
        Path = mkdtemp(pattern.data());
    }
    ~Scratch() { fs::remove_all(Path); }
    std::string Path;
};

// Reads from the descriptor until the text has come after the mark.
void ReadUntil(int descriptor, std::string& seen, size_t& mark, const std::string& text)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const size_t found = seen.find(text, mark);
        if (found != std::string::npos) {
            mark = found + text.size();
            if (seen.size() > 65536) {
                seen.erase(0, mark);
                mark = 0;
            }
            return;
        }
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("did not see \"" + text + "\"");
        pollfd check {descriptor, POLLIN, 0};
        if (poll(&check, 1, 1000) > 0) {
            char buffer[4096];
            const ssize_t got = read(descriptor, buffer, sizeof buffer);
            if (got <= 0)
                throw std::runtime_error("the line closed");
            seen.append(buffer, static_cast<size_t>(got));
        }
    }
}

void Send(int descriptor, const std::string& bytes)
{
    if (write(descriptor, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("cannot send");
}

pid_t Start(const std::string& directory, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment, int standardOutput)
{
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        if (chdir(directory.c_str()) != 0)
            _exit(126);
        const int none = open("/dev/null", O_RDWR);
        dup2(none, 0);
        dup2(standardOutput >= 0 ? standardOutput : none, 1);
        dup2(none, 2);
        std::vector<char*> argv;
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : environment)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        execve(arguments[0].c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return child;
}

void Stop(pid_t child)
{
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
}

// Types a letter and erases it again at the alias prompt: two keys, each
// waited for until its echo has come back.
template <typename SendKey, typename WaitFor>
void TypeAndErase(benchmark::State& state, SendKey send, WaitFor wait)
{
    for (auto _ : state) {
        send("a");
        wait("A");
        send("\b");
        wait("\b \b");
    }
    state.counters["per_key"] =
        benchmark::Counter(static_cast<double>(2 * state.iterations()), benchmark::Counter::kIsRate |
                                                                            benchmark::Counter::kInvert);
}

const char* const DropFile = "Bench BBS\r\nSysop\r\n\r\nCOM1\r\n38400 BAUD,N,8,1\r\n 0\r\nJohn\r\nSmith\r\n"
                             "Springfield\r\n0\r\n10\r\n60\r\n";

void KeyRoundTripDirect(benchmark::State& state)
{
    Scratch dir;
    std::ofstream(dir.Path + "/DORINFO1.DEF") << DropFile;
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(master);
    unlockpt(master);
    const std::string slave = ptsname(master);
    const int held = open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const pid_t game = Start(dir.Path, {BuildDirectory + "/sabrewake"},
                             {"PATH=/usr/bin:/bin", "SABREWAKE_COM1=" + slave}, -1);
    std::string seen;
    size_t mark = 0;
    try {
        ReadUntil(master, seen, mark, "Press <RETURN> to continue...");
        Send(master, "\r");
        ReadUntil(master, seen, mark, "Enter an alias:");
        TypeAndErase(
            state, [&](const std::string& key) { Send(master, key); },
            [&](const std::string& echo) { ReadUntil(master, seen, mark, echo); });
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
    Stop(game);
    close(held);
    close(master);
}

// sabrnode on ports of its own, telnet and web, in a scratch directory.
struct RunningNode {
    RunningNode()
    {
        int output[2];
        if (pipe(output) != 0)
            throw std::runtime_error("no pipe");
        Pid = Start(Directory.Path, {BuildDirectory + "/sabrnode", "--port", "0", "--web-port", "0"},
                    {"PATH=/usr/bin:/bin"}, output[1]);
        close(output[1]);
        Log = output[0];
        std::string log;
        size_t mark = 0;
        ReadUntil(Log, log, mark, "\n");
        std::smatch ports;
        if (!std::regex_search(log, ports, std::regex("port ([0-9]+) .* at http://127\\.0\\.0\\.1:([0-9]+)/")))
            throw std::runtime_error("sabrnode did not start: " + log);
        TelnetPort = std::stoi(ports[1]);
        WebPort = std::stoi(ports[2]);
    }
    ~RunningNode()
    {
        Stop(Pid);
        close(Log);
    }
    Scratch Directory;
    pid_t Pid = -1;
    int Log = -1;
    int TelnetPort = 0;
    int WebPort = 0;
};

void KeyRoundTripThroughSabrnode(benchmark::State& state)
{
    int line = -1;
    try {
        RunningNode node;
        line = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(node.TelnetPort));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(line, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect");
        std::string seen;
        size_t mark = 0;
        const std::vector<std::pair<std::string, std::string>> logon = {
            {"First name: ", "John\r"},       {"Last name: ", "Smith\r"},      {"(y/N) ", "y"},
            {"characters): ", "doubloons\r"}, {"again: ", "doubloons\r"},      {"ANSI colour? (", "n"},
            {"page 437? (", "n"},             {"continue...", "\r"},
        };
        for (const auto& [prompt, answer] : logon) {
            ReadUntil(line, seen, mark, prompt);
            Send(line, answer);
        }
        ReadUntil(line, seen, mark, "Enter an alias:");
        TypeAndErase(
            state, [&](const std::string& key) { Send(line, key); },
            [&](const std::string& echo) { ReadUntil(line, seen, mark, echo); });
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
    if (line >= 0)
        close(line);
}

// The browser's way: the same logon without the terminal questions.
void KeyRoundTripThroughTheWebPort(benchmark::State& state)
{
    try {
        RunningNode node;
        WebSocketClient browser(node.WebPort);
        if (!browser.Open())
            throw std::runtime_error("the web port refused: " + browser.Refusal());
        size_t mark = 0;
        const auto wait = [&](const std::string& text) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            size_t found;
            while ((found = browser.Received().find(text, mark)) == std::string::npos) {
                if (!browser.Pump(std::chrono::milliseconds(1000)) || std::chrono::steady_clock::now() > deadline)
                    throw std::runtime_error("did not see \"" + text + "\"");
            }
            mark = found + text.size();
        };
        const std::vector<std::pair<std::string, std::string>> logon = {
            {"First name: ", "John\r"},       {"Last name: ", "Smith\r"}, {"(y/N) ", "y"},
            {"characters): ", "doubloons\r"}, {"again: ", "doubloons\r"}, {"continue...", "\r"},
        };
        for (const auto& [prompt, keys] : logon) {
            wait(prompt);
            browser.SendText(keys);
        }
        wait("Enter an alias:");
        TypeAndErase(state, [&](const std::string& key) { browser.SendText(key); }, wait);
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}

BENCHMARK(KeyRoundTripDirect)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(KeyRoundTripThroughSabrnode)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(KeyRoundTripThroughTheWebPort)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
