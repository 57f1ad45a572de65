// Move-only owners for Win32 handles, keys, find handles, GDI objects and
// memory the system hands out. Each kind is a traits struct that knows the
// invalid value and the close call; closing keeps GetLastError intact so that
// a failure code survives the clean-up. The DC owners and the selection
// restorer below need a second value to undo, so they are classes of their own.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <objbase.h>
#include <tlhelp32.h>

#include <utility>

template <typename Traits>
class CUniqueResource {
public:
    using Value = typename Traits::Value;

    CUniqueResource() noexcept = default;
    explicit CUniqueResource(Value value) noexcept : m_value(value) {}
    ~CUniqueResource() { reset(); }

    CUniqueResource(const CUniqueResource&) = delete;
    CUniqueResource& operator=(const CUniqueResource&) = delete;
    CUniqueResource(CUniqueResource&& other) noexcept : m_value(other.release()) {}
    CUniqueResource& operator=(CUniqueResource&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    Value get() const noexcept { return m_value; }
    bool valid() const noexcept { return m_value != Traits::Invalid(); }
    explicit operator bool() const noexcept { return valid(); }

    // Closes the held value (if any) and takes ownership of the new one.
    void reset(Value value = Traits::Invalid()) noexcept {
        if (valid()) {
            const DWORD savedError = ::GetLastError();
            Traits::Close(m_value);
            ::SetLastError(savedError);
        }
        m_value = value;
    }

    // Gives up ownership without closing.
    Value release() noexcept { return std::exchange(m_value, Traits::Invalid()); }

    // Closes the held value and returns the address for an API to fill in.
    Value* put() noexcept {
        reset();
        return &m_value;
    }

private:
    Value m_value = Traits::Invalid();
};

struct HandleTraits {  // process, thread, event, pipe: invalid is null
    using Value = HANDLE;
    static Value Invalid() noexcept { return nullptr; }
    static void Close(Value v) noexcept { ::CloseHandle(v); }
};

struct FileHandleTraits {  // CreateFile, Toolhelp snapshots: invalid is INVALID_HANDLE_VALUE
    using Value = HANDLE;
    static Value Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Value v) noexcept { ::CloseHandle(v); }
};

struct FindHandleTraits {
    using Value = HANDLE;
    static Value Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Value v) noexcept { ::FindClose(v); }
};

struct RegKeyTraits {
    using Value = HKEY;
    static Value Invalid() noexcept { return nullptr; }
    static void Close(Value v) noexcept { ::RegCloseKey(v); }
};

struct ModuleTraits {  // LoadLibrary
    using Value = HMODULE;
    static Value Invalid() noexcept { return nullptr; }
    static void Close(Value v) noexcept { ::FreeLibrary(v); }
};

struct SocketTraits {  // Winsock's socket()
    using Value = SOCKET;
    static Value Invalid() noexcept { return INVALID_SOCKET; }
    static void Close(Value v) noexcept { ::closesocket(v); }
};

struct MappedViewTraits {  // MapViewOfFile
    using Value = void*;
    static Value Invalid() noexcept { return nullptr; }
    static void Close(Value v) noexcept { ::UnmapViewOfFile(v); }
};

struct LocalMemoryTraits {  // what the system hands out to be freed with LocalFree
    using Value = void*;
    static Value Invalid() noexcept { return nullptr; }
    static void Close(Value v) noexcept { ::LocalFree(v); }
};

// What CoTaskMemAlloc hands out (shell paths, item lists, COM strings). Typed,
// so that put() gives the T** the API fills in.
template <typename T>
struct CoTaskMemTraits {
    using Value = T*;
    static Value Invalid() noexcept { return nullptr; }
    static void Close(Value v) noexcept { ::CoTaskMemFree(v); }
};

// Fonts, brushes, pens and bitmaps: DeleteObject. Typed per GDI handle so that
// a brush owner cannot be handed a font by mistake.
template <typename T>
struct GdiObjectTraits {
    using Value = T;
    static Value Invalid() noexcept { return nullptr; }
    static void Close(Value v) noexcept { ::DeleteObject(v); }
};

struct MemoryDcTraits {  // CreateCompatibleDC: DeleteDC, never ReleaseDC
    using Value = HDC;
    static Value Invalid() noexcept { return nullptr; }
    static void Close(Value v) noexcept { ::DeleteDC(v); }
};

using CUniqueHandle = CUniqueResource<HandleTraits>;
using CUniqueFileHandle = CUniqueResource<FileHandleTraits>;
using CUniqueFindHandle = CUniqueResource<FindHandleTraits>;
using CUniqueRegKey = CUniqueResource<RegKeyTraits>;
using CUniqueModule = CUniqueResource<ModuleTraits>;
using CUniqueMappedView = CUniqueResource<MappedViewTraits>;
using CUniqueSocket = CUniqueResource<SocketTraits>;
using CUniqueLocalMemory = CUniqueResource<LocalMemoryTraits>;
template <typename T = void>
using CUniqueCoTaskMem = CUniqueResource<CoTaskMemTraits<T>>;
using CUniqueFont = CUniqueResource<GdiObjectTraits<HFONT>>;
using CUniqueBrush = CUniqueResource<GdiObjectTraits<HBRUSH>>;
using CUniqueBitmap = CUniqueResource<GdiObjectTraits<HBITMAP>>;
using CUniqueMemoryDc = CUniqueResource<MemoryDcTraits>;

// A window's DC from GetDC, given back with ReleaseDC to the same window (the
// screen's when the window is null). Move-only.
class CWindowDc {
public:
    CWindowDc() noexcept = default;
    explicit CWindowDc(HWND window) noexcept : m_hWnd(window), m_hDc(::GetDC(window)) {}
    ~CWindowDc() { reset(); }
    CWindowDc(const CWindowDc&) = delete;
    CWindowDc& operator=(const CWindowDc&) = delete;
    CWindowDc(CWindowDc&& other) noexcept
        : m_hWnd(std::exchange(other.m_hWnd, nullptr)), m_hDc(std::exchange(other.m_hDc, nullptr)) {}
    CWindowDc& operator=(CWindowDc&& other) noexcept {
        if (this != &other) {
            reset();
            m_hWnd = std::exchange(other.m_hWnd, nullptr);
            m_hDc = std::exchange(other.m_hDc, nullptr);
        }
        return *this;
    }

    HDC get() const noexcept { return m_hDc; }
    explicit operator bool() const noexcept { return m_hDc != nullptr; }

    void reset() noexcept {
        if (m_hDc != nullptr) {
            const DWORD savedError = ::GetLastError();
            ::ReleaseDC(m_hWnd, m_hDc);
            ::SetLastError(savedError);
        }
        m_hWnd = nullptr;
        m_hDc = nullptr;
    }

private:
    HWND m_hWnd = nullptr;
    HDC m_hDc = nullptr;
};

// Selects a GDI object into a DC and selects the previous one back at the end
// of the scope, so that the object can be deleted and the DC released while
// neither still holds the other. A failed selection restores nothing.
class CSelectedObject {
public:
    CSelectedObject(HDC dc, HGDIOBJ object) noexcept
        : m_hDc(dc), m_hPrevious(dc != nullptr && object != nullptr ? ::SelectObject(dc, object) : nullptr) {}
    ~CSelectedObject() {
        if (m_hPrevious != nullptr && m_hPrevious != HGDI_ERROR) ::SelectObject(m_hDc, m_hPrevious);
    }
    CSelectedObject(const CSelectedObject&) = delete;
    CSelectedObject& operator=(const CSelectedObject&) = delete;
    CSelectedObject(CSelectedObject&& other) noexcept
        : m_hDc(other.m_hDc), m_hPrevious(std::exchange(other.m_hPrevious, nullptr)) {}
    CSelectedObject& operator=(CSelectedObject&&) = delete;

    bool selected() const noexcept { return m_hPrevious != nullptr && m_hPrevious != HGDI_ERROR; }

private:
    HDC m_hDc;
    HGDIOBJ m_hPrevious;
};

// CoInitializeEx for the lifetime of the scope; CoUninitialize only when the
// initialisation succeeded (S_FALSE included, as COM requires).
class CComScope {
public:
    explicit CComScope(DWORD apartment = COINIT_APARTMENTTHREADED) noexcept
        : m_hr(::CoInitializeEx(nullptr, apartment)) {}
    ~CComScope() {
        if (SUCCEEDED(m_hr)) ::CoUninitialize();
    }
    CComScope(const CComScope&) = delete;
    CComScope& operator=(const CComScope&) = delete;
    bool ok() const noexcept { return SUCCEEDED(m_hr); }
    HRESULT result() const noexcept { return m_hr; }

private:
    HRESULT m_hr;
};
