#include "ui/trust_box.h"

#include <windows.h>

#include <cwchar>

#include "common/text.h"
#include "framework/win_app.h"

namespace {

const char* const kOthersMayChangeFormat =
    "Otros usuarios, no solo los administradores, pueden modificar:\n\n%s\n\n"
    "Ondrel v7 no se prepara con permisos de administrador desde ahi. Un administrador debe "
    "instalar Ondrel v7 en Archivos de programa o corregir los permisos de esa carpeta.";

wchar_t g_lastShown[MAX_PATH] = {};

}  // namespace

void ShowOthersMayChangeBox(const ChangeRefusal& why) {
    if (wcscmp(g_lastShown, why.path) == 0 && why.path[0] != L'\0') {
        return;
    }
    wcscpy_s(g_lastShown, why.path);
    char path[MAX_PATH * 2];
    if (WideCharToMultiByte(CP_ACP, 0, why.path, -1, path, sizeof(path), nullptr, nullptr) <= 0) {
        path[0] = '\0';
    }
    char text[1024];
    if (!FormatText(text, sizeof(text), kOthersMayChangeFormat, path)) {
        return;
    }
    AfxMessageBox(text, MB_ICONERROR, 0);
}
