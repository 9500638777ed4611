#include "ui/trust_box.h"

#include <windows.h>

#include <cwchar>

#include "common/suite_names.h"
#include "common/text.h"
#include "framework/win_app.h"

namespace {

const char* const kOthersMayChangeFormat =
    "Otros usuarios, no solo los administradores, pueden modificar:\n\n%s\n%s\n\n" ONDREL_SUITE_NAME
    " no se prepara con permisos de administrador desde ahi. %s";
const char* const kMendFiles = "Un administrador debe instalar " ONDREL_SUITE_NAME
                               " en Archivos de programa o corregir los permisos "
                               "de esa carpeta.";
const char* const kMendKey =
    "Un administrador debe corregir los permisos de esa clave del registro.";
const char* const kMendRoot =
    "ZWCAD debe estar en una carpeta propia, no en la raiz de una unidad o de un recurso "
    "compartido.";

// Why, in the user's words, from what about the object fails.
const char* Reason(const ChangeRefusal& why) {
    switch (why.kind) {
        case RefusalKind::Owner:
            return "Su propietario no es un administrador.";
        case RefusalKind::GrantingEntry:
            return "Sus permisos dejan modificarlo a otras cuentas.";
        case RefusalKind::InheritedGrant:
            return "Sus permisos dejan a otras cuentas modificar lo que se cree en ella.";
        case RefusalKind::NoDacl:
            return "No tiene lista de permisos: cualquiera puede modificarlo.";
        case RefusalKind::Link:
            return "Es un enlace a otro lugar.";
        case RefusalKind::SecondName:
            return "Es un archivo con mas de un nombre.";
        case RefusalKind::UnjudgedEntry:
            return "Tiene permisos que no se pueden evaluar.";
        case RefusalKind::RootLocation:
            return "Es la raiz de una unidad o de un recurso compartido.";
        case RefusalKind::Unreadable:
        case RefusalKind::None:
            break;
    }
    return "No se puede saber quien puede modificarlo.";
}

const char* Mend(const ChangeRefusal& why) {
    if (why.object == RefusedObject::Key) {
        return kMendKey;
    }
    return why.kind == RefusalKind::RootLocation ? kMendRoot : kMendFiles;
}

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
    if (!FormatText(text, sizeof(text), kOthersMayChangeFormat, path, Reason(why), Mend(why))) {
        return;
    }
    AfxMessageBox(text, MB_ICONERROR, 0);
}
