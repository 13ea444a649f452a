// The include arrows of the core run one way: from a folder to the folders
// below it, and between the files of one folder without a cycle. The order
// is the one conversion/README.md gives. What talks to the operating system
// is in conversion/platform/<system>/ alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each folder of the core with its level; a folder may include its own
// level's headers only from its own folder, and any folder of a lower level.
const std::map<std::string, int> kLevels = {
    {"base", 0},    {"platform", 1},  {"numbers", 2}, {"mif", 3},   {"transforms", 4},
    {"rewrite", 5}, {"preview", 6},   {"files", 6},
};

std::string FolderOf(const std::string& header) {
    const size_t slash = header.find('/');
    return slash == std::string::npos ? std::string() : header.substr(0, slash);
}

// The module of a source: its path below conversion/ without the extension
// (a header and its .cpp are one module).
std::string ModuleOf(const std::string& relative) { return relative.substr(0, relative.rfind('.')); }

struct Include {
    std::string from;  // a file below conversion/
    std::string to;    // the header as written
    int line;
};

std::vector<Include> CoreIncludes(const fs::path& core) {
    std::vector<Include> includes;
    for (const auto& entry : fs::recursive_directory_iterator(core)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
        const std::string relative = fs::relative(entry.path(), core).generic_string();
        std::ifstream file(entry.path());
        std::string text;
        for (int line = 1; std::getline(file, text); ++line) {
            if (text.rfind("#include \"", 0) != 0) continue;
            const size_t end = text.find('"', 10);
            includes.push_back({relative, text.substr(10, end - 10), line});
        }
    }
    return includes;
}

TEST(Layering, CoreFoldersIncludeOnlyFoldersBelowThem) {
    const fs::path core = fs::path(HELMERT_SOURCE_DIR) / "conversion";
    for (const Include& include : CoreIncludes(core)) {
        SCOPED_TRACE(include.from + ":" + std::to_string(include.line) + " includes " + include.to);
        const std::string from = FolderOf(include.from), to = FolderOf(include.to);
        ASSERT_TRUE(kLevels.count(from)) << "a core file outside the known folders";
        ASSERT_TRUE(kLevels.count(to)) << "a core include names no folder of the core";
        EXPECT_TRUE(from == to || kLevels.at(to) < kLevels.at(from)) << "the arrow runs up or sideways";
        EXPECT_TRUE(fs::exists(core / include.to));
    }
}

TEST(Layering, FilesOfTheCoreIncludeEachOtherWithoutACycle) {
    const fs::path core = fs::path(HELMERT_SOURCE_DIR) / "conversion";
    std::map<std::string, std::set<std::string>> uses;
    for (const Include& include : CoreIncludes(core)) {
        const std::string from = ModuleOf(include.from), to = ModuleOf(include.to);
        if (from != to) uses[from].insert(to);
    }
    std::map<std::string, int> state;  // 1 on the path, 2 done
    std::vector<std::string> path;
    std::function<void(const std::string&)> visit = [&](const std::string& module) {
        state[module] = 1;
        path.push_back(module);
        for (const std::string& used : uses[module]) {
            if (state[used] == 1) {
                std::string cycle;
                for (auto at = std::find(path.begin(), path.end(), used); at != path.end(); ++at) cycle += *at + " -> ";
                ADD_FAILURE() << "include cycle: " << cycle << used;
            } else if (state[used] == 0) {
                visit(used);
            }
        }
        path.pop_back();
        state[module] = 2;
    };
    for (const auto& [module, used] : uses) {
        if (state[module] == 0) visit(module);
    }
}

TEST(Layering, TheCoreIncludesNoQt) {
    const fs::path core = fs::path(HELMERT_SOURCE_DIR) / "conversion";
    for (const auto& entry : fs::recursive_directory_iterator(core)) {
        if (!entry.is_regular_file()) continue;
        const std::string relative = fs::relative(entry.path(), core).generic_string();
        std::ifstream file(entry.path());
        std::string text;
        for (int line = 1; std::getline(file, text); ++line) {
            if (text.rfind("#include <", 0) != 0) continue;
            SCOPED_TRACE(relative + ":" + std::to_string(line) + " " + text);
            EXPECT_EQ(text.find("<Q"), std::string::npos);
        }
    }
}

// The headers of one operating system's interface. A file below
// platform/<system>/ may include them; the core elsewhere, the settings, the
// command line and the window (apart from Qt) reach the system through the
// interfaces of platform/ alone, so that a build for another system adds
// files, not #ifdefs.
bool IsSystemHeader(const std::string& header) {
    static const std::set<std::string> kHeaders = {
        "unistd.h", "fcntl.h",    "dirent.h", "pthread.h", "iconv.h",   "langinfo.h", "locale.h",  "poll.h",
        "csignal",  "signal.h",   "pwd.h",    "grp.h",     "sched.h",   "spawn.h",    "termios.h", "dlfcn.h",
        "windows.h", "io.h",      "direct.h", "libgen.h",  "glob.h",    "fnmatch.h",  "semaphore.h",
    };
    return kHeaders.count(header) || header.rfind("sys/", 0) == 0 || header.rfind("linux/", 0) == 0;
}

TEST(Layering, OnlyThePlatformFoldersIncludeTheSystemsHeaders) {
    const fs::path source = HELMERT_SOURCE_DIR;
    for (const char* folder : {"conversion", "settings", "cli", "ui"}) {
        for (const auto& entry : fs::recursive_directory_iterator(source / folder)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
            const std::string relative = fs::relative(entry.path(), source).generic_string();
            // conversion/platform/posix/, conversion/platform/windows/, ...
            const std::string parent = fs::path(relative).parent_path().generic_string();
            if (parent.rfind("conversion/platform/", 0) == 0) continue;
            std::ifstream file(entry.path());
            std::string text;
            for (int line = 1; std::getline(file, text); ++line) {
                if (text.rfind("#include <", 0) != 0) continue;
                const std::string header = text.substr(10, text.find('>') - 10);
                EXPECT_FALSE(IsSystemHeader(header)) << relative << ":" << line << " includes <" << header << ">";
            }
        }
    }
}

}  // namespace
