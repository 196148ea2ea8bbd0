/*
 * Writes the usage, version and change texts to the stream it is given. The change list is built
 * from a table of releases, while the version block is a fixed text of its own.
 */
#include "ProgramTexts.h"

namespace {

struct Release {
    const char* date;
    const char* version;
    const char* remarks[2];  // unused slots are null
};

// Printed in this order, newest first. The top row's version and date also stand in writeVersion,
// so a new release has to change both places.
const Release kReleases[] = {
    {"2023-10-31", "0.2.3", {"Fixed bug with using audio.", nullptr}},
    {"2021-10-27", "0.2.2", {"Fixed bug in stackwrap script.", "Updated copyright year."}},
    {"2018-06-06", "0.2.1", {"Added -changes option.", nullptr}},
    {"2014-12-04", "0.2.0", {"Added Pennrake copyright.", nullptr}},
};

// Date (10), two spaces, version (5), two spaces.
const char kRemarkIndent[] = "                   ";

}  // namespace

void writeUsage(std::ostream& out) {
    out << "\n"
           "USAGE\n"
           "  tavisk -v\n"
           "    Show the version info.\n"
           "\n"
           "  tavisk -changes\n"
           "    Shows the change history\n"
           "\n"
           "  tavisk [<options>] <image pattern> <movie filename>\n"
           "    Creates a quicktime file from jpeg images.\n"
           "\n"
           "OPTIONS\n"
           "  -fps <frame rate>\n"
           "  -audio <audio file>\n";
}

void writeVersion(std::ostream& out) {
    out << "VERSION\n"
           "  0.2.3\n"
           "\n"
           "RELEASED\n"
           "  October 31, 2023\n"
           "\n"
           "Copyright (c) 2014-2023 Pennrake.\n"
           "All rights in this program are held by Pennrake.\n"
           "\n";
}

void writeChanges(std::ostream& out) {
    for (const Release& release : kReleases) {
        // The first remark is printed without a check, so every row needs one; streaming a null
        // char pointer is undefined. Only the second may be null.
        out << release.date << "  " << release.version << "  " << release.remarks[0] << "\n";
        if (release.remarks[1]) out << kRemarkIndent << release.remarks[1] << "\n";
    }
}
