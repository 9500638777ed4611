#pragma once
// The common controls (the buttons that carry the elevation shield, the
// themed controls of the dialogs and the message box) are brought in only
// when the program is about to show a window: a start that shows none,
// such as a silent launch, never loads them.

// Loads the common controls library and registers its window classes, the
// first time it is called in the process; later calls only report. The
// library is the version the program's manifest asks for (6.0), and stays
// loaded until the process ends. True when it is loaded.
[[nodiscard]] bool LoadCommonControls();
