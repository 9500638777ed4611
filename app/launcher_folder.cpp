#include "app/launcher_folder.h"

#include <windows.h>

#include "common/log.h"
#include "common/paths.h"
#include "common/suite_files.h"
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

// Where the system names the launcher by something that is neither a
// drive path nor "\\server\share\..." (a launcher started from a share
// can be handed back as "UNC\server\share\..."): none of its files would be
// found, and ZWCAD would start without the add-on.
const char kNotWholeText[] =
    "El Lanzador de Ondrel no puede trabajar desde su carpeta:\n\n%s\n\n"
    "La ruta de la carpeta no es una ruta completa de unidad (C:\\...) ni de "
    "red (\\\\servidor\\recurso\\...), por lo que no encuentra los archivos "
    "de Ondrel.\n\n"
    "Inicielo desde una unidad con letra (por ejemplo, una unidad de red "
    "asignada a esa carpeta) y vuelva a intentarlo. No se ha iniciado ZWCAD ni "
    "se ha cambiado nada.";

const char kUnshownFolder[] = "(no se puede mostrar)";

enum class Trouble { None, Letters, Length, NotWhole };

Trouble TroubleWithOwnFolder() {
    char folder[kPathCapacity];
    if (!GetModuleDir(folder)) {
        return ModuleNameFitsCodePage() ? Trouble::Length : Trouble::Letters;
    }
    switch (ProblemOfLauncherFolder(folder)) {
        case LauncherFolderProblem::None:
            return Trouble::None;
        case LauncherFolderProblem::NotWhole:
            return Trouble::NotWhole;
        case LauncherFolderProblem::TooLong:
            break;
    }
    return Trouble::Length;
}

constexpr size_t Longest(size_t a, size_t b) {
    return a > b ? a : b;
}

}  // namespace

bool LauncherFolderUsable() {
    const Trouble trouble = TroubleWithOwnFolder();
    if (trouble == Trouble::None) {
        return true;
    }
    char shown[kShownFolderCapacity];
    if (!GetModuleDirForDisplay(shown, sizeof(shown)) && !CopyText(shown, kUnshownFolder)) {
        shown[0] = '\0';
    }
    const char* format = kLengthText;
    switch (trouble) {
        case Trouble::Letters:
            LogLine(
                "folder unusable: its name has letters the ANSI code page cannot hold; "
                "error box shown, nothing started");
            format = kLettersText;
            break;
        case Trouble::NotWhole:
            LogLine(
                "folder unusable: it is not a whole drive or network path; error box shown, "
                "nothing started");
            format = kNotWholeText;
            break;
        default:
            LogLine(
                "folder unusable: its path, or a path of the add-on's files built from it, is "
                "too long for the launcher; error box shown, nothing started");
            break;
    }
    char text[Longest(Longest(sizeof(kLettersText), sizeof(kLengthText)), sizeof(kNotWholeText)) +
              kShownFolderCapacity];
    if (FormatText(text, sizeof(text), format, shown)) {
        AfxMessageBox(text, MB_ICONERROR, 0);
    }
    return false;
}
