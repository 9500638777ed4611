#include "settings/launcher_settings.h"

#include "common/text.h"
#include "settings/config_roots.h"
#include "settings/int_conf.h"
#include "settings/str_conf.h"

namespace {

const char* const kSectionCad = "ZW2018";
const char* const kValueCad = "CAD";
const char* const kValueRepair = "Reparar";
const char* const kSectionGeneral = "General";
const char* const kValueLaunched = "LanzadorOndrel6";
const char* const kValueNewProfile = "NuevoPerfil_";

// The callers only compare the saved name with profile names of at most 199
// characters, so a longer text edited into the registry is cut to fit.
void CopySavedName(StrConfUsuario& saved, char (&out)[kSavedNameCapacity]) {
    (void)CopyTextCut(out, saved.Get(), kStrConfCapacity);
}

}  // namespace

void ReadSavedCad(char (&out)[kSavedNameCapacity]) {
    StrConfUsuario saved(kSectionCad, kValueCad, "");
    CopySavedName(saved, out);
}

bool ReadSavedCadAndRepair(char (&out)[kSavedNameCapacity]) {
    // Both values lie in one section: its key is opened once for both reads.
    const SharedSectionReads sharedReads;
    StrConfUsuario saved(kSectionCad, kValueCad, "");
    CopySavedName(saved, out);
    bool pending = false;
    {
        IntConf repair(kSectionCad, kValueRepair, 0);
        pending = repair.Get() != 0;
        // Consumed whether or not the repair is then carried out.
        repair.Set(0);
    }
    return pending;
}

void SaveSelectedCad(const cad_t& cad, bool repair) {
    // A record's name always ends within its buffer; one that does not is
    // cut rather than read past.
    char name[kCadTextCapacity];
    (void)CopyTextCut(name, cad.name, sizeof(cad.name));
    StrConfUsuario saved(kSectionCad, kValueCad, "");
    (void)saved.Set(name);
    if (repair) {
        IntConf pending(kSectionCad, kValueRepair, 0);
        pending.Set(1);
    }
    // The name itself is written last, when `saved` goes.
}

void MarkLaunched() {
    g_configRoot = kRootV7Config;
    g_configDefRoot = kRootV7ConfigDef;
    IntConf launched(kSectionGeneral, kValueLaunched, 0);
    launched.Set(1);
}

void MarkNewProfile() {
    g_configRoot = kRootV6Config;
    g_configDefRoot = kRootV6ConfigDef;
    {
        IntConf newProfile(kSectionGeneral, kValueNewProfile, 1);
        newProfile.Set(1);
    }
    g_configRoot = kRootV6;
    g_configDefRoot = kRootV6;
}
