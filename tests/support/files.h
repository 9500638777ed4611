#pragma once
// Temporary folders and file contents for tests, with Windows paths.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testfs {

// A fresh folder under the temporary directory, deleted with all it holds
// when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() joined with a relative name.
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

// A file that exists for the lifetime of the object.
class ScopedFile {
public:
    ScopedFile(std::string path, const std::string& bytes);
    ~ScopedFile();
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;
    [[nodiscard]] bool ok() const { return ok_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool ok_ = false;
};

// A folder of the caller's choosing that is empty when the object is made
// and gone when it goes.
class ScopedFolder {
public:
    explicit ScopedFolder(std::string path);
    ~ScopedFolder();
    ScopedFolder(const ScopedFolder&) = delete;
    ScopedFolder& operator=(const ScopedFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

[[nodiscard]] bool MakeDirs(const std::string& path);
[[nodiscard]] bool RemoveTree(const std::string& path);
[[nodiscard]] bool WriteFile(const std::string& path, const std::string& bytes);
[[nodiscard]] bool ReadFile(const std::string& path, std::string& bytes);
[[nodiscard]] bool Exists(const std::string& path);
// Copies a file, creating the destination's folders.
[[nodiscard]] bool Copy(const std::string& from, const std::string& to);
// Names of what a folder holds, sorted.
std::vector<std::string> Listing(const std::string& folder);
// The lines of a text, without their line ends ("\n" or "\r\n").
std::vector<std::string> SplitLines(const std::string& text);

// Modification time in whole seconds since 1970, as the C runtime reports it.
int64_t ModificationTime(const std::string& path);
[[nodiscard]] bool SetModificationTime(const std::string& path, int64_t secondsSince1970);

// Runs a Unix tool through Wine on the Unix names of Windows paths: `chmod
// MODE PATH`, which Wine reads back as the file's DACL (Everyone from the
// "other" bits), and `ln -s TARGET LINK`. False off Wine or when the tool
// fails.
[[nodiscard]] bool UnixChmod(const std::string& path, const std::string& mode);
[[nodiscard]] bool UnixSymlink(const std::string& target, const std::string& link);
// `chattr FLAG PATH` (+i: nothing may be added to a folder), started and
// not waited for: the caller waits for the flag's effect.
[[nodiscard]] bool UnixChattr(const std::string& path, const std::string& flag);
// Removes such a link itself (`rm`), not what it names.
[[nodiscard]] bool UnixRemoveLink(const std::string& link);
// The drive `letter` ("y") names `folder`, as a link in the Wine prefix's
// dosdevices folder, until UnixUnmapDrive takes it away.
[[nodiscard]] bool UnixMapDrive(const std::string& letter, const std::string& folder);
[[nodiscard]] bool UnixUnmapDrive(const std::string& letter);

// Lets everyone write `path` (chmod o+w) while alive and takes that back
// (o-w) when it goes, so that a test that ends early leaves the folder as it
// was. TakeBack() does it before then, for a test that goes on without it.
class OthersMayWrite {
public:
    explicit OthersMayWrite(std::string path);
    ~OthersMayWrite();
    OthersMayWrite(const OthersMayWrite&) = delete;
    OthersMayWrite& operator=(const OthersMayWrite&) = delete;
    // False off Wine or when chmod failed.
    [[nodiscard]] bool ok() const { return granted_; }
    [[nodiscard]] bool TakeBack();

private:
    std::string path_;
    bool granted_ = false;
};

// A Unix link `link` to `target` (UnixSymlink) while alive, and the link
// itself removed when it goes, on every path out of a test: a link left in
// a folder that is then removed whole would lead the removal elsewhere.
class ScopedUnixLink {
public:
    ScopedUnixLink(const std::string& target, std::string link);
    ~ScopedUnixLink();
    ScopedUnixLink(const ScopedUnixLink&) = delete;
    ScopedUnixLink& operator=(const ScopedUnixLink&) = delete;
    [[nodiscard]] bool ok() const { return made_; }

private:
    std::string link_;
    bool made_ = false;
};

// Gives a file the attributes given while alive (SetFileAttributes) and its
// own back when it goes.
class ScopedAttributes {
public:
    ScopedAttributes(std::string path, DWORD attributes);
    ~ScopedAttributes();
    ScopedAttributes(const ScopedAttributes&) = delete;
    ScopedAttributes& operator=(const ScopedAttributes&) = delete;
    [[nodiscard]] bool ok() const { return set_; }

private:
    std::string path_;
    DWORD own_ = INVALID_FILE_ATTRIBUTES;
    bool set_ = false;
};

// Holds a file open without letting others write it: a file in use.
class HeldOpen {
public:
    explicit HeldOpen(const std::string& path);
    ~HeldOpen();
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    [[nodiscard]] bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

}  // namespace testfs
