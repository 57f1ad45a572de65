// Binds toolkit events and window messages to member functions of the
// programs' window classes: a typed binding (bind_event_cpp_) wrapped in a
// registration record (xc_event) that the toolkit stores and calls.
#pragma once

#include "ui/XCGUI.h"

#include <cstring>
#include <new>
#include <tuple>
#include <type_traits>

namespace event_binding {

// Shows the modal "error" box of a dispatch with a mode the handler's arity
// does not accept; text is "HandleEvent_cpp_Call a<arity>".
void ReportWrongMode(int arity) noexcept;

// Copies name into the record's 260-byte field, cut to fit; null gives "".
void CopyHandlerName(char (&field)[260], const char* name) noexcept;

template <typename F>
struct MemberTraits;

template <typename R, typename W, typename... A>
struct MemberTraits<R (W::*)(A...)> {
    using Window = W;
    using Result = R;
    using Args = std::tuple<A...>;
    static constexpr int kArity = static_cast<int>(sizeof...(A));
};

// A 32-bit event word as the handler's parameter type.
template <typename T>
T FromWord(intptr_t word) noexcept {
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<T>(word);
    } else {
        return static_cast<T>(word);
    }
}

template <typename T>
T FromHandle(HXCGUI handle) noexcept {
    return FromWord<T>(reinterpret_cast<intptr_t>(handle));
}

}  // namespace event_binding

// R: handler result (int); W: window class; F: pointer to the member handler.
template <typename R, typename W, typename F>
class bind_event_cpp_ final : public bind_event_cpp {
    using Traits = event_binding::MemberTraits<F>;
    static constexpr int kArity = Traits::kArity;
    static_assert(kArity >= 1 && kArity <= 3, "handlers take 1 to 3 parameters");
    static_assert(std::is_same_v<std::tuple_element_t<kArity - 1, typename Traits::Args>, int*>,
                  "the last handler parameter is the handled flag (int*)");
    static_assert(std::is_same_v<typename Traits::Result, R>, "R must be the handler's result type");

public:
    bind_event_cpp_(W* windowObject, F memberFunction) noexcept
        : target(windowObject), method(memberFunction) {}

    int IsSame(bind_event_cpp* other) override {
        if (other == nullptr || other->GetTarget() != static_cast<void*>(target)) return 0;
        int size = 0;
        const void* otherMethod = other->GetMethod(&size);
        return size == static_cast<int>(sizeof(F)) && otherMethod != nullptr &&
               std::memcmp(otherMethod, &method, sizeof(F)) == 0;
    }

    void* GetTarget() override { return target; }

    void* GetMethod(int* size) override {
        if (size != nullptr) *size = static_cast<int>(sizeof(F));
        return &method;
    }

    int HandleEleEvent(int mode, HELE element, HELE eventElement, int,
                       intptr_t p1, intptr_t p2, int* handled) override {
        return Call(mode, element, eventElement, p1, p2, handled);
    }

    int HandleWndEvent(int mode, HWINDOW window, int,
                       intptr_t p1, intptr_t p2, int* handled) override {
        return Call(mode, window, window, p1, p2, handled);
    }

    W* target;  // not owned
    F method;

private:
    template <int I>
    using Arg = std::tuple_element_t<I, typename Traits::Args>;

    // first: the registered element (or window); second: the event element
    // (or the window again). The table of modes per arity is fixed.
    int Call(int mode, HXCGUI first, HXCGUI second, intptr_t p1, intptr_t p2, int* handled) {
        using event_binding::FromHandle;
        using event_binding::FromWord;
        if constexpr (kArity == 1) {
            if (mode == 0) return (target->*method)(handled);
        } else if constexpr (kArity == 2) {
            if (mode == 0) return (target->*method)(FromWord<Arg<0>>(p1), handled);
            if (mode == 1) return (target->*method)(FromHandle<Arg<0>>(second), handled);
        } else {
            if (mode == 0) return (target->*method)(FromWord<Arg<0>>(p1), FromWord<Arg<1>>(p2), handled);
            if (mode == 1) return (target->*method)(FromHandle<Arg<0>>(second), FromWord<Arg<1>>(p1), handled);
            if (mode == 2) return (target->*method)(FromHandle<Arg<0>>(first), FromHandle<Arg<1>>(second), handled);
        }
        event_binding::ReportWrongMode(kArity);
        return 0;
    }
};

// Registers method on target for an element event (handle is a HELE) or a
// window message (any other handle). Returns 1 when the toolkit took the
// record; 0 when it refused it, in which case nothing is left allocated.
template <typename W, typename F>
int RegisterEventCpp(HXCGUI handle, int eventId, W* target, F method, const char* name, int mode) noexcept {
    using Binding = bind_event_cpp_<typename event_binding::MemberTraits<F>::Result, W, F>;
    Binding* binding = new (std::nothrow) Binding(target, method);
    if (binding == nullptr) return 0;
    xc_event* record = new (std::nothrow) xc_event(mode);
    if (record == nullptr) {
        delete binding;
        return 0;
    }
    event_binding::CopyHandlerName(record->name, name);
    record->binding = binding;
    const BOOL accepted = XC_IsHELE(handle) ? _XEle_RegEvent(handle, eventId, record)
                                            : _XWnd_RegEvent(handle, static_cast<UINT>(eventId), record);
    if (!accepted) {
        record->Release();
        return 0;
    }
    return 1;
}

template <typename W, typename F>
int RegisterEventCpp(HXCGUI handle, XcEvent event, W* target, F method, const char* name, int mode) noexcept {
    return RegisterEventCpp(handle, static_cast<int>(event), target, method, name, mode);
}

// The window-message variant: registers on `window`, the program's main window.
template <typename W, typename F>
int RegisterEventCppWnd(HWINDOW window, UINT message, W* target, F method, const char* name, int mode) noexcept {
    return RegisterEventCpp(window, static_cast<int>(message), target, method, name, mode);
}

// Registration sites write the handler once; its text becomes the record's
// name, e.g. "&CInstall::OnBtnClick".
#define XCGUI_REG_ELE_EVENT(element, event, handler, mode) \
    RegisterEventCpp((element), (event), this, handler, #handler, (mode))
#define XCGUI_REG_WND_MESSAGE(window, message, handler) \
    RegisterEventCppWnd((window), (message), this, handler, #handler, 0)
