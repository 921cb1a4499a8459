// Scratch game directories: made empty under the temporary directory for a
// test, a benchmark or a node test, and removed with everything in them.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// A new empty directory under the temporary directory ("" when none could
// be made, which fails the test).
std::string MakeScratchDirectory();
// Removes the directory with everything in it, also what was made
// read-only.
void RemoveDirectory(const std::string& path);

// A whole file's bytes ("" when it cannot be read), and a file written whole.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::string_view contents);

// A game directory of its own, removed at the end of its scope.
class GameDirectory {
public:
    GameDirectory();
    ~GameDirectory();
    GameDirectory(const GameDirectory&) = delete;
    GameDirectory& operator=(const GameDirectory&) = delete;

    const std::string& Path() const { return path_; }
    std::string PathOf(std::string_view name) const { return path_ + "/" + std::string(name); }
    void Write(std::string_view name, std::string_view contents) const;
    std::string Read(std::string_view name) const;
    bool Exists(std::string_view name) const;
    void Remove(std::string_view name) const;
    // Every file name in the directory, sorted.
    std::vector<std::string> Files() const;
    // Name and contents of every file, for before/after comparisons.
    std::map<std::string, std::string> Snapshot() const;

private:
    std::string path_;
};

} // namespace kit
