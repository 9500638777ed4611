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

class StepFailures {
public:
    // Becomes the recorder in force until it goes; the one it replaces
    // comes back then.
    StepFailures();
    ~StepFailures();
    StepFailures(const StepFailures&) = delete;
    StepFailures& operator=(const StepFailures&) = delete;

    // Refused for want of rights.
    [[nodiscard]] bool accessDenied() const { return accessDenied_; }
    // A file that another program holds (a sharing or lock violation):
    // ZWCAD running, say. Trying again later may succeed.
    [[nodiscard]] bool fileInUse() const { return fileInUse_; }
    // A suite's file refused as a source: a link, or a file with more than
    // one name.
    [[nodiscard]] bool untrustedSource() const { return untrustedSource_; }
    // Any other failure, or one without a system error.
    [[nodiscard]] bool other() const { return other_; }
    [[nodiscard]] bool any() const {
        return accessDenied_ || fileInUse_ || untrustedSource_ || other_;
    }
    // The system's error of the first other failure, 0 when it left none.
    [[nodiscard]] unsigned long otherError() const { return otherError_; }

    void Note(unsigned long error);
    void NoteUntrustedSource() { untrustedSource_ = true; }

private:
    StepFailures* previous_;
    bool accessDenied_ = false;
    bool fileInUse_ = false;
    bool untrustedSource_ = false;
    bool other_ = false;
    unsigned long otherError_ = 0;
};

// A step failed with the system's error `error` (0 when the failure left
// none): noted into the recorder in force, if there is one.
void NoteStepFailure(unsigned long error);
// A suite's file was refused as a source (see StepFailures::untrustedSource).
void NoteUntrustedSource();
