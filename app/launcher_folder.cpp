#include "app/launcher_folder.h"

#include <windows.h>

#include "common/log.h"
#include "common/paths.h"
#include "common/text.h"
#include "framework/win_app.h"

namespace {

// Room for the folder as shown; a longer one is left out of the message.
constexpr size_t kShownFolderCapacity = 1024;

// Plain ASCII, like the launcher's other message: it must read the same in
// whatever code page the machine uses, and this message appears precisely
// where that code page is not the one the folder's name needs.
const char kLettersText[] =
    "El Lanzador de Ondrel no puede trabajar desde su carpeta:\n\n%s\n\n"
    "El nombre de la carpeta tiene letras que este Windows no puede pasar a "
    "programas como este (aparecen como ?), por lo que no encuentra los "
    "archivos de Ondrel.\n\n"
    "Mueva la carpeta de Ondrel a una ruta sin esas letras y vuelva a "
    "iniciarlo. No se ha iniciado ZWCAD ni se ha cambiado nada.";

const char kLengthText[] =
    "El Lanzador de Ondrel no puede trabajar desde su carpeta:\n\n%s\n\n"
    "La ruta de la carpeta es demasiado larga, por lo que no encuentra los "
    "archivos de Ondrel.\n\n"
    "Mueva la carpeta de Ondrel a una ruta mas corta y vuelva a iniciarlo. "
    "No se ha iniciado ZWCAD ni se ha cambiado nada.";

const char kUnshownFolder[] = "(no se puede mostrar)";

}  // namespace

bool LauncherFolderUsable() {
    char folder[kPathCapacity];
    if (GetModuleDir(folder)) {
        return true;
    }
    char shown[kShownFolderCapacity];
    if (!GetModuleDirForDisplay(shown, sizeof(shown)) && !CopyText(shown, kUnshownFolder)) {
        shown[0] = '\0';
    }
    const bool fits = ModuleNameFitsCodePage();
    LogLine(fits ? "folder unusable: its path is too long for the launcher; error box shown, "
                   "nothing started"
                 : "folder unusable: its name has letters the ANSI code page cannot hold; "
                   "error box shown, nothing started");
    const char* format = fits ? kLengthText : kLettersText;
    static_assert(sizeof(kLengthText) <= sizeof(kLettersText), "text sized for the longer one");
    char text[sizeof(kLettersText) + kShownFolderCapacity];
    if (FormatText(text, sizeof(text), format, shown)) {
        AfxMessageBox(text, MB_ICONERROR, 0);
    }
    return false;
}
