#pragma once
// The common controls (the buttons that carry the elevation shield, the
// themed controls of the dialogs and the message box) are brought in only
// when the program is about to show a window: a start that shows none,
// such as a silent launch, never loads them.

// Loads the common controls library and registers its window classes, the
// first time it is called in the process; later calls only report. Before
// the library, it activates on the calling thread, for good, the context of
// the program's manifest of the controls (resource 3, which asks for
// version 6.0), so that the library and every window made after it are the
// version 6 ones; the library stays loaded until the process ends. Every
// window and box of the program is made after a call. True when the library
// is loaded.
[[nodiscard]] bool LoadCommonControls();
