#pragma once
// What an attacker plants before a privileged program runs, as Wine lets a
// test plant it: folders that others may write (the Unix "other" write
// bit, read back as Everyone with write rights), links to folders (a Unix
// symbolic link, read back by path as a reparse point) and second names of
// a file (a hard link). Each waits until Windows' side shows it.

#include <string>

namespace e2e {

// The Unix name Wine gives `path`; empty when there is none (Windows).
std::string UnixName(const std::string& path);

// Everyone may write `folder` (chmod o+w).
[[nodiscard]] bool OpenToOthers(const std::string& folder);
// `link` is a link to the folder `target`, made where nothing is (ln -s).
[[nodiscard]] bool LinkToFolder(const std::string& link, const std::string& target);
// A link made by LinkToFolder goes, and nothing it points to.
[[nodiscard]] bool RemoveLink(const std::string& link);
// True when `path` is such a link.
[[nodiscard]] bool IsFolderLink(const std::string& path);
// `name` is a second name of the existing file `file`.
[[nodiscard]] bool SecondName(const std::string& name, const std::string& file);

}  // namespace e2e
