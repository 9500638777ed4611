#pragma once
// Scoped owners for the handles the launcher opens. Each knows its own empty
// value, closes what it holds when it goes out of scope and cannot be copied,
// so every path closes its keys and files in reverse order of opening.

#include <windows.h>

#include <cstdio>
#include <utility>

template <typename T, typename Traits>
class unique_any {
public:
    unique_any() = default;
    explicit unique_any(T value) : value_(value) {}
    ~unique_any() { reset(); }

    unique_any(const unique_any&) = delete;
    unique_any& operator=(const unique_any&) = delete;
    unique_any(unique_any&& other) noexcept : value_(other.release()) {}
    unique_any& operator=(unique_any&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }

    T get() const { return value_; }
    explicit operator bool() const { return value_ != Traits::Empty(); }

    // For out-parameters of the opening call: drops what is held first.
    T* put() {
        reset();
        return &value_;
    }

    void reset(T value = Traits::Empty()) {
        if (value_ != Traits::Empty()) {
            Traits::Close(value_);
        }
        value_ = value;
    }

    T release() {
        T value = value_;
        value_ = Traits::Empty();
        return value;
    }

private:
    T value_ = Traits::Empty();
};

struct HkeyTraits {
    static HKEY Empty() { return nullptr; }
    static void Close(HKEY key) { RegCloseKey(key); }
};

struct HandleTraits {
    static HANDLE Empty() { return nullptr; }
    static void Close(HANDLE handle) { CloseHandle(handle); }
};

struct FileHandleTraits {
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE handle) { CloseHandle(handle); }
};

struct FindHandleTraits {
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE handle) { FindClose(handle); }
};

struct ModuleTraits {
    static HMODULE Empty() { return nullptr; }
    static void Close(HMODULE module) { FreeLibrary(module); }
};

struct LocalMemoryTraits {
    static HLOCAL Empty() { return nullptr; }
    static void Close(HLOCAL memory) { LocalFree(memory); }
};

struct ActivationContextTraits {
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE context) { ReleaseActCtx(context); }
};

struct StdioFileTraits {
    static FILE* Empty() { return nullptr; }
    static void Close(FILE* file) { fclose(file); }
};

using unique_hkey = unique_any<HKEY, HkeyTraits>;
using unique_handle = unique_any<HANDLE, HandleTraits>;
using unique_hfile = unique_any<HANDLE, FileHandleTraits>;
using unique_hfind = unique_any<HANDLE, FindHandleTraits>;
using unique_hmodule = unique_any<HMODULE, ModuleTraits>;
using unique_file = unique_any<FILE*, StdioFileTraits>;
// What CreateActCtxW makes.
using unique_actctx = unique_any<HANDLE, ActivationContextTraits>;
// What the security functions hand out with LocalAlloc.
using unique_hlocal = unique_any<HLOCAL, LocalMemoryTraits>;
