// Writing a file so that a failure leaves the old one as it was.
#pragma once

#include <cstddef>

// Makes the file at path hold exactly the given bytes. They are written to
// a new file in the same directory, under a name no one can guess, and
// readable by this process's user alone until they are complete; it is
// renamed over path only when every write, the flush to the disk and the
// close succeeded; otherwise it is removed and path is left untouched. The
// directory is flushed to the disk after the rename too; should that fail,
// the result is false though the new bytes are already in place.
// A symbolic link stays a link: the file it leads to is the one replaced
// (or created). The kernel's protection of shared directories is kept,
// whatever the machine's setting: in a world-writable sticky directory
// (such as /tmp), a link, file or pipe that belongs neither to this
// process's user nor to the directory's owner is not followed or written,
// and the call fails before anything is made or opened.
// The new file has the permissions of the one it replaces (without set-id
// and sticky bits, which a write would have cleared) and, where the system
// allows it, its owner and group (its group alone where only the owner
// cannot be given); a file made where there was none has what creating it
// gives (0666 less the umask). Like writing in place, replacing needs the
// file to be writable; it also needs its directory to be readable and
// writable. Hard links to the old file keep the old bytes. A path that is
// something other than a regular file (a device, a pipe) is written in
// place. False on any failure.
bool KwReplaceFile(const char* path, const char* bytes, size_t length);
