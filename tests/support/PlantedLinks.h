// Symbolic links in directories of every kind and owner, for the kernel's
// rule against links planted in shared directories (protected_symlinks),
// which code that follows links itself must keep: in a world-writable
// sticky directory, a link is followed only by its owner or when it
// belongs to the directory's owner. The links are made as root and
// followed as root or as `nobody`.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Root, the `nobody` user, or a user id that is neither.
enum class Someone { Root, Nobody, Stranger };

struct LinkCase {
    const char* what;
    mode_t directoryMode;  // of the directory that holds the link
    Someone directoryOwner;
    Someone linkOwner;
    Someone follower;
    bool reachedThroughOwnLink;  // the path given is the follower's own link to it
    bool followed;               // by the kernel's rule
};

const std::vector<LinkCase>& linkCases();

struct PlantedLink {
    std::string path;    // what the follower is given: the link, or its own link to it
    std::string link;    // the case's link
    std::string target;  // where the link leads: a file of the follower's
};

// Builds the case under root, a directory of its own that the follower can
// then pass through: root/shared (the case's directory) holds the link to
// root/targets/file, which holds `bytes`; root/targets is the follower's.
// The case's own link, if any, is root/own. Needs root.
PlantedLink plantLink(const std::string& root, const LinkCase& c, const std::string& bytes);

// Runs body in a child as the follower (root as it is, or dropped to
// `nobody`); the expectations inside are checked there.
void expectAsFollower(Someone follower, const std::function<void()>& body);

// Files and pipes in directories of every kind and owner, for the kernel's
// rules against writing names that others made in shared directories
// (protected_regular, protected_fifos), which a rename escapes and code
// that follows links itself must keep too: in a world-writable sticky
// directory, a name is written only by its owner or when it belongs to the
// directory's owner. Made as root, written as root or as `nobody`.
enum class NameKind { File, Pipe };

struct NameCase {
    const char* what;
    NameKind kind;
    mode_t directoryMode;  // of the directory that holds the name
    Someone directoryOwner;
    Someone nameOwner;
    Someone writer;
    bool reachedThroughOwnLink;  // the path given is the writer's own link to it
    bool written;                // by the kernel's rules
};

const std::vector<NameCase>& nameCases();

struct PlantedName {
    std::string path;  // what the writer is given: the name, or its own link to it
    std::string name;  // root/shared/name, a file open to all (0666) or a pipe
    int reader;        // of a pipe that may be written, so that its writer need not wait; else -1
};

// Builds the case under root, which the writer can then pass through; a
// file holds `bytes`. Needs root.
PlantedName plantName(const std::string& root, const NameCase& c, const std::string& bytes);

// What the name holds since: the file's bytes, or what waits in the pipe
// (whose reader this closes).
std::string heldBy(const PlantedName& planted);

// Links that a walk must follow as far as the kernel's own lookup does and
// no further: chains of links, and relative links whose text joined to
// their directory makes a path just short of PATH_MAX or just too long.
struct LinkWalkCase {
    const char* what;
    // Builds the case under root: the path given is a link, which the walk
    // would follow to a file of the caller's that holds `bytes`.
    std::function<PlantedLink(const std::string& root, const std::string& bytes)> plant;
    bool followed;
    int error;  // errno of a walk that stops
};

const std::vector<LinkWalkCase>& linkWalkCases();

// What a check of a name can find there.
enum class Found { Pipe, Nothing };

// Has the next lstat of `path` that finds `what` run `change` once it has
// answered: a writer that checks a name and then opens it must not be led
// astray by what came there in between. The lstat of the test programs
// linked with this support passes through here; only such a change makes
// it differ.
void changeAfterItsCheck(const std::string& path, Found what, const std::function<void()>& change);

// The pipe at `path` replaced by a link to `target`.
void swapPipeForLink(const std::string& path, const std::string& target);

// Whether path is a symbolic link holding `target`.
bool isLinkTo(const std::string& path, const std::string& target);

}  // namespace testsupport
