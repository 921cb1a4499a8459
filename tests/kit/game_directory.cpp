/*
 * Creates, fills, reads and deletes scratch directories on the real file system. A GameDirectory
 * holds one path from constructor to destructor, and its Write and Read pass the joined path on to
 * the free functions.
 */
#include "tests/kit/game_directory.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/kit/failure.h"

namespace kit {

namespace fs = std::filesystem;

std::string MakeScratchDirectory()
{
    // mkdtemp overwrites the six X characters in this buffer, so it must be writable and holds the
    // real path afterwards.
    std::string pattern = (fs::temp_directory_path() / "sabrewake-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        Fail("cannot make a scratch directory");
        return "";
    }
    return pattern;
}

void RemoveDirectory(const std::string& path)
{
    // A GameDirectory whose scratch directory could not be made has an empty path, and its
    // destructor comes through here.
    if (path.empty())
        return;
    std::error_code ignored;
    // Removing entries needs the owner's write and search rights on the directory, so they are
    // added back before the removal.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

void WriteFile(const std::string& path, std::string_view contents)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out)
        Fail("cannot write " + path);
}

GameDirectory::GameDirectory() : path_(MakeScratchDirectory()) {}

GameDirectory::~GameDirectory() { RemoveDirectory(path_); }

void GameDirectory::Write(std::string_view name, std::string_view contents) const { WriteFile(PathOf(name), contents); }

std::string GameDirectory::Read(std::string_view name) const { return ReadFile(PathOf(name)); }

bool GameDirectory::Exists(std::string_view name) const { return fs::exists(PathOf(name)); }

void GameDirectory::Remove(std::string_view name) const { fs::remove(PathOf(name)); }

std::vector<std::string> GameDirectory::Files() const
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::string> GameDirectory::Snapshot() const
{
    std::map<std::string, std::string> files;
    // A subdirectory gets a fixed marker as its contents, so its appearance or disappearance still
    // shows in a comparison.
    for (const std::string& name : Files())
        files[name] = fs::is_regular_file(PathOf(name)) ? Read(name) : "<not a file>";
    return files;
}

} // namespace kit
