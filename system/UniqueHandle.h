// Move-only owners for Win32 handles, keys and find handles. Each kind is a
// traits struct that knows the invalid value and the close call; closing keeps
// GetLastError intact so that a failure code survives the clean-up.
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

using CUniqueHandle = CUniqueResource<HandleTraits>;
using CUniqueFileHandle = CUniqueResource<FileHandleTraits>;
using CUniqueFindHandle = CUniqueResource<FindHandleTraits>;
using CUniqueRegKey = CUniqueResource<RegKeyTraits>;
using CUniqueModule = CUniqueResource<ModuleTraits>;
using CUniqueMappedView = CUniqueResource<MappedViewTraits>;
using CUniqueSocket = CUniqueResource<SocketTraits>;
using CUniqueLocalMemory = CUniqueResource<LocalMemoryTraits>;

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
