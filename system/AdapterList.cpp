// The network adapter list and the check for the virtual TAP adapter.
#include "system/MachineIdentity.h"

#include "system/DiagnosticLog.h"

#include <cstring>

namespace {

// First guess of the adapter buffer size; the query tells when it needs more.
constexpr ULONG kFirstAdapterBufferBytes = 648;

}  // namespace

// The found descriptions are added after any the vector already holds. They go in only after the
// whole adapter chain has been walked, so a failed query adds nothing.
bool ListAdaptersWith(AdaptersInfoFunction adaptersInfo,
                      std::vector<std::string>& adapterDescriptions) noexcept {
    try {
        ULONG size = kFirstAdapterBufferBytes;
        // IP_ADAPTER_INFO holds pointers: keep the block suitably aligned.
        std::vector<ULONGLONG> block((size + sizeof(ULONGLONG) - 1) / sizeof(ULONGLONG));
        // On ERROR_BUFFER_OVERFLOW, `size` holds the bytes needed and the block is regrown to fit.
        // Any other result simply goes on to the second query.
        if (adaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(block.data()), &size) ==
            ERROR_BUFFER_OVERFLOW) {
            block.assign((size + sizeof(ULONGLONG) - 1) / sizeof(ULONGLONG), 0);
        }
        // `size` is reset to the block's real capacity, because the first call may have changed
        // it.
        size = static_cast<ULONG>(block.size() * sizeof(ULONGLONG));
        const ULONG result = adaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(block.data()), &size);
        if (result != NO_ERROR) {
            LogDiagnostic(L"GetAdaptersInfo函数调用失败.\n");
            return false;
        }
        std::vector<std::string> found;
        for (auto* adapter = reinterpret_cast<const IP_ADAPTER_INFO*>(block.data()); adapter;
             adapter = adapter->Next) {
            // The length is bounded by the array, so a description stored without a NUL stops at
            // the array's end.
            found.emplace_back(adapter->Description,
                               strnlen(adapter->Description, sizeof(adapter->Description)));
        }
        adapterDescriptions.insert(adapterDescriptions.end(), found.begin(), found.end());
        return true;
    } catch (...) {
        return false;
    }
}

bool ListAdapters(std::vector<std::string>& adapterDescriptions) noexcept {
    return ListAdaptersWith(&::GetAdaptersInfo, adapterDescriptions);
}

bool HasTapAdapter(const std::vector<std::string>& adapterDescriptions) noexcept {
    static const char kTapPrefix[] = "TAP-Windows Adapter V9";
    for (const std::string& description : adapterDescriptions) {
        // This is a prefix match over the text's length without its NUL; a shorter description
        // never matches.
        if (description.compare(0, sizeof(kTapPrefix) - 1, kTapPrefix) == 0) return true;
    }
    return false;
}
