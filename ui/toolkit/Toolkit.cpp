// Process-wide toolkit state (see Toolkit.h).
#include "ui/toolkit/Toolkit.h"

#include "ui/toolkit/Diagnostics.h"

#include <objidl.h>  // GDI+ needs it and WIN32_LEAN_AND_MEAN leaves it out
#include <gdiplus.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>

namespace xcgui {
namespace {

// Read by worker threads (XWnd_GetHWND), written by the UI thread.
std::shared_mutex g_registryLock;
// Holds the one process-wide toolkit: counted start-up and shutdown of GDI+, the two window
// classes, the resource set and COM, plus the live windows and the set of registered element
// addresses. A handle given out is an element's address, and Lookup and NativeWindowOf accept it
// only while it is in this registry, which the shared mutex guards. Windows are adopted with all
// their elements registered; when one is destroyed its elements are unregistered and the object
// moves to a dead list that FreeDeadWindows empties outside the handler. The message loop runs
// until no live window remains.
std::unordered_set<const void*> g_registry;

// Finds the module holding this code from a function's address, without adding a reference, so the
// classes belong to this module even when it is not the executable.
HINSTANCE ThisModule() noexcept {
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

}  // namespace

CToolkit::CToolkit() = default;

CToolkit& CToolkit::Get() noexcept {
    static CToolkit s_toolkit;
    return s_toolkit;
}

HINSTANCE CToolkit::Instance() const noexcept { return ThisModule(); }

// Nested calls only count; the first does the work and shuts GDI+ down again if a class cannot be
// registered. A class left registered earlier counts as success.
bool CToolkit::Init() noexcept {
    if (m_nInitCount > 0) {
        ++m_nInitCount;
        return true;
    }
    try {
        Gdiplus::GdiplusStartupInput input;
        const Gdiplus::Status status = Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr);
        if (status != Gdiplus::Ok) {
            ReportError(L"GdiplusStartup failed: " + std::to_wstring(static_cast<int>(status)));
            return false;
        }
        WNDCLASSEXW element = {};
        element.cbSize = sizeof(element);
        element.lpfnWndProc = &CObject::Proc;
        element.hInstance = Instance();
        element.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        element.lpszClassName = kElementClass;
        WNDCLASSEXW window = element;
        window.lpszClassName = kWindowClass;
        // Icon resource 1 of the executable, not of this module.
        window.hIcon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
        if (!::RegisterClassExW(&element) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            ReportError(ApiFailure(L"RegisterClassExW", ::GetLastError()));
            Gdiplus::GdiplusShutdown(m_gdiplusToken);
            return false;
        }
        if (!::RegisterClassExW(&window) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            ReportError(ApiFailure(L"RegisterClassExW", ::GetLastError()));
            Gdiplus::GdiplusShutdown(m_gdiplusToken);
            return false;
        }
        m_resources = std::make_unique<CResources>();
        // Screen readers get the elements' IAccessible through COM: the
        // thread needs an apartment (the programs usually made one already).
        const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // Only a successful call, S_FALSE for an apartment that already exists included, is
        // balanced by CoUninitialize in Exit.
        m_bComStarted = SUCCEEDED(com);
        m_nInitCount = 1;
        return true;
    } catch (...) {
        return false;
    }
}

// Only the call that brings the count to zero tears down: windows first, then resources, classes,
// GDI+ and COM.
void CToolkit::Exit() noexcept {
    if (m_nInitCount == 0) return;
    if (--m_nInitCount > 0) return;
    // Destroying a window lands it among the dead ones; copy the list first.
    std::vector<HWND> open;
    for (const auto& window : m_liveWindows) open.push_back(window->Hwnd());
    for (HWND hwnd : open) {
        if (::IsWindow(hwnd)) ::DestroyWindow(hwnd);
    }
    FreeDeadWindows();
    // Any window whose native window vanished without notice.
    for (auto& window : m_liveWindows) {
        window->ForEach([](CObject& object) { CToolkit::Get().Unregister(object); });
        window->MarkDead();
        window->ReleaseEvents();
    }
    m_liveWindows.clear();
    m_resources.reset();
    // Retired resource sets are freed only here, not when they were replaced.
    m_retiredResources.clear();
    ::UnregisterClassW(kElementClass, Instance());
    ::UnregisterClassW(kWindowClass, Instance());
    Gdiplus::GdiplusShutdown(m_gdiplusToken);
    m_gdiplusToken = 0;
    if (m_bComStarted) ::CoUninitialize();
    m_bComStarted = false;
    // Drain a pending WM_QUIT so that a later XRunXCGUI is not ended by it.
    MSG message;
    ::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

// The old set is retired rather than destroyed, and freed in Exit.
void CToolkit::ReplaceResources(std::unique_ptr<CResources> resources) {
    if (m_resources) m_retiredResources.push_back(std::move(m_resources));
    m_resources = std::move(resources);
}

void CToolkit::Register(CObject& object) {
    std::unique_lock<std::shared_mutex> lock(g_registryLock);
    g_registry.insert(&object);
}

void CToolkit::Unregister(CObject& object) noexcept {
    std::unique_lock<std::shared_mutex> lock(g_registryLock);
    g_registry.erase(&object);
}

// Gives null for null, unregistered or dead objects; the address is cast only after the registry
// has confirmed it.
CObject* CToolkit::Lookup(HXCGUI handle) const noexcept {
    if (handle == nullptr) return nullptr;
    std::shared_lock<std::shared_mutex> lock(g_registryLock);
    if (g_registry.count(handle) == 0) return nullptr;
    CObject* object = reinterpret_cast<CObject*>(handle);
    return object->IsDead() ? nullptr : object;
}

HWND CToolkit::NativeWindowOf(HXCGUI handle) const noexcept {
    if (handle == nullptr) return nullptr;
    std::shared_lock<std::shared_mutex> lock(g_registryLock);
    if (g_registry.count(handle) == 0) return nullptr;
    // The kind never changes and the native handle is written before the
    // object is registered and cleared after it is unregistered.
    const CObject* object = reinterpret_cast<const CObject*>(handle);
    return object->Kind() == ObjectKind::Window ? object->Hwnd() : nullptr;
}

void CToolkit::AdoptWindow(std::unique_ptr<CWindowObject> window) {
    window->ForEach([this](CObject& object) { Register(object); });
    m_liveWindows.push_back(std::move(window));
}

// Elements are unregistered at once so their handles stop resolving, while the object moves to the
// dead list instead of being freed during its own handler. Posts quit when the last live window
// goes.
void CToolkit::OnWindowDestroyed(CWindowObject& window) noexcept {
    const auto found = std::find_if(m_liveWindows.begin(), m_liveWindows.end(),
                                    [&](const auto& live) { return live.get() == &window; });
    if (found == m_liveWindows.end()) return;
    window.ForEach([this](CObject& object) { Unregister(object); });
    window.MarkDead();
    try {
        m_deadWindows.push_back(std::move(*found));
    } catch (...) {
        // Cannot defer: the object leaks rather than being freed under a handler.
        found->release();
    }
    m_liveWindows.erase(found);
    if (m_liveWindows.empty()) ::PostQuitMessage(0);
}

// Takes windows from the back one at a time; each one's ReleaseEvents runs before the object is
// destroyed at the end of the pass.
void CToolkit::FreeDeadWindows() noexcept {
    while (!m_deadWindows.empty()) {
        std::unique_ptr<CWindowObject> window = std::move(m_deadWindows.back());
        m_deadWindows.pop_back();
        window->ReleaseEvents();
    }
}

// Dead windows are freed after each dispatched message, once their handlers have returned, and
// once more at the end; the loop ends on WM_QUIT, a GetMessageW error, or when no window is live.
void CToolkit::RunLoop() noexcept {
    MSG message;
    while (!m_liveWindows.empty() && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
        FreeDeadWindows();
    }
    FreeDeadWindows();
}

}  // namespace xcgui
