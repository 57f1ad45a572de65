// The MAC text of the first NetBIOS adapter.
#include "system/MachineIdentity.h"

#include <cstdio>
#include <cstring>

namespace {

// The adapter status record followed by room for 30 name entries (600 bytes).
struct AdapterStatusArea {
    ADAPTER_STATUS status;
    NAME_BUFFER names[30];
};

}  // namespace

int GetMacTextWith(NetbiosFunction netbios, char* macText, std::wstring& wideMacText) noexcept {
    NCB control{};
    LANA_ENUM adapters{};
    control.ncb_command = NCBENUM;
    control.ncb_buffer = reinterpret_cast<PUCHAR>(&adapters);
    control.ncb_length = sizeof(adapters);
    UCHAR code = netbios(&control);
    if (code != NRC_GOODRET) return code;

    // A reset on any listed adapter is enough to use NetBIOS; the status
    // query below goes to the first listed adapter regardless.
    std::memset(&control, 0, sizeof(control));
    for (UCHAR i = 0; i < adapters.length; ++i) {
        control.ncb_command = NCBRESET;
        control.ncb_lana_num = adapters.lana[i];
        code = netbios(&control);
        if (code == NRC_GOODRET) break;
    }
    if (code != NRC_GOODRET) return code;

    AdapterStatusArea area{};
    std::memset(&control, 0, sizeof(control));
    control.ncb_command = NCBASTAT;
    control.ncb_lana_num = adapters.lana[0];
    control.ncb_callname[0] = '*';
    control.ncb_buffer = reinterpret_cast<PUCHAR>(&area);
    control.ncb_length = sizeof(area);
    code = netbios(&control);
    if (code != NRC_GOODRET) return code;

    const UCHAR* address = area.status.adapter_address;
    char narrow[kMacTextBufferBytes];
    std::snprintf(narrow, sizeof(narrow), "%02X-%02X-%02X-%02X-%02X-%02X", address[0], address[1],
                  address[2], address[3], address[4], address[5]);
    try {
        std::wstring wide(narrow, narrow + kMacTextLength);
        std::memcpy(macText, narrow, sizeof(narrow));
        wideMacText.swap(wide);
    } catch (...) {
        return NRC_NORESOURCES;
    }
    return NRC_GOODRET;
}

int GetMacText(char* macText, std::wstring& wideMacText) noexcept {
    return GetMacTextWith(&::Netbios, macText, wideMacText);
}
