// Windows-side client of the loopback stand-in service (tests/service/
// standin.py): opens a session (its own proxy port, scenario and records),
// points libcurl at it through http_proxy, and reads what it received.
// The stand-in daemon is started by the ctest fixture "standin", which
// passes its state folder in TAVRIN_STANDIN_DIR (tavrin_use_standin()).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <json/json.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Host names the programs use (fixed in client/ServiceConstants.h).
inline constexpr char kStandinPrimaryConfigHost[] = "conf1.tavrinip.example";
inline constexpr char kStandinFallbackConfigHost[] = "conf2.tavrinip.example";
inline constexpr char kStandinWebsiteHost[] = "www.tavrinip.example";

// Behaviours of one host of a scenario (see standin.py for the meaning).
namespace standin {
Json::Value JsonAnswer(const std::string& body = std::string());  // API paths answer JSON (signature checked)
Json::Value HtmlError(int status = 502);
Json::Value Hang();    // accepts, never answers
Json::Value Refuse();  // resets the connection
Json::Value Config(const std::string& configText, const std::string& letterCase = "lower");
Json::Value Payload(const std::string& rawPayload);  // raw text between the page markers
Json::Value Page(const std::string& rawPage, int status = 200);  // every path answers this text
// Adds "delay_ms" / "fail_first" to a behaviour.
Json::Value Delayed(Json::Value behaviour, int delayMs);
Json::Value FailingFirst(Json::Value behaviour, int requests);

// A service that never answers: black-holed (connections accepted, never
// answered, as behind a firewall that drops its packets) or absent
// (connections refused).
struct CSilentService {
    const char* name;
    const wchar_t* folderName;  // the name, for the test's folders
    Json::Value behaviour;
};
std::vector<CSilentService> SilentServices();
}  // namespace standin

// A scenario: behaviour per host name, plus the behaviour of unknown hosts
// (default: refuse).
class CStandinScenario {
public:
    CStandinScenario& Host(const std::string& name, const Json::Value& behaviour);
    CStandinScenario& Default(const Json::Value& behaviour);
    const Json::Value& Document() const { return m_document; }

private:
    Json::Value m_document{Json::objectValue};
};

// One request as the stand-in recorded it.
struct CRecordedRequest {
    int seq = 0;
    double time = 0;  // seconds since the session was opened
    std::string method;
    std::string url;  // absolute, as in the request line
    std::string host;
    std::string path;
    std::string query;
    std::string body;  // raw bytes
    std::string signature;  // "valid", "invalid" or "missing" (the stand-in's own check)
    std::string mode;       // what the stand-in did: json, html, hang, refuse, config, ...
    std::vector<std::pair<std::string, std::string>> headers;  // in arrival order

    bool HasHeader(const std::string& name) const;  // case-insensitive
    std::string Header(const std::string& name) const;
    bool IsApiCall(const std::string& apiPath) const;  // path ends with apiPath
};

// The result of the stand-in's configuration encoder.
struct CEncodedConfig {
    std::string payload;  // hex digits as published between the markers
    std::string expiry;   // A
    std::string random;   // R
};

class CStandinSession {
public:
    // Opens a session with `scenario`. Null (and `error` set) when the
    // stand-in is not running or refuses.
    static std::unique_ptr<CStandinSession> Open(const CStandinScenario& scenario, std::string& error);
    ~CStandinSession();  // closes the session on the stand-in
    CStandinSession(const CStandinSession&) = delete;
    CStandinSession& operator=(const CStandinSession&) = delete;

    int Id() const { return m_nId; }
    int Port() const { return m_nPort; }
    // "http://127.0.0.1:<port>": the value for http_proxy.
    std::string ProxyUrl() const;
    // Sets http_proxy in this process's environment (children inherit it), so
    // every libcurl transfer of the process goes to this session.
    void UseAsProxy() const;

    bool SetScenario(const CStandinScenario& scenario);
    bool SetHost(const std::string& host, const Json::Value& behaviour);
    bool ClearRecords();
    std::vector<CRecordedRequest> Records();
    // Polls the records until `done` holds for them or `timeoutMs` passed;
    // returns the last records read.
    std::vector<CRecordedRequest> WaitForRecords(const std::function<bool(const std::vector<CRecordedRequest>&)>& done,
                                                 DWORD timeoutMs);

private:
    CStandinSession(int id, int port) : m_nId(id), m_nPort(port) {}
    int m_nId;
    int m_nPort;
};

// The stand-in's configuration encoder (random A and R each call unless
// given): payload of `text` with hex digits in "lower", "upper" or "mixed".
bool StandinEncodeConfig(const std::string& text, const std::string& letterCase, CEncodedConfig& encoded,
                         std::string& error);

// The stand-in's own signature for the given signed header values.
bool StandinSign(const std::map<std::string, std::string>& headerValues, std::string& sign, std::string& error);

// Low-level control call: method and path on the control port, JSON in and
// out. False with `error` set on any failure.
bool StandinControl(const std::string& method, const std::string& path, const Json::Value* request,
                    Json::Value& answer, std::string& error);
