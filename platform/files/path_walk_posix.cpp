// The path walk: names taken from the front of a queue, a link's text put in
// its place, each folder opened O_PATH from the one before it, never through
// a link.
#include "platform/files/path_walk_posix.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace platform {

namespace {

// The kernel's own limit on links followed in one path (ELOOP beyond).
constexpr int kMostLinks = 40;

// procfs's magic number (statfs(2)); <linux/magic.h> is not needed for one.
constexpr long kProcFileSystem = 0x9fa0;

std::string Reason(int code) { return std::strerror(code); }

std::string Joined(const std::string& folder, const std::string& name) {
    return PathIn(folder, name);
}

// An empty folder path stands for the current folder, and a message would otherwise show nothing
// in its place.
std::string Shown(const std::string& folder) { return folder.empty() ? "." : folder; }

// Works on the text alone: "/a/b" gives "/a", "a" gives "" and "/" stays "/". Cutting off the last
// name is right only because the walk never puts a link's own name into folderPath_, so each name
// there is a real folder.
std::string ParentOf(const std::string& folder) {
    // Nothing is left to cut from a path that is empty or ends in "..", so it grows instead: ""
    // becomes "..", and that becomes "../..".
    if (folder.empty() || folder == ".." ||
        (folder.size() >= 3 && folder.compare(folder.size() - 3, 3, "/..") == 0)) {
        return Joined(folder, "..");
    }
    if (folder == "/") return folder;
    const size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : folder.substr(0, slash);
}

// The names of path in order; a path that ends in "/" must name a folder,
// as one that ends in "/." does.
void PushNames(const std::string& path, std::deque<std::string>* names) {
    // The parts are gathered first and inserted in one go, which keeps their order at the front of
    // the queue. With "c" still waiting, a link's text "x/y" makes the queue x, y, c.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        // Empty parts, from a leading or doubled slash, are dropped; whether the path starts at
        // the root is decided by the callers from its first character.
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    if (!path.empty() && path.back() == '/') parts.emplace_back(".");
    names->insert(names->begin(), parts.begin(), parts.end());
}

// Falls back to the bare number when the user has no entry or the lookup fails, so the message can
// still be built.
std::string UserName(uid_t uid) {
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return "user " + std::string(found->pw_name) + " (uid " + std::to_string(uid) + ")";
    }
    return "uid " + std::to_string(uid);
}

// The kernel's protected_symlinks rule for a link in folder.
bool MayFollow(int folder, const std::string& folderPath, const struct stat& link,
               const std::string& linkPath, std::string* error) {
    struct stat holder;
    if (fstat(folder, &holder) != 0) {
        *error =
            "cannot follow the link " + linkPath + ": " + Shown(folderPath) + ": " + Reason(errno);
        return false;
    }
    // Both bits must be set for the rule to apply: mode 1777 is restricted, while 0777 and 0755
    // let any link through.
    const mode_t shared = S_ISVTX | S_IWOTH;
    if ((holder.st_mode & shared) != shared) return true;
    if (link.st_uid == geteuid() || link.st_uid == holder.st_uid) return true;
    *error = "cannot follow the link " + linkPath + ": it belongs to " + UserName(link.st_uid) +
             ", neither this process's user nor the owner of the sticky, world-writable folder " +
             Shown(folderPath) + ", so it may lead to another user's file";
    return false;
}

// readlinkat cuts a long text short without an error, so only a result smaller than the buffer is
// known to be whole. For a size of 10 the buffer is 11 bytes: 10 read is complete, 11 read means
// another try with 22.
bool ReadLinkAt(int folder, const std::string& name, off_t sizeHint, std::string* text) {
    // Links of /proc can report a size of 0, hence the starting guess of 255.
    std::vector<char> buffer(static_cast<size_t>(sizeHint > 0 ? sizeHint : 255) + 1);
    for (;;) {
        const ssize_t length = readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
        if (length < 0) return false;
        if (static_cast<size_t>(length) < buffer.size()) {
            text->assign(buffer.data(), static_cast<size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);  // the link changed while it was read
    }
}

// A failed fstatfs counts as not being on /proc.
bool OnProc(int folder) {
    struct statfs info;
    return fstatfs(folder, &info) == 0 && static_cast<long>(info.f_type) == kProcFileSystem;
}

// With these flags a name that has become a link since it was examined makes the open fail instead
// of leading elsewhere.
Descriptor OpenFolder(int at, const char* name) {
    return Descriptor(openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The walk's state: where it is and what is still to be walked.
class Walk {
  public:
    explicit Walk(const std::string& path) : path_(path) {
        PushNames(path, &names_);
        Restart(!path.empty() && path[0] == '/');
    }

    bool Run(WalkedPath* walked, std::string* error) {
        // The constructor cannot report a failed open, so errno from it is read here; Run has to
        // follow construction at once.
        if (!folder_.valid()) return Failed(Shown(folderPath_), errno, error);
        if (names_.empty()) return NamesAFolder(path_, error);
        while (!names_.empty()) {
            const std::string name = names_.front();
            names_.pop_front();
            // Taken after the pop and before any link's text is queued, so the final name of a
            // final link's text counts as last in its turn.
            const bool last = names_.empty();
            if (name == "." || name == "..") {
                if (last) return NamesAFolder(path_, error);
                // The kernel finds the real parent from the open folder; ParentOf only supplies
                // the text that goes with it.
                if (name == ".." && !Enter("..", ParentOf(folderPath_), error)) return false;
                continue;
            }
            const std::string here = Joined(folderPath_, name);
            struct stat info = {};
            // Describes the link itself, not its target, because MayFollow needs the link's owner.
            if (fstatat(folder_.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                // Has to come before the test for a missing last name. A deleted file's link reads
                // "/tmp/x (deleted)", and ending normally would report that text as a new file to
                // create.
                if (errno == ENOENT && proc_.valid()) return EndThroughProc(walked, error);
                // A missing final name is a success with exists false, as the caller may be about
                // to create it.
                if (errno == ENOENT && last) return End(name, false, info, walked);
                if (errno == ENOENT) {
                    *error = "cannot write " + path_ + ": the folder " + here + " does not exist";
                    return false;
                }
                return Failed(here, errno, error);
            }
            if (S_ISLNK(info.st_mode)) {
                if (!Follow(name, here, info, last, error)) return false;
                continue;
            }
            if (last) return End(name, true, info, walked);
            if (!S_ISDIR(info.st_mode)) {
                *error = "cannot write " + path_ + ": " + here + " is not a folder";
                return false;
            }
            if (!Enter(name.c_str(), here, error)) return false;
        }
        // Reached only when a link's text adds no names and none were waiting behind it.
        return NamesAFolder(path_, error);
    }

  private:
    void Restart(bool atRoot) {
        folder_ = Descriptor(open(atRoot ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        folderPath_ = atRoot ? "/" : "";
    }

    // The current folder is replaced only once the next one is open, so folder_ and folderPath_
    // keep describing the same place.
    bool Enter(const char* name, const std::string& path, std::string* error) {
        Descriptor next = OpenFolder(folder_.get(), name);
        if (!next.valid()) return Failed(path, errno, error);
        folder_ = std::move(next);
        folderPath_ = path;
        return true;
    }

    bool Follow(const std::string& name, const std::string& here, const struct stat& info,
                bool last, std::string* error) {
        // Counted over the whole walk, not per name: 40 links pass and the 41st fails, which also
        // ends links that point at each other.
        if (++links_ > kMostLinks) return Failed(path_, ELOOP, error);
        if (!MayFollow(folder_.get(), folderPath_, info, here, error)) return false;
        std::string text;
        if (!ReadLinkAt(folder_.get(), name, info.st_size, &text)) {
            *error = "cannot read the link " + here + ": " + Reason(errno);
            return false;
        }
        // A link of /proc may name nothing that a path reaches (pipe:[N]);
        // the kernel reaches it by following the link itself.
        if (last && OnProc(folder_.get())) {
            // A duplicate is needed because an absolute text makes Restart replace folder_ below.
            proc_.Reset(fcntl(folder_.get(), F_DUPFD_CLOEXEC, 0));
            procFolderPath_ = folderPath_;
            procName_ = name;
        }
        PushNames(text, &names_);
        // A relative text needs no move, since folder_ is already the folder that holds the link.
        if (!text.empty() && text[0] == '/') {
            Restart(true);
            if (!folder_.valid()) return Failed("/", errno, error);
        }
        return true;
    }

    // Moves folder_ out, so a Walk can be run only once.
    bool End(const std::string& name, bool exists, const struct stat& info, WalkedPath* walked) {
        walked->folder = std::move(folder_);
        walked->folderPath = folderPath_;
        walked->name = name;
        walked->exists = exists;
        walked->info = info;
        walked->throughProc = false;
        return true;
    }

    bool EndThroughProc(WalkedPath* walked, std::string* error) {
        struct stat info;
        // Without AT_SYMLINK_NOFOLLOW the kernel follows the link, so info describes the pipe or
        // file behind it.
        if (fstatat(proc_.get(), procName_.c_str(), &info, 0) != 0) {
            return Failed(Joined(procFolderPath_, procName_), errno, error);
        }
        walked->folder = std::move(proc_);
        walked->folderPath = procFolderPath_;
        walked->name = procName_;
        walked->exists = true;
        walked->info = info;
        walked->throughProc = true;
        return true;
    }

    static bool Failed(const std::string& path, int code, std::string* error) {
        *error = "cannot write " + path + ": " + Reason(code);
        return false;
    }

    static bool NamesAFolder(const std::string& path, std::string* error) {
        *error = "cannot write " + path + ": it is a folder";
        return false;
    }

    // Kept as the caller gave it, so that messages name that path even after links have led
    // elsewhere.
    std::string path_;
    std::deque<std::string> names_;
    Descriptor folder_;
    std::string folderPath_;
    int links_ = 0;
    // The last link of /proc that the walk followed, in case what it names
    // is not there.
    Descriptor proc_;
    std::string procFolderPath_;
    std::string procName_;
};

}  // namespace

// The root is a case of its own so that "/" and "a" give "/a", not "//a".
std::string PathIn(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string FinalPath(const WalkedPath& walked) { return Joined(walked.folderPath, walked.name); }

// On failure *walked is left as it was, since it is filled only at the two successful ends of the
// walk.
bool WalkPath(const std::string& path, WalkedPath* walked, std::string* error) {
    return Walk(path).Run(walked, error);
}

}  // namespace platform
