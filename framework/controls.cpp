#include "framework/controls.h"

#include <vector>

void CListBox::GetText(int index, CString& text) const {
    text.Empty();
    LRESULT length = SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index));
    if (length == LB_ERR || length < 0 || static_cast<size_t>(length) > CString::kMaxLength) {
        return;
    }
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    if (SendMessage(LB_GETTEXT, static_cast<WPARAM>(index),
                    reinterpret_cast<LPARAM>(buffer.data())) != LB_ERR) {
        text = buffer.data();
    }
}
