#pragma once
// What kind of failure the steps of one preparation or removal met. The
// steps say why they failed in the log, which is for people; a program that
// acts on the outcome (the deployment tool's exit code) also needs to know
// whether a retry could help. While a StepFailures is alive, every step
// that fails notes the system's error it failed with into it; without one
// (the launcher) the notes go nowhere and nothing else changes.
//
// One thread prepares at a time in these programs, so the recorder in
// force is one per process.

#include <cstddef>

#include "common/admin_only.h"
#include "common/paths.h"

// What a failure on one file comes down to, whatever the system's error
// was called: the same "access denied" is given for a loaded image, a
// folder in the file's place, a read-only file and missing rights.
enum class FileFault {
    InUse,     // another program holds it (ZWCAD running): a retry may mend it
    Rights,    // the rights refuse it: an administrator may mend it
    Folder,    // a folder, or anything not a file, stands where the file belongs
    ReadOnly,  // the file is marked read-only
    Other,     // anything else
};

// An access denied counts as rights only for a plain, writable file that an
// exclusive open for writing does not find in use.
[[nodiscard]] FileFault FileFaultOf(unsigned long error, const char* path);

// For people; nullptr for a fault the system's error says well enough.
const char* FileFaultText(FileFault fault);

// The most files one recorder names as in use.
constexpr size_t kHeldFileCapacity = 16;

class StepFailures {
public:
    // The recorder in force until it goes; the one it replaced comes back.
    StepFailures();
    ~StepFailures();
    StepFailures(const StepFailures&) = delete;
    StepFailures& operator=(const StepFailures&) = delete;

    // Refused for want of rights.
    [[nodiscard]] bool accessDenied() const { return accessDenied_; }
    // A file that another program holds (a sharing or lock violation, or a
    // loaded image): ZWCAD running, say. Trying again later may succeed.
    [[nodiscard]] bool fileInUse() const { return fileInUse_; }
    // A suite's file refused as a source: a link, or a file with more than
    // one name.
    [[nodiscard]] bool untrustedSource() const { return untrustedSource_; }
    // Something a privileged step would use fails the rule (a key it opened).
    [[nodiscard]] bool refused() const { return refused_; }
    // The first such refusal.
    [[nodiscard]] const ChangeRefusal& refusal() const { return refusal_; }
    // Any other failure, or one without a system error.
    [[nodiscard]] bool other() const { return other_; }
    [[nodiscard]] bool any() const {
        return accessDenied_ || fileInUse_ || untrustedSource_ || refused_ || other_;
    }
    // The system's error of the first other failure, 0 when it left none.
    [[nodiscard]] unsigned long otherError() const { return otherError_; }
    // The file of the first other failure, empty for none or a key.
    [[nodiscard]] const char* otherPath() const { return otherPath_; }
    // What the first other failure was when the system's error does not
    // say it (FileFaultText), or nullptr.
    [[nodiscard]] const char* otherText() const { return otherText_; }
    // The files found in use, each once, in the order met.
    [[nodiscard]] size_t heldCount() const { return heldCount_; }
    [[nodiscard]] const char* held(size_t index) const { return held_[index]; }

private:
    friend void StepFailed(unsigned long, const char*, ...);
    friend FileFault FileStepFailed(unsigned long, const char*, const char*, ...);
    friend void SourceRefused(const char*, ...);
    friend void UseRefused(const ChangeRefusal&);

    void Note(unsigned long error);
    void NoteFile(unsigned long error, const char* path, FileFault fault);
    void NoteOther(unsigned long error, const char* path, const char* text);
    void NoteHeld(const char* path);

    StepFailures* previous_;
    bool accessDenied_ = false;
    bool fileInUse_ = false;
    bool untrustedSource_ = false;
    bool refused_ = false;
    ChangeRefusal refusal_;
    bool other_ = false;
    unsigned long otherError_ = 0;
    char otherPath_[kPathCapacity] = "";
    const char* otherText_ = nullptr;
    char held_[kHeldFileCapacity][kPathCapacity] = {};
    size_t heldCount_ = 0;
};

#if defined(__GNUC__)
#define ONDREL_STEP_FORMAT(at) __attribute__((format(printf, at, at + 1)))
#else
#define ONDREL_STEP_FORMAT(at)
#endif

// How a step reports its failure: noted into the recorder in force, if
// there is one, and logged in the same call, so that no failure is told
// without being counted. The recorder is ambient because the steps return
// only whether they succeeded, as the launcher's own calls of them need.

// `format`'s line, then the description of `error` when there is one (0
// when the failing call left none).
void StepFailed(unsigned long error, const char* format, ...) ONDREL_STEP_FORMAT(2);

// A step on the file `path` failed with `error`: `format`'s line, then what
// its fault (FileFaultOf, returned) comes down to.
FileFault FileStepFailed(unsigned long error, const char* path, const char* format, ...)
    ONDREL_STEP_FORMAT(3);

// A suite's file was refused as a source (see StepFailures::untrustedSource).
void SourceRefused(const char* format, ...) ONDREL_STEP_FORMAT(1);

// What a step would use fails the rule: logged, and noted as
// StepFailures::refused.
void UseRefused(const ChangeRefusal& why);
