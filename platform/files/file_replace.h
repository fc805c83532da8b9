// Replacing a file's content so that it is never seen half written and nothing
// around it is damaged. Both writers of the project use it: nx640-host --save
// and the stand-in registry's file.
//
// The rules:
// - A symbolic link is followed, through chains and relative links, and its
//   final target is replaced; the link stays a link. A link in a sticky,
//   world-writable folder (/tmp) is followed only when it belongs to the
//   process's user or to the folder's owner (the kernel's protected_symlinks
//   rule, kept whether or not the system has it on); another user's is
//   refused, naming the link and its owner, dangling or not.
// - What is checked is what is written: the path is walked with each folder
//   held open, the final name is opened once without following a link, and
//   the opened file is checked (same kind, same device and inode) before a
//   byte is written.
// - A regular file (or a name not there yet) is replaced by writing a
//   temporary file ".<name>.nx640-XXXXXX" (a random part, created
//   exclusively) in the target's own folder, syncing it and the folder,
//   renaming it over the target and syncing the folder again: the target
//   holds its old content or all of the new, whatever happens.
// - The new file keeps the old one's mode, its owner and group as far as the
//   process may set them, and its extended attributes (its ACL among them);
//   one that cannot be set refuses the replacement.
// - A character device or a FIFO (/dev/stdout, a pipe) is written in place:
//   it is never replaced by a regular file. So is a pipe reached through a
//   link of /proc that names nothing (/dev/stdout of a program whose output
//   goes into a pipe). A folder, a block device or a socket is refused.
// - A file that the process cannot open for writing is refused, and so is one
//   without any write permission bit, and a folder without one: someone made
//   them read-only, and that holds for root too.
// - The writer holds a lock on its temporary file while it writes. A later
//   writer removes one that a killed writer left: a name of exactly that
//   form, a regular file with one link, of the same owner, that nobody holds
//   locked. Anything else beside the target ("save.json.tmp-1") is a user's.
// - Every failure says what failed, on which path and why, and leaves the
//   target as it was.
#pragma once

#include <functional>
#include <ostream>
#include <string>

namespace platform {

// What path's final target is and how it will be written.
struct ReplaceTarget {
    enum class Kind {
        kNew,      // no file yet: a new one is made in its folder
        kRegular,  // a regular file: replaced through a temporary file
        kInPlace,  // a character device or FIFO: written in place
    };
    Kind kind = Kind::kNew;
    std::string path;  // the final target, links followed
};

// Follows path's links and checks that its target may be written by the rules
// above (its folder is there and writable, it is not a folder, not read-only),
// without changing anything. False with *error saying why.
bool CheckReplaceable(const std::string& path, ReplaceTarget* target, std::string* error);

// Replaces the content of path's target with what write puts into the stream,
// by the rules above. False with *error when anything fails; the target then
// holds its old content.
bool ReplaceFileContent(const std::string& path, const std::function<void(std::ostream&)>& write,
                        std::string* error);
bool ReplaceFileContent(const std::string& path, const std::string& content, std::string* error);

}  // namespace platform
