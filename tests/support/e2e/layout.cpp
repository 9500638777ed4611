#include "tests/support/e2e/layout.h"

#include <cstdlib>
#include <sstream>

#include "common/scoped.h"
#include "tests/support/e2e/probe.h"
#include "tests/support/files.h"
#include "tests/support/registry.h"

namespace e2e {

namespace {

const char* const kDesktopKey = "Control Panel\\Desktop";
const char* const kLogPixels = "LogPixels";

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

// Reads numbers off the fields from `next` on.
class Numbers {
public:
    Numbers(const std::vector<std::string>& fields, size_t next) : fields_(fields), next_(next) {}
    long Next() {
        return next_ < fields_.size() ? strtol(fields_[next_++].c_str(), nullptr, 0) : 0;
    }
    RECT Rect() {
        RECT r;
        r.left = Next();
        r.top = Next();
        r.right = Next();
        r.bottom = Next();
        return r;
    }
    SIZE Size() {
        SIZE s;
        s.cx = Next();
        s.cy = Next();
        return s;
    }
    std::string Rest() const { return next_ < fields_.size() ? fields_[next_] : std::string(); }

private:
    const std::vector<std::string>& fields_;
    size_t next_;
};

ControlLayout ReadControl(const std::vector<std::string>& fields) {
    ControlLayout c;
    c.id = static_cast<int>(strtol(fields[1].c_str(), nullptr, 10));
    c.kind = fields[2];
    c.style = static_cast<DWORD>(strtoul(fields[3].c_str(), nullptr, 16));
    c.visible = fields[4] == "1";
    Numbers n(fields, 5);
    c.rect = n.Rect();
    c.client = n.Size();
    c.textSize = n.Size();
    c.lineHeight = static_cast<int>(n.Next());
    c.iconSize = n.Size();
    c.text = n.Rest();
    return c;
}

ItemLayout ReadItem(const std::vector<std::string>& fields) {
    ItemLayout item;
    item.listId = static_cast<int>(strtol(fields[1].c_str(), nullptr, 10));
    Numbers n(fields, 3);
    item.textSize = n.Size();
    item.itemHeight = static_cast<int>(n.Next());
    item.text = n.Rest();
    return item;
}

bool Same(const std::string& a, const std::string& b) {
    return _stricmp(a.c_str(), b.c_str()) == 0;
}

// Pixels at 96 DPI, at `dpi`.
LONG Scaled(int pixels, UINT dpi) {
    return MulDiv(pixels, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

// The room a control leaves its text: a check box or a radio button its
// width less the box and the gap after it (16 pixels at 96 DPI), a push
// button its width and height less its edges and focus frame (3 and 1
// pixels each side at 96 DPI), any other control its client area.
SIZE TextRoom(const ControlLayout& c, UINT dpi) {
    SIZE room = c.client;
    if (!Same(c.kind, "Button")) {
        return room;
    }
    switch (c.style & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            room.cx -= Scaled(16, dpi);
            break;
        case BS_PUSHBUTTON:
        case BS_DEFPUSHBUTTON:
            room.cx -= 2 * Scaled(3, dpi);
            room.cy -= 2 * Scaled(1, dpi);
            break;
        default:
            break;
    }
    return room;
}

bool Within(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

std::string Show(const RECT& r) {
    std::ostringstream out;
    out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
    return out.str();
}

std::string Show(const SIZE& s) {
    return std::to_string(s.cx) + "x" + std::to_string(s.cy);
}

std::string Name(const ControlLayout& c) {
    return c.kind + " " + std::to_string(c.id) + " \"" + c.text + "\"";
}

// The faults of one visible control, one line each.
void ControlFaults(const WindowLayout& layout, const ControlLayout& c, std::ostringstream& out) {
    if (!Within(c.rect, layout.client)) {
        out << Name(c) << " at " << Show(c.rect) << " leaves the client area "
            << Show(layout.client) << "\n";
    }
    SIZE room = TextRoom(c, layout.dpi);
    if (!c.text.empty() && (c.textSize.cx > room.cx || c.textSize.cy > room.cy)) {
        out << Name(c) << ": its text takes " << Show(c.textSize) << ", the control leaves it "
            << Show(room) << "\n";
    }
    if (c.iconSize.cx > c.client.cx || c.iconSize.cy > c.client.cy) {
        out << Name(c) << ": its icon of " << Show(c.iconSize) << " does not fit " << Show(c.client)
            << "\n";
    }
}

void ItemFaults(const WindowLayout& layout, const ItemLayout& item, std::ostringstream& out) {
    const ControlLayout* list = nullptr;
    for (const ControlLayout& c : layout.controls) {
        if (c.id == item.listId && Same(c.kind, "ListBox")) {
            list = &c;
        }
    }
    if (list == nullptr || !list->visible) {
        return;
    }
    // The list leaves its item texts a margin of 2 pixels at 96 DPI.
    LONG room = list->client.cx - Scaled(2, layout.dpi);
    if (item.textSize.cx > room || item.textSize.cy > item.itemHeight) {
        out << "item \"" << item.text << "\" of list " << item.listId << " takes "
            << Show(item.textSize) << ", the list leaves it " << room << "x" << item.itemHeight
            << "\n";
    }
}

}  // namespace

const ControlLayout* WindowLayout::Find(const std::string& kind) const {
    for (const ControlLayout& c : controls) {
        if (c.visible && Same(c.kind, kind)) {
            return &c;
        }
    }
    return nullptr;
}

WindowLayout ProbeLayout(HWND window) {
    WindowLayout layout;
    for (const std::string& line : testfs::SplitLines(ProbeLayoutLines(window))) {
        std::vector<std::string> fields = Fields(line);
        if (fields[0] == "window" && fields.size() >= 15) {
            Numbers n(fields, 1);
            layout.dpi = static_cast<UINT>(n.Next());
            layout.window = n.Rect();
            layout.client = n.Rect();
            layout.workArea = n.Rect();
            layout.fontHeight = n.Next();
            layout.ok = true;
        } else if (fields[0] == "icons" && fields.size() >= 5) {
            Numbers n(fields, 1);
            layout.bigIcon = n.Size();
            layout.smallIcon = n.Size();
        } else if (fields[0] == "control" && fields.size() >= 17) {
            layout.controls.push_back(ReadControl(fields));
        } else if (fields[0] == "item" && fields.size() >= 7) {
            layout.items.push_back(ReadItem(fields));
        }
    }
    return layout;
}

::testing::AssertionResult WholeAndEveryTextFits(const WindowLayout& layout) {
    if (!layout.ok) {
        return ::testing::AssertionFailure() << "the window's process gave no layout";
    }
    std::ostringstream faults;
    if (!Within(layout.window, layout.workArea)) {
        faults << "the window at " << Show(layout.window) << " leaves the work area "
               << Show(layout.workArea) << "\n";
    }
    for (const ControlLayout& c : layout.controls) {
        if (c.visible) {
            ControlFaults(layout, c, faults);
        }
    }
    for (const ItemLayout& item : layout.items) {
        ItemFaults(layout, item, faults);
    }
    if (faults.str().empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "at " << layout.dpi << " DPI:\n"
                                         << faults.str() << Describe(layout);
}

std::string Describe(const WindowLayout& layout) {
    std::ostringstream out;
    out << "window " << Show(layout.window) << " client " << Show(layout.client) << " on "
        << Show(layout.workArea) << " at " << layout.dpi << " DPI, font height "
        << layout.fontHeight << ", icons " << Show(layout.bigIcon) << " and "
        << Show(layout.smallIcon) << "\n";
    for (const ControlLayout& c : layout.controls) {
        if (c.visible) {
            out << "  " << Name(c) << " " << Show(c.rect) << " text " << Show(c.textSize)
                << " room " << Show(TextRoom(c, layout.dpi)) << "\n";
        }
    }
    for (const ItemLayout& item : layout.items) {
        out << "  item \"" << item.text << "\" text " << Show(item.textSize) << "\n";
    }
    return out.str();
}

ScreenDpi::ScreenDpi(UINT dpi) {
    testreg::Value previous = testreg::Get(HKEY_CURRENT_USER, kDesktopKey, kLogPixels);
    hadValue_ = previous.exists && previous.type == REG_DWORD;
    previous_ = hadValue_ ? previous.Dword() : 0;
    ok_ = testreg::SetDword(HKEY_CURRENT_USER, kDesktopKey, kLogPixels, dpi);
}

ScreenDpi::~ScreenDpi() {
    if (hadValue_) {
        (void)testreg::SetDword(HKEY_CURRENT_USER, kDesktopKey, kLogPixels, previous_);
        return;
    }
    unique_hkey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_SET_VALUE, key.put()) ==
        ERROR_SUCCESS) {
        RegDeleteValueA(key.get(), kLogPixels);
    }
}

}  // namespace e2e
