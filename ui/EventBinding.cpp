// The non-template half of the event binding: the record's Release and the
// dispatch error box.
#include "ui/EventBinding.h"

#include <cstdio>

void xc_event::Release() noexcept {
    delete binding;
    binding = nullptr;
    delete extra;
    extra = nullptr;
    // The record is never derived from (its layout is fixed), so deleting it
    // as an xc_event is exact. It cannot be marked final: the toolkit must
    // call Release through the vtable, into the program that allocated it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdelete-non-virtual-dtor"
    delete this;
#pragma GCC diagnostic pop
}

namespace event_binding {

void ReportWrongMode(int arity) noexcept {
    char text[32];
    std::snprintf(text, sizeof(text), "HandleEvent_cpp_Call a%d", arity);
    ::MessageBoxA(nullptr, text, "error", MB_OK);
}

void CopyHandlerName(char (&field)[260], const char* name) noexcept {
    field[0] = '\0';
    if (name == nullptr) return;
    const size_t length = ::strnlen(name, sizeof(field) - 1);
    std::memcpy(field, name, length);
    field[length] = '\0';
}

}  // namespace event_binding
