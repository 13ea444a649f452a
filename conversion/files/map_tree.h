#pragma once

#include <string>
#include <vector>

namespace helmert {

// A map found in a folder tree: the path of its .MIF, and the same path
// relative to the top folder of the tree.
struct TreeMap {
    std::string path;
    std::string relative;
};

// A folder of a tree that was not walked.
struct TreeProblem {
    enum class Kind {
        kUnreadable,    // the folder could not be read; `message` says why
        kLinkLoop,      // a link that leads round in a loop (to a folder above it, or to itself)
        kLinkToFolder,  // a link to another folder, not followed
    };
    Kind kind;
    std::string path;
    std::string message;
};

struct MapTree {
    std::vector<TreeMap> maps;
    std::vector<TreeProblem> problems;
};

// Finds every map under the folder `top`: each entry whose name ends in
// ".mif" in any case and is not a folder, in the folders below `top` at any
// depth, in byte order of the names in each folder. `top` itself is followed
// when it is a link; links to folders below it are not. A folder that cannot
// be read, a link loop and a link to a folder are noted in `problems`, and
// the walk goes on. The folder with the identity `skipFolder` (FolderIdentity,
// as of the outputs) is left out with all below it. Throws Error with the
// I/O message when `top` itself cannot be read.
MapTree FindMapsInTree(const std::string& top, const std::string& skipFolder = {});

}  // namespace helmert
