#include "hosts/cad_t.h"
#include "prepare/preparation.h"

bool cad_t::Prepare() {
    ready = PrepareProfile(*this, EntryLookup::UserCopyFirst);
    return ready;
}
