// Permission denials cannot be provoked as root, which passes every check.
// These helpers run a test case in a forked child that, when the test runs
// as root, first gives up its rights for good and becomes the `nobody`
// user; as an ordinary user the child keeps the user's own rights.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Hands path, and everything under it, to the user the child runs as
// (to `nobody` when running as root; nothing changes otherwise), so that
// the case can make its fixture and change its modes inside the child.
void giveToUnprivilegedUser(const std::string& path);

// Runs body in such a child. The gtest expectations inside body are
// checked there; their failures and everything the child prints come
// back as one failure of the calling test. The calling test is skipped,
// with the reason, only when no unprivileged child can be made here.
void expectInUnprivilegedChild(const std::function<void()>& body);
// The same with a child that also belongs to these groups besides its own,
// which only root can give: as an ordinary user the test is skipped.
void expectInUnprivilegedChild(const std::function<void()>& body, const std::vector<gid_t>& groups);

// The user id and group id of `nobody`; false when there is no such user.
bool nobodyIds(uid_t* uid, gid_t* gid);

}  // namespace testsupport
