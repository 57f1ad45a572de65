// Lenient JSON test of API answers; see JsonDocument.h.
#include "client/JsonDocument.h"

#include <json/json.h>

#include <exception>
#include <memory>

namespace {

// Far deeper than any answer of the service, and shallow enough for the
// recursive reader on a default thread stack.
constexpr unsigned kMaxNesting = 256;

std::unique_ptr<Json::CharReader> MakeLenientReader() {
    // The settings of jsoncpp's classic Reader with its default features.
    Json::CharReaderBuilder builder;
    Json::Value& settings = builder.settings_;
    settings["collectComments"] = false;
    settings["allowComments"] = true;
    settings["allowTrailingCommas"] = false;
    settings["strictRoot"] = false;
    settings["allowDroppedNullPlaceholders"] = false;
    settings["allowNumericKeys"] = false;
    settings["allowSingleQuotes"] = false;
    settings["stackLimit"] = kMaxNesting;
    settings["failIfExtra"] = false;
    settings["rejectDupKeys"] = false;
    settings["allowSpecialFloats"] = false;
    settings["skipBom"] = false;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

}  // namespace

bool IsJsonDocument(const std::string& body) noexcept {
    try {
        const std::unique_ptr<Json::CharReader> reader = MakeLenientReader();
        Json::Value root;
        const char* begin = body.data();
        return reader->parse(begin, begin + body.size(), &root, nullptr);
    } catch (const std::exception&) {
        return false;  // jsoncpp throws when the nesting limit is exceeded
    }
}
