#include "hosts/cad_t.h"
#include "prepare/preparation.h"
#include "prepare/suite_trust.h"

bool cad_t::Prepare() {
    // The launcher running with an administrator's rights takes nothing from
    // a suite, and writes nothing into a CAD folder, that others may change.
    PrivilegedWriteCheck check(*this);
    ready = PrepareProfile(*this, EntryLookup::UserCopyFirst);
    return ready;
}
