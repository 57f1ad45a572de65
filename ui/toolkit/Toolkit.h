// The toolkit's process-wide state: the handle registry, the live windows,
// the resources, and the windows waiting to be freed. The registry may be
// read from any thread; everything else belongs to the UI thread.
#pragma once

#include "ui/toolkit/WindowObject.h"
#include "ui/toolkit/Resources.h"

#include <memory>
#include <vector>

namespace xcgui {

inline constexpr wchar_t kElementClass[] = L"XCGUI.Element";
inline constexpr const wchar_t* kWindowClass = kXcWindowClassName;

class CToolkit {
public:
    static CToolkit& Get() noexcept;

    bool Init() noexcept;
    void Exit() noexcept;
    bool IsInitialised() const noexcept { return m_nInitCount > 0; }
    HINSTANCE Instance() const noexcept;

    CResources& Resources() noexcept { return *m_resources; }
    // Keeps the previous tables alive: live windows may still use its fonts.
    void ReplaceResources(std::unique_ptr<CResources> resources);

    // Handle registry. Lookup returns null for unknown or dead handles.
    void Register(CObject& object);
    void Unregister(CObject& object) noexcept;
    CObject* Lookup(HXCGUI handle) const noexcept;
    HWND NativeWindowOf(HXCGUI handle) const noexcept;  // windows only; any thread

    void AdoptWindow(std::unique_ptr<CWindowObject> window);
    // Called when a top-level window's native window is gone: its objects die
    // now and are freed at the next safe point (FreeDeadWindows).
    void OnWindowDestroyed(CWindowObject& window) noexcept;
    size_t LiveWindowCount() const noexcept { return m_liveWindows.size(); }
    // Releases the records and frees the objects of destroyed windows. Only
    // called where no handler of theirs can be running (the message loop).
    void FreeDeadWindows() noexcept;

    void RunLoop() noexcept;

private:
    CToolkit();
    int m_nInitCount = 0;
    ULONG_PTR m_gdiplusToken = 0;
    bool m_bComStarted = false;  // this Init started COM on the thread and ends it in Exit
    std::unique_ptr<CResources> m_resources;
    std::vector<std::unique_ptr<CResources>> m_retiredResources;
    std::vector<std::unique_ptr<CWindowObject>> m_liveWindows;
    std::vector<std::unique_ptr<CWindowObject>> m_deadWindows;
};

// Layout reading (LayoutBuilder.cpp): builds and creates the window, or
// returns null after reporting the error.
CWindowObject* BuildWindowFromLayout(const std::wstring& file, HWND owner);

}  // namespace xcgui
