// Client of the stand-in service's control port; see StandinSession.h.
#include "tests/support/StandinSession.h"

#include "system/UniqueHandle.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <sstream>

namespace {

struct CCurlDeleter {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};

// curl_global_init has to run once per process before any easy handle is made. call_once keeps
// that true when sessions are opened from several threads.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Empty both when the variable is unset and when its value does not fit in 1024 bytes. In the
// second case GetEnvironmentVariableA returns the size it needs, which is at least sizeof(value),
// so a cut-off value is never used.
std::string EnvironmentText(const char* name) {
    char value[1024] = {};
    const DWORD length = ::GetEnvironmentVariableA(name, value, sizeof(value));
    return length > 0 && length < sizeof(value) ? std::string(value, length) : std::string();
}

bool ReadControlPort(int& port, std::string& error) {
    const std::string folder = EnvironmentText("TAVRIN_STANDIN_DIR");
    if (folder.empty()) {
        error = "TAVRIN_STANDIN_DIR is not set: run the test through ctest (fixture 'standin'), or start "
                "tests/service/standin.py start --state-dir DIR and set TAVRIN_STANDIN_DIR=Z:DIR";
        return false;
    }
    const std::string file = folder + "\\control.port";
    CUniqueFileHandle handle(::CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                           FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) {
        error = "the stand-in is not running: CreateFileA(" + file + ") failed with " +
                std::to_string(::GetLastError());
        return false;
    }
    // One byte is held back so the text always ends in NUL for atoi.
    char text[32] = {};
    DWORD read = 0;
    ::ReadFile(handle.get(), text, sizeof(text) - 1, &read, nullptr);
    port = std::atoi(text);
    if (port <= 0) {
        error = "unreadable control port in " + file;
        return false;
    }
    return true;
}

// libcurl write callback. Returning anything other than size*count would make libcurl abort the
// transfer, so every byte is appended and counted.
size_t AppendText(char* data, size_t size, size_t count, void* target) noexcept {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// The cast to unsigned char keeps tolower defined for bytes above 127.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Empty indentation gives a single-line JSON body.
std::string ToJsonText(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, value);
}

// Fields missing from the entry read as 0, 0.0 or empty strings through jsoncpp's defaults.
CRecordedRequest ToRecord(const Json::Value& entry) {
    CRecordedRequest record;
    record.seq = entry["seq"].asInt();
    record.time = entry["time"].asDouble();
    record.method = entry["method"].asString();
    record.url = entry["url"].asString();
    record.host = entry["host"].asString();
    record.path = entry["path"].asString();
    record.query = entry["query"].asString();
    record.signature = entry["signature"].asString();
    record.mode = entry["mode"].asString();
    // The raw bytes travel as base64 (the text form replaces what is not UTF-8).
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Each base64 symbol adds 6 bits to `group`, and whenever 8 or more bits are pending the top
    // byte is emitted. For "TWE=": T(19) and W(22) give 1238 with 12 bits, which emits 1238>>4 =
    // 77 'M'. E(4) then gives 79236 with 10 bits, which emits (79236>>2)&0xFF = 97 'a'.
    unsigned group = 0;
    int bits = 0;
    for (char c : entry["body_base64"].asString()) {
        const size_t value = kAlphabet.find(c);
        // The first character outside the alphabet, such as the '=' padding, ends decoding;
        // leftover bits short of a byte are dropped.
        if (value == std::string::npos) break;
        group = (group << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            record.body.push_back(static_cast<char>((group >> bits) & 0xFF));
        }
    }
    // Each header arrives as a two-element array [name, value], and arrival order is kept.
    for (const Json::Value& header : entry["headers"]) {
        record.headers.emplace_back(header[0].asString(), header[1].asString());
    }
    return record;
}

}  // namespace

namespace standin {
Json::Value JsonAnswer(const std::string& body) {
    Json::Value behaviour;
    behaviour["mode"] = "json";
    if (!body.empty()) behaviour["body"] = body;
    return behaviour;
}
Json::Value HtmlError(int status) {
    Json::Value behaviour;
    behaviour["mode"] = "html";
    behaviour["status"] = status;
    return behaviour;
}
Json::Value Hang() {
    Json::Value behaviour;
    behaviour["mode"] = "hang";
    return behaviour;
}
Json::Value Refuse() {
    Json::Value behaviour;
    behaviour["mode"] = "refuse";
    return behaviour;
}
std::vector<CSilentService> SilentServices() {
    // Each entry carries its name twice, narrow for messages and wide for folder names, with the
    // behaviour that produces it.
    return {{"black-holed", L"black-holed", Hang()}, {"absent", L"absent", Refuse()}};
}
Json::Value Config(const std::string& configText, const std::string& letterCase) {
    Json::Value behaviour;
    behaviour["mode"] = "config";
    behaviour["config"] = configText;
    behaviour["case"] = letterCase;
    return behaviour;
}
Json::Value Payload(const std::string& rawPayload) {
    Json::Value behaviour;
    behaviour["mode"] = "payload";
    behaviour["payload"] = rawPayload;
    return behaviour;
}
Json::Value Page(const std::string& rawPage, int status) {
    Json::Value behaviour;
    behaviour["mode"] = "page";
    behaviour["page"] = rawPage;
    behaviour["status"] = status;
    return behaviour;
}
// Delayed and FailingFirst take the behaviour by value and add one key, so they nest.
// FailingFirst(Delayed(Hang(), 500), 2) gives {"mode":"hang","delay_ms":500,"fail_first":2}.
Json::Value Delayed(Json::Value behaviour, int delayMs) {
    behaviour["delay_ms"] = delayMs;
    return behaviour;
}
Json::Value FailingFirst(Json::Value behaviour, int requests) {
    behaviour["fail_first"] = requests;
    return behaviour;
}
}  // namespace standin

// Behaviours are keyed by host name under "hosts", so setting the same host again replaces the
// earlier one.
CStandinScenario& CStandinScenario::Host(const std::string& name, const Json::Value& behaviour) {
    m_document["hosts"][name] = behaviour;
    return *this;
}

CStandinScenario& CStandinScenario::Default(const Json::Value& behaviour) {
    m_document["default"] = behaviour;
    return *this;
}

// Both sides are lowered before comparing, so "content-type" matches "Content-Type".
bool CRecordedRequest::HasHeader(const std::string& name) const {
    const std::string wanted = Lower(name);
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return Lower(h.first) == wanted; });
}

// Returns the first match in arrival order, or empty when there is none. A header present with an
// empty value also gives empty, so use HasHeader to tell the two apart.
std::string CRecordedRequest::Header(const std::string& name) const {
    const std::string wanted = Lower(name);
    for (const auto& header : headers) {
        if (Lower(header.first) == wanted) return header.second;
    }
    return std::string();
}

// A suffix test: path "/v1/api/login" with apiPath "/api/login" matches, and an empty apiPath
// matches every path.
bool CRecordedRequest::IsApiCall(const std::string& apiPath) const {
    return path.size() >= apiPath.size() && path.compare(path.size() - apiPath.size(), apiPath.size(), apiPath) == 0;
}

// The port file is read again on every call. Any failure (no port, curl error, non-JSON answer,
// status other than 200) returns false with `error` set and leaves `answer` untouched.
bool StandinControl(const std::string& method, const std::string& path, const Json::Value* request,
                    Json::Value& answer, std::string& error) {
    int port = 0;
    if (!ReadControlPort(port, error)) return false;
    InitCurlOnce();
    std::unique_ptr<CURL, CCurlDeleter> curl(curl_easy_init());
    if (!curl) {
        error = "curl_easy_init failed";
        return false;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + path;
    const std::string body = request ? ToJsonText(*request) : std::string();
    std::string response;
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROXY, "");  // the control port is never reached through http_proxy
    // CUSTOMREQUEST only sets the verb. The JSON body is attached just when `request` is given, so
    // the GET and DELETE calls here send none.
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (request) {
        // libcurl keeps the pointer rather than copying the data, so `body` must stay alive until
        // curl_easy_perform returns; it does, as a local of this function.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &AppendText);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 20L);
    const CURLcode result = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (result != CURLE_OK) {
        error = method + " " + path + ": curl_easy_perform failed: " + curl_easy_strerror(result);
        return false;
    }
    Json::CharReaderBuilder reader;
    std::istringstream stream(response);
    std::string parseErrors;
    Json::Value parsed;
    // The answer is parsed before the status is checked, so an error answer's "error" field can go
    // into the message. A non-JSON error page is reported as unreadable instead.
    if (!Json::parseFromStream(reader, stream, &parsed, &parseErrors)) {
        error = method + " " + path + ": unreadable answer: " + parseErrors;
        return false;
    }
    // For example, status 404 with {"error":"x"} on a records read gives "GET /sessions/3/records:
    // status 404: x".
    if (status != 200) {
        error = method + " " + path + ": status " + std::to_string(status) + ": " + parsed["error"].asString();
        return false;
    }
    answer = parsed;
    return true;
}

std::unique_ptr<CStandinSession> CStandinSession::Open(const CStandinScenario& scenario, std::string& error) {
    Json::Value request;
    request["scenario"] = scenario.Document();
    Json::Value answer;
    if (!StandinControl("POST", "/sessions", &request, answer, error)) return nullptr;
    return std::unique_ptr<CStandinSession>(new CStandinSession(answer["id"].asInt(), answer["port"].asInt()));
}

// Errors are dropped here, because a destructor has no way to report them.
CStandinSession::~CStandinSession() {
    Json::Value answer;
    std::string error;
    StandinControl("DELETE", "/sessions/" + std::to_string(m_nId), nullptr, answer, error);
}

std::string CStandinSession::ProxyUrl() const { return "http://127.0.0.1:" + std::to_string(m_nPort); }

// Changes the whole process's environment, so other threads and every child started later are
// affected. Nothing puts back the earlier http_proxy when the session goes.
void CStandinSession::UseAsProxy() const {
    ::SetEnvironmentVariableA("http_proxy", ProxyUrl().c_str());
    // Nothing may bypass it: the programs' host names exist only here.
    ::SetEnvironmentVariableA("no_proxy", nullptr);
    ::SetEnvironmentVariableA("NO_PROXY", nullptr);
}

// SetScenario, SetHost and ClearRecords return false on any control failure but discard the error
// text.
bool CStandinSession::SetScenario(const CStandinScenario& scenario) {
    Json::Value answer;
    std::string error;
    return StandinControl("PUT", "/sessions/" + std::to_string(m_nId) + "/scenario", &scenario.Document(), answer,
                          error);
}

bool CStandinSession::SetHost(const std::string& host, const Json::Value& behaviour) {
    Json::Value answer;
    std::string error;
    return StandinControl("PUT", "/sessions/" + std::to_string(m_nId) + "/hosts/" + host, &behaviour, answer, error);
}

bool CStandinSession::ClearRecords() {
    Json::Value answer;
    std::string error;
    return StandinControl("DELETE", "/sessions/" + std::to_string(m_nId) + "/records", nullptr, answer, error);
}

// A failed read returns an empty list, which looks the same as a session that has no records yet.
std::vector<CRecordedRequest> CStandinSession::Records() {
    std::vector<CRecordedRequest> records;
    Json::Value answer;
    std::string error;
    if (!StandinControl("GET", "/sessions/" + std::to_string(m_nId) + "/records", nullptr, answer, error)) {
        return records;
    }
    for (const Json::Value& entry : answer) records.push_back(ToRecord(entry));
    return records;
}

// Records are read at least once, even with timeoutMs 0, and `done` sees each fresh read. With 50
// ms pauses, a 1000 ms timeout reads about 20 times.
std::vector<CRecordedRequest> CStandinSession::WaitForRecords(
    const std::function<bool(const std::vector<CRecordedRequest>&)>& done, DWORD timeoutMs) {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    std::vector<CRecordedRequest> records = Records();
    while (!done(records) && ::GetTickCount64() < deadline) {
        ::Sleep(50);
        records = Records();
    }
    return records;
}

// The answer's "a" and "r" fields become `expiry` and `random`.
bool StandinEncodeConfig(const std::string& text, const std::string& letterCase, CEncodedConfig& encoded,
                         std::string& error) {
    Json::Value request;
    request["text"] = text;
    request["case"] = letterCase;
    Json::Value answer;
    if (!StandinControl("POST", "/encode", &request, answer, error)) return false;
    encoded.payload = answer["payload"].asString();
    encoded.expiry = answer["a"].asString();
    encoded.random = answer["r"].asString();
    return true;
}

// The std::map gives each header name once, in sorted order, as the keys of a "headers" object.
bool StandinSign(const std::map<std::string, std::string>& headerValues, std::string& sign, std::string& error) {
    Json::Value request;
    for (const auto& [name, value] : headerValues) request["headers"][name] = value;
    Json::Value answer;
    if (!StandinControl("POST", "/sign", &request, answer, error)) return false;
    sign = answer["sign"].asString();
    return true;
}
