// Giving a new file the extended attributes of the file it replaces. On
// Linux a file's access control list is one of them
// (system.posix_acl_access), so copying them keeps the ACL without libacl.
#pragma once

#include <string>

namespace platform {

// Makes to's extended attributes those of from: each of from's is set on
// to, and one that to has but from has not (an ACL inherited from the
// folder's default ACL, say) is removed; a security label (security.*) that
// the system gave to is left to it. Call it after fchmod, which rewrites the
// mask entry of an ACL. False with *error naming the attribute, the file and
// why it cannot be kept.
bool CopyExtendedAttributes(int from, const std::string& fromPath, int to,
                            const std::string& toPath, std::string* error);

}  // namespace platform
