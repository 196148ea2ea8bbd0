/*
 * Checks run from coarse to fine: the order of the top-level atoms first, then ffmpeg's packet
 * checksums, then a walk through both "moov" trees side by side, and last a run of qtdemux over
 * the copy. The walk descends only along the path to the chunk offset tables and compares other
 * atoms whole. Offset tables are compared entry by entry against one shift, taken from how far the
 * first "mdat" moved.
 */
#include "RelocatedCopy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "MovieAtomBytes.h"
#include "TestSupport.h"

namespace testsupport {

namespace {

// The atoms on the way to the chunk offset tables: the only ones whose
// children may change.
bool leadsToOffsets(const std::string& type) {
    return type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl";
}

bool isOffsetTable(const std::string& type) { return type == "stco" || type == "co64"; }

// Counts from the atom's own start: 8 bytes of size and type, 4 of version and flags, 4 of entry
// count, so entries begin at 16. Entry 2 is at byte 24 in "stco" and at 32 in "co64".
uint64_t entryAt(const Atom& table, size_t i) {
    return table.type() == "stco" ? u32At(table.bytes, 16 + 4 * i) : u64At(table.bytes, 16 + 8 * i);
}

void expectShiftedTable(const Atom& in, const Atom& out, int64_t shift, const std::string& path) {
    ASSERT_TRUE(isOffsetTable(out.type())) << path << " became " << out.type();
    EXPECT_EQ(in.bytes.substr(8, 8), out.bytes.substr(8, 8)) << path << ": version, flags, count";
    size_t count = u32At(in.bytes, 12), inWidth = in.type() == "stco" ? 4 : 8;
    size_t outWidth = out.type() == "stco" ? 4 : 8;
    // Must stop here if the copy's table is too short, since the loop below reads `count` entries
    // from it.
    ASSERT_GE(out.bytes.size(), 16 + outWidth * count) << path;
    for (size_t i = 0; i < count; i++)
        ASSERT_EQ(entryAt(in, i) + shift, entryAt(out, i)) << path << " entry " << i;
    // The two tails can start at different places: with 3 entries, at 28 for "stco" and at 40 for
    // "co64".
    EXPECT_EQ(in.bytes.substr(16 + inWidth * count), out.bytes.substr(16 + outWidth * count)) << path << ": behind";
}

// The atoms inside an atom, and whatever follows them too short or too
// long to be one.
struct Children {
    std::vector<Atom> atoms;
    std::string rest;
};

// Steps from child to child by their size fields, starting behind the parent's 8-byte header. A
// size below 8 or past the parent's end stops the walk, and what remains goes into `rest`, so no
// byte escapes comparison. In a 30-byte parent with one 16-byte child, `rest` holds the last 6
// bytes.
Children childrenOf(const Atom& parent) {
    Children children;
    size_t from = 8, to = parent.bytes.size();
    while (from + 8 <= to) {
        size_t size = u32At(parent.bytes, from);
        if (size < 8 || from + size > to) break;
        children.atoms.push_back({from, parent.bytes.substr(from, size)});
        from += size;
    }
    children.rest = parent.bytes.substr(from);
    return children;
}

// Recurses through the container atoms. Their own size fields are not compared, because a table
// widened to "co64" makes each atom around it larger. A failed ASSERT leaves only the current
// call, so the siblings are still checked.
void expectSameAtom(const Atom& in, const Atom& out, int64_t shift, const std::string& path) {
    if (isOffsetTable(in.type())) return expectShiftedTable(in, out, shift, path);
    if (!leadsToOffsets(in.type())) {
        EXPECT_TRUE(in.bytes == out.bytes) << path << " differs";
        return;
    }
    ASSERT_EQ(in.type(), out.type()) << path;
    Children inChildren = childrenOf(in), outChildren = childrenOf(out);
    ASSERT_EQ(inChildren.atoms.size(), outChildren.atoms.size()) << path << ": children";
    for (size_t i = 0; i < inChildren.atoms.size(); i++) {
        const Atom& child = inChildren.atoms[i];
        expectSameAtom(child, outChildren.atoms[i], shift, path + "/" + child.type());
    }
    EXPECT_TRUE(inChildren.rest == outChildren.rest) << path << ": bytes behind the children";
}

// Gives atoms.size() when no atom has the type, so a caller must know that there is one before
// indexing.
size_t firstOf(const std::vector<Atom>& atoms, const std::string& type) {
    for (size_t i = 0; i < atoms.size(); i++)
        if (atoms[i].type() == type) return i;
    return atoms.size();
}

std::vector<std::string> typesOf(const std::vector<Atom>& atoms) {
    std::vector<std::string> types;
    for (const Atom& a : atoms) types.push_back(a.type());
    return types;
}

// Where atom `i` begins with the "wide" placeholder that wraps it: an
// 8-byte "wide" ahead of an atom goes where the atom goes.
size_t withPlaceholder(const std::vector<Atom>& atoms, size_t i) {
    return i > 0 && atoms[i - 1].type() == "wide" && atoms[i - 1].bytes.size() == 8 ? i - 1 : i;
}

// The input's top-level atoms as the copy should have them.
std::vector<std::string> relocatedTypes(const std::vector<Atom>& input) {
    std::vector<std::string> types = typesOf(input);
    size_t header = firstOf(input, "moov");
    bool behindMedia = true;
    for (size_t i = header + 1; i < types.size(); i++) behindMedia = behindMedia && types[i] != "mdat";
    // A header behind all media goes away together with its placeholder: ftyp, wide, mdat, moov
    // becomes ftyp, moov, wide, mdat. One between media atoms leaves "free" in its place: ftyp,
    // mdat, moov, mdat becomes ftyp, moov, mdat, free, mdat.
    if (behindMedia)
        types.erase(types.begin() + static_cast<long>(withPlaceholder(input, header)), types.begin() + static_cast<long>(header) + 1);
    else
        types[header] = "free";
    // The position comes from `input` but still fits `types`, because the first "mdat" lies ahead
    // of the header and the change above touched nothing before it.
    types.insert(types.begin() + static_cast<long>(withPlaceholder(input, firstOf(input, "mdat"))), "moov");
    return types;
}

}  // namespace

std::string allPacketChecksums(const std::string& moviePath) {
    RunResult result = run({"ffmpeg", "-nostdin", "-v", "error", "-i", moviePath, "-map", "0", "-c", "copy", "-f",
                            "framemd5", "-"});
    if (result.status != 0) return "ffmpeg failed: " + result.err;
    return result.out;
}

GstReading readWithQtdemux(const std::string& moviePath) {
    // Static, so calls in one process share the directory and what GStreamer stores there.
    static TempDir home;
    RunResult result = run({"gst-launch-1.0", "-q", "filesrc", "location=" + moviePath, "!", "qtdemux", "!",
                            "fakesink"},
                           homeIn(home));
    return {result.status, result.err};
}

void expectRelocatedCopy(const std::string& input, const std::string& copy) {
    std::string before = readFile(input), after = readFile(copy);
    std::vector<Atom> inAtoms = topLevel(before), outAtoms = topLevel(after);
    // Ends the check on a mismatch, as the lookups below rely on the copy having the expected
    // atoms.
    ASSERT_EQ(typesOf(outAtoms), relocatedTypes(inAtoms)) << "top-level atoms";

    EXPECT_EQ(allPacketChecksums(copy), allPacketChecksums(input));

    const Atom& firstMedia = outAtoms[firstOf(outAtoms, "mdat")];
    // Signed, so that a move in either direction can be expressed. If the first "mdat" starts at
    // 32 in the input and at 1032 in the copy, an offset of 48 must have become 1048.
    int64_t shift = static_cast<int64_t>(firstMedia.start) - static_cast<int64_t>(inAtoms[firstOf(inAtoms, "mdat")].start);
    expectSameAtom(inAtoms[firstOf(inAtoms, "moov")], outAtoms[firstOf(outAtoms, "moov")], shift, "moov");

    GstReading gst = readWithQtdemux(copy);
    EXPECT_EQ(gst.status, 0) << gst.err;
}

}  // namespace testsupport
