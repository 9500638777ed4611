// The program's resources as the loader sees them in this test program,
// which links the same resource script: dialog templates, strings, icon,
// version block and manifest, all in Spanish (Spain).
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/common_controls.h"
#include "tests/support/debugged_run.h"
#include "tests/support/suite_facts.h"
#include "ui/resource.h"
#include "test_paths.h"

namespace {

const WORD kSpanishSpain = MAKELANGID(LANG_SPANISH, SUBLANG_SPANISH_MODERN);

struct Resource {
    const BYTE* data = nullptr;
    DWORD size = 0;
};

// A resource of `module` (this test program, which links the launcher's
// resource script, unless another is given).
Resource Find(LPCSTR type, WORD id, HMODULE module = GetModuleHandleA(nullptr)) {
    Resource found;
    HRSRC info = FindResourceExA(module, type, MAKEINTRESOURCEA(id), kSpanishSpain);
    if (info == nullptr) {
        return found;
    }
    HGLOBAL loaded = LoadResource(module, info);
    found.data = static_cast<const BYTE*>(LockResource(loaded));
    found.size = SizeofResource(module, info);
    return found;
}

BOOL CALLBACK CollectLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR param) {
    reinterpret_cast<std::set<WORD>*>(param)->insert(language);
    return TRUE;
}

TEST(Resources, EveryResourceIsSpanishSpainOnly) {
    const std::pair<LPCSTR, WORD> resources[] = {
        {RT_DIALOG, IDD_ABOUTBOX},
        {RT_DIALOG, IDD_ONDREL6EXE_DIALOG},
        {RT_STRING, IDS_ABOUTBOX / 16 + 1},
        {RT_GROUP_ICON, IDR_MAINFRAME},
        {RT_VERSION, 1},
        {RT_MANIFEST, 1},
    };
    for (const auto& resource : resources) {
        std::set<WORD> languages;
        EnumResourceLanguagesA(GetModuleHandleA(nullptr), resource.first,
                               MAKEINTRESOURCEA(resource.second), &CollectLanguage,
                               reinterpret_cast<LONG_PTR>(&languages));
        EXPECT_EQ(std::set<WORD>{kSpanishSpain}, languages)
            << "type " << reinterpret_cast<ULONG_PTR>(resource.first) << " id " << resource.second;
    }
}

// An extended dialog template, read field by field.
class TemplateReader {
public:
    explicit TemplateReader(Resource r) : p_(r.data), end_(r.data + r.size) {}

    WORD Word() { return Take<WORD>(); }
    DWORD Dword() { return Take<DWORD>(); }
    short Short() { return Take<short>(); }
    BYTE Byte() { return Take<BYTE>(); }
    std::wstring Text() {
        std::wstring text;
        for (WORD c = Word(); c != 0 && ok_; c = Word()) {
            text.push_back(static_cast<wchar_t>(c));
        }
        return text;
    }
    // A name or an ordinal; an ordinal reads as "#n".
    std::wstring NameOrOrdinal() {
        WORD first = Word();
        if (first == 0) {
            return L"";
        }
        if (first == 0xFFFF) {
            return L"#" + std::to_wstring(Word());
        }
        std::wstring text(1, static_cast<wchar_t>(first));
        text += Text();
        return text;
    }
    void AlignToDword(const BYTE* base) {
        while (ok_ && (p_ - base) % 4 != 0) {
            ++p_;
        }
    }
    void Skip(size_t bytes) {
        p_ += bytes;
        ok_ = ok_ && p_ <= end_;
    }
    bool ok() const { return ok_; }

private:
    template <typename T>
    T Take() {
        T value = {};
        if (p_ + sizeof(T) > end_) {
            ok_ = false;
            return value;
        }
        memcpy(&value, p_, sizeof(T));
        p_ += sizeof(T);
        return value;
    }
    const BYTE* p_;
    const BYTE* end_;
    bool ok_ = true;
};

struct Control {
    std::wstring windowClass;
    DWORD id;
    std::wstring text;
    short x, y, cx, cy;
    DWORD style;
    DWORD exStyle;

    bool operator==(const Control& o) const {
        return windowClass == o.windowClass && id == o.id && text == o.text && x == o.x &&
               y == o.y && cx == o.cx && cy == o.cy && style == o.style && exStyle == o.exStyle;
    }
};

void PrintTo(const Control& c, std::ostream* os) {
    *os << "{class " << std::string(c.windowClass.begin(), c.windowClass.end()) << ", id " << c.id
        << ", " << c.x << "," << c.y << " " << c.cx << "x" << c.cy << ", style 0x" << std::hex
        << c.style << ", ex 0x" << c.exStyle << std::dec << "}";
}

struct Dialog {
    DWORD style = 0, exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::wstring menu, windowClass, caption, face;
    WORD pointSize = 0, weight = 0;
    BYTE italic = 0, charset = 0;
    std::vector<Control> controls;
};

// The predefined control classes, whether the template names them or gives
// their ordinals, in capitals (class names ignore case).
std::wstring ClassName(const std::wstring& nameOrOrdinal) {
    if (nameOrOrdinal == L"#128")
        return L"BUTTON";
    if (nameOrOrdinal == L"#130")
        return L"STATIC";
    if (nameOrOrdinal == L"#131")
        return L"LISTBOX";
    std::wstring name = nameOrOrdinal;
    for (wchar_t& c : name) {
        c = static_cast<wchar_t>(towupper(c));
    }
    return name;
}

Dialog ReadDialog(WORD id) {
    Dialog d;
    Resource r = Find(RT_DIALOG, id);
    EXPECT_NE(nullptr, r.data) << "dialog " << id;
    if (r.data == nullptr) {
        return d;
    }
    TemplateReader in(r);
    EXPECT_EQ(1, in.Word()) << "extended template version";
    EXPECT_EQ(0xFFFF, in.Word()) << "extended template signature";
    in.Dword();  // help id
    d.exStyle = in.Dword();
    d.style = in.Dword();
    WORD count = in.Word();
    d.x = in.Short();
    d.y = in.Short();
    d.cx = in.Short();
    d.cy = in.Short();
    d.menu = in.NameOrOrdinal();
    d.windowClass = in.NameOrOrdinal();
    d.caption = in.Text();
    if (d.style & DS_SETFONT) {
        d.pointSize = in.Word();
        d.weight = in.Word();
        d.italic = in.Byte();
        d.charset = in.Byte();
        d.face = in.Text();
    }
    for (WORD i = 0; i < count && in.ok(); ++i) {
        in.AlignToDword(r.data);
        Control c;
        in.Dword();  // help id
        c.exStyle = in.Dword();
        c.style = in.Dword();
        c.x = in.Short();
        c.y = in.Short();
        c.cx = in.Short();
        c.cy = in.Short();
        c.id = in.Dword();
        c.windowClass = ClassName(in.NameOrOrdinal());
        c.text = in.NameOrOrdinal();
        in.Skip(in.Word());
        d.controls.push_back(c);
    }
    EXPECT_TRUE(in.ok()) << "dialog " << id << " is cut short";
    return d;
}

const DWORD kChild = WS_CHILD | WS_VISIBLE;
const DWORD kNoId = static_cast<DWORD>(-1);

void ExpectCommonFont(const Dialog& d) {
    EXPECT_EQ(8, d.pointSize);
    EXPECT_EQ(L"MS Shell Dlg", d.face);
    EXPECT_EQ(FW_NORMAL, d.weight);
    EXPECT_EQ(0, d.italic);
    EXPECT_EQ(DEFAULT_CHARSET, d.charset);
}

TEST(Resources, ChooserTemplateHasItsControlsInTabOrder) {
    Dialog d = ReadDialog(IDD_ONDREL6EXE_DIALOG);
    EXPECT_EQ(static_cast<DWORD>(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME |
                                 DS_SETFONT | DS_FIXEDSYS),
              d.style);
    EXPECT_EQ(static_cast<DWORD>(WS_EX_APPWINDOW), d.exStyle);
    EXPECT_EQ(0, d.x);
    EXPECT_EQ(0, d.y);
    EXPECT_EQ(287, d.cx);
    EXPECT_EQ(116, d.cy);
    EXPECT_EQ(L"Ondrel6", d.caption);
    EXPECT_EQ(L"", d.menu);
    EXPECT_EQ(L"", d.windowClass);
    ExpectCommonFont(d);
    const std::vector<Control> expected = {
        {L"BUTTON", IDOK, L"Ejecutar", 176, 89, 104, 20, kChild | WS_TABSTOP | BS_PUSHBUTTON, 0},
        {L"LISTBOX", IDC_CAD_LIST, L"", 7, 18, 273, 62,
         kChild | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 0},
        {L"STATIC", kNoId, L"Versiones de CAD instaladas:", 7, 7, 273, 11,
         kChild | SS_LEFT | WS_GROUP, 0},
        {L"BUTTON", IDC_REPAIR_CHECK, L"Reparar", 7, 86, 113, 9,
         kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 0},
        {L"BUTTON", IDC_AUTORUN_CHECK, L"Ejecutar automaticamente", 7, 100, 165, 9,
         kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 0},
    };
    EXPECT_EQ(expected, d.controls);
}

TEST(Resources, AboutTemplateShowsIconVersionAndButton) {
    Dialog d = ReadDialog(IDD_ABOUTBOX);
    EXPECT_EQ(static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT |
                                 DS_FIXEDSYS),
              d.style);
    EXPECT_EQ(0u, d.exStyle);
    EXPECT_EQ(170, d.cx);
    EXPECT_EQ(62, d.cy);
    EXPECT_EQ(L"Acerca de Lanzador de Ondrel", d.caption);
    ExpectCommonFont(d);
    ASSERT_EQ(4u, d.controls.size());
    const Control icon = {L"STATIC", kNoId, L"#128", 14, 14, 20, 20, kChild | SS_ICON, 0};
    const Control version = {L"STATIC", kNoId, L"Lanzador de Ondrel, versi\u00f3n 1.0",   42, 14,
                             114,       8,     kChild | SS_LEFT | SS_NOPREFIX | WS_GROUP, 0};
    const Control ok = {
        L"BUTTON", IDOK, L"Aceptar", 113,
        41,        50,   14,         kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP,
        0};
    EXPECT_EQ(icon, d.controls[0]);
    EXPECT_EQ(version, d.controls[1]);
    const Control& second = d.controls[2];
    EXPECT_EQ(L"STATIC", second.windowClass);
    EXPECT_EQ(kNoId, second.id);
    EXPECT_FALSE(second.text.empty());
    EXPECT_EQ(42, second.x);
    EXPECT_EQ(26, second.y);
    EXPECT_EQ(114, second.cx);
    EXPECT_EQ(8, second.cy);
    EXPECT_EQ(kChild | SS_LEFT | WS_GROUP, second.style);
    EXPECT_EQ(ok, d.controls[3]);
}

TEST(Resources, IconGroupHoldsTheThirteenImages) {
    Resource group = Find(RT_GROUP_ICON, IDR_MAINFRAME);
    ASSERT_NE(nullptr, group.data);
    ASSERT_GE(group.size, 6u);
    WORD count = 0;
    memcpy(&count, group.data + 4, sizeof(count));
    ASSERT_EQ(13, count);
    ASSERT_GE(group.size, 6u + 14u * count);
    std::multiset<std::pair<int, int>> images;  // size, bits per pixel
    for (WORD i = 0; i < count; ++i) {
        const BYTE* entry = group.data + 6 + 14 * i;
        int size = entry[0] == 0 ? 256 : entry[0];
        EXPECT_EQ(entry[0], entry[1]) << "square";
        WORD bits = 0, id = 0;
        DWORD bytes = 0;
        memcpy(&bits, entry + 6, sizeof(bits));
        memcpy(&bytes, entry + 8, sizeof(bytes));
        memcpy(&id, entry + 12, sizeof(id));
        images.insert({size, bits});
        Resource image = Find(RT_ICON, id);
        ASSERT_NE(nullptr, image.data) << "image " << id;
        EXPECT_EQ(bytes, image.size);
        HICON icon = CreateIconFromResourceEx(const_cast<BYTE*>(image.data), image.size, TRUE,
                                              0x00030000, size, size, LR_DEFAULTCOLOR);
        EXPECT_NE(nullptr, icon) << size << " px, " << bits << " bits";
        if (icon != nullptr) {
            DestroyIcon(icon);
        }
    }
    const std::multiset<std::pair<int, int>> expected = {
        {48, 4}, {32, 4},   {24, 4},  {16, 4},  {48, 8},  {32, 8}, {24, 8},
        {16, 8}, {256, 32}, {48, 32}, {32, 32}, {24, 32}, {16, 32}};
    EXPECT_EQ(expected, images);
}

std::string ThisProgram() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
    return length > 0 && length < sizeof(path) ? std::string(path) : std::string();
}

// The version block of the program file at `path`, read through the
// system's own version functions.
class VersionInfo {
public:
    explicit VersionInfo(const std::string& path = ThisProgram()) {
        library_ = LoadLibraryA("version.dll");
        if (library_ == nullptr) {
            return;
        }
        auto sizeOf = reinterpret_cast<DWORD(WINAPI*)(LPCSTR, LPDWORD)>(
            reinterpret_cast<void*>(GetProcAddress(library_, "GetFileVersionInfoSizeA")));
        auto read = reinterpret_cast<BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID)>(
            reinterpret_cast<void*>(GetProcAddress(library_, "GetFileVersionInfoA")));
        query_ = reinterpret_cast<BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT)>(
            reinterpret_cast<void*>(GetProcAddress(library_, "VerQueryValueA")));
        DWORD handle = 0;
        DWORD size = sizeOf ? sizeOf(path.c_str(), &handle) : 0;
        if (size == 0 || read == nullptr || query_ == nullptr) {
            return;
        }
        block_.resize(size);
        if (!read(path.c_str(), 0, size, block_.data())) {
            block_.clear();
        }
    }
    ~VersionInfo() {
        if (library_ != nullptr) {
            FreeLibrary(library_);
        }
    }
    bool ok() const { return !block_.empty(); }
    const void* Query(const char* path, UINT* length) const {
        void* value = nullptr;
        if (!query_(block_.data(), path, &value, length)) {
            return nullptr;
        }
        return value;
    }
    std::string Text(const char* path) const {
        UINT length = 0;
        const char* value = static_cast<const char*>(Query(path, &length));
        return value ? std::string(value) : std::string("<missing>");
    }

private:
    HMODULE library_ = nullptr;
    BOOL(WINAPI* query_)(LPCVOID, LPCSTR, LPVOID*, PUINT) = nullptr;
    std::vector<BYTE> block_;
};

// A version "a.b.c.d" as the fixed part of a version block holds it: a and
// b in the high and low word of the first half, c and d in the second.
struct FixedVersion {
    DWORD ms = 0;
    DWORD ls = 0;
};

FixedVersion FixedVersionOf(const char* text) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    EXPECT_EQ(4, sscanf(text, "%u.%u.%u.%u", &a, &b, &c, &d)) << text;
    return {MAKELONG(b, a), MAKELONG(d, c)};
}

// The suite's file and product versions, in the block's fixed part and in
// its Spanish (Spain) strings, which every program of the suite gives.
void ExpectSuiteVersions(const VersionInfo& info) {
    UINT length = 0;
    auto fixed = static_cast<const VS_FIXEDFILEINFO*>(info.Query("\\", &length));
    ASSERT_NE(nullptr, fixed);
    EXPECT_EQ(VS_FFI_SIGNATURE, fixed->dwSignature);
    const FixedVersion file = FixedVersionOf(suitefacts::kFileVersion);
    const FixedVersion product = FixedVersionOf(suitefacts::kProductVersion);
    EXPECT_EQ(file.ms, fixed->dwFileVersionMS);
    EXPECT_EQ(file.ls, fixed->dwFileVersionLS);
    EXPECT_EQ(product.ms, fixed->dwProductVersionMS);
    EXPECT_EQ(product.ls, fixed->dwProductVersionLS);
    EXPECT_EQ(static_cast<DWORD>(VFT_APP), fixed->dwFileType);

    auto translation = static_cast<const WORD*>(info.Query("\\VarFileInfo\\Translation", &length));
    ASSERT_NE(nullptr, translation);
    ASSERT_EQ(4u, length);
    EXPECT_EQ(kSpanishSpain, translation[0]);
    EXPECT_EQ(1252, translation[1]);
    EXPECT_EQ(suitefacts::kFileVersion, info.Text("\\StringFileInfo\\0c0a04e4\\FileVersion"));
    EXPECT_EQ(suitefacts::kProductVersion, info.Text("\\StringFileInfo\\0c0a04e4\\ProductVersion"));
}

TEST(Resources, VersionBlockGivesFileAndProductVersionInSpanish) {
    VersionInfo info;
    ASSERT_TRUE(info.ok());
    ExpectSuiteVersions(info);
    EXPECT_EQ("Lanzador de Ondrel", info.Text("\\StringFileInfo\\0c0a04e4\\FileDescription"));
}

// The text of the first `attribute="..."` after `after` in `xml`.
std::string Attribute(const std::string& xml, const std::string& after,
                      const std::string& attribute) {
    size_t start = xml.find(after);
    start = start == std::string::npos ? start : xml.find(" " + attribute + "=\"", start);
    if (start == std::string::npos) {
        return "<missing>";
    }
    start += attribute.size() + 3;
    return xml.substr(start, xml.find('"', start) - start);
}

TEST(Resources, VersionBlockNamesWhoShipsItAsTheManifestDoes) {
    VersionInfo info;
    ASSERT_TRUE(info.ok());
    const std::string block = "\\StringFileInfo\\0c0a04e4\\";
    const std::string company = info.Text((block + "CompanyName").c_str());
    EXPECT_EQ("Brassel", company);
    EXPECT_EQ("Ondrel v7", info.Text((block + "ProductName").c_str()));
    EXPECT_EQ("Copyright \xA9 Brassel", info.Text((block + "LegalCopyright").c_str()));
    EXPECT_EQ(ONDREL_LAUNCHER_EXE_NAME, info.Text((block + "OriginalFilename").c_str()));

    Resource manifest = Find(RT_MANIFEST, 1);
    ASSERT_NE(nullptr, manifest.data);
    std::string xml(reinterpret_cast<const char*>(manifest.data), manifest.size);
    // The manifest's identity is the company's, its version the file's.
    EXPECT_EQ(company + ".Ondrel.Lanzador", Attribute(xml, "<assemblyIdentity", "name"));
    EXPECT_EQ(info.Text((block + "FileVersion").c_str()),
              Attribute(xml, "<assemblyIdentity", "version"));
    EXPECT_NE(std::string::npos,
              xml.find("<description>" + info.Text((block + "FileDescription").c_str()) +
                       "</description>"));
}

// The process's manifest, which the system reads before the program's first
// instruction at every start, runs the program with its caller's rights and
// asks for no assembly: looking one up would cost every start, the silent
// one too, which shows no window.
TEST(Resources, ProcessManifestRunsAsInvokerAndNamesNoAssembly) {
    Resource manifest = Find(RT_MANIFEST, 1);
    ASSERT_NE(nullptr, manifest.data);
    std::string text(reinterpret_cast<const char*>(manifest.data), manifest.size);
    EXPECT_EQ("asInvoker", Attribute(text, "<requestedExecutionLevel", "level")) << text;
    EXPECT_EQ(std::string::npos, text.find("<dependency")) << text;
    EXPECT_EQ(std::string::npos, text.find("Common-Controls")) << text;
}

// The controls' manifest names the common controls' version 6, signed with
// the system's key, and nothing else: the process's settings stay in the
// process's manifest, where the system reads them from the start.
TEST(Resources, ControlsManifestNamesOnlyCommonControlsSix) {
    Resource manifest = Find(RT_MANIFEST, 3);
    ASSERT_NE(nullptr, manifest.data);
    std::string text(reinterpret_cast<const char*>(manifest.data), manifest.size);
    const size_t dependent = text.find("<dependentAssembly>");
    ASSERT_NE(std::string::npos, dependent) << text;
    EXPECT_EQ(std::string::npos, text.find("<dependentAssembly>", dependent + 1)) << text;
    const std::string identity = text.substr(dependent);
    EXPECT_EQ("win32", Attribute(identity, "<assemblyIdentity", "type"));
    EXPECT_EQ("Microsoft.Windows.Common-Controls",
              Attribute(identity, "<assemblyIdentity", "name"));
    EXPECT_EQ("6.0.0.0", Attribute(identity, "<assemblyIdentity", "version"));
    EXPECT_EQ("6595b64144ccf1df", Attribute(identity, "<assemblyIdentity", "publicKeyToken"));
    EXPECT_EQ("*", Attribute(identity, "<assemblyIdentity", "processorArchitecture"));
    for (const char* processSetting : {"<trustInfo", "<compatibility", "<application"}) {
        EXPECT_EQ(std::string::npos, text.find(processSetting)) << processSetting;
    }
}

// With no assembly in the process's manifest, the framework's own context
// is what maps the library's name: the common controls it loads by name are
// the side-by-side version 6, the ones that draw the elevation shield, and
// no other copy of the library is loaded.
TEST(Resources, CommonControlsLoadedByNameAreTheSideBySideVersionSix) {
    ASSERT_TRUE(LoadCommonControls());
    HMODULE comctl = GetModuleHandleA("comctl32.dll");
    std::vector<std::string> copies =
        testdbg::WithFileName(testdbg::LoadedModules(GetCurrentProcess()), "comctl32.dll");
    ASSERT_EQ(1u, copies.size());
    std::string loaded = copies[0];
    for (char& c : loaded) {
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    EXPECT_NE(std::string::npos, loaded.find("microsoft.windows.common-controls_")) << loaded;
    EXPECT_NE(std::string::npos, loaded.find("_6.0.")) << loaded;

    EXPECT_TRUE(LoadCommonControls());
    EXPECT_EQ(comctl, GetModuleHandleA("comctl32.dll"));
}

// The launcher's manifest as the system reads it for the program file:
// the activation context that the loader makes from it, and its text.
class LauncherManifest {
public:
    explicit LauncherManifest(const std::string& path, WORD resource = 1) {
        std::wstring wide(path.begin(), path.end());
        ACTCTXW request = {};
        request.cbSize = sizeof(request);
        request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        request.lpSource = wide.c_str();
        request.lpResourceName = MAKEINTRESOURCEW(resource);
        context_ = CreateActCtxW(&request);
        HMODULE file = LoadLibraryExA(path.c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        if (file != nullptr) {
            Resource manifest = Find(RT_MANIFEST, resource, file);
            if (manifest.data != nullptr) {
                xml_.assign(reinterpret_cast<const char*>(manifest.data), manifest.size);
            }
            FreeLibrary(file);
        }
    }
    ~LauncherManifest() {
        if (context_ != INVALID_HANDLE_VALUE) {
            ReleaseActCtx(context_);
        }
    }
    LauncherManifest(const LauncherManifest&) = delete;
    LauncherManifest& operator=(const LauncherManifest&) = delete;

    bool ok() const { return context_ != INVALID_HANDLE_VALUE && !xml_.empty(); }
    const std::string& xml() const { return xml_; }

    // A windows setting of the namespace `space`, as the system hands it to
    // the window manager; "<missing>" when the manifest gives none there.
    std::string Setting(const wchar_t* space, const wchar_t* name) const {
        wchar_t value[200] = L"";
        SIZE_T written = 0;
        if (!QueryActCtxSettingsW(0, context_, space, name, value, 200, &written)) {
            return "<missing>";
        }
        std::string text;
        for (const wchar_t* c = value; *c != L'\0'; ++c) {
            text.push_back(static_cast<char>(*c));
        }
        return text;
    }

    // How many supported systems the activation context lists.
    DWORD SupportedSystems() const {
        BYTE info[1024] = {};
        SIZE_T written = 0;
        if (!QueryActCtxW(0, context_, nullptr, CompatibilityInformationInActivationContext, info,
                          sizeof(info), &written) ||
            written < sizeof(DWORD)) {
            return 0;
        }
        DWORD count = 0;
        memcpy(&count, info, sizeof(count));
        return count;
    }

    // How many assemblies the context holds: the manifest's own and each
    // one the system found for it; 0 when it cannot say.
    DWORD Assemblies() const {
        // The answer's paths follow it in the same buffer.
        alignas(ACTIVATION_CONTEXT_DETAILED_INFORMATION) BYTE space[4096] = {};
        SIZE_T written = 0;
        if (!QueryActCtxW(0, context_, nullptr, ActivationContextDetailedInformation, space,
                          sizeof(space), &written)) {
            return 0;
        }
        return reinterpret_cast<const ACTIVATION_CONTEXT_DETAILED_INFORMATION*>(space)
            ->ulAssemblyCount;
    }

    // The identity of the context's assembly `index` (counted from 1, the
    // manifest's own) and the folder it was found in, lower case, as
    // "identity | folder"; "<missing>" when there is none.
    std::string Assembly(DWORD index) const {
        alignas(ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION) BYTE space[4096] = {};
        SIZE_T written = 0;
        if (!QueryActCtxW(0, context_, &index, AssemblyDetailedInformationInActivationContext,
                          space, sizeof(space), &written)) {
            return "<missing>";
        }
        const auto* info =
            reinterpret_cast<const ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION*>(space);
        return Lowered(info->lpAssemblyEncodedAssemblyIdentity) + " | " +
               Lowered(info->lpAssemblyDirectoryName);
    }

private:
    static std::string Lowered(const wchar_t* text) {
        std::string lowered;
        for (const wchar_t* c = text; c != nullptr && *c != L'\0'; ++c) {
            lowered.push_back(static_cast<char>(towlower(*c)));
        }
        return lowered;
    }

    HANDLE context_ = INVALID_HANDLE_VALUE;
    std::string xml_;
};

// The built launcher of this build (ondrel_launcher.exe or
// ondrel_launcher32.exe; the other build's run reads the other one) draws
// its windows itself at each monitor's DPI: per-monitor version 2, with
// per-monitor and the system's DPI for the systems before it, and says it
// was made for Windows 7 to 11, without which Windows 10 and 11 would treat
// it as an old program.
TEST(Resources, LauncherManifestDeclaresPerMonitorDpiAwarenessAndWindows7To11) {
    const std::string launcher = std::string(ONDREL_TEST_BIN_DIR) + "\\" + ONDREL_LAUNCHER_EXE_NAME;
    LauncherManifest manifest(launcher);
    ASSERT_TRUE(manifest.ok()) << launcher << ": " << GetLastError();
    EXPECT_EQ(
        "PerMonitorV2, PerMonitor",
        manifest.Setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"))
        << manifest.xml();
    EXPECT_EQ("true/pm", manifest.Setting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings",
                                          L"dpiAware"))
        << manifest.xml();

    const char* const systems[] = {
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
    };
    const std::string& xml = manifest.xml();
    const size_t compatibility =
        xml.find("<compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">");
    ASSERT_NE(std::string::npos, compatibility) << xml;
    for (const char* system : systems) {
        EXPECT_NE(std::string::npos,
                  xml.find(std::string("<supportedOS Id=\"") + system + "\"/>", compatibility))
            << system;
    }
    EXPECT_EQ(4u, manifest.SupportedSystems()) << "as the system reads the manifest";
    // The program's own assembly and no other: nothing for the system to
    // look up among the side-by-side assemblies before the program starts.
    EXPECT_EQ(1u, manifest.Assemblies()) << manifest.Assembly(2);

    // The test program links the same resource script, so the in-process
    // tests run under the same manifest.
    Resource own = Find(RT_MANIFEST, 1);
    ASSERT_NE(nullptr, own.data);
    EXPECT_EQ(xml, std::string(reinterpret_cast<const char*>(own.data), own.size));
}

// The built launcher's own context of the common controls, as the system
// makes it from the file: the manifest's assembly and the common controls'
// version 6, found among the system's side-by-side assemblies.
TEST(Resources, LauncherControlsContextFindsTheSideBySideVersionSix) {
    const std::string launcher = std::string(ONDREL_TEST_BIN_DIR) + "\\" + ONDREL_LAUNCHER_EXE_NAME;
    LauncherManifest controls(launcher, 3);
    ASSERT_TRUE(controls.ok()) << launcher << ": " << GetLastError();
    ASSERT_EQ(2u, controls.Assemblies()) << controls.xml();
    const std::string found = controls.Assembly(2);
    EXPECT_NE(std::string::npos, found.find("microsoft.windows.common-controls")) << found;
    EXPECT_NE(std::string::npos, found.find("version=\"6.0.")) << found;
    EXPECT_NE(std::string::npos, found.find("publickeytoken=\"6595b64144ccf1df\"")) << found;
    // Found among the side-by-side assemblies: their folder, by that name.
    const size_t folder = found.find(" | ");
    ASSERT_NE(std::string::npos, folder) << found;
    EXPECT_NE(std::string::npos,
              found.find("microsoft.windows.common-controls_6595b64144ccf1df_6.0.", folder))
        << found;

    // The test program links the same resource script.
    Resource own = Find(RT_MANIFEST, 3);
    ASSERT_NE(nullptr, own.data);
    EXPECT_EQ(controls.xml(), std::string(reinterpret_cast<const char*>(own.data), own.size));
}

// The deployment tool's file as the system reads another program's: the
// same versions as the launcher's, its own names, and a manifest that asks
// for no more rights than its caller has, so that a standard user is told
// to ask an administrator instead of being prompted.
TEST(Resources, DeploymentToolGivesTheSuiteVersionsAndRunsAsInvoker) {
    const std::string tool = std::string(ONDREL_TEST_BIN_DIR) + "\\" + ONDREL_DEPLOY_EXE_NAME;
    VersionInfo info(tool);
    ASSERT_TRUE(info.ok()) << tool;
    ExpectSuiteVersions(info);
    const std::string block = "\\StringFileInfo\\0c0a04e4\\";
    EXPECT_EQ("Brassel", info.Text((block + "CompanyName").c_str()));
    EXPECT_EQ("Ondrel v7", info.Text((block + "ProductName").c_str()));
    EXPECT_EQ(ONDREL_DEPLOY_EXE_NAME, info.Text((block + "OriginalFilename").c_str()));

    HMODULE file = LoadLibraryExA(tool.c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(nullptr, file) << GetLastError();
    Resource manifest = Find(RT_MANIFEST, 1, file);
    std::string xml = manifest.data != nullptr
                          ? std::string(reinterpret_cast<const char*>(manifest.data), manifest.size)
                          : std::string();
    FreeLibrary(file);
    ASSERT_FALSE(xml.empty());
    EXPECT_EQ(suitefacts::kFileVersion, Attribute(xml, "<assemblyIdentity", "version")) << xml;
    EXPECT_EQ("asInvoker", Attribute(xml, "<requestedExecutionLevel", "level")) << xml;
}

}  // namespace
