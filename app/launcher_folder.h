#pragma once
// The launcher's own folder as the first thing a start needs: every add-on
// file it registers or copies is found from there.

// True when the launcher's folder can be used. Otherwise tells the user in
// an error box what is wrong with it and where it is, as far as it can be
// shown, and returns false once the box is closed: the start ends there,
// before any profile is looked at or any setting is read or written.
[[nodiscard]] bool LauncherFolderUsable();
